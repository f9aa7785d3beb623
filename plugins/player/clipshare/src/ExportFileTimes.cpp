#include "kavro/player/clipshare/ExportFileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "kavro/quicktime/QuickTime64FileUtilities.h"

namespace clipshare {

namespace {

// The source's birth time, or its modification time where there is none.
bool creationTime(const std::string& path, struct timespec* out) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) {
        return false;
    }
    const struct statx_timestamp& t = (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_mtime;
    out->tv_sec = t.tv_sec;
    out->tv_nsec = t.tv_nsec;
    return true;
}

}  // namespace

void copySourceFileTimes(const std::string& exportPath, const std::string& sourcePath) {
    // The headers first: patching the file afterwards would give it the
    // current modification time again.
    uint32_t creation = 0;
    uint32_t modification = 0;
    if (QuickTime64FileUtilities::ReadMovieAtomCreationAndModificationTime(sourcePath, &creation, &modification) == 0 &&
        creation != 0 && modification != 0) {
        QuickTime64FileUtilities::UpdateAllCreationAndModificationTimes(exportPath, creation - 1, modification);
    }
    struct timespec born {};
    if (creationTime(sourcePath, &born)) {
        struct timeval times[2];
        times[0].tv_sec = born.tv_sec;
        times[0].tv_usec = born.tv_nsec / 1000;
        times[1] = times[0];
        utimes(exportPath.c_str(), times);
    }
}

uint32_t localWallClockMovieTime(time_t now) {
    struct tm local {};
    localtime_r(&now, &local);
    return static_cast<uint32_t>(static_cast<int64_t>(timegm(&local)) + kMovieEpochOffset);
}

void stampCurrentDate(const std::string& exportPath, time_t now) {
    const uint32_t stamp = localWallClockMovieTime(now);
    QuickTime64FileUtilities::UpdateAllCreationAndModificationTimes(exportPath, stamp, stamp);
}

}  // namespace clipshare
