/*
 * Reads video samples and sound frames from QuickTime movies and AVI files behind one interface.
 * The shared base keeps the file name and answers a few questions from the importer manager's file
 * information; the two derived readers ask their own library reader and turn its status into the
 * engine's errors. For sound, the base queries the derived getters, lays out the chunk and lets
 * the derived ReadAudioFrames fill it. Movie video goes through a read-ahead window kept between
 * calls, AVI video straight into a sector-aligned buffer. Samples can be read only after a
 * successful Open, which first closes any earlier file.
 */
#include "kavro/importers/SXMediaPlayerFileReader.h"

#include <algorithm>
#include <cstring>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/quicktime/SoundDescriptionAtoms.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"

using namespace SXMediaPlayerError;

namespace {

// Bytes read ahead of samples read in order: a few frames of a camera's
// highest rate, so that a clip costs a few reads per second.
constexpr uint64_t kReadAhead = 1 << 20;

// An atom-library or AVI-reader status as the engine's: 0 stays, anything
// else is a file failure.
SXMediaPlayerError::Type FromLibrary(int64_t status) {
    return status == 0 ? ERROR_OKAY : ERROR_FILE_IO;
}

// Makes room for a whole sample of `length` bytes at offset 0 of the buffer.
SXMediaPlayerError::Type AllocWhole(SXMediaPlayerSampleBuffer& buffer, uint64_t length) {
    // Alloc takes a signed length, so a larger value would turn negative in the cast.
    if (length > static_cast<uint64_t>(INT64_MAX))
        return ERROR_MEM_ALLOC;
    return buffer.Alloc(static_cast<int64_t>(length), 0, 1);
}

// Runs the extended file information of the reader's file and hands the
// record to `take`, which answers whether the field was found.
template <typename Take>
SXMediaPlayerError::Type FromFileInfoEx(const std::string& file, Take take) {
    // The record lives for one call and nothing is cached, so every question answered this way
    // runs the lookup again.
    SXMediaPlayerFileInfoVideoEx info;
    if (SXMediaPlayerError::Type status = SXMediaPlayerImporterManager::GetFileInfoEx(file, &info);
        status != ERROR_OKAY)
        return status;
    // A lookup that worked but lacks the field gives ERROR_OP_FAILED, while a failed lookup passes
    // on its own status.
    return take(info) ? ERROR_OKAY : ERROR_OP_FAILED;
}

}  // namespace

// The interface's shared operations.

SXMediaPlayerError::Type SXMediaPlayerFileReader::Open(const std::string& name) {
    // The derived readers call this last, so the name changes only once their library has opened
    // the file. FromFileInfoEx later looks the file up by this name and not through the derived
    // reader's handle.
    fileName_ = name;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerFileReader::GetVideoNumberOfStreams(unsigned int* streams) {
    if (!streams)
        return ERROR_INVALID_ARG;
    // The output is written only when the field was found, so on failure the caller's value stays
    // as it was.
    return FromFileInfoEx(fileName_, [&](const SXMediaPlayerFileInfoVideoEx& info) {
        if (info.numStreamsFound)
            *streams = info.numStreams;
        return info.numStreamsFound;
    });
}

SXMediaPlayerError::Type SXMediaPlayerFileReader::GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format) {
    if (!format)
        return ERROR_INVALID_ARG;
    return FromFileInfoEx(fileName_, [&](const SXMediaPlayerFileInfoVideoEx& info) {
        if (info.videoEncodeFormatFound)
            *format = info.videoEncodeFormat;
        return info.videoEncodeFormatFound;
    });
}

