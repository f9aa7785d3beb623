/*
 * Opens a movie file, finds and parses its movie atom, and then answers questions and reads
 * samples from what that atom says. Opening walks the top-level atoms to the moov atom, loads it
 * whole and hands it to movieAtom, which the later calls consult, so a successful Open must come
 * first. A sample read asks movieAtom for an offset and a size, checks them against the file size
 * and then starts the read. The Async forms only start a read, and the plain forms also wait for
 * it. Most errors from the layers below are passed on with the kFailure bits added.
 */
#include "kavro/quicktime/QuickTimeReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "kavro/quicktime/QuickTimeFile.h"

using namespace SorvexQuickTime64Atom;

namespace {

constexpr uint32_t kFailure = kQuickTimeReaderFailure;

// Marking a code that is already marked changes nothing, so codes may pass through several layers.
// Zero must be tested for first, because it would come out as a failure.
uint32_t Failed(uint32_t code) {
    return code | kFailure;
}

// Each byte is widened before the shift; a plain uint8_t would become a signed int, and a high
// first byte shifted by 24 would not fit in it.
uint32_t BigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Serves as a cheap test of whether the file is a movie at all: FindMoovAtom gives up when the
// first atom is none of these.
bool IsFirstAtomType(uint32_t type) {
    return type == kMdat || type == kWide || type == kFree || type == kMoov || type == kFtyp;
}

// Finds the first child of a type among the atoms from `from` to `end` of a
// payload, walking by their 32-bit sizes; sizes are trusted only inside the
// payload. Gives the child's offset, or false.
bool FindPayloadChild(const uint8_t* p, uint64_t from, uint64_t end, const uint8_t type[4], uint64_t* at,
                      uint64_t* childSize) {
    uint64_t c = from;
    // A whole 8-byte header must fit before its size and type are read. This also keeps end - c
    // below from wrapping.
    while (c + 8 <= end) {
        const uint64_t s = BigEndian32(p + c);
        // A size under 8 would stall the walk or land inside the same header, and one beyond the
        // end would lead the caller outside the payload.
        if (s < 8 || s > end - c)
            return false;
        if (memcmp(p + c + 4, type, 4) == 0) {
            *at = c;
            *childSize = s;
            return true;
        }
        c += s;
    }
    return false;
}

}  // namespace

// The cast picks the path constructor of the reader over the one that takes a FileIO, and a null
// path opens nothing. A knownFileSize_ of -1 means that no size has been learnt yet.
template <class Reader>
QuickTimeReader<Reader>::QuickTimeReader()
    : reader_(static_cast<const char*>(nullptr)), movieAtomOffset_(0), knownFileSize_(-1) {}

template <class Reader>
QuickTimeReader<Reader>::~QuickTimeReader() {
    reader_.Close();
}

// Common end of both Open forms. The movie is parsed only when the reader opened, so Open reports
// an unreadable file and an unusable movie through the same return value.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ParseOpened(uint32_t opened) {
    if (opened != 0)
        return Failed(opened);
    FileBuffer buffer;
    return Parse(buffer);
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::Open(const char* path) {
    return ParseOpened(reader_.Open(path));
}

// The reader borrows this handle and does not delete it, so the caller must keep it alive as long
// as samples are read.
template <class Reader>
uint32_t QuickTimeReader<Reader>::Open(FileIO* handle) {
    return ParseOpened(reader_.Open(handle));
}

// Only the reader is closed. movieAtom keeps its contents, so questions that need no file access
// can still be answered.
template <class Reader>
uint32_t QuickTimeReader<Reader>::Close() {
    return reader_.Close();
}

