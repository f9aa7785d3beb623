// The time stamps an exported file is given once the exporter worker has
// written it: either its source's times or the current date. Neither
// reports anything: a file that cannot be read or patched keeps its times.
// Threads: any; the movie patches run under the movie library's lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace clipshare {

// Seconds from 1904-01-01 (movie times) to 1970-01-01.
constexpr int64_t kMovieEpochOffset = 2082844800;

// When the source's movie header has non-zero creation and modification
// times, writes the creation time less one second and the modification time
// into every movie, track and media header of the export. Then sets the
// access and modification times of the export to the source's creation
// (birth) time, to the microsecond, or to its modification time where the
// file system keeps no birth time.
void copySourceFileTimes(const std::string& exportPath, const std::string& sourcePath);

// Returns: the local wall-clock time of `now`, read back as if it were UTC,
// as a movie time.
uint32_t localWallClockMovieTime(time_t now);

// Writes localWallClockMovieTime(now) as creation and modification time into
// every movie, track and media header of the export; the file system's own
// times stay.
void stampCurrentDate(const std::string& exportPath, time_t now);

}  // namespace clipshare
