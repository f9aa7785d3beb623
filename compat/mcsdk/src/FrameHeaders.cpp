#include "kavro/compat/mcsdk/FrameHeaders.h"

#include <cstdint>
#include <vector>

namespace kavro::mcsdk {

size_t FindStartCode(const uint8_t* data, size_t size, size_t from) {
    for (size_t i = from; i + 2 < size; ++i) {
        if (data[i + 2] > 1) {
            i += 2;
        } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return size;
}

namespace {

// Big-endian bits of an unescaped NAL unit; reads past the end give zeros
// and set `failed`.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 1) | bit();
        }
        return v;
    }
    uint32_t bit() {
        if (pos_ >= size_ * 8) {
            failed = true;
            return 0;
        }
        const uint32_t b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    uint32_t ue() {
        int zeros = 0;
        while (bit() == 0) {
            if (failed || ++zeros > 31) {
                failed = true;
                return 0;
            }
        }
        return zeros == 0 ? 0 : ((1u << zeros) - 1 + bits(zeros));
    }
    int32_t se() {
        const uint32_t k = ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    bool failed = false;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void SkipScalingList(BitReader& r, int count) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < count && !r.failed; ++j) {
        if (next != 0) {
            // The delta is -128..127 in a well-formed stream; any other
            // value still wraps to 0..255, computed without overflow.
            const int64_t sum = int64_t(last) + r.se() + 256;
            next = static_cast<int>((sum % 256 + 256) % 256);
        }
        last = next == 0 ? last : next;
    }
}

bool HighProfile(uint32_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

constexpr uint32_t kSampleAspect[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

bool ParseSps(const std::vector<uint8_t>& rbsp, SEQ_Params& seq, SEQ_ParamsEx& ex) {
    BitReader r(rbsp.data(), rbsp.size());
    const uint32_t profile = r.bits(8);
    r.bits(16);  // constraint flags, level
    r.ue();      // sps id
    uint32_t chroma = 1;
    if (HighProfile(profile)) {
        chroma = r.ue();
        if (chroma > 3) {
            return false;
        }
        if (chroma == 3) {
            r.bit();
        }
        r.ue();
        r.ue();
        r.bit();
        if (r.bit()) {
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && !r.failed; ++i) {
                if (r.bit()) {
                    SkipScalingList(r, i < 6 ? 16 : 64);
                }
            }
        }
    }
    r.ue();  // log2_max_frame_num_minus4
    const uint32_t pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.bit();
        r.se();
        r.se();
        const uint32_t cycle = r.ue();
        if (cycle > 255) {
            return false;
        }
        for (uint32_t i = 0; i < cycle && !r.failed; ++i) {
            r.se();
        }
    }
    r.ue();  // max_num_ref_frames
    r.bit();
    const uint64_t widthMbs = uint64_t(r.ue()) + 1;
    const uint64_t heightUnits = uint64_t(r.ue()) + 1;
    const uint32_t frameMbsOnly = r.bit();
    if (!frameMbsOnly) {
        r.bit();
    }
    r.bit();  // direct_8x8_inference
    uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (r.bit()) {
        cropLeft = r.ue();
        cropRight = r.ue();
        cropTop = r.ue();
        cropBottom = r.ue();
    }
    uint32_t idc = 0, sarW = 0, sarH = 0, num = 0, den = 0;
    if (r.bit()) {  // VUI
        if (r.bit()) {
            idc = r.bits(8);
            if (idc == 255) {
                sarW = r.bits(16);
                sarH = r.bits(16);
            } else if (idc < 17) {
                sarW = kSampleAspect[idc][0];
                sarH = kSampleAspect[idc][1];
            }
        }
        if (r.bit()) {
            r.bit();
        }
        if (r.bit()) {
            r.bits(4);
            if (r.bit()) {
                r.bits(24);
            }
        }
        if (r.bit()) {
            r.ue();
            r.ue();
        }
        if (r.bit()) {
            const uint32_t unitsInTick = r.bits(32);
            const uint32_t timeScale = r.bits(32);
            if (unitsInTick != 0 && unitsInTick < 0x80000000u) {
                num = timeScale;
                den = unitsInTick * 2;
            }
        }
    }
    if (r.failed) {
        return false;
    }
    const uint64_t subWidth = (chroma == 1 || chroma == 2) ? 2 : 1;
    const uint64_t subHeight = (chroma == 1) ? 2 : 1;
    const uint64_t cropX = chroma == 0 ? 1 : subWidth;
    const uint64_t cropY = (chroma == 0 ? 1 : subHeight) * (2 - frameMbsOnly);
    const uint64_t fullW = widthMbs * 16;
    const uint64_t fullH = heightUnits * 16 * (2 - frameMbsOnly);
    const uint64_t cutW = cropX * (cropLeft + cropRight);
    const uint64_t cutH = cropY * (cropTop + cropBottom);
    if (fullW > 65536 || fullH > 65536 || cutW >= fullW || cutH >= fullH) {
        return false;
    }
    seq = SEQ_Params{};
    seq.horizontal_size = static_cast<uint32_t>(fullW - cutW);
    seq.vertical_size = static_cast<uint32_t>(fullH - cutH);
    seq.aspect_ratio_information = idc;
    ex = SEQ_ParamsEx{};
    ex.width = seq.horizontal_size;
    ex.height = seq.vertical_size;
    ex.aspect_ratio_idc = idc;
    ex.sar_width = sarW;
    ex.sar_height = sarH;
    ex.frame_rate_num = num;
    ex.frame_rate_den = den;
    return true;
}

}  // namespace

