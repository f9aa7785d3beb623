// Long movie files for the benchmarks, made with ffmpeg: a short clip
// encoded once and copied many times over into one file.
#pragma once

#include <cstdlib>
#include <string>

// Runs a shell command; returns whether it succeeded.
inline bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Encodes `clip` with the ffmpeg arguments (inputs and codecs), then writes
// `movie` with the clip's streams played `loops` times. Returns the movie's
// path, or the empty text when ffmpeg failed.
inline std::string MakeLoopedMovie(const std::string& encodeArguments, const std::string& clip,
                                   const std::string& movie, int loops) {
    const bool ok = Shell("ffmpeg -v error -y " + encodeArguments + " '" + clip + "'") &&
                    Shell("ffmpeg -v error -y -stream_loop " + std::to_string(loops - 1) + " -i '" + clip +
                          "' -map 0 -c copy '" + movie + "'");
    return ok ? movie : std::string();
}
