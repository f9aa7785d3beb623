/*
 * Packs RGBA pictures into samples: FFV1 compresses each eye, and the packets follow a run of
 * 8-byte segments that describe them. Create opens one codec context with a reusable frame and
 * packet, and Encode sends the eyes through them one after another before it writes the container.
 * MetadataItems builds byte blocks independently of the encoder, and Encode copies them in as
 * chunks. Segment fields are big-endian, while item heads, item values and checksums are
 * little-endian.
 */
#include "kavro/compat/sxhd/SXHDEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <zlib.h>

#include <cstring>

#include "kavro/compat/sxhd/SXHDFormat.h"

namespace kavro::sxhd {

namespace {

void Segment(std::vector<uint8_t>* out, int16_t tag, uint16_t value, uint16_t bytes45 = 0, uint16_t bytes67 = 0) {
    uint8_t s[8];
    WriteBE16(s, static_cast<uint16_t>(tag));
    WriteBE16(s + 2, value);
    WriteBE16(s + 4, bytes45);
    WriteBE16(s + 6, bytes67);
    out->insert(out->end(), s, s + 8);
}

// A payload with a 24-bit word length under a tag whose high byte names it,
// after the segment with its CRC-32.
void LongPayload(std::vector<uint8_t>* out, int16_t base, const std::vector<uint8_t>& bytes) {
    // The checksum covers the payload without its padding; an empty payload keeps zlib's start
    // value.
    uLong crc = crc32(0L, Z_NULL, 0);
    if (!bytes.empty())
        crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    Segment(out, kTagChecksum, 1);
    uint8_t word[4];
    WriteLE32(word, static_cast<uint32_t>(crc));
    out->insert(out->end(), word, word + 4);
    // For 10 bytes this gives 3 words and a pad of 2; the pad goes into the segment so that a
    // reader can recover the exact byte length.
    const size_t words = Padded4(bytes.size()) / 4;
    const uint16_t pad = static_cast<uint16_t>(Padded4(bytes.size()) - bytes.size());
    // The top 8 bits of the word count share the tag, so the base must have a zero low byte. For
    // 70000 words (0x11170) the tag's low byte becomes 0x01 and the value 0x1170.
    Segment(out, static_cast<int16_t>(base | ((words >> 16) & 0xFF)), static_cast<uint16_t>(words & 0xFFFF), pad);
    out->insert(out->end(), bytes.begin(), bytes.end());
    out->insert(out->end(), pad, 0);
}

}  // namespace

MetadataItems& MetadataItems::Add(uint32_t key, char type, const void* data, size_t size) {
    uint8_t head[8];
    WriteLE32(head, key);
    // The type fills the top byte and the unpadded size the low 24 bits: five characters of type
    // 'c' give 0x63000005. Going through uint8_t keeps a negative char from spreading its sign
    // bits.
    WriteLE32(head + 4, static_cast<uint32_t>(static_cast<uint8_t>(type)) << 24 | (size & 0xFFFFFF));
    bytes_.insert(bytes_.end(), head, head + 8);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    // Zero padding keeps the block a whole number of 4-byte words, which Encode relies on when it
    // divides its size by 4.
    bytes_.insert(bytes_.end(), Padded4(size) - size, 0);
    return *this;
}

MetadataItems& MetadataItems::AddU32(uint32_t key, uint32_t value, char type) {
    uint8_t v[4];
    WriteLE32(v, value);
    return Add(key, type, v, 4);
}

MetadataItems& MetadataItems::AddFloats(uint32_t key, std::initializer_list<float> values) {
    std::vector<uint8_t> bytes;
    for (float f : values) {
        uint32_t bits;
        // Copying the bits and writing them as an integer fixes the byte order whatever the host's
        // is.
        std::memcpy(&bits, &f, 4);
        uint8_t v[4];
        WriteLE32(v, bits);
        bytes.insert(bytes.end(), v, v + 4);
    }
    return Add(key, 'f', bytes.data(), bytes.size());
}

MetadataItems& MetadataItems::AddText(uint32_t key, const std::string& text) {
    return Add(key, 'c', text.data(), text.size());
}

MetadataItems& MetadataItems::AddByte(uint32_t key, uint8_t value) {
    return Add(key, 'B', &value, 1);
}

std::unique_ptr<SampleEncoder> SampleEncoder::Create(const EncoderSettings& settings) {
    // Encode stores width, height and the encode format in 16-bit segment fields, hence the upper
    // limit on the format code.
    if (settings.width < 1 || settings.width > kMaxWidth || settings.height < 1 || settings.height > kMaxHeight ||
        (settings.bitDepth != 8 && settings.bitDepth != 16) || settings.streams < 1 || settings.streams > 2 ||
        settings.encodeFormat > 0xFFFF)
        return nullptr;
    std::unique_ptr<SampleEncoder> encoder(new SampleEncoder(settings));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // The encoder takes each allocation before the null check, so an early return frees whatever
    // was made through the destructor.
    encoder->context_ = c;
    encoder->frame_ = av_frame_alloc();
    encoder->packet_ = av_packet_alloc();
    if (!c || !encoder->frame_ || !encoder->packet_)
        return nullptr;
    c->width = static_cast<int>(settings.width);
    c->height = static_cast<int>(settings.height);
    // EncodePicture fills the frame by bit depth alone, so its two branches must match these two
    // layouts.
    c->pix_fmt = settings.bitDepth == 8 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_GBRAP16LE;
    c->time_base = AVRational{1, 30};
    c->gop_size = 1;  // every picture decodes on its own
    c->level = 3;     // slices and a configuration record
    c->thread_count = 1;
    // The container carries a CRC of each picture; FFV1's slice CRCs would
    // only conceal damage.
    av_opt_set_int(c->priv_data, "slicecrc", 0, 0);
    av_opt_set_int(c->priv_data, "slices", settings.width >= 64 && settings.height >= 64 ? 4 : 1, 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return nullptr;
    encoder->frame_->format = c->pix_fmt;
    encoder->frame_->width = c->width;
    encoder->frame_->height = c->height;
    if (av_frame_get_buffer(encoder->frame_, 0) < 0)
        return nullptr;
    return encoder;
}

// The libav free functions accept null pointers, so this also serves an encoder that Create gave
// up on halfway.
SampleEncoder::~SampleEncoder() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

SXHD_Error SampleEncoder::EncodePicture(const uint8_t* rows, size_t stride, std::vector<uint8_t>* packet) {
    // The codec may still hold a reference to the buffers of the previous picture; this gives the
    // frame its own before they are overwritten.
    if (av_frame_make_writable(frame_) < 0)
        return SXHD_ERROR_OUT_OF_MEMORY;
    const uint32_t w = settings_.width;
    for (uint32_t y = 0; y < settings_.height; ++y) {
        const uint8_t* s = rows + y * stride;
        if (settings_.bitDepth == 8) {
            uint8_t* d = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            for (uint32_t x = 0; x < w; ++x, s += 4, d += 4)
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        } else {
            // gbrap16le: planes green, blue, red, alpha.
            static const int kPlane[4] = {2, 0, 1, 3};  // for R, G, B, A
            for (int c = 0; c < 4; ++c) {
                uint8_t* d = frame_->data[kPlane[c]] + static_cast<ptrdiff_t>(y) * frame_->linesize[kPlane[c]];
                // Both sides are little-endian, so the bytes copy unswapped. Blue (c = 2) of pixel
                // 3 goes from source bytes 28 and 29 to bytes 6 and 7 of plane 1.
                for (uint32_t x = 0; x < w; ++x)
                    d[2 * x] = s[8 * x + 2 * c], d[2 * x + 1] = s[8 * x + 2 * c + 1];
            }
        }
    }
    int r = avcodec_send_frame(context_, frame_);
    if (r >= 0)
        r = avcodec_receive_packet(context_, packet_);
    if (r < 0)
        return SXHD_ERROR_DECODING;
    // The bytes must be copied out before the unref, which releases the packet's data.
    packet->assign(packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
    return SXHD_ERROR_OKAY;
}

SXHD_Error SampleEncoder::Encode(const uint8_t* const* eyes, size_t stride, const MetadataItems* recorded,
                                 const MetadataItems* look, std::vector<uint8_t>* sample) {
    // Four channels of bitDepth / 8 bytes make bitDepth / 2 bytes per pixel: a row 128 pixels wide
    // needs 512 bytes at 8 bits and 1024 at 16.
    if (!eyes || !sample || stride < static_cast<size_t>(settings_.width) * settings_.bitDepth / 2)
        return SXHD_ERROR_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < settings_.streams; ++i)
        if (!eyes[i])
            return SXHD_ERROR_INVALID_ARGUMENT;
    // A chunk's length has to fit a 16-bit word count, so 262140 bytes is the most it can hold.
    for (const MetadataItems* m : {recorded, look})
        if (m && m->Bytes().size() / 4 > 0xFFFF)
            return SXHD_ERROR_INVALID_ARGUMENT;
    // Every eye is compressed before the output is cleared, so a failing picture leaves the
    // caller's sample as it was.
    std::vector<std::vector<uint8_t>> packets(settings_.streams);
    for (uint32_t i = 0; i < settings_.streams; ++i) {
        const SXHD_Error e = EncodePicture(eyes[i], stride, &packets[i]);
        if (e != SXHD_ERROR_OKAY)
            return e;
    }
    std::vector<uint8_t>& out = *sample;
    out.clear();
    Segment(&out, kTagSampleStart, kMagic, kContainerVersion);
    Segment(&out, kTagEncodedFormat, static_cast<uint16_t>(settings_.bitDepth == 8 ? kEncodedRGBA8 : kEncodedRGBA16));
    Segment(&out, kTagWidth, static_cast<uint16_t>(settings_.width));
    Segment(&out, kTagHeight, static_cast<uint16_t>(settings_.height));
    Segment(&out, kTagStreams, static_cast<uint16_t>(settings_.streams));
    Segment(&out, kTagEncodeFormat, static_cast<uint16_t>(settings_.encodeFormat));
    auto chunk = [&](int16_t tag, const MetadataItems* m) {
        if (!m || m->Empty())
            return;
        const uint16_t words = static_cast<uint16_t>(m->Bytes().size() / 4);
        // The word count goes into both the second and the last field of the segment.
        Segment(&out, tag, words, 0, words);
        out.insert(out.end(), m->Bytes().begin(), m->Bytes().end());
    };
    chunk(kTagRecordedChunk, recorded);
    chunk(kTagLookChunk, look);
    Segment(&out, kTagImageData, static_cast<uint16_t>(settings_.streams));
    // The eyes share one codec context, so a single configuration record, written ahead of the
    // pictures, serves them all.
    LongPayload(&out, kTagConfigBase,
                std::vector<uint8_t>(context_->extradata, context_->extradata + context_->extradata_size));
    // Eyes differ in the tag's high byte, which leaves the low byte free for the length bits that
    // LongPayload adds.
    for (uint32_t i = 0; i < settings_.streams; ++i)
        LongPayload(&out, static_cast<int16_t>(kTagEyeBase + 0x100 * i), packets[i]);
    return SXHD_ERROR_OKAY;
}

}  // namespace kavro::sxhd