bool ParseH264Sequence(const uint8_t* data, size_t size, SEQ_Params& seq, SEQ_ParamsEx& ex) {
    size_t at = FindStartCode(data, size, 0);
    while (at < size) {
        const size_t payload = at + 3;
        const size_t next = FindStartCode(data, size, payload);
        if (payload < size && (data[payload] & 0x1F) == 7) {
            std::vector<uint8_t> rbsp;
            rbsp.reserve(next - payload);
            for (size_t i = payload + 1; i < next; ++i) {
                if (i >= payload + 3 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0) {
                    continue;  // emulation prevention byte
                }
                rbsp.push_back(data[i]);
            }
            if (ParseSps(rbsp, seq, ex)) {
                return true;
            }
        }
        at = next;
    }
    return false;
}

bool ParseMpeg2Sequence(const uint8_t* data, size_t size, SEQ_Params& seq) {
    for (size_t at = FindStartCode(data, size, 0); at < size; at = FindStartCode(data, size, at + 3)) {
        if (at + 11 < size && data[at + 3] == 0xB3) {
            const uint8_t* p = data + at + 4;
            seq = SEQ_Params{};
            seq.horizontal_size = (uint32_t(p[0]) << 4) | (p[1] >> 4);
            seq.vertical_size = (uint32_t(p[1] & 0x0F) << 8) | p[2];
            seq.aspect_ratio_information = p[3] >> 4;
            seq.bit_rate = ((uint32_t(p[4]) << 10) | (uint32_t(p[5]) << 2) | (p[6] >> 6)) * 400;
            if (seq.horizontal_size != 0 && seq.vertical_size != 0) {
                return true;
            }
        }
    }
    return false;
}

bool ParseMpegAudioHeader(const uint8_t* p, size_t size, AudioFrameInfo& info) {
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    static const uint16_t kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    const int version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false;
    }
    const int lsf = version == 3 ? 0 : 1;
    uint32_t rate = kRates[rateIndex] >> lsf;
    if (version == 0) {
        rate >>= 1;
    }
    const uint32_t kbps = kBitrates[lsf][layer - 1][bitrateIndex];
    const uint32_t padding = (p[2] >> 1) & 1;
    info.sampleRate = rate;
    info.channels = ((p[3] >> 6) == 3) ? 1 : 2;
    if (layer == 1) {
        info.samplesPerFrame = 384;
        info.frameBytes = (12 * kbps * 1000 / rate + padding) * 4;
    } else {
        info.samplesPerFrame = (layer == 3 && lsf) ? 576 : 1152;
        info.frameBytes = info.samplesPerFrame / 8 * kbps * 1000 / rate + padding;
    }
    return info.frameBytes >= 4;
}

uint32_t Crc32Mpeg(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

bool ParseAc3Header(const uint8_t* p, size_t size, AudioFrameInfo& info) {
    if (size < 7 || p[0] != 0x0B || p[1] != 0x77) {
        return false;
    }
    static const uint16_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
    const int fscod = p[4] >> 6;
    const int frmsizecod = p[4] & 0x3F;
    const int bsid = p[5] >> 3;
    if (fscod == 3 || frmsizecod > 37 || bsid > 10) {
        return false;
    }
    static const uint32_t kRates[3] = {48000, 44100, 32000};
    const uint32_t kbps = kKbps[frmsizecod / 2];
    // 1536 samples per frame; 44.1 kHz frames carry a padding word.
    const uint32_t bytes = fscod == 0   ? kbps * 4
                           : fscod == 2 ? kbps * 6
                                        : 2 * (kbps * 96000 / 44100 + (frmsizecod & 1));
    const int acmod = p[6] >> 5;
    static const uint8_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    // The LFE flag follows the mix levels that this channel mode carries.
    int bit = 3;
    if ((acmod & 1) && acmod != 1) {
        bit += 2;
    }
    if (acmod & 4) {
        bit += 2;
    }
    if (acmod == 2) {
        bit += 2;
    }
    const uint32_t bits = (uint32_t(p[6]) << 8) | (size > 7 ? p[7] : 0);
    const uint32_t lfe = (bits >> (15 - bit)) & 1;
    info.sampleRate = kRates[fscod];
    info.channels = kChannels[acmod] + lfe;
    info.samplesPerFrame = 1536;
    info.frameBytes = bytes;
    return true;
}

}  // namespace kavro::mcsdk
