// Decodes a 4000x3000 ffmpeg-made JPEG with the JPEG importer's ReadImage
// (into 8-bit BGRA) and with libturbojpeg's tjDecompress2 (into a BGRA
// buffer), each reading the file from disk first, and the same camera still
// through its 1920x1440 screennail (behind an MPF segment). Prints the
// ratio of the two full decodes (target: ReadImage at least 0.9x as fast as
// libturbojpeg) and the screennail path's time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/CollectingReporter.h"
#include "../common/LongMovie.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

std::string g_still;   // the plain 4000x3000 still
std::string g_camera;  // the same with a 1920x1440 screennail

// Returns the raw bytes of the file. The stream buffer iterators skip no white space, and a file
// that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each cast keeps the low eight bits, so 0x0203 becomes the bytes 02 03. Bits above the sixteenth
// are dropped.
std::string BigEndian16(unsigned int v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The high half goes first: 38 becomes 00 00 00 26 in hexadecimal.
std::string BigEndian32(unsigned int v) {
    return BigEndian16(v >> 16) + BigEndian16(v & 0xFFFF);
}

// A fourth-generation camera's still: EXIF with the maker and firmware, an
// MPF segment naming the offset of the screennail appended at the end.
std::string MakeCameraStill(const std::string& still, const std::string& screennail) {
    // The lengths are given so that the closing zero byte stays in each string. EXIF text values
    // count it, and a string built from the literal alone would stop before it.
    const std::string make("Kavro\0", 6), firmware("ZP4.01.00\0", 10);
    // Where the text values start, counted from the TIFF header: 8 bytes of header, 2 for the
    // entry count, two entries of 12 and 4 for the link to the next directory, 38 in all. A
    // further entry would move it by 12.
    const unsigned int data = 8 + 2 + 2 * 12 + 4;
    // Big-endian byte order, the TIFF mark 42, the first directory at offset 8 and its count of
    // two entries.
    std::string tiff = "MM" + BigEndian16(42) + BigEndian32(8) + BigEndian16(2);
    // Tag 271 is the maker, type 2 is text. A value longer than four bytes does not fit in its
    // entry, so the entry holds an offset: 38 for the maker's 6 bytes.
    tiff += BigEndian16(271) + BigEndian16(2) + BigEndian32(static_cast<unsigned int>(make.size())) + BigEndian32(data);
    // Tag 305 is the software. Its text follows the maker's, at 38 + 6 = 44, so the order in which
    // the strings are appended below must stay the same.
    tiff += BigEndian16(305) + BigEndian16(2) + BigEndian32(static_cast<unsigned int>(firmware.size())) +
            BigEndian32(data + static_cast<unsigned int>(make.size()));
    // The zero link says that no other directory follows.
    tiff += BigEndian32(0) + make + firmware;
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. The body here is 6 + 54
    // = 60 bytes, so the length is 62 and the whole segment takes 64.
    const std::string exif = "\xFF\xE1" + BigEndian16(static_cast<unsigned int>(body.size() + 2)) + body;
    // The length 90 covers its own 2 bytes, the 4 of the name and 84 of content. With the marker
    // the segment takes 92 bytes.
    std::string mpf = "\xFF\xE2" + BigEndian16(90) + std::string("MPF\0", 4) + std::string(84, '\0');
    // The first two bytes of the still are its start-of-image marker, which has to stay in front.
    // The new segments go between it and the rest.
    std::string out = still.substr(0, 2) + exif + mpf + still.substr(2);
    // The screennail is appended right after these bytes, so their count is its position from the
    // start of the file. Writing the offset replaces four bytes with four and leaves that position
    // true.
    const std::string offset = BigEndian32(static_cast<unsigned int>(out.size()));
    // The MPF segment starts at 2 + 64 = 66, and the field lies 86 bytes into it, at 152. It ends
    // two bytes before the end of the segment, so the still's own data is not touched.
    out.replace(2 + exif.size() + 86, 4, offset);
    return out + screennail;
}

// Pool images keep their buffers from frame to frame, as libturbojpeg's
// output buffer here does: one decode before timing.
void BM_ReadImage(benchmark::State& state) {
    SXMediaPlayerImage image;
    SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(g_still, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                  SXMediaPlayerEnums::BITDEPTH_8, SXMediaPlayerEnums::RESOLUTION_FULL,
                                                  &image);
    for (auto _ : state) {
        if (SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(g_still, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                          SXMediaPlayerEnums::BITDEPTH_8,
                                                          SXMediaPlayerEnums::RESOLUTION_FULL, &image) != 0) {
            state.SkipWithError("ReadImage failed");
            return;
        }
        // Makes the result count as used, so that the compiler cannot drop work whose output
        // nothing reads.
        benchmark::DoNotOptimize(image.Buffer());
    }
}

void BM_TurboJPEGDecompress2(benchmark::State& state) {
    tjhandle handle = tjInitDecompress();
    // Four bytes a pixel, 48,000,000 in all, allocated once outside the timing. A still of another
    // size would need this and the width and height below changed together.
    std::vector<unsigned char> pixels(size_t{4000} * 3000 * 4);
    for (auto _ : state) {
        const std::string bytes = ReadAll(g_still);
        // The pitch of 0 means rows without padding, here 4000 * 4 = 16,000 bytes each.
        if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), pixels.data(), 4000, 0, 3000, TJPF_BGRA, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            // Leaves the loop rather than the function, so that the handle is still destroyed
            // below.
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
}

// Uses an image of its own, so its buffer comes from a screennail decode and not from a full-size
// one. The decode before the loop keeps the first allocation out of the timing, as in
// BM_ReadImage.
void BM_ReadImageScreennail(benchmark::State& state) {
    SXMediaPlayerImage image;
    SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(g_camera, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                  SXMediaPlayerEnums::BITDEPTH_8,
                                                  SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, &image);
    for (auto _ : state) {
        if (SXMediaPlayerImporterJPEGTurboJPEG::ReadImage(g_camera, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                          SXMediaPlayerEnums::BITDEPTH_8,
                                                          SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, &image) != 0) {
            state.SkipWithError("ReadImage of the screennail failed");
            return;
        }
        benchmark::DoNotOptimize(image.Buffer());
    }
}

BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJPEGDecompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageScreennail)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/jpeg-decode-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    g_still = dir + "/still.jpg";
    g_camera = dir + "/camera.jpg";
    if (!Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=4000x3000 -frames:v 1 -q:v 3 '" + g_still + "'") ||
        !Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1440 -frames:v 1 -q:v 3 '" + dir + "/nail.jpg'")) {
        std::fprintf(stderr, "ffmpeg could not make the stills\n");
        return 1;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a benchmark opens it.
    std::ofstream(g_camera, std::ios::binary) << MakeCameraStill(ReadAll(g_still), ReadAll(dir + "/nail.jpg"));
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // BENCHMARK registers each function under its own name, so renaming a function means changing
    // its string here too.
    const double ours = reporter.at("BM_ReadImage");
    const double turbo = reporter.at("BM_TurboJPEGDecompress2");
    const double screennail = reporter.at("BM_ReadImageScreennail");
    // Speed is the inverse of time, so libturbojpeg's time is on top: 50 ms for ReadImage against
    // 40 ms gives 0.800, below the target.
    if (ours > 0 && turbo > 0)
        std::printf(
            "4000x3000: ReadImage %.2f ms, tjDecompress2 %.2f ms: speed %.3fx of libturbojpeg (target: at "
            "least 0.9)\n",
            ours, turbo, turbo / ours);
    // This path has no libturbojpeg counterpart here, so it is given as a plain time.
    if (screennail > 0)
        std::printf("screennail path (1920x1440 behind MPF): %.2f ms\n", screennail);
    Shell("rm -rf '" + dir + "'");
    benchmark::Shutdown();
    return 0;
}
