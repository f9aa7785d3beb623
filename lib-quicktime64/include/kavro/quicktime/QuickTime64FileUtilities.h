// Questions about a movie file on disk and small patches made in place,
// without rewriting the file: the video track's rotation (its transformation
// matrix), the creation and modification times of every header, and whether
// two recordings can be joined. Every file operation except FilesAreSimilar
// runs under one library-wide lock, reader and writer included.
//
// Results: 0 success, 3 the lock could not be made, 4 a required output is
// null, 6 not a cardinal rotation (or a rotation above 5), 0x10000 | n a
// movie query failed with n, 0x10002 a header whose position is unknown,
// 0x20003 the file could not be written; otherwise the failure of opening
// the file with QuickTimeReader.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/threadpool/ThreadPoolLib.h"

// Sets up a lock of the library's kind with default attributes: false for
// null or when that fails.
bool InitializeQuickTime64FileUtilitiesLock(THREAD_POOL_LIB_LOCK* lock);

namespace QuickTime64FileUtilities {

// Rotations of the video track. 1 and 5 name the same matrix, and so do 2
// and 4: reading counter-clockwise gives 0, 1, 3 or 4, clockwise 0, 2, 3 or 5.
enum CardinalRotation : uint32_t {
    Cardinal0 = 0,
    Cardinal90CCW = 1,
    Cardinal90CW = 2,
    Cardinal180 = 3,
    Cardinal270CCW = 4,
    Cardinal270CW = 5,
};

// What a comparison is for; only kFileSimilarityJoinable is understood.
typedef uint32_t FileSimilarityConcern;
constexpr FileSimilarityConcern kFileSimilarityJoinable = 1;

// The lock every file operation holds, made when the library is loaded.
extern THREAD_POOL_LIB_LOCK fileAccessLock;
extern bool haveFileAccessLock;

// The video track's matrix as nine floats in file order a, b, u, c, d, v,
// x, y, w (16.16 values, and 2.30 for u, v and w).
uint32_t ReadVideoTransformationMatrix(const std::string& path, float* values);
uint32_t UpdateVideoTransformationMatrix(const std::string& path, const float* values);

uint32_t ReadVideoCardinalRotationCCW(const std::string& path, CardinalRotation* rotation);
uint32_t ReadVideoCardinalRotationCW(const std::string& path, CardinalRotation* rotation);
uint32_t UpdateVideoCardinalRotation(const std::string& path, CardinalRotation rotation);
uint32_t Rotate90CW(const std::string& path);
uint32_t Rotate90CCW(const std::string& path);

// The movie header's times, seconds since 1904-01-01; a null output is
// skipped.
uint32_t ReadMovieAtomCreationTime(const std::string& path, uint32_t* creation);
uint32_t ReadMovieAtomModificationTime(const std::string& path, uint32_t* modification);
uint32_t ReadMovieAtomCreationAndModificationTime(const std::string& path, uint32_t* creation, uint32_t* modification);

// Writes the times into the movie header and every track and media header.
uint32_t UpdateAllCreationTimes(const std::string& path, uint32_t creation);
uint32_t UpdateAllModificationTimes(const std::string& path, uint32_t modification);
uint32_t UpdateAllCreationAndModificationTimes(const std::string& path, uint32_t creation, uint32_t modification);

// True when two recordings agree in every property that joining them
// needs (video and audio format, telemetry, time code).
bool FilesAreSimilar(const std::string& path1, const std::string& path2, const FileSimilarityConcern& concern);

}  // namespace QuickTime64FileUtilities
