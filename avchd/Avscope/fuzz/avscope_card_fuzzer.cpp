// The input written as the INDEX.BDM, a movie playlist and a clip
// information file of one temporary card, then analysed from the index (the
// nested path).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AvscopeLog.h"

namespace {

std::string makeCard() {
    // Must be a writable array: mkdtemp replaces the X's in place and returns a pointer to it.
    char pattern[] = "/tmp/avscope-card-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) {
        std::abort();
    }
    const std::string bdmv = std::string(root) + "/BDMV";
    // The parent comes first, since mkdir creates one level at a time.
    for (const std::string& sub : {bdmv, bdmv + "/PLAYLIST", bdmv + "/CLIPINF", bdmv + "/STREAM"}) {
        if (mkdir(sub.c_str(), 0700) != 0) {
            std::abort();
        }
    }
    kavro::avscope::SetLogHook([](const std::string&) {});
    return bdmv;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    // An empty input skips fwrite and leaves an empty file. A short write aborts, so no input is
    // analysed from partial files.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process; later inputs overwrite the same three files, which "wb" truncates
    // first.
    static const std::string bdmv = makeCard();
    write(bdmv + "/INDEX.BDM", data, size);
    // The analysis gets to this file and the clip file only when the input itself names an entry
    // 00000.
    write(bdmv + "/PLAYLIST/00000.MPL", data, size);
    write(bdmv + "/CLIPINF/00000.CPI", data, size);
    kavro::avscope::AAA_AvchdAnalyzer a;
    a.initWithPath(bdmv + "/INDEX.BDM");
    a.process();
    return 0;
}
