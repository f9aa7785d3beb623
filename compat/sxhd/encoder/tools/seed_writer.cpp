// Writes small samples of the intermediate codec into a folder, as seeds
// for the fuzz targets: mono and stereo, 8 and 16 bits, with and without
// recorded metadata and an as-shot look, and the look blocks alone
// ("*.look").
//   sxhd_seed_writer <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"

using namespace kavro::sxhd;

namespace {

// The file is closed even after a short write, and a failing close counts as a failure too, since
// buffered bytes may reach the file only then. The folder must exist already, as fopen creates
// none.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 on the first encoder or file failure; samples
// written before that stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    MetadataItems recorded, look;
    recorded.AddU32(Key("PIXR"), 4u << 16 | 3u)
        .AddU32(Key("UFRM"), 77)
        .AddText(Key("TIMC"), "01:00:00:00")
        .AddByte(Key("TIMB"), 30)
        .AddByte(Key("TIMD"), 0)
        .AddFloats(Key("CMTX"), {1.1f, -0.1f, 0, 0, 1, 0, 0, -0.1f, 1.1f});
    look.AddFloats(Key("EXPO"), {0.5f}).AddFloats(Key("WBGN"), {1.1f, 1, 0.9f}).AddU32(Key("PRCS"), 0x501, 'H');
    look.AddU32(Key("DCRV"), 0x40201).AddU32(Key("BMTX"), 1);
    // Numbers the eight combinations, metadata changing fastest: sample0 is 8 bits, one stream, no
    // metadata; sample5 is 16 bits, one stream, with metadata.
    int n = 0;
    for (uint32_t depth : {8u, 16u})
        for (uint32_t streams : {1u, 2u})
            for (bool withMetadata : {false, true}) {
                EncoderSettings s;
                s.width = 24 + 8 * streams;
                s.height = 16;
                s.bitDepth = depth;
                s.streams = streams;
                s.encodeFormat = streams;
                auto encoder = SampleEncoder::Create(s);
                if (!encoder)
                    return 1;
                // Bytes per row, equal to width * 4 * depth / 8: one stream gives 32 * 8 / 2 = 128
                // at 8 bits and 256 at 16.
                const size_t stride = s.width * depth / 2;
                std::vector<uint8_t> eyes[2];
                for (int e = 0; e < 2; ++e) {
                    eyes[e].resize(stride * s.height);
                    // The 7 per row keeps rows different where the pattern wraps: at a stride of
                    // 256, i * 3 is 0 modulo 256 at each row start, so row 1 would equal row 0,
                    // but starts at 7 instead. The factor 3 + e makes the two eyes differ.
                    for (size_t i = 0; i < eyes[e].size(); ++i)
                        eyes[e][i] = static_cast<uint8_t>(i * (3 + e) + i / stride * 7);
                }
                // Both buffers are filled even for one stream, so the second pointer refers to a
                // whole picture in either case.
                const uint8_t* rows[2] = {eyes[0].data(), eyes[1].data()};
                std::vector<uint8_t> sample;
                if (encoder->Encode(rows, stride, withMetadata ? &recorded : nullptr, withMetadata ? &look : nullptr,
                                    &sample) != SXHD_ERROR_OKAY)
                    return 1;
                if (!Write(folder + "/sample" + std::to_string(n++) + ".sxhd", sample))
                    return 1;
            }
    if (!Write(folder + "/block.look", look.Bytes()) || !Write(folder + "/recorded.look", recorded.Bytes()))
        return 1;
    return 0;
}