SXMediaPlayerError::Type SXMediaPlayerFileReader::ReadAudioFramesAtFrameIndex(unsigned int track, int64_t frameIndex,
                                                                              unsigned int count,
                                                                              SXMediaPlayerAudioChunk& chunk) {
    unsigned int frameSize = 0, channels = 0, rate = 0;
    uint16_t bits = 0;
    // The getters run as a chain: the first failure skips the rest and its status is returned.
    // They are the derived reader's, so the same checks serve movies and AVI files.
    SXMediaPlayerError::Type status = GetAudioFrameSize(track, &frameSize);
    if (status == ERROR_OKAY)
        status = GetAudioNumberOfChannels(track, &channels);
    if (status == ERROR_OKAY)
        status = GetAudioSampleRate(track, &rate);
    if (status == ERROR_OKAY)
        status = GetAudioBitsPerSample(track, &bits);
    if (status != ERROR_OKAY)
        return status;
    // Rate, bit depth and byte order are all checked before Alloc, so an unsupported format is
    // refused while the chunk is still as the caller passed it.
    if (rate != 44100 && rate != 48000)
        return ERROR_INVALID_OP;
    if (bits != 8 && bits != 10 && bits != 12 && bits != 16 && bits != 24 && bits != 32)
        return ERROR_INVALID_OP;
    AudioEndian endian = AUDIOENDIAN_LITTLE;
    if ((status = GetAudioEndian(track, &endian)) != ERROR_OKAY)
        return status;
    if (endian != AUDIOENDIAN_LITTLE && endian != AUDIOENDIAN_BIG)
        return ERROR_INVALID_OP;
    // The chunk's layout follows the file's channels, so mono and 5.1 read
    // as well as stereo; a count without a layout is read unlabelled.
    SXMediaPlayerEnums::AudioChannelLayout layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE;
    if (channels == 1)
        layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO;
    else if (channels == 2)
        layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    else if (channels == 6)
        layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1;
    // Zero channels are caught before Alloc is called, and either case is reported as
    // ERROR_FILE_IO.
    if (channels == 0 || chunk.Alloc(count, channels, rate, static_cast<SXMediaPlayerEnums::BitDepth>(bits),
                                     static_cast<SXMediaPlayerEnums::Endian>(endian), layout, true) != ERROR_OKAY)
        return ERROR_FILE_IO;
    // The chunk keeps 10- and 12-bit samples in 16-bit slots and 24-bit
    // ones in 32-bit slots; a file that packs them tighter would be copied
    // out of step, so only files laid out like the chunk are read.
    unsigned int chunkFrameSize = 0;
    // For 24-bit stereo the chunk uses 2 slots of 4 bytes, 8 bytes a frame. A file that packs 3
    // bytes per sample has 6-byte frames and is refused.
    if (chunk.GetBytesPerFrame(&chunkFrameSize) != ERROR_OKAY || chunkFrameSize != frameSize || frameSize == 0)
        return ERROR_INVALID_OP;
    unsigned int read = 0;
    // Widened before multiplying: 600,000,000 frames of 8 bytes are 4,800,000,000 bytes, more than
    // 32 bits hold.
    const uint64_t room = static_cast<uint64_t>(count) * frameSize;
    if ((status = ReadAudioFrames(track, frameIndex, count, frameSize, chunk.Buffer(), room, &read)) != ERROR_OKAY)
        return status;
    // Near the end of a track fewer frames may arrive than were asked for. If 400 of 1000 were
    // read, the chunk is told 400 and the call still succeeds, so callers must take the length
    // from the chunk and not from their request.
    if (read < count)
        chunk.SetActualNumFrames(read);
    return ERROR_OKAY;
}

// Movie files.