// Reads one atom header at offset. The outputs are optional and are zeroed first, so a failed read
// leaves no old values in them. It always asks for 16 bytes, enough for the long header form, so
// fewer bytes than that before the end of the file count as a failure.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAtomSizeAndType(int64_t offset, uint64_t* size, uint32_t* type,
                                                      int64_t* nextOffset) {
    if (size)
        *size = 0;
    if (type)
        *type = 0;
    if (nextOffset)
        *nextOffset = 0;
    FileBuffer buffer;
    const uint32_t r = ReadNow(buffer, offset, 16);
    if (r != 0)
        return r;
    if (buffer.remaining < 16)
        return Failed(kQTAtomNotFound);
    uint32_t sizeWord = 0;
    uint32_t code = 0;
    uint64_t atomSize = 0;
    buffer.ReadUInt32(&sizeWord);
    buffer.ReadUInt32(&code);
    atomSize = sizeWord;
    // A size word of 1 says that the real size follows the type as a 64-bit number. For any other
    // value the last 8 bytes read belong to the atom's content and are ignored.
    if (sizeWord == 1)
        buffer.ReadUInt64(&atomSize);
    if (size)
        *size = atomSize;
    if (type)
        *type = code;
    // The sum is made in unsigned arithmetic because a damaged 64-bit size could overflow a signed
    // one.
    if (nextOffset)
        *nextOffset = static_cast<int64_t>(static_cast<uint64_t>(offset) + atomSize);
    return kQTAtomNoError;
}

// Walks the top-level atoms from the start of the file and gives the place and full size, header
// included, of the first moov atom. Each step moves forward and stays within the file, so the loop
// ends at the atom, at a bad header or at a failed read.
template <class Reader>
uint32_t QuickTimeReader<Reader>::FindMoovAtom(int64_t* offset, uint64_t* size) {
    FileIO* handle = reader_.GetHandle();
    int64_t fileSize = -1;
    if (!handle || handle->getFileSize(&fileSize) != 0 || fileSize < 0)
        return Failed(kQTAtomBadArgument);
    // Stored before the walk, since the sample reads and UniformSamplesFitInFile measure against
    // it later.
    knownFileSize_ = fileSize;
    int64_t at = 0;
    bool first = true;
    for (;;) {
        uint64_t atomSize = 0;
        uint32_t type = 0;
        const uint32_t r = ReadAtomSizeAndType(at, &atomSize, &type, nullptr);
        if (r != 0)
            return r;
        // In the file format a size of zero means that the atom runs to the end of the file. Such
        // an atom is refused here, even if it is the moov atom.
        if (atomSize == 0)
            return Failed(kQTAtomBadArgument);
        if (first && !IsFirstAtomType(type))
            return Failed(kQTAtomMissing);
        // A header that cannot hold itself would not advance the walk, and
        // one that runs past the end of the file cannot be trusted.
        const uint64_t header = atomSize > 0xFFFFFFFFull || atomSize == 1 ? 16 : 8;
        // at never passes fileSize, so the subtraction cannot go negative. In a file of 1000 bytes
        // an atom at 900 may claim at most 100.
        if (atomSize < header || atomSize > static_cast<uint64_t>(fileSize - at))
            return Failed(kQTAtomBadArgument);
        if (type == kMoov) {
            if (offset)
                *offset = at;
            if (size)
                *size = atomSize;
            return kQTAtomNoError;
        }
        at += static_cast<int64_t>(atomSize);
        first = false;
    }
}

// Replaces the parsed movie. Any failure to find the atom is reported as
// kQuickTimeReaderNoMovieAtom, whatever its cause, while read and parse failures keep their own
// code.
template <class Reader>
uint32_t QuickTimeReader<Reader>::Parse(FileBuffer& buffer) {
    movieAtomOffset_ = 0;
    int64_t offset = 0;
    uint64_t size = 0;
    if (FindMoovAtom(&offset, &size) != 0)
        return kQuickTimeReaderNoMovieAtom;
    // The whole atom goes into memory. FindMoovAtom has already bounded its size by the file size.
    uint32_t r = ReadNow(buffer, offset, size);
    if (r != 0)
        return r;
    r = movieAtom.Read(buffer);
    if (r == 0 && !UniformSamplesFitInFile())
        r = kQTAtomReadFailure;
    if (r != 0) {
        // Nothing of a refused movie atom stays to be asked about.
        movieAtom = MovieAtom();
        return Failed(r);
    }
    // Set only after the parse and the size check have passed; until then it stays 0.
    movieAtomOffset_ = offset;
    return kQTAtomNoError;
}

