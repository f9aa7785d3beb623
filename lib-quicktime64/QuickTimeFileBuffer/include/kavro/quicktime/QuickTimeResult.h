// Every result code the movie-file library returns, named once, with their
// texts for logs. Results are unsigned 32-bit, 0 for success. The small codes
// of the atom table are the library's common vocabulary; the reader adds
// kQuickTimeReaderFailure to every failure it passes up from the file reader
// or the movie atom, the writers and track building add
// kQuickTimeWriterFailure. The file-access classes, the writers and the file
// utilities each return a few codes of their own, named below by layer (the
// numbers overlap between layers; the layer tells them apart).
// Constants and functions without state: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace SorvexQuickTime64Atom {

// Result codes of every atom operation.
enum QuickTimeAtomResult : uint32_t {
    kQTAtomNoError = 0,
    kQTAtomBadArgument = 1,       // null output, index or value out of range, entry not there
    kQTAtomMissing = 2,           // atom or table a media query needs is absent
    kQTAtomNotFound = 3,          // Find found nothing, or a search limit of 0
    kQTAtomReadFailure = 4,       // too few bytes, a child failed, a malformed header or count
    kQTAtomWriteFailure = 5,      // too little room, or data the atom needs is missing
    kQTAtomWrongType = 6,         // the atom has another type than expected
    kQTAtomConflict = 8,          // see the media atoms
    kQTAtomNotForSound = 9,       // a table operation that does not apply to sound
    kQTAtomPreparation = 10,      // a writer preparation step or table append refused
    kQTAtomZeroSize = 11,         // size 0 where any type is accepted
    kQTAtomMediaDataHeader = 12,  // media-data header of size 0; sample outside its chunk
};

}  // namespace SorvexQuickTime64Atom

// Added to a failure n passed up from the file reader or the movie atom
// (by the reader, the file utilities, the merge and the join), and by the
// writers to a failure of recording in the movie atom.
constexpr uint32_t kQuickTimeReaderFailure = 0x10000;
// Added to a failure of a movie writer's own steps or of track building;
// alone it means a writer in the wrong state.
constexpr uint32_t kQuickTimeWriterFailure = 0x20000;
// A file could not be written in place, or the head of a new file could not
// be sized.
constexpr uint32_t kQuickTimeFileNotWritten = kQuickTimeWriterFailure | 3;

// Results of QuickTimeReader besides the atom codes and the reader bit.
enum QuickTimeReaderResult : uint32_t {
    kQuickTimeReaderNoMovieAtom = 1,  // Parse located no movie atom
    kQuickTimeReaderNullOutput = 4,   // a required output is null (no reader bit)
};

// Results of the file writers and movie writers besides the two bits above.
enum QuickTimeWriterResult : uint32_t {
    kQuickTimeWriterNoError = 0,
    kQuickTimeWriterOpenFailed = 1,   // the file could not be created
    kQuickTimeWriterNotOpen = 2,      // the file is not open for writing
    kQuickTimeWriterFinalised = 3,    // finalised twice, not yet finalised, or not one telemetry track
    kQuickTimeWriterBadArgument = 4,  // a null pointer, a length beyond the buffer, or a failed write or seek
    kQuickTimeWriterNoMemory = 6,     // no memory for the staging block
};

// Results of the file utilities (rotation, times, merge and join) besides
// the two bits above.
enum QuickTimeUtilityResult : uint32_t {
    kQuickTimeUtilityNoError = 0,
    kQuickTimeUtilityNoLock = 3,        // the library lock could not be made
    kQuickTimeUtilityBadArgument = 4,   // a null output or bad argument, or a file that cannot be opened
    kQuickTimeUtilityOutOfMemory = 5,   // out of memory
    kQuickTimeUtilityBadValue = 6,      // not a cardinal rotation, a source value of 0, a plan that cannot advance
    kQuickTimeUtilityPartialMerge = 7,  // a merge of less than the whole file
};
// A header whose position in the file is unknown.
constexpr uint32_t kQuickTimeUtilityUnknownPosition = kQuickTimeReaderFailure | 2;

// Results of FileIO and BlockFileIO.
enum FileIOResult : uint32_t {
    kFileIONoError = 0,
    kFileIOShortTransfer = 1,  // a short or failed transfer
    kFileIOUnavailable = 3,    // not open, not allowed, not supported, or a failed call
};

// Results of GenericBuffer and FileBuffer.
enum FileBufferResult : uint32_t {
    kFileBufferNoError = 0,
    kFileBufferNoMemory = 1,     // no memory came, or the window would not fit in 64 bits
    kFileBufferNothingLeft = 4,  // nothing left to read
    kFileBufferNoRoom = 5,       // no room to write, or a seek past the end
    kFileBufferBeforeStart = 6,  // a seek before the start
    kFileBufferBadOrigin = 7,    // a seek origin other than 0, 1 or 2
};

// Results of the file readers (SyncFileReader, AsyncFileReader).
enum FileReaderResult : uint32_t {
    kFileReaderNoError = 0,
    kFileReaderNoHandle = 1,          // no handle attached, or the open failed
    kFileReaderNotReadable = 2,       // handle not readable; a request refused, or a hard read error
    kFileReaderReadFailed = 4,        // the positioned read failed; (asynchronous) the request had no message
    kFileReaderNoMemory = 6,          // no memory for the buffer
    kFileReaderNothingToWait = 8,     // Wait on a buffer with no outstanding read
    kFileReaderOutstanding = 9,       // Read on a buffer that already has an outstanding read
    kFileReaderFileEnded = 10,        // the file ended before the end of the requested range
    kFileReaderWorkerNoMessage = 11,  // the worker's wait for a message failed
    kFileReaderWorkerForeign = 12,    // the worker met a message of another class before quitting
};

// Results of one asynchronous read request (AsyncFileReaderMessage).
enum FileReadRequestResult : uint32_t {
    kReadRequestDone = 0,
    kReadRequestUnprepared = 1,  // processed or waited for before prepare
    kReadRequestRefused = 3,     // prepared twice, or without a handle
    kReadRequestRepeated = 4,    // processed twice; (worker) the read failed
    kReadRequestShort = 5,       // wait: the file ended short
    kReadRequestFailed = 6,      // wait: the read failed
    kReadRequestFileEnded = 10,  // worker: the file ended short
};

namespace quicktime {

// The text of a library result: the atom table's meaning of the low bits,
// after "writer: " and "file reader or movie atom: " for each of the two
// bits that is set ("writer in the wrong state" for the writer bit alone,
// "file not written" for kQuickTimeFileNotWritten); "unknown result" for a
// code outside the table.
std::string ResultText(uint32_t code);

// The texts of the layers' own codes; "unknown result" outside their enums.
const char* ResultText(QuickTimeReaderResult code);
const char* ResultText(QuickTimeWriterResult code);
const char* ResultText(QuickTimeUtilityResult code);
const char* ResultText(FileIOResult code);
const char* ResultText(FileBufferResult code);
const char* ResultText(FileReaderResult code);
const char* ResultText(FileReadRequestResult code);

}  // namespace quicktime
