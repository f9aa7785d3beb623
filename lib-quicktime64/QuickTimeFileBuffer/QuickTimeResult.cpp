/*
 * Turns numeric status codes of the movie-file library into short English text. The overloads that
 * take an enum each switch over one layer's codes and return a pointer to a string literal, which
 * the caller must not free. The uint32_t overload instead takes a combined code apart: two
 * whole-value matches first, then the low 16 bits through AtomText, with flag bits above them
 * adding prefixes. A value that no table knows ends as the same fallback text in every overload.
 */
#include "kavro/quicktime/QuickTimeResult.h"

using namespace SorvexQuickTime64Atom;

namespace quicktime {
namespace {

constexpr const char* kUnknown = "unknown result";

// Returns nullptr for an unlisted code, not kUnknown, so that the caller can tell a miss from a
// text and drop the prefixes too.
const char* AtomText(uint32_t code) {
    switch (code) {
        case kQTAtomNoError:
            return "success";
        case kQTAtomBadArgument:
            return "bad argument";
        case kQTAtomMissing:
            return "atom or table missing";
        case kQTAtomNotFound:
            return "not found";
        case kQTAtomReadFailure:
            return "read failure";
        case kQTAtomWriteFailure:
            return "write failure";
        case kQTAtomWrongType:
            return "unexpected atom type";
        case kQTAtomConflict:
            return "conflicting or unsuitable media";
        case kQTAtomNotForSound:
            return "not for sound media";
        case kQTAtomPreparation:
            return "preparation refused";
        case kQTAtomZeroSize:
            return "atom of size 0";
        case kQTAtomMediaDataHeader:
            return "media data out of bounds";
        default:
            return nullptr;
    }
}

}  // namespace

// The static type of the argument picks the table. A plain uint32_t, such as FileIO::read returns,
// lands here and is read as an atom code; cast it to its layer's enum first to get that layer's
// text.
std::string ResultText(uint32_t code) {
    // Must stay ahead of the split below: the flag alone is a message of its own, while the same
    // bit combined with an atom code is only a prefix.
    if (code == kQuickTimeWriterFailure) {
        return "writer in the wrong state";
    }
    if (code == kQuickTimeFileNotWritten) {
        return "file not written";
    }
    const char* low = AtomText(code & 0xFFFF);
    // Both halves must be understood. One stray high bit makes the whole code unknown, even when
    // the low half has a text, and the null test also keeps nullptr out of the concatenation at
    // the end.
    if (low == nullptr || (code & ~(kQuickTimeReaderFailure | kQuickTimeWriterFailure | 0xFFFFu)) != 0) {
        return kUnknown;
    }
    // A writer passes on a recording failure that already carries the
    // reader's bit: both prefixes, outer first.
    std::string text;
    // With both flags set and kQTAtomNotFound in the low half, the result is "writer: file reader
    // or movie atom: not found".
    if (code & kQuickTimeWriterFailure) {
        text += "writer: ";
    }
    if (code & kQuickTimeReaderFailure) {
        text += "file reader or movie atom: ";
    }
    return text + low;
}

const char* ResultText(QuickTimeReaderResult code) {
    switch (code) {
        case kQuickTimeReaderNoMovieAtom:
            return "no movie atom located";
        case kQuickTimeReaderNullOutput:
            return "null output";
    }
    // Reached when an integer cast to the enum matches no case. The switch has no default, so
    // compilers that check enum switches can report a newly added enumerator.
    return kUnknown;
}

const char* ResultText(QuickTimeWriterResult code) {
    switch (code) {
        case kQuickTimeWriterNoError:
            return "success";
        case kQuickTimeWriterOpenFailed:
            return "file could not be created";
        case kQuickTimeWriterNotOpen:
            return "file not open for writing";
        case kQuickTimeWriterFinalised:
            return "finalisation out of order";
        case kQuickTimeWriterBadArgument:
            return "bad argument or failed write";
        case kQuickTimeWriterNoMemory:
            return "no memory";
    }
    return kUnknown;
}

const char* ResultText(QuickTimeUtilityResult code) {
    switch (code) {
        case kQuickTimeUtilityNoError:
            return "success";
        case kQuickTimeUtilityNoLock:
            return "library lock unavailable";
        case kQuickTimeUtilityBadArgument:
            return "bad argument";
        case kQuickTimeUtilityOutOfMemory:
            return "out of memory";
        case kQuickTimeUtilityBadValue:
            return "unusable value";
        case kQuickTimeUtilityPartialMerge:
            return "partial merge refused";
    }
    return kUnknown;
}

const char* ResultText(FileIOResult code) {
    switch (code) {
        case kFileIONoError:
            return "success";
        case kFileIOShortTransfer:
            // BlockFileIO accepts a read that ends less than one block short, so with 512-byte
            // blocks a read missing 496 bytes does not end up here, but one missing 512 does.
            return "short transfer";
        case kFileIOUnavailable:
            return "file unavailable";
    }
    return kUnknown;
}

const char* ResultText(FileBufferResult code) {
    switch (code) {
        case kFileBufferNoError:
            return "success";
        case kFileBufferNoMemory:
            return "no memory";
        case kFileBufferNothingLeft:
            return "nothing left to read";
        case kFileBufferNoRoom:
            // Covers a seek past the end as well as a write that does not fit.
            return "no room";
        case kFileBufferBeforeStart:
            return "seek before the start";
        case kFileBufferBadOrigin:
            return "bad seek origin";
    }
    return kUnknown;
}

const char* ResultText(FileReaderResult code) {
    switch (code) {
        case kFileReaderNoError:
            return "success";
        case kFileReaderNoHandle:
            return "no file handle";
        case kFileReaderNotReadable:
            return "not readable";
        case kFileReaderReadFailed:
            return "read failed";
        case kFileReaderNoMemory:
            return "no memory";
        case kFileReaderNothingToWait:
            return "no read to wait for";
        case kFileReaderOutstanding:
            // Outstanding reads are tracked per target buffer, so this concerns a second read into
            // the same buffer before Wait, not reads into different ones.
            return "read already outstanding";
        case kFileReaderFileEnded:
            return "file ended early";
        case kFileReaderWorkerNoMessage:
            return "worker lost its message queue";
        case kFileReaderWorkerForeign:
            return "worker met a foreign message";
    }
    return kUnknown;
}

const char* ResultText(FileReadRequestResult code) {
    switch (code) {
        case kReadRequestDone:
            return "success";
        case kReadRequestUnprepared:
            return "request not prepared";
        case kReadRequestRefused:
            return "request refused";
        case kReadRequestRepeated:
            return "request processed twice or failed";
        case kReadRequestShort:
            return "file ended short";
        case kReadRequestFailed:
            return "read failed";
        case kReadRequestFileEnded:
            return "file ended early";
    }
    return kUnknown;
}

}  // namespace quicktime