// Refuses a movie whose uniform sample size times its sample count exceeds the file. Such a count
// is a bare number with no table behind it, so a few damaged bytes could claim billions of
// samples. With 1000 bytes per sample and 5000 samples, the file must hold at least 5000000 bytes.
template <class Reader>
bool QuickTimeReader<Reader>::UniformSamplesFitInFile() const {
    if (knownFileSize_ < 0)
        return false;
    for (const TrackAtom& track : movieAtom.tracks) {
        const MediaInformationAtom* information = track.Information();
        const SampleTableAtom* table = information ? information->SampleTable() : nullptr;
        // A size table holds a count the movie atom's own bytes bound (and
        // a cut file still reads the samples it has). A sound track of one
        // uniform size may count the uncompressed frames of a compressed
        // sound, more than its bytes; nothing is built per frame of it.
        if (!table || table->sampleSize.sampleSize == 0 || track.Role() == kSoun)
            continue;
        // Widened before multiplying, as the product of two 32-bit numbers can need 64 bits.
        const uint64_t bytes = static_cast<uint64_t>(table->sampleSize.sampleSize) * table->sampleSize.sampleCount;
        if (bytes > static_cast<uint64_t>(knownFileSize_))
            return false;
    }
    return true;
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::GetVideoHandlerReferenceComponentName(std::string* name) {
    if (!name)
        return kQuickTimeReaderNullOutput;
    char stored[64] = {0};
    const uint32_t r = movieAtom.GetVideoHandlerReferenceComponentName(stored, sizeof stored);
    if (r != 0)
        return Failed(r);
    // A QuickTime movie counts the name, an MP4 file ends it with a zero.
    *name = HandlerReferenceAtom::NameText(stored);
    return kQTAtomNoError;
}

// Looks in the payload of a meta atom for an item whose text is exactly Kavro. The path is a
// handler of type mdir, then the ilst atom, the item, and the data atom inside it. Anything
// missing or misshapen gives false rather than an error.
template <class Reader>
bool QuickTimeReader<Reader>::ItemListNamesKavro(const uint8_t* p, uint64_t length) const {
    // Each comparison comes after a test that its four bytes exist: 8 + 4 = 12 here and 20 + 4 =
    // 24 below.
    if (length < 12 || memcmp(p + 8, "hdlr", 4) != 0)
        return false;
    if (length < 24 || memcmp(p + 20, "mdir", 4) != 0)
        return false;
    if (length < 28 || length <= 36)
        return false;
    uint64_t list = 0;
    bool found = false;
    // The list is found by trying every byte position, not by walking atom sizes, so the padding
    // and name length of the handler before it do not matter.
    for (uint64_t i = 32; i + 4 <= length; ++i) {
        if (memcmp(p + i, "ilst", 4) == 0) {
            list = i + 4;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    static const uint8_t kEncodingTool[4] = {0xA9, 0x74, 0x6F, 0x6F};
    static const uint8_t kData[4] = {'d', 'a', 't', 'a'};
    uint64_t item = 0;
    uint64_t itemSize = 0;
    if (!FindPayloadChild(p, list, length, kEncodingTool, &item, &itemSize))
        return false;
    uint64_t data = 0;
    uint64_t dataSize = 0;
    // The search starts after the item's own 8-byte header and ends with the item, so a data atom
    // of a later item cannot match.
    if (!FindPayloadChild(p, item + 8, item + itemSize, kData, &data, &dataSize))
        return false;
    // The text starts 16 bytes into the data atom. Refusing sizes up to 15 keeps the subtraction
    // below from wrapping.
    if (dataSize <= 15 || BigEndian32(p + data + 8) != 1)
        return false;
    const char* text = reinterpret_cast<const char*>(p + data + 16);
    const uint64_t textLength = dataSize - 16;
    // The length test comes first, so memcmp runs only when five bytes are there. A data atom of
    // 21 bytes with no closing zero matches, as does a longer one with a zero after the name; a
    // longer name does not.
    return strnlen(text, textLength) == 5 && memcmp(text, "Kavro", 5) == 0;
}

// Tries three signs in turn: the video handler name, a firmware atom with content, and the item
// list of the meta atom. The return value tells whether the question could be answered and
// supported holds the answer, so a movie without user data returns no error and false.
template <class Reader>
uint32_t QuickTimeReader<Reader>::IsSupportedKavroSourceFile(bool* supported) {
    if (!supported)
        return Failed(kQTAtomBadArgument);
    *supported = false;
    char name[64] = {0};
    const uint32_t r = movieAtom.GetVideoHandlerReferenceComponentName(name, sizeof name);
    if (r != 0)
        return Failed(r);
    // An empty name counts as an error and not as a no, so the later signs are not tried.
    if (name[0] == 0)
        return Failed(kQTAtomPreparation);
    // The word may stand anywhere in the name.
    if (strstr(name, "Kavro")) {
        *supported = true;
        return kQTAtomNoError;
    }
    const UserDataAtom* userData = movieAtom.userData.get();
    if (!userData)
        return kQTAtomNoError;
    if (userData->firmwareAtom && !userData->firmwareAtom->data.empty()) {
        *supported = true;
        return kQTAtomNoError;
    }
    auto meta = userData->unparsedAtoms.find(kMeta);
    if (meta == userData->unparsedAtoms.end() || meta->second.dataSize == 0 || !meta->second.data)
        return kQTAtomNoError;
    *supported = ItemListNamesKavro(meta->second.data, meta->second.dataSize);
    return kQTAtomNoError;
}

// Either output may be null, and its question is then not asked. If the second question fails,
// format has already been written.
template <class Reader>
uint32_t QuickTimeReader<Reader>::GetAudioFormat(uint32_t audioIndex, uint32_t* format, bool* bigEndian) {
    if (format) {
        const uint32_t r = movieAtom.GetAudioDataFormat(audioIndex, format);
        if (r != 0)
            return Failed(r);
    }
    if (bigEndian) {
        uint16_t endian = 0;
        const uint32_t r = movieAtom.GetAudioEndian(audioIndex, &endian);
        if (r != 0)
            return Failed(r);
        *bigEndian = endian == 2;
    }
    return kQTAtomNoError;
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::GetSpotmarkTags(std::set<uint32_t>* tags) {
    const UserDataAtom* userData = movieAtom.userData.get();
    if (!userData || !userData->spotmarkTagAtom)
        return Failed(kQTAtomNotFound);
    const uint32_t r = userData->spotmarkTagAtom->GetTags(tags);
    return r ? Failed(r) : kQTAtomNoError;
}

// Works out the time code of the video's first frame from the track description and the counter
// stored in the time code sample. The record is reset first, so after a failure it holds zeros and
// no reel name.
template <class Reader>
uint32_t QuickTimeReader<Reader>::GetVideoTimeCode(QuickTime64TimeCodeRecord* record, bool byteSwap) {
    if (!record)
        return kQuickTimeReaderNullOutput;
    record->Reset();
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t framesPerSecond = 0;
    std::vector<char> reelName(1024, 0);
    uint32_t r = movieAtom.GetVideoTimeCodeCalculationInformation(
        &timeScale, &frameDuration, &framesPerSecond, reelName.data(), static_cast<uint32_t>(reelName.size()));
    if (r != 0)
        return Failed(r);
    // A description without frames per second has no time code to count.
    if (framesPerSecond == 0)
        return Failed(kQTAtomReadFailure);
    uint64_t chunkOffset = 0;
    uint32_t chunkSize = 0;
    uint64_t offsetInChunk = 0;
    uint32_t sampleSize = 0;
    r = movieAtom.GetVideoTimeCodeRetrievalInformation(&chunkOffset, &chunkSize, &offsetInChunk, &sampleSize);
    if (r != 0)
        return Failed(r);
    // The counter takes the first four bytes of the sample, so a shorter one must not get as far
    // as the copies below.
    if (sampleSize < 4)
        return Failed(kQTAtomNotFound);
    FileBuffer sample;
    // ReadRange may only start the read; the bytes may be looked at after WaitFor succeeds.
    r = ReadRange(sample, chunkOffset + offsetInChunk, sampleSize);
    if (r == 0)
        r = WaitFor(sample);
    if (r != 0)
        return r;
    // The sample stores its counter with the high byte first. byteSwap selects that reading on any
    // host; without it the bytes are taken in the host's own order.
    uint32_t counter = 0;
    if (byteSwap)
        counter = BigEndian32(sample.Begin());
    else
        memcpy(&counter, sample.Begin(), 4);
    // The description's drop-frame flag says how the counter reads; a
    // description without flags counts plainly.
    uint32_t flags = 0;
    if (movieAtom.GetTimeCodeFlags(&flags) != 0)
        flags = 0;
    // Other flag bits are removed, so the record carries the drop-frame bit or zero and the choice
    // below can test flags as a whole.
    flags &= kQuickTime64TimeCodeDropFrame;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    QuickTimeFile::TimeCodeFromTicksWithFlags(counter, flags, framesPerSecond, &hours, &minutes, &seconds, &frames);
    // Set does not touch frameCount, which is filled in next. Without drop-frame, 00:01:00:05 at
    // 25 frames per second gives 60 * 25 + 5 = 1505.
    record->Set(hours, minutes, seconds, frames, reelName.data(), flags);
    // Frames since 00:00:00:00: the counter itself for a drop-frame code.
    record->frameCount = static_cast<int32_t>(
        flags
            ? counter
            : (static_cast<uint32_t>(hours) * 3600 + static_cast<uint32_t>(minutes) * 60 + seconds) * framesPerSecond +
                  frames);
    return kQTAtomNoError;
}

// ------------------------------------------------------------ sample reads

template <class Reader>
bool QuickTimeReader<Reader>::RangeInFile(uint64_t offset, uint64_t count) {
    // The first pass tests against the size already known, and only a miss asks the file again.
    // With a known size of 1000, a range of 200 bytes at 900 misses; if the file now has 1200
    // bytes the second pass accepts it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // offset is compared first and then subtracted, because offset + count could wrap for
        // damaged values and seem to fit.
        if (knownFileSize_ >= 0 && offset <= static_cast<uint64_t>(knownFileSize_) &&
            count <= static_cast<uint64_t>(knownFileSize_) - offset)
            return true;
        // The file may have grown since it was opened.
        FileIO* handle = reader_.GetHandle();
        int64_t now = -1;
        // An unchanged size cannot change the answer, so the second pass is skipped.
        if (attempt == 1 || !handle || handle->getFileSize(&now) != 0 || now == knownFileSize_)
            break;
        knownFileSize_ = now;
    }
    return false;
}

// Starts a read of a range named by the movie atom. The range check comes before the reader
// allocates memory, so a damaged size cannot ask for more than the file holds. It also keeps the
// offset within the signed type it is cast to.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadRange(FileBuffer& buffer, uint64_t offset, uint64_t count) {
    if (!reader_.GetHandle())
        return Failed(kQTAtomBadArgument);
    if (!RangeInFile(offset, count))
        return Failed(kQTAtomPreparation);
    const uint32_t r = reader_.Read(buffer, static_cast<int64_t>(offset), count);
    return r ? Failed(r) : kQTAtomNoError;
}

// Starts a read and waits for it. There is no range check here, so callers bound the count
// themselves: a header read asks for 16 bytes and the movie atom's size has been checked by the
// walk.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadNow(FileBuffer& buffer, int64_t offset, uint64_t count) {
    uint32_t r = reader_.Read(buffer, offset, count);
    if (r == 0)
        r = reader_.Wait(buffer);
    return r ? Failed(r) : kQTAtomNoError;
}

// The read has already been started when this runs, because its result is an argument. A failed
// start is returned as it is, since there is nothing to wait for.
template <class Reader>
uint32_t QuickTimeReader<Reader>::WaitAfter(FileBuffer& buffer, uint32_t started) {
    return started != 0 ? started : WaitFor(buffer);
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::WaitFor(FileBuffer& buffer) {
    const uint32_t r = reader_.Wait(buffer);
    return r ? Failed(r) : kQTAtomNoError;
}

// Shared body of the sample reads. locate fills in the offset and size and returns a movieAtom
// code. It runs before this method returns, so the callers' lambdas may capture their arguments by
// reference.
template <class Reader>
template <class Locate>
uint32_t QuickTimeReader<Reader>::LocateThenRead(FileBuffer& buffer, Locate locate) {
    uint64_t offset = 0;
    uint32_t size = 0;
    const uint32_t located = locate(&offset, &size);
    if (located != kQTAtomNoError)
        return Failed(located);
    return ReadRange(buffer, offset, size);
}

// The buffer must stay in place until the read has been waited for, since the reader fills its
// memory and may know it by its address.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadVideoSampleAtSampleIndexAsync(uint64_t index,
                                                                    QuickTimeMediaSampleBuffer& buffer) {
    return LocateThenRead(buffer, [&](uint64_t* offset, uint32_t* size) {
        return movieAtom.GetVideoSampleRetrievalInformationFromSampleIndex(index, offset, size);
    });
}

// A negative index becomes a very large unsigned one, -1 turning into 18446744073709551615;
// rejecting it is left to movieAtom.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioSampleAtSampleIndexAsync(uint32_t audioIndex, int64_t index,
                                                                    QuickTimeMediaSampleBuffer& buffer) {
    return LocateThenRead(buffer, [&](uint64_t* offset, uint32_t* size) {
        return movieAtom.GetAudioSampleRetrievalInformationFromSampleIndex(audioIndex, static_cast<uint64_t>(index),
                                                                           offset, size);
    });
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioChunkAtChunkIndexAsync(uint32_t audioIndex, int64_t chunkIndex,
                                                                  QuickTimeMediaSampleBuffer& buffer) {
    return LocateThenRead(buffer, [&](uint64_t* offset, uint32_t* size) {
        return movieAtom.GetAudioFrameRetrievalInformationFromChunkIndex(audioIndex, static_cast<uint64_t>(chunkIndex),
                                                                         offset, size, nullptr, nullptr);
    });
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadKavroMetadataSampleAtSampleIndexAsync(uint32_t telemetryIndex, uint64_t index,
                                                                            QuickTimeMediaSampleBuffer& buffer) {
    return LocateThenRead(buffer, [&](uint64_t* offset, uint32_t* size) {
        return movieAtom.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(telemetryIndex, index, offset, size);
    });
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadTextSampleAtSampleIndexAsync(uint32_t textIndex, uint64_t index,
                                                                   QuickTimeMediaSampleBuffer& buffer) {
    return LocateThenRead(buffer, [&](uint64_t* offset, uint32_t* size) {
        return movieAtom.GetTextSampleRetrievalInformationFromSampleIndex(textIndex, index, offset, size);
    });
}

// The sample starts at its chunk's offset plus its place in the chunk. The chunk size is not
// needed, hence the null output.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadVideoTimeCodeSampleAsync(QuickTimeMediaSampleBuffer& buffer) {
    uint64_t chunkOffset = 0;
    uint64_t offsetInChunk = 0;
    uint32_t size = 0;
    const uint32_t located =
        movieAtom.GetVideoTimeCodeRetrievalInformation(&chunkOffset, nullptr, &offsetInChunk, &size);
    if (located != 0)
        return Failed(located);
    return ReadRange(buffer, chunkOffset + offsetInChunk, size);
}

// Reads up to frameCount frames but stops at the end of the chunk that holds frameIndex, so a
// caller who wants more goes on from frameIndex + framesRead. With 4-byte frames, a chunk of 2000
// bytes and a start at 400, a request for 1000 frames is cut from 4000 to 1600 bytes, and
// framesRead is 400.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioFramesAtFrameIndexAsync(uint32_t audioIndex, int64_t frameIndex,
                                                                   uint32_t frameCount, uint32_t* framesRead,
                                                                   QuickTimeMediaSampleBuffer& buffer) {
    if (framesRead)
        *framesRead = 0;
    uint64_t chunkOffset = 0;
    uint32_t chunkSize = 0;
    uint64_t offsetInChunk = 0;
    uint32_t frameSize = 0;
    const uint32_t located = movieAtom.GetAudioFrameRetrievalInformationFromFrameIndex(
        audioIndex, static_cast<uint64_t>(frameIndex), &chunkOffset, &chunkSize, &offsetInChunk, &frameSize);
    if (located != 0)
        return Failed(located);
    // Frames without a size cannot be counted.
    if (frameSize == 0)
        return Failed(kQTAtomConflict);
    // Also keeps chunkSize - offsetInChunk below from wrapping.
    if (offsetInChunk >= chunkSize)
        return Failed(kQTAtomMediaDataHeader);
    // The product of two 32-bit numbers always fits in 64 bits; the read
    // never runs past the end of the frame's chunk.
    uint64_t bytes = static_cast<uint64_t>(frameCount) * frameSize;
    if (bytes > chunkSize - offsetInChunk)
        bytes = chunkSize - offsetInChunk;
    // A chunk that would end beyond what a file offset can address.
    if (chunkOffset > UINT64_MAX - offsetInChunk - bytes)
        return Failed(kQTAtomMediaDataHeader);
    const uint32_t r = ReadRange(buffer, chunkOffset + offsetInChunk, bytes);
    if (r != 0)
        return r;
    // Set when the read has been started, not when it has finished. A partial frame at the end of
    // the chunk is read but not counted.
    if (framesRead)
        *framesRead = static_cast<uint32_t>(bytes / frameSize);
    return kQTAtomNoError;
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadVideoSampleAtSampleIndex(uint64_t index, QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadVideoSampleAtSampleIndexAsync(index, buffer));
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioSampleAtSampleIndex(uint32_t audioIndex, int64_t index,
                                                               QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadAudioSampleAtSampleIndexAsync(audioIndex, index, buffer));
}

// If the wait fails after a good start, framesRead still holds the planned number, so the return
// value must be checked first.
template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioFramesAtFrameIndex(uint32_t audioIndex, int64_t frameIndex,
                                                              uint32_t frameCount, uint32_t* framesRead,
                                                              QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadAudioFramesAtFrameIndexAsync(audioIndex, frameIndex, frameCount, framesRead, buffer));
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadAudioChunkAtChunkIndex(uint32_t audioIndex, int64_t chunkIndex,
                                                             QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadAudioChunkAtChunkIndexAsync(audioIndex, chunkIndex, buffer));
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadKavroMetadataSampleAtSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                                       QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadKavroMetadataSampleAtSampleIndexAsync(telemetryIndex, index, buffer));
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadTextSampleAtSampleIndex(uint32_t textIndex, uint64_t index,
                                                              QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadTextSampleAtSampleIndexAsync(textIndex, index, buffer));
}

template <class Reader>
uint32_t QuickTimeReader<Reader>::ReadVideoTimeCodeSample(QuickTimeMediaSampleBuffer& buffer) {
    return WaitAfter(buffer, ReadVideoTimeCodeSampleAsync(buffer));
}

// The member definitions are in this source file, so a reader type needs a line like this to be
// usable elsewhere. With SyncFileReader the bytes are already in the buffer when an Async form
// returns.
template class QuickTimeReader<SyncFileReader>;
