// Writes clip information, playlist and index files made by the test builder
// into a folder, as seeds for the Avscope fuzz targets.
#include <cstdio>
#include <string>

#include "kavro/testing/AvchdBuilder.h"

namespace ab = kavro::testing::avchd;

namespace {

bool save(const std::string& path, const ab::Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes before ok in the condition, so the file is closed even after a short write, and
    // a failure to flush the last bytes also counts as a failed save.
    return std::fclose(f) == 0 && ok;
}

// Only the rate depends on the type: stream(0x1011, 0x1B) gets 4, stream(0x1100, 0x81) gets 1. The
// other fields are the same for every stream.
ab::Stream stream(uint16_t pid, uint8_t type) {
    ab::Stream s;
    s.pid = pid;
    s.codingType = type;
    s.format = 4;
    s.rate = type == 0x1B ? 4 : 1;
    s.aspect = 3;
    s.body = ab::Bytes(8, 0x11);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    ab::ClipInformation plain;
    plain.streams = {stream(0x1011, 0x1B), stream(0x1100, 0x81), stream(0x1200, 0x90)};
    plain.stcSequences = {{0x1001, 0, 100, 200}};
    // A copy, so what follows leaves plain as it is: plain keeps three streams while full ends up
    // with four.
    ab::ClipInformation full = plain;
    full.streams.push_back(stream(0x1300, 0x02));
    full.followingClip = "00002";
    full.cpiLength = 2;
    full.extension = true;
    full.makerId = 0x0103;
    full.modelId = 0x0340;
    full.programSequences = {{stream(0, 0x1B), stream(0, 0x81)}};
    full.makerEntries = {{0x0103, 0x0340, 0, 8}};
    const ab::Bytes gcid(32, 0x42);
    // One block from each of several builders, ending with one made by ProUnknown, so that a
    // single seed leads into many block readers.
    full.privateBlocks = {
        ab::ProMetaId(0x11, ab::Bytes(16, 1), ab::ProContentInfo("ABC", 'Z', gcid), {1, 2}),
        ab::ProIndexInfo(0x12345601),
        ab::ProClipInfo(0x11, gcid, {0x12, 0x34, 0x56, 0x01}, {1, 2, 3, 4}, {0x04, 0x10, 0, 4, 0, 1, 0, 0}, {}),
        ab::ProPlayListInfo({ab::ProMark(
            1, ab::Bytes(52, 0),
            {ab::ProTagged(0x01, {1, 30, 60, 1}),
             ab::ProTagged(0x23, ab::Concat({ab::ProText(0x90, "Cam", 32), ab::Bytes(18, 0)})),
             ab::ProTagged(0x27, ab::Concat({ab::ProText(0x90, "P", 32), ab::ProText(0x01, "memo", 128)}))})}),
        ab::ProMakersPrivateArea(0x0103, 0x0340,
                                 {ab::ProAreaEntry(0x80, {1, 0, 0, 0}), ab::ProAreaEntry(0x81, ab::Bytes(80, 0))}),
        ab::ProUnknown(0xAA, {1, 2, 3})};
    // An extension block whose makers' private data is present but empty, a case that the full
    // clip does not cover.
    ab::ClipInformation empty;
    empty.extension = true;
    empty.emptyMakersPrivateData = true;
    ab::MoviePlayList playList;
    playList.items = {
        {"00000", 0x0000B3B0, 0x00016760, {stream(0x100, 0x1B)}, {stream(0x101, 0x81)}, {stream(0x1200, 0x90)}, {}}};
    // The mark repeats 0x0000B3B0, the first of the two numbers of the play item above.
    playList.marks = {{1, 0, 0x0000B3B0, 0x100, 0}};
    playList.extension = true;
    playList.meta = {0x0103, 0x0340, "Trip"};
    playList.makerEntries = {{0x0103, 0x0340, 0, 0}};
    // Has to come after full.privateBlocks is filled, since it takes the blocks as they are at
    // this point.
    playList.privateBlocks = full.privateBlocks;
    ab::IndexTable index;
    index.makerId = 0x0103;
    index.fileName = "L0000CARD";
    index.playbackTitlePlaylists = {"00000"};
    // Both entries name the same playlist, 00000, which is also the name of the playlist seed
    // saved below; the analyser reads such a nested file once and shares its result.
    index.playLists = {{"00000", 1, 0}, {"00000", 2, 1}};
    index.privateBlocks = {ab::ProIndexInfo(0x00000102)};
    // The chain stops at the first failed save: the later seeds are then not written, those
    // already saved stay in the folder, and the exit code is 1.
    const bool ok = save(out + "/plain.CPI", ab::BuildClipInformation(plain)) &&
                    save(out + "/00000.MPL", ab::BuildMoviePlayList(playList)) &&
                    save(out + "/INDEX.BDM", ab::BuildIndexTable(index)) &&
                    save(out + "/full.CPI", ab::BuildClipInformation(full)) &&
                    save(out + "/empty-private.CPI", ab::BuildClipInformation(empty));
    return ok ? 0 : 1;
}