SXMediaPlayerMOVFileReader::~SXMediaPlayerMOVFileReader() {
    Close();
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::Open(const std::string& name) {
    // Closing first also empties the sample window, so bytes of the previous file can't be served
    // for the new one.
    Close();
    // A FIFO (or a link to one) would block the open until a writer came.
    if (!SXMediaPlayerOSUtilities::IsRegularFile(name))
        return ERROR_FILE_IO;
    if (reader_.Open(name.c_str()) != 0) {
        // opened_ is still false here, so this class's own Close would skip the library; its
        // reader has to be closed directly.
        reader_.Close();
        return ERROR_FILE_IO;
    }
    opened_ = true;
    fileSize_ = 0;
    // A size that can't be had is set back to 0, as the failed call may have written to it.
    // FillWindow then refuses every sample that has bytes, while questions about the movie atom
    // don't depend on the size.
    if (FileIO* handle = reader_.GetFileReader().GetHandle(); handle == nullptr || handle->getFileSize(&fileSize_) != 0)
        fileSize_ = 0;
    return SXMediaPlayerFileReader::Open(name);
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::Close() {
    // These two are reset even when no file is open. A length of 0 empties the window, and
    // UINT64_MAX plus 1 wraps to 0, so a first read at index 0 counts as being in order and gets
    // the read-ahead.
    windowLength_ = 0;
    lastIndex_ = UINT64_MAX;
    if (!opened_)
        return ERROR_OKAY;
    // Cleared before the library is asked, so a failed close is reported once and not tried again
    // by the destructor.
    opened_ = false;
    return FromLibrary(reader_.Close());
}

bool SXMediaPlayerMOVFileReader::HasVideo() {
    return reader_.movieAtom.HasVideo();
}

bool SXMediaPlayerMOVFileReader::HasAudio() {
    return reader_.movieAtom.HasAudio();
}

bool SXMediaPlayerMOVFileReader::HasKavroMetadata() {
    return reader_.movieAtom.HasKavroMetadata();
}

bool SXMediaPlayerMOVFileReader::IsSupportedKavroSourceFile() {
    bool supported = false;
    // A failure of the check itself also answers false.
    return reader_.IsSupportedKavroSourceFile(&supported) == 0 && supported;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoCodecType(unsigned int* codec) {
    if (!codec)
        return ERROR_INVALID_ARG;
    *codec = 0;
    return FromLibrary(reader_.movieAtom.GetVideoCodecType(codec));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoFrameDimensions(unsigned int* width,
                                                                             unsigned int* height) {
    return FromLibrary(reader_.movieAtom.GetFrameDimensions(width, height));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoFrameRateAndScale(unsigned int* rate,
                                                                               unsigned int* scale) {
    return FromLibrary(reader_.movieAtom.GetVideoFrameRate(rate, scale));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoNumberOfFrames(unsigned int* frames) {
    return FromLibrary(reader_.movieAtom.GetNumberOfFrames(frames));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoPixelAspectRatio(unsigned int* horizontal,
                                                                              unsigned int* vertical) {
    return FromLibrary(reader_.movieAtom.GetPixelAspectRatio(horizontal, vertical));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetVideoSyncFrameIndices(std::set<unsigned int>* indices) {
    if (!indices)
        return ERROR_INVALID_ARG;
    // Emptied before anything can fail, so an error leaves an empty set and not the indices of an
    // earlier call.
    indices->clear();
    if (!opened_)
        return ERROR_FILE_IO;
    // The movie library answers 3 for a track without a sync-sample table:
    // every sample is a sync sample then.
    constexpr uint32_t kNoSyncSampleTable = 3;
    std::set<uint32_t> numbers;
    const uint32_t status = reader_.movieAtom.GetContentsOfSyncSampleTable(&numbers);
    if (status == kNoSyncSampleTable) {
        unsigned int frames = 0;
        if (reader_.movieAtom.GetNumberOfFrames(&frames) != 0)
            return ERROR_FILE_IO;
        // The indices rise, so the end of the set is the right hint for each insertion and no
        // search is needed. A track of 3 frames gives 0, 1 and 2.
        for (unsigned int i = 0; i < frames; ++i)
            indices->insert(indices->end(), i);
        return ERROR_OKAY;
    }
    if (status != 0)
        return ERROR_FILE_IO;
    // The table counts samples from 1 and the engine counts frames from 0, so 1, 13 and 25 become
    // 0, 12 and 24. An entry of 0 is dropped, since subtracting 1 would wrap it to 4294967295.
    for (uint32_t number : numbers) {
        if (number > 0)
            indices->insert(indices->end(), number - 1);
    }
    return ERROR_OKAY;
}

// Makes sure that the file's bytes from offset to offset + size lie in videoSamples_, reading only
// when the current window doesn't already hold them. On success the bytes start at offset -
// windowStart_ within it.
SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::FillWindow(uint64_t offset, uint32_t size, bool sequential) {
    // Written with subtractions so that no sum can overflow; each is guarded by the test before
    // it. With a window of 500 bytes from 1000, a sample at 1200 fits with 300 bytes but not with
    // 301.
    if (offset >= windowStart_ && offset - windowStart_ <= windowLength_ &&
        size <= windowLength_ - (offset - windowStart_))
        return ERROR_OKAY;
    const uint64_t end = static_cast<uint64_t>(fileSize_);
    // The range is checked against the file's size before any read. The offset is tested first
    // because end - offset would wrap if it lay past the end.
    if (offset > end || size > end - offset)
        return ERROR_FILE_IO;
    uint64_t length = size;
    // The read-ahead stops at the end of the file, and a sample larger than kReadAhead is still
    // read whole. With 500,000 bytes left, a 100,000-byte sample read in order loads all 500,000;
    // after a jump only the 100,000 are read.
    if (sequential)
        length = std::max<uint64_t>(size, std::min<uint64_t>(kReadAhead, end - offset));
    // The read overwrites the buffer, so the old window is given up first. If Read or Wait fails,
    // the window stays empty and no later call can take half-read bytes for the old range.
    windowLength_ = 0;
    if (reader_.GetFileReader().Read(videoSamples_, static_cast<int64_t>(offset), length) != 0 ||
        reader_.GetFileReader().Wait(videoSamples_) != 0)
        return ERROR_FILE_IO;
    // Start and length are set only after Wait has succeeded, since from here on the first test
    // trusts them.
    windowStart_ = offset;
    windowLength_ = length;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::ReadVideoSampleAtSampleIndex(uint64_t index,
                                                                                  SXMediaPlayerSampleBuffer& buffer) {
    uint64_t offset = 0;
    uint32_t length = 0;
    if (!opened_ || reader_.movieAtom.GetVideoSampleRetrievalInformationFromSampleIndex(index, &offset, &length) != 0)
        return ERROR_FILE_IO;
    // In order means exactly one after the last index asked for. Reading the same sample again,
    // stepping back or skipping one turns the read-ahead off for that read, unless the window
    // already holds the bytes.
    const bool sequential = index == lastIndex_ + 1;
    lastIndex_ = index;
    // The window is filled before the buffer is allocated, so a sample whose range lies outside
    // the file costs no allocation.
    if (FillWindow(offset, length, sequential) != ERROR_OKAY)
        return ERROR_FILE_IO;
    if (SXMediaPlayerError::Type status = AllocWhole(buffer, length); status != ERROR_OKAY)
        return status;
    // The sample may start inside the window: at offset 1200 with a window from 1000 it is copied
    // from byte 200. An empty sample succeeds with nothing to copy.
    if (length > 0)
        std::memcpy(buffer.Buffer(), videoSamples_.Begin() + (offset - windowStart_), length);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::ReadAudioFrames(unsigned int track, int64_t frameIndex,
                                                                     unsigned int count, unsigned int frameSize,
                                                                     uint8_t* destination, uint64_t room,
                                                                     unsigned int* read) {
    // The chunk's 4-byte slots hold floats: 32-bit integer sound would be
    // handed on as noise.
    unsigned int format = 0, channels = 0;
    if (GetAudioNumberOfChannels(track, &channels) != ERROR_OKAY || channels == 0 ||
        GetAudioDataFormat(track, &format) != ERROR_OKAY)
        return ERROR_FILE_IO;
    // The division gives the bytes per channel: a stereo frame of 8 bytes has 4 and must be fl32,
    // one of 4 bytes has 2 and passes with any format.
    if (frameSize / channels == 4 && format != SorvexQuickTime64Atom::SoundSampleDescription::fl32)
        return ERROR_INVALID_OP;
    unsigned int done = 0;
    // The library may deliver fewer frames than asked, so the loop asks for the rest: of 1000
    // frames, 600 may come first and 400 next. done counts the frames already copied, and moves
    // both the frame index and the place in the destination.
    while (done < count) {
        uint32_t delivered = 0;
        if (reader_.ReadAudioFramesAtFrameIndex(track, frameIndex + done, count - done, &delivered, audioFrames_) !=
            0) {
            // The movie library refuses a frame past the track's end; after
            // frames were read that is the end of a short read.
            if (done > 0)
                break;
            return ERROR_FILE_IO;
        }
        // Without this a library that reports success but delivers nothing would keep the loop
        // running forever. If it happens on the first turn, the call succeeds with 0 frames.
        if (delivered == 0)
            break;
        // Never more than was asked: the chunk has room for count frames.
        if (delivered > count - done)
            delivered = count - done;
        const uint64_t bytes = static_cast<uint64_t>(delivered) * frameSize;
        const uint64_t at = static_cast<uint64_t>(done) * frameSize;
        // The sign of remaining is tested before the cast, which would turn a negative count into
        // a huge one. The other tests keep the copy within what the library holds and within the
        // room the caller gave.
        if (audioFrames_.remaining < 0 || static_cast<uint64_t>(audioFrames_.remaining) < bytes || at + bytes > room)
            return ERROR_FILE_IO;
        std::memcpy(destination + at, audioFrames_.Current(), bytes);
        // audioFrames_ is handed to the library again on the next turn, so the copied bytes are
        // marked as used.
        audioFrames_.position += static_cast<int64_t>(bytes);
        audioFrames_.remaining -= static_cast<int64_t>(bytes);
        done += delivered;
    }
    *read = done;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioSampleSize(unsigned int track, unsigned int* bytes) {
    return FromLibrary(reader_.movieAtom.GetAudioBytesPerSample(track, bytes));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioBitsPerSample(unsigned int track, uint16_t* bits) {
    return FromLibrary(reader_.movieAtom.GetAudioBitsPerSample(track, bits));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioFrameSize(unsigned int track, unsigned int* bytes) {
    return FromLibrary(reader_.movieAtom.GetAudioFrameSize(track, bytes));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioNumberOfChannels(unsigned int track,
                                                                              unsigned int* channels) {
    return FromLibrary(reader_.movieAtom.GetNumAudioChannels(track, channels));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioNumberOfTracks(unsigned int* tracks) {
    return FromLibrary(reader_.movieAtom.GetNumAudioTracks(tracks));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioSampleRate(unsigned int track, unsigned int* rate) {
    if (!rate)
        return ERROR_INVALID_ARG;
    double value = 0;
    // Written as a negation so that NaN fails too. The range has to be checked before the cast,
    // because converting a double that doesn't fit in an unsigned int is undefined. A fraction is
    // cut off.
    if (reader_.movieAtom.GetAudioSampleRate(track, &value) != 0 || !(value >= 0) || value > 4294967295.0)
        return ERROR_FILE_IO;
    *rate = static_cast<unsigned int>(value);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioDataFormat(unsigned int track, unsigned int* format) {
    if (!format)
        return ERROR_OKAY;
    return FromLibrary(reader_.movieAtom.GetAudioDataFormat(track, format));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioDuration(unsigned int track, unsigned int* duration) {
    return FromLibrary(reader_.movieAtom.GetAudioDuration(track, duration));
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetAudioEndian(unsigned int track, AudioEndian* endian) {
    if (!endian)
        return ERROR_INVALID_ARG;
    // Any value other than AUDIOENDIAN_BIG is taken as little-endian, so the caller gets one of
    // the two known orders.
    uint16_t value = 0;
    if (reader_.movieAtom.GetAudioEndian(track, &value) != 0)
        return ERROR_FILE_IO;
    *endian = value == AUDIOENDIAN_BIG ? AUDIOENDIAN_BIG : AUDIOENDIAN_LITTLE;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetSpotmarkTagCount(unsigned int* count) {
    if (!count)
        return ERROR_INVALID_ARG;
    *count = 0;
    const auto& userData = reader_.movieAtom.userData;
    // A movie without the tag atom is an error with a count of 0, which sets it apart from an atom
    // that holds no tags.
    if (!userData || !userData->spotmarkTagAtom)
        return ERROR_FILE_IO;
    *count = userData->spotmarkTagAtom->tagCount;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetSpotmarkTagAtIndex(unsigned int index, unsigned int* tag) {
    if (!tag)
        return ERROR_INVALID_ARG;
    *tag = 0;
    const auto& userData = reader_.movieAtom.userData;
    if (!userData || !userData->spotmarkTagAtom)
        return ERROR_FILE_IO;
    const auto& list = *userData->spotmarkTagAtom;
    const unsigned int at = index & 0xFF;
    // The index must lie below both the stored count and kMaximumTags, so a count larger than the
    // table doesn't widen the range of entries read.
    if (at >= list.tagCount || at >= SorvexQuickTime64Atom::KavroSpotmarkTagAtom::kMaximumTags)
        return ERROR_FILE_IO;
    *tag = list.tagTimes[at];
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetTimeToSampleTable(
    std::vector<SorvexQuickTime64Atom::TimeToSampleAtom::TimeToSampleTableEntry>* entries) {
    // Failures of this table and the next two come back as ERROR_INVALID_ARG, not as the
    // ERROR_FILE_IO that FromLibrary gives.
    return reader_.movieAtom.GetContentsOfTimeToSampleTable(entries) == 0 ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetContentOfCompositionOffSetTable(
    std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry>* entries) {
    return reader_.movieAtom.GetContentsOfCompositionOffsetTable(entries) == 0 ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    return reader_.movieAtom.GetContentsOfSampleDependenciesTable(bytes) == 0 ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerMOVFileReader::GetImageDescriptionExtension(unsigned int type,
                                                                                  SXMediaPlayerSampleBuffer& buffer) {
    uint64_t length = 0;
    // The first call has no buffer and only asks for the length; the second copies into a buffer
    // of that size. A failure here means that the extension of this type couldn't be found or
    // measured, and has its own error code.
    if (reader_.movieAtom.GetImageDescriptionExtension(type, nullptr, 0, &length) != 0)
        return ERROR_UNEXPECTED_FOURCC;
    if (AllocWhole(buffer, length) != ERROR_OKAY)
        return ERROR_MEM_ALLOC;
    uint64_t copied = 0;
    // A copy of a different length than was announced counts as a failure, so a partly filled
    // buffer is not passed off as the whole extension.
    if (reader_.movieAtom.GetImageDescriptionExtension(type, buffer.Buffer(), length, &copied) != 0 || copied != length)
        return ERROR_FILE_IO;
    return ERROR_OKAY;
}

// AVI files.

SXMediaPlayerAVIFileReader::~SXMediaPlayerAVIFileReader() {
    Close();
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::Open(const std::string& name) {
    Close();
    // A FIFO (or a link to one) would block the open until a writer came.
    if (!SXMediaPlayerOSUtilities::IsRegularFile(name))
        return ERROR_FILE_IO;
    if (reader_.OpenFile(name.c_str()) != AVI_S_OK) {
        // Close would return early because opened_ is false, so what a failed open left behind is
        // released here.
        reader_.Destroy();
        return ERROR_FILE_IO;
    }
    // Must be set before HasAudio is asked, which answers false for a reader that isn't open; the
    // sound stream would then never be reset.
    opened_ = true;
    if (HasAudio())
        reader_.ResetAudioStream();
    return SXMediaPlayerFileReader::Open(name);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::Close() {
    if (!opened_)
        return ERROR_OKAY;
    opened_ = false;
    return reader_.Destroy() == AVI_S_OK ? ERROR_OKAY : ERROR_FILE_IO;
}

bool SXMediaPlayerAVIFileReader::HasVideo() {
    // opened_ is tested first, so a closed reader answers false whatever its stream record still
    // holds.
    return opened_ && reader_.Video().initialised;
}

bool SXMediaPlayerAVIFileReader::HasAudio() {
    return opened_ && reader_.Audio().initialised;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoCodecType(unsigned int* codec) {
    if (!codec)
        return ERROR_INVALID_ARG;
    *codec = reader_.GetVideoFormat();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoFrameDimensions(unsigned int* width,
                                                                             unsigned int* height) {
    int w = 0, h = 0;
    if (reader_.GetFrameDimensions(&w, &h) != kAVIGetterOk || w < 0)
        return ERROR_FILE_IO;
    if (width)
        *width = static_cast<unsigned int>(w);
    // The value is widened before it is negated, since the smallest int has no positive
    // counterpart. A height of -1080 is reported as 1080.
    if (height)  // a negative height marks a top-down bitmap
        *height = static_cast<unsigned int>(h < 0 ? -static_cast<int64_t>(h) : h);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoFrameRateAndScale(unsigned int* rate,
                                                                               unsigned int* scale) {
    unsigned int perSecond = 0, perFrame = 0;
    // Zero in either part is refused, so a caller can divide by both. The outputs are written
    // after this test, and either may be null.
    if (reader_.GetFrameRate(&perSecond, &perFrame) != kAVIGetterOk || perSecond == 0 || perFrame == 0)
        return ERROR_FILE_IO;
    if (rate)
        *rate = perFrame;
    if (scale)
        *scale = perSecond;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoNumberOfFrames(unsigned int* frames) {
    if (!frames)
        return ERROR_INVALID_ARG;
    *frames = reader_.Video().header.dwLength;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoPixelAspectRatio(unsigned int* horizontal,
                                                                              unsigned int* vertical) {
    int h = 0, v = 0;
    // Both parts must be positive before anything is written, so a caller never gets half a ratio.
    if (reader_.GetPixelAspectRatio(&h, &v) != kAVIGetterOk || h <= 0 || v <= 0)
        return ERROR_FILE_IO;
    if (horizontal)
        *horizontal = static_cast<unsigned int>(h);
    if (vertical)
        *vertical = static_cast<unsigned int>(v);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetVideoSyncFrameIndices(std::set<unsigned int>*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::ReadVideoSampleAtSampleIndex(uint64_t index,
                                                                                  SXMediaPlayerSampleBuffer& buffer) {
    // The AVI reader takes 32-bit indices; without this test index 4294967296 would be cut to 0
    // and return the first sample.
    if (index > 0xFFFFFFFFu)
        return ERROR_FILE_IO;
    unsigned int length = 0, alignedLength = 0;
    int offsetInSector = 0;
    unsigned long long alignedPosition = 0;
    // Asks where the sample lies, as a sector-aligned span to read and the offset of the sample
    // within its first sector.
    if (reader_.GetVideoSampleParameters(static_cast<unsigned int>(index), sectorSize_, &length, &offsetInSector,
                                         &alignedPosition, &alignedLength) != AVI_S_OK)
        return ERROR_FILE_IO;
    // An entry without data gets its own error, so callers can tell an empty frame from a failed
    // read.
    if (length == 0)
        return ERROR_MISSING_SAMPLE;
    // Keeps the sum below within the range of int64_t, for which the offset must not be negative.
    if (offsetInSector < 0 || alignedPosition > static_cast<unsigned long long>(INT64_MAX - offsetInSector))
        return ERROR_FILE_IO;
    // With 512-byte sectors, a sample at 1300 has an aligned position of 1024 and an offset of
    // 276, which add up to 1300 again.
    const int64_t position = static_cast<int64_t>(alignedPosition) + offsetInSector;
    // The buffer works out its own padding from the position and sector size. It has to agree with
    // the reader on where the payload starts, and its span must hold the whole aligned read;
    // otherwise the caller would see shifted bytes or the read would run past the end.
    if (buffer.Alloc(length, position, sectorSize_) != ERROR_OKAY || buffer.PayloadOffset() != offsetInSector ||
        buffer.SpanLength() < static_cast<int64_t>(alignedLength))
        return ERROR_FILE_IO;
    unsigned long long read = 0;
    // The aligned span goes to the start of the storage, not to the payload, so the sample itself
    // lands at PayloadOffset.
    if (reader_.ReadVideoSample(alignedPosition, alignedLength, buffer.NakedBuffer(), &read) != AVI_S_OK)
        return ERROR_FILE_IO;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::ReadAudioFrames(unsigned int, int64_t frameIndex,
                                                                     unsigned int count, unsigned int frameSize,
                                                                     uint8_t* destination, uint64_t room,
                                                                     unsigned int* read) {
    // ReadAudio takes the count as an int and is not told the size of the destination, so the
    // whole request has to fit before it is called.
    if (count > static_cast<unsigned int>(INT32_MAX) || static_cast<uint64_t>(count) * frameSize > room)
        return ERROR_FILE_IO;
    // A read that runs off the stream's last chunk reports a failure with
    // the frames it did read: those make a short read.
    int frames = 0;
    reader_.ReadAudio(frameIndex, destination, static_cast<int>(count), &frames);
    // No frames at all is a failure here, whereas the movie reader can succeed with 0.
    if (frames <= 0)
        return ERROR_FILE_IO;
    *read = static_cast<unsigned int>(frames) > count ? count : static_cast<unsigned int>(frames);
    return ERROR_OKAY;
}

namespace {

// Stores a value the AVI reader gave when the output is there.
template <typename Out, typename In>
SXMediaPlayerError::Type Put(Out* out, int status, In value) {
    // The library's values are signed, and a negative one would become a large number in the cast:
    // -1 stored as uint16_t would read 65535.
    if (status != kAVIGetterOk || value < 0)
        return ERROR_FILE_IO;
    if (out)
        *out = static_cast<Out>(value);
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioSampleSize(unsigned int track, unsigned int* bytes) {
    unsigned int frame = 0, channels = 0;
    SXMediaPlayerError::Type status = GetAudioFrameSize(track, &frame);
    if (status == ERROR_OKAY)
        status = GetAudioNumberOfChannels(track, &channels);
    // The size is worked out from the whole frame: 6 bytes over 2 channels give 3. Zero channels
    // are refused before the division.
    if (status != ERROR_OKAY || channels == 0)
        return ERROR_FILE_IO;
    if (bytes)
        *bytes = frame / channels;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioBitsPerSample(unsigned int, uint16_t* bits) {
    short value = 0;
    // The library is called in a statement of its own. Inside the call to Put, value could be read
    // before the library had written it, since the order in which arguments are evaluated is not
    // fixed.
    const int status = reader_.GetAudioBitsPerSample(&value);
    return Put(bits, status, value);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioFrameSize(unsigned int, unsigned int* bytes) {
    // The stream's sample size is the size of one block of all channels
    // (the format's block alignment when the header leaves it 0).
    int size = 0;
    if (reader_.GetAudioSampleSize(&size) != kAVIGetterOk || size < 0)
        return ERROR_FILE_IO;
    // With a header size of 0 and a block alignment of 4, the frame is 4 bytes.
    if (size == 0)
        size = reader_.Audio().format.nBlockAlign;
    // If both are 0 there is no usable frame size, and callers count bytes in multiples of it.
    if (size == 0)
        return ERROR_FILE_IO;
    if (bytes)
        *bytes = static_cast<unsigned int>(size);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioNumberOfChannels(unsigned int, unsigned int* channels) {
    short value = 0;
    const int status = reader_.GetNumAudioChannels(&value);
    return Put(channels, status, value);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioNumberOfTracks(unsigned int* tracks) {
    short value = 0;
    const int status = reader_.GetNumAudioTracks(&value);
    return Put(tracks, status, value);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioSampleRate(unsigned int, unsigned int* rate) {
    int value = 0;
    const int status = reader_.GetAudioSampleRate(&value);
    return Put(rate, status, value);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioDataFormat(unsigned int, unsigned int* format) {
    int value = 0;
    bool bigEndian = false;
    const int status = reader_.GetAudioFormat(&value, &bigEndian);
    // Put is not used here, so the format code is copied without the test for negative values.
    if (status != kAVIGetterOk)
        return ERROR_FILE_IO;
    if (format)
        *format = static_cast<unsigned int>(value);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioDuration(unsigned int, unsigned int* duration) {
    int value = 0;
    const int status = reader_.GetAudioDuration(&value);
    return Put(duration, status, value);
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetAudioEndian(unsigned int, AudioEndian* endian) {
    int format = 0;
    bool bigEndian = false;
    // The byte order comes from the same library call as the data format; the format code is
    // dropped here.
    if (reader_.GetAudioFormat(&format, &bigEndian) != kAVIGetterOk)
        return ERROR_FILE_IO;
    if (endian)
        *endian = bigEndian ? AUDIOENDIAN_BIG : AUDIOENDIAN_LITTLE;
    return ERROR_OKAY;
}

// Tags are not offered for AVI files: this and the next method leave their outputs untouched.
SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetSpotmarkTagCount(unsigned int*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerAVIFileReader::GetSpotmarkTagAtIndex(unsigned int, unsigned int*) {
    return ERROR_UNIMPLEMENTED;
}
