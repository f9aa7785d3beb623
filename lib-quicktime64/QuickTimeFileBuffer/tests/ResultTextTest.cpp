// Texts of the movie-file library's result codes: the high bits the reader
// and the writers add, and a text for every named code of every layer.
#include <gtest/gtest.h>

#include <string>

#include "kavro/quicktime/QuickTimeResult.h"

using namespace SorvexQuickTime64Atom;

namespace {

// The number is split into the two high bits and a low atom code. With both bits set the writer's
// prefix comes first. Two values are taken whole: the writer bit alone, and
// kQuickTimeFileNotWritten, whose low part 3 would otherwise read as not found. An unknown low
// code, such as 13 or the gap at 7, drops the prefix too, and 0x40004 is unknown because of its
// foreign high bit although 4 has a text.
TEST(QuickTimeResult, LibraryCodesWithTheirBits) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {kQTAtomNoError, "success"},
        {kQTAtomReadFailure, "read failure"},
        {kQuickTimeReaderFailure | kQTAtomNotFound, "file reader or movie atom: not found"},
        {kQuickTimeReaderFailure | kQTAtomBadArgument, "file reader or movie atom: bad argument"},
        {kQuickTimeWriterFailure | kQTAtomWriteFailure, "writer: write failure"},
        {kQuickTimeWriterFailure, "writer in the wrong state"},
        {kQuickTimeFileNotWritten, "file not written"},
        {7, "unknown result"},
        {kQuickTimeReaderFailure | 13, "unknown result"},
        {0x40004, "unknown result"},
        {kQuickTimeReaderFailure | kQuickTimeWriterFailure | kQTAtomReadFailure,
         "writer: file reader or movie atom: read failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(quicktime::ResultText(c.code), c.text);
    }
}

// Every named code of a layer has its own text; a number outside the layer's
// names has none.
template <class Code>
void ExpectNamed(std::initializer_list<Code> named) {
    // The type of code selects the overload at compile time. Passed as a plain uint32_t, the same
    // number would be looked up in the atom table instead, since the layers' numbers overlap.
    for (Code code : named) {
        SCOPED_TRACE(static_cast<uint32_t>(code));
        EXPECT_STRNE(quicktime::ResultText(code), "unknown result");
    }
    // The enums have a fixed 32-bit underlying type, so a value without a name is still valid to
    // pass.
    EXPECT_STREQ(quicktime::ResultText(static_cast<Code>(0x7777)), "unknown result");
}

TEST(QuickTimeResult, EveryLayerNamesItsCodes) {
    // The atom codes are listed as numbers, which selects the general overload; 7 is left out
    // because no atom code has it.
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) {
        EXPECT_NE(quicktime::ResultText(code), "unknown result") << code;
    }
    // These lists are written out by hand, so a code added to an enum is covered only once it is
    // added here as well.
    ExpectNamed<QuickTimeReaderResult>({kQuickTimeReaderNoMovieAtom, kQuickTimeReaderNullOutput});
    ExpectNamed<QuickTimeWriterResult>({kQuickTimeWriterNoError, kQuickTimeWriterOpenFailed, kQuickTimeWriterNotOpen,
                                        kQuickTimeWriterFinalised, kQuickTimeWriterBadArgument,
                                        kQuickTimeWriterNoMemory});
    ExpectNamed<QuickTimeUtilityResult>({kQuickTimeUtilityNoError, kQuickTimeUtilityNoLock,
                                         kQuickTimeUtilityBadArgument, kQuickTimeUtilityOutOfMemory,
                                         kQuickTimeUtilityBadValue, kQuickTimeUtilityPartialMerge});
    ExpectNamed<FileIOResult>({kFileIONoError, kFileIOShortTransfer, kFileIOUnavailable});
    ExpectNamed<FileBufferResult>({kFileBufferNoError, kFileBufferNoMemory, kFileBufferNothingLeft, kFileBufferNoRoom,
                                   kFileBufferBeforeStart, kFileBufferBadOrigin});
    ExpectNamed<FileReaderResult>({kFileReaderNoError, kFileReaderNoHandle, kFileReaderNotReadable,
                                   kFileReaderReadFailed, kFileReaderNoMemory, kFileReaderNothingToWait,
                                   kFileReaderOutstanding, kFileReaderFileEnded, kFileReaderWorkerNoMessage,
                                   kFileReaderWorkerForeign});
    ExpectNamed<FileReadRequestResult>({kReadRequestDone, kReadRequestUnprepared, kReadRequestRefused,
                                        kReadRequestRepeated, kReadRequestShort, kReadRequestFailed,
                                        kReadRequestFileEnded});
}

}  // namespace
