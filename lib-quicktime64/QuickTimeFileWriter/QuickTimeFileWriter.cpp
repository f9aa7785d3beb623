/*
 * Writes QuickTime movies through interchangeable output classes and keeps the movie's index in
 * movieAtom. The output classes share one set of calls: two write a file, one of them in whole
 * blocks, and the third sends bytes to a stream that cannot seek. QuickTimeFilePropertyWriter
 * creates tracks, writes sample bytes and then records where they landed. CGIBinWriter works the
 * other way round for streaming: offsets and sizes are recorded first, FinalizeMoovAtom closes the
 * index, WriteFtypToMdatPrefix sends the head, and the sample bytes follow. Flags such as active,
 * videoPrepared and moovFinalized enforce that order, and calls made out of turn return an error
 * code.
 */
#include "kavro/quicktime/QuickTimeFileWriter.h"

#include <cstring>

using SorvexQuickTime64Atom::FreeAtom;
using SorvexQuickTime64Atom::FtypAtom;
using SorvexQuickTime64Atom::HandlerNameStyle;
using SorvexQuickTime64Atom::kQt;
using SorvexQuickTime64Atom::kQTAtomBadArgument;
using SorvexQuickTime64Atom::kQTAtomMediaDataHeader;
using SorvexQuickTime64Atom::kQTAtomWriteFailure;
using SorvexQuickTime64Atom::kQTAtomWrongType;
using SorvexQuickTime64Atom::MdatAtomPrefix;
using SorvexQuickTime64Atom::QuickTime64TimeCodeRecord;
using SorvexQuickTime64Atom::SoundSampleDescription;
using SorvexQuickTime64Atom::VideoSampleDescription;

namespace {

// A length that the buffer cannot supply from its first requested byte.
bool BeyondBuffer(const FileBuffer& buffer, size_t length) {
    // The negative test comes first because the cast would turn a length of -1 into a huge
    // unsigned value that admits any request. A zero length passes even when Begin() is null.
    return buffer.length < 0 || static_cast<uint64_t>(length) > static_cast<uint64_t>(buffer.length) ||
           (length && !buffer.Begin());
}

// The bytes of a sample still to be written.
uint64_t RemainingBytes(const FileBuffer& sample) {
    // A negative count is treated as empty, since casting it directly would ask for an enormous
    // write.
    return sample.remaining < 0 ? 0 : static_cast<uint64_t>(sample.remaining);
}

// Adds the writer flag to a lower-level code while keeping that code's own bits. Callers test for
// zero first, because tagging a zero would turn success into failure.
uint32_t WriterFailure(uint32_t n) {
    return n | kQuickTimeWriterFailure;
}
// Marks refusals from movieAtom when sample, colour or time code information is recorded. Failures
// in creating or finalizing tracks go through WriterFailure instead.
uint32_t MovieFailure(uint32_t n) {
    return n | kQuickTimeReaderFailure;
}

}  // namespace

// ----------------------------------------------------------- SyncFileWriter

SyncFileWriter::SyncFileWriter(const char* path) {
    // With a null path nothing is opened, and Create can be called later.
    if (path)
        Create(path);
}

SyncFileWriter::~SyncFileWriter() {
    io.close();
}

// Opens with truncation, so the previous contents of an existing file are lost.
int32_t SyncFileWriter::Create(const char* path) {
    return io.openWrite(path, FIO_OpenWriteTruncate) != 0 ? kQuickTimeWriterOpenFailed : kQuickTimeWriterNoError;
}

// Takes bytes from buffer.Begin() and appends them at the current file pointer. The range is
// checked before any I/O, so a length larger than the buffer writes nothing.
uint32_t SyncFileWriter::Write(FileBuffer& buffer, size_t length) {
    if (!io.canWrite())
        return kQuickTimeWriterNotOpen;
    if (BeyondBuffer(buffer, length))
        return kQuickTimeWriterBadArgument;
    return io.write(buffer.Begin(), length) != 0 ? kQuickTimeWriterBadArgument : kQuickTimeWriterNoError;
}

// Seeks and then uses the sequential Write, so later sequential writes carry on from the end of
// these bytes rather than from the old position.
uint32_t SyncFileWriter::Write(FileBuffer& buffer, int64_t position, size_t length) {
    if (!io.canWrite())
        return kQuickTimeWriterNotOpen;
    if (io.setFilePointerOffset(position, FIO_SetFPosFromStart) != 0)
        return kQuickTimeWriterBadArgument;
    return Write(buffer, length);
}

// The write has finished by the time Write returns, so there is nothing to wait for. The method
// exists because the templates below call Wait on whichever writer they are given.
uint32_t SyncFileWriter::Wait(FileBuffer&) {
    return kQuickTimeWriterNoError;
}

uint32_t SyncFileWriter::Close() {
    io.close();
    return kQuickTimeWriterNoError;
}

int64_t SyncFileWriter::GetFilePos() {
    return io.getFilePointerOffset();
}

// ---------------------------------------------------- SyncBlockIOFileWriter

SyncBlockIOFileWriter::SyncBlockIOFileWriter(const char* path, QuickTime64IAllocator* allocator)
    : stage(allocator), blockSize(512) {
    if (path)
        Create(path);
}

SyncBlockIOFileWriter::~SyncBlockIOFileWriter() {
    Close();
}

int32_t SyncBlockIOFileWriter::Create(const char* path) {
    // Both the starting value and the zero check below fall back to 512. Write divides by
    // blockSize, so zero must not get through.
    uint32_t size = 512;
    BlockFileIO::getFileSystemBlockSize(path, &size);
    blockSize = size ? size : 512;
    // The stage is allocated before the file is opened, so running out of memory returns without
    // truncating an existing file.
    if (stage.GenericBuffer::Alloc(blockSize, 512, nullptr) != 0)
        return kQuickTimeWriterNoMemory;
    // The staging fields are set by hand after the base class allocation. From here on, position
    // is the number of staged bytes and remaining is the free space, and together they equal
    // length.
    stage.lead = 0;
    stage.span = blockSize;
    stage.position = 0;
    stage.remaining = stage.length = static_cast<int64_t>(blockSize);
    return io.openWrite(path, FIO_OpenWriteTruncate) != 0 ? kQuickTimeWriterOpenFailed : kQuickTimeWriterNoError;
}

// Writes out the staged bytes, which may be less than a block when called from Close or from the
// positional Write. The stage is reset only after success, so a failed write leaves position and
// remaining as they were.
uint32_t SyncBlockIOFileWriter::WriteStage() {
    if (stage.position > 0 && io.write(stage.data, static_cast<uint64_t>(stage.position)) != 0)
        return kQuickTimeWriterBadArgument;
    stage.position = 0;
    stage.remaining = stage.length;
    return kQuickTimeWriterNoError;
}

// Sends whole blocks to the file and holds back the tail. With 512-byte blocks, 100 bytes staged
// and 1500 given, 412 bytes complete the stage, 1024 go straight to the file and 64 stay staged.
// Between successful calls the stage therefore holds less than one block.
uint32_t SyncBlockIOFileWriter::Write(FileBuffer& buffer, size_t length) {
    if (!io.canWrite() || !stage.data)
        return kQuickTimeWriterNotOpen;
    if (BeyondBuffer(buffer, length))
        return kQuickTimeWriterBadArgument;
    const uint8_t* input = buffer.Begin();
    uint64_t left = length;
    if (stage.position > 0) {
        // The comparison is strict so that input which exactly fills the stage takes the path
        // below and is written at once, instead of leaving a full stage behind.
        if (left < static_cast<uint64_t>(stage.remaining)) {
            memcpy(stage.data + stage.position, input, left);
            stage.position += static_cast<int64_t>(left);
            stage.remaining -= static_cast<int64_t>(left);
            return kQuickTimeWriterNoError;
        }
        const uint64_t fill = static_cast<uint64_t>(stage.remaining);
        memcpy(stage.data + stage.position, input, fill);
        stage.position += static_cast<int64_t>(fill);
        input += fill;
        left -= fill;
        if (WriteStage() != 0)
            return kQuickTimeWriterBadArgument;
    }
    // Whole blocks are written directly from the caller's memory, which avoids copying them
    // through the stage. If left is smaller than blockSize, whole is 0 and no write is made.
    const uint64_t whole = left - left % blockSize;
    if (whole && io.write(input, whole) != 0)
        return kQuickTimeWriterBadArgument;
    input += whole;
    left -= whole;
    // The stage is empty here, either because it was empty on entry or because WriteStage has just
    // reset it, so the tail can be copied to its start.
    if (left) {
        memcpy(stage.data, input, left);
        stage.position = static_cast<int64_t>(left);
        stage.remaining = stage.length - static_cast<int64_t>(left);
    }
    return kQuickTimeWriterNoError;
}

uint32_t SyncBlockIOFileWriter::Write(FileBuffer& buffer, int64_t position, size_t length) {
    if (!io.canWrite())
        return kQuickTimeWriterNotOpen;
    // Staged bytes belong at the old position.
    if (WriteStage() != 0 || io.setFilePointerOffset(position, FIO_SetFPosFromStart) != 0)
        return kQuickTimeWriterBadArgument;
    return Write(buffer, length);
}

// Returning success here does not mean that the bytes are in the file: a tail can stay staged
// until a later write fills the block, a positional write moves away, or Close runs.
uint32_t SyncBlockIOFileWriter::Wait(FileBuffer&) {
    return kQuickTimeWriterNoError;
}

uint32_t SyncBlockIOFileWriter::Close() {
    // A writer that is not open returns success, so the destructor can call Close after an
    // explicit Close.
    if (!io.isOpen())
        return kQuickTimeWriterNoError;
    // The tail must go out while the file is still open. The result is kept so that the file is
    // closed even when this write fails. Call Close explicitly to see that result, because the
    // destructor drops it.
    const uint32_t r = WriteStage();
    io.close();
    return r;
}

// Reports the logical position, counting bytes that are staged but not yet in the file. With the
// file pointer at 1024 and 64 bytes staged the result is 1088. A negative offset is passed on
// unchanged as an error.
int64_t SyncBlockIOFileWriter::GetFilePos() {
    const int64_t at = io.getFilePointerOffset();
    return at < 0 ? at : at + stage.position;
}

// --------------------------------------------------------- StdOutFileWriter

StdOutFileWriter::StdOutFileWriter() : explicitFilePointer(nullptr), filePos(0) {}

// There is no file to open and the path is ignored. The property writer's Create must still be
// called, since that is what sets active.
int32_t StdOutFileWriter::Create(const char*) {
    return kQuickTimeWriterNoError;
}

uint32_t StdOutFileWriter::Write(FileBuffer& buffer, size_t length) {
    if (BeyondBuffer(buffer, length))
        return kQuickTimeWriterBadArgument;
    // Empty writes return before the stream is touched.
    if (length == 0)
        return kQuickTimeWriterNoError;
    FILE* stream = explicitFilePointer ? explicitFilePointer : stdout;
    const size_t written = fwrite(buffer.Begin(), 1, length, stream);
    // Counts the bytes that fwrite accepted, even on a short write, so GetFilePos follows what
    // went into the stream. It starts at zero for this object and knows nothing of bytes that
    // others put into the same stream.
    filePos += written;
    return written < length ? kQuickTimeWriterBadArgument : kQuickTimeWriterNoError;
}

// Output to a stream is sequential, so a write at a chosen position is refused outright.
uint32_t StdOutFileWriter::Write(FileBuffer&, int64_t, size_t) {
    return kQuickTimeWriterBadArgument;
}

uint32_t StdOutFileWriter::Wait(FileBuffer&) {
    return kQuickTimeWriterNoError;
}

// The stream is neither closed nor flushed here; that remains with its owner.
uint32_t StdOutFileWriter::Close() {
    return kQuickTimeWriterNoError;
}

int64_t StdOutFileWriter::GetFilePos() {
    return static_cast<int64_t>(filePos);
}

// ---------------------------------------------- QuickTimeFilePropertyWriter

template <class W>
QuickTimeFilePropertyWriter<W>::QuickTimeFilePropertyWriter(QuickTime64IAllocator* allocator_)
    : videoFrameDuration(1),
      videoTimeScale(1),
      fixedVideoSampleDuration(0),
      telemetrySampleDuration(1),
      telemetryTimeScale(1),
      fixedTelemetrySampleDuration(0),
      active(false),
      moovFinalized(false),
      videoPrepared(false),
      audioPrepared(false),
      timeCodePrepared(false),
      telemetryPrepared(false),
      timeCodeSet(false),
      timeCodeWritten(false),
      allocator(allocator_) {}

template <class W>
QuickTimeFilePropertyWriter<W>::~QuickTimeFilePropertyWriter() {}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::Create(const char* path) {
    // A second Create is refused while the writer is active, which stops the output from being
    // switched under a movie in progress.
    if (active)
        return kQuickTimeWriterFailure;
    writer.Create(path);
    active = true;
    return kQuickTimeWriterNoError;
}

// Creates the one video track this writer allows. The frame duration and time scale are stored
// only after the track exists, and FinalizeMoovAtom needs them later. The time code track and the
// colour setters require this call to have succeeded.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::PrepareWriterForVideo(uint32_t width, uint32_t height, uint32_t frameDuration,
                                                               uint32_t timeScale, uint32_t pixelAspectH,
                                                               uint32_t pixelAspectV, uint16_t bitDepth,
                                                               uint32_t codecType, uint32_t codecVendor,
                                                               uint16_t codecVersion, const char* codecName,
                                                               const char* handlerName) {
    if (!active || videoPrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r = movieAtom.CreateVideoTrack(width, height, pixelAspectH, pixelAspectV, bitDepth, codecType,
                                                  codecVendor, codecVersion, codecName, handlerName);
    if (r != 0)
        return WriterFailure(r);
    videoFrameDuration = frameDuration;
    videoTimeScale = timeScale;
    videoPrepared = true;
    return kQuickTimeWriterNoError;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::PrepareWriterForAudio(uint32_t trackCount, uint32_t channels,
                                                               uint32_t bytesPerSample, uint16_t bitsPerSample,
                                                               uint32_t sampleRate,
                                                               SoundSampleDescription::SupportedCodecFormats format,
                                                               SoundSampleDescription::Endian endian) {
    if (!active || audioPrepared)
        return kQuickTimeWriterFailure;
    // All the tracks share the same format and differ only in their index, which the audio calls
    // later take as audioTrack.
    for (uint32_t i = 0; i < trackCount; ++i) {
        const uint32_t r = movieAtom.CreateAudioTrack(static_cast<uint16_t>(channels), bytesPerSample, bitsPerSample,
                                                      sampleRate, format, endian, nullptr);
        if (r != 0)
            return WriterFailure(r);
    }
    audioPrepared = true;
    return kQuickTimeWriterNoError;
}

// The colour settings belong to the video track, so they are refused until that track exists.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::SetColorParameterType(
    VideoSampleDescription::ColorAtom::ColorParameterType type) {
    if (!active || !videoPrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r = movieAtom.SetColorParameterType(type);
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    if (!active || !videoPrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r = movieAtom.SetColorMatrix(primaries, transfer, matrix);
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration,
                                                                       uint8_t framesPerSecond, float width,
                                                                       float height, float verticalOffset) {
    // The time code track depends on the video track: FinalizeMoovAtom takes its duration and time
    // scale from the video.
    if (!active || !videoPrepared || timeCodePrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r =
        movieAtom.CreateVideoTimeCodeTrack(timeScale, frameDuration, framesPerSecond, width, height, verticalOffset);
    if (r != 0)
        return WriterFailure(r);
    timeCodePrepared = true;
    return kQuickTimeWriterNoError;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::PrepareWriterForKavroMetadataTelemetry(uint32_t sampleDuration,
                                                                                uint32_t timeScale, uint32_t,
                                                                                uint32_t fixedSampleDuration) {
    if (!active || telemetryPrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r = movieAtom.CreateKavroMetadataTrack(KavroMetadataTelemetryComponentName);
    if (r != 0)
        return WriterFailure(r);
    // The sample duration and time scale are held until FinalizeMoovAtom. They are set only once
    // the track exists, so a refused second call leaves the first values in place.
    telemetrySampleDuration = sampleDuration;
    telemetryTimeScale = timeScale;
    fixedTelemetrySampleDuration = fixedSampleDuration;
    telemetryPrepared = true;
    return kQuickTimeWriterNoError;
}

// Writes the remaining bytes of the sample at the current output position and records nothing in
// movieAtom.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteSampleBytes(QuickTimeMediaSampleBuffer& sample) {
    const uint32_t r = writer.Write(sample, static_cast<size_t>(RemainingBytes(sample)));
    return r != 0 ? WriterFailure(r) : 0;
}

// Used when the index was filled in beforehand: the bytes are written and waited for, but
// movieAtom is left alone. The caller works out ready, and when it is false nothing is written.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteOnly(bool ready, QuickTimeMediaSampleBuffer& sample) {
    return ready ? WaitFor(sample, WriteSampleBytes(sample)) : kQuickTimeWriterFailure;
}

// Turns an asynchronous call into a blocking one. The caller passes the result of the write, which
// has already been started; an error is handed back without waiting.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WaitFor(QuickTimeMediaSampleBuffer& sample, uint32_t result) {
    if (result != 0)
        return result;
    const uint32_t r = writer.Wait(sample);
    return r != 0 ? WriterFailure(r) : 0;
}

// Looks up the telemetry track by component name and insists on exactly one match. With none or
// several the output argument is left untouched and kQuickTimeWriterFinalised is returned.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::OnlyTelemetryTrack(uint32_t* telemetryIndex) {
    std::vector<uint32_t> indices;
    if (movieAtom.GetKavroMetadataTrackIndices(KavroMetadataTelemetryComponentName, &indices) != 0 ||
        indices.size() != 1)
        return kQuickTimeWriterFinalised;
    *telemetryIndex = indices[0];
    return kQuickTimeWriterNoError;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteVideoSampleAsync(QuickTimeMediaSampleBuffer& sample, uint32_t duration) {
    // A duration that resolves to zero is refused before any bytes go out, so the output does not
    // gain data that the index cannot describe.
    if (!active || !videoPrepared || VideoDuration(duration) == 0)
        return kQuickTimeWriterFailure;
    // The offset has to be read before the write, because afterwards it would point past the
    // sample. A 1000-byte sample written at 4096 is recorded as one sample of 1000 bytes at 4096,
    // and the next starts at 5096.
    const uint64_t at = static_cast<uint64_t>(writer.GetFilePos());
    uint32_t size = static_cast<uint32_t>(RemainingBytes(sample));
    uint32_t r = WriteSampleBytes(sample);
    if (r != 0)
        return r;
    // The index entry is added only after the write has succeeded, so a failed write leaves no
    // entry pointing at missing data.
    r = movieAtom.SetVideoChunkRetrievalInformation(at, 1, &size, VideoDuration(duration));
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration) {
    return WaitFor(sample, WriteVideoSampleAsync(sample, duration));
}

// Uncompressed audio is recorded as a chunk start and a frame count; no byte size is handed to
// movieAtom. The caller must make frameCount agree with the bytes in the sample.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteAudioFramesAsync(QuickTimeMediaSampleBuffer& sample, int audioTrack,
                                                               uint32_t frameCount) {
    if (!active || !audioPrepared)
        return kQuickTimeWriterFailure;
    const uint64_t at = static_cast<uint64_t>(writer.GetFilePos());
    uint32_t r = WriteSampleBytes(sample);
    if (r != 0)
        return r;
    r = movieAtom.SetAudioFramesChunkRetrievalInformation(audioTrack, at, frameCount);
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteAudioFrames(QuickTimeMediaSampleBuffer& sample, int audioTrack,
                                                          uint32_t frameCount) {
    return WaitFor(sample, WriteAudioFramesAsync(sample, audioTrack, frameCount));
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteCompressedAudioFramesAsync(QuickTimeMediaSampleBuffer& sample,
                                                                         int audioTrack, uint32_t duration) {
    if (!active || !audioPrepared)
        return kQuickTimeWriterFailure;
    const uint64_t at = static_cast<uint64_t>(writer.GetFilePos());
    uint32_t r = WriteSampleBytes(sample);
    if (r != 0)
        return r;
    // The size is taken from how far the output position moved. If the chunk began at 4096 and the
    // position is now 4468, the single entry is 372 bytes.
    const std::vector<uint64_t> sizes(1, static_cast<uint64_t>(writer.GetFilePos()) - at);
    r = movieAtom.SetCompressedAudioChunkRetrievalInformation(audioTrack, at, duration, sizes);
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteCompressedAudioFrames(QuickTimeMediaSampleBuffer& sample, int audioTrack,
                                                                    uint32_t duration) {
    return WaitFor(sample, WriteCompressedAudioFramesAsync(sample, audioTrack, duration));
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteKavroMetadataTelemetrySampleAsync(QuickTimeMediaSampleBuffer& sample,
                                                                                uint32_t duration) {
    if (!active || !telemetryPrepared || TelemetryDuration(duration) == 0)
        return kQuickTimeWriterFailure;
    const uint64_t at = static_cast<uint64_t>(writer.GetFilePos());
    const uint32_t size = static_cast<uint32_t>(RemainingBytes(sample));
    uint32_t r = WriteSampleBytes(sample);
    if (r != 0)
        return r;
    uint32_t telemetryIndex = 0;
    r = OnlyTelemetryTrack(&telemetryIndex);
    if (r != 0)
        return r;
    r = movieAtom.SetKavroMetadataSampleRetrievalInformation(static_cast<int32_t>(telemetryIndex), at, size,
                                                             TelemetryDuration(duration));
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteKavroMetadataTelemetrySample(QuickTimeMediaSampleBuffer& sample,
                                                                           uint32_t duration) {
    return WaitFor(sample, WriteKavroMetadataTelemetrySampleAsync(sample, duration));
}

// Converts a time code to a frame counter, using the frame rate stored in the time code track so
// that both agree. The record is dereferenced without a check, so callers must reject null first.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::TimeCodeTicks(QuickTime64TimeCodeRecord* record, uint32_t* ticks) {
    uint8_t framesPerSecond = 0;
    uint32_t r = movieAtom.GetVideoTimeCodeCalculationInformation(nullptr, nullptr, &framesPerSecond, nullptr, 0);
    if (r != 0)
        return WriterFailure(r);
    r = TicksFromTimeCode(record->hours, record->minutes, record->seconds, record->frames, record->flags,
                          framesPerSecond, ticks);
    return r != 0 ? WriterFailure(r) : 0;
}

// Writes the time code sample, a single 32-bit counter. Its 4 bytes match the size given to
// SetVideoTimeCodeChunkRetrievalInformation, and the two must change together.
template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteCounter(uint32_t value) {
    QuickTimeMediaSampleBuffer buffer(allocator);
    if (buffer.Alloc(4, 0, 1) != 0 || buffer.WriteUInt32(value) != 0)
        return WriterFailure(kQTAtomWriteFailure);
    uint32_t r = writer.Write(buffer, 4);
    // The buffer is local, so the writer has to be finished with it before this method returns.
    if (r == 0)
        r = writer.Wait(buffer);
    return r != 0 ? WriterFailure(r) : 0;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::ApplyTimeCodeRecord(QuickTime64TimeCodeRecord* record) {
    const uint32_t r = movieAtom.SetVideoTimeCodeReelName(record->reelName);
    if (r != 0)
        return MovieFailure(r);
    // The flag is cleared as well as set, so the track follows this record whatever its earlier
    // state was.
    if (record->DropFrame())
        movieAtom.SetVideoTimeCodeDropFrameTimeCode();
    else
        movieAtom.ClearVideoTimeCodeDropFrameTimeCode();
    return kQuickTimeWriterNoError;
}

template <class W>
uint32_t QuickTimeFilePropertyWriter<W>::WriteVideoTimeCode(QuickTime64TimeCodeRecord* record) {
    if (!active || timeCodeWritten)
        return kQuickTimeWriterFailure;
    if (!record)
        return kQuickTimeWriterBadArgument;
    // The ticks are worked out before anything is written, so a time code that cannot be converted
    // leaves the output unchanged.
    uint32_t ticks = 0;
    uint32_t r = TimeCodeTicks(record, &ticks);
    if (r != 0)
        return r;
    const uint64_t at = static_cast<uint64_t>(writer.GetFilePos());
    r = WriteCounter(ticks);
    if (r != 0)
        return r;
    r = movieAtom.SetVideoTimeCodeChunkRetrievalInformation(at, 4);
    if (r != 0)
        return MovieFailure(r);
    r = ApplyTimeCodeRecord(record);
    if (r != 0)
        return r;
    // Set last, so only a time code that was both written and recorded blocks another call.
    timeCodeWritten = true;
    return kQuickTimeWriterNoError;
}

// ------------------------------------------------------------ CGIBinWriter

template <class W>
CGIBinWriter<W>::CGIBinWriter(QuickTime64IAllocator* allocator, FILE* stream)
    : QuickTimeFilePropertyWriter<W>(allocator) {
    // A null stream makes the writer use stdout.
    this->writer.SetExplicitFilePointer(stream);
}

template <class W>
CGIBinWriter<W>::~CGIBinWriter() {
    Close();
}

// Records a sample that has not been written yet. The offset counts from the start of the output,
// head included, so with a 4096-byte head the first sample sits at 4096 and, if it is 1000 bytes
// long, the next at 5096. The bytes must later be sent in the order and sizes promised here.
template <class W>
uint32_t CGIBinWriter<W>::SetVideoSampleRetrievalInformation(int64_t offset, uint32_t size, uint32_t duration) {
    if (!this->active || !this->videoPrepared || this->VideoDuration(duration) == 0)
        return kQuickTimeWriterFailure;
    const uint32_t r = this->movieAtom.SetVideoChunkRetrievalInformation(static_cast<uint64_t>(offset), 1, &size,
                                                                         this->VideoDuration(duration));
    return r != 0 ? MovieFailure(r) : 0;
}

// Shorthand for a chunk with one size. Mind the argument order: here size comes before duration,
// while the overload it calls takes duration and then the list of sizes.
template <class W>
uint32_t CGIBinWriter<W>::SetCompressedAudioChunkRetrievalInformation(int audioTrack, uint64_t offset, uint32_t size,
                                                                      uint32_t duration) {
    return SetCompressedAudioChunkRetrievalInformation(audioTrack, offset, duration,
                                                       std::vector<uint64_t>(1, static_cast<uint64_t>(size)));
}

template <class W>
uint32_t CGIBinWriter<W>::SetCompressedAudioChunkRetrievalInformation(int audioTrack, uint64_t offset,
                                                                      uint32_t duration,
                                                                      const std::vector<uint64_t>& sizes) {
    if (!this->active || !this->audioPrepared)
        return kQuickTimeWriterFailure;
    const uint32_t r = this->movieAtom.SetCompressedAudioChunkRetrievalInformation(audioTrack, offset, duration, sizes);
    return r != 0 ? MovieFailure(r) : 0;
}

template <class W>
uint32_t CGIBinWriter<W>::SetKavroMetadataTelemetrySampleRetrievalInformation(uint64_t offset, uint32_t size,
                                                                              uint32_t duration) {
    if (!this->active || !this->telemetryPrepared || this->TelemetryDuration(duration) == 0)
        return kQuickTimeWriterFailure;
    uint32_t telemetryIndex = 0;
    uint32_t r = this->OnlyTelemetryTrack(&telemetryIndex);
    if (r != 0)
        return r;
    r = this->movieAtom.SetKavroMetadataSampleRetrievalInformation(static_cast<int32_t>(telemetryIndex), offset, size,
                                                                   this->TelemetryDuration(duration));
    return r != 0 ? MovieFailure(r) : 0;
}

// Reserves a 4-byte counter at offset and stores the reel name and drop-frame flag now, since the
// index is sent ahead of the counter. WriteVideoTimeCode sends the counter itself later and should
// get the same record.
template <class W>
uint32_t CGIBinWriter<W>::SetVideoTimeCode(uint64_t offset, QuickTime64TimeCodeRecord* record) {
    if (!this->active || !this->timeCodePrepared || this->timeCodeSet)
        return kQuickTimeWriterFailure;
    if (!record)
        return kQuickTimeWriterBadArgument;
    const uint32_t r = this->movieAtom.SetVideoTimeCodeChunkRetrievalInformation(offset, 4);
    if (r != 0)
        return MovieFailure(r);
    const uint32_t applied = this->ApplyTimeCodeRecord(record);
    if (applied != 0)
        return applied;
    this->timeCodeSet = true;
    return kQuickTimeWriterNoError;
}

// The duration is only checked, not recorded; the value in the index came from
// SetVideoSampleRetrievalInformation.
template <class W>
uint32_t CGIBinWriter<W>::WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration) {
    return this->WriteOnly(this->active && this->videoPrepared && this->VideoDuration(duration) != 0, sample);
}

template <class W>
uint32_t CGIBinWriter<W>::WriteCompressedAudioFrames(QuickTimeMediaSampleBuffer& sample) {
    return this->WriteOnly(this->active && this->audioPrepared, sample);
}

template <class W>
uint32_t CGIBinWriter<W>::WriteKavroMetadataTelemetrySample(QuickTimeMediaSampleBuffer& sample, uint32_t duration) {
    return this->WriteOnly(this->active && this->telemetryPrepared && this->TelemetryDuration(duration) != 0, sample);
}

// Sends only the counter. It reads the frame rate from movieAtom but changes nothing there,
// because the head may already have gone out.
template <class W>
uint32_t CGIBinWriter<W>::WriteVideoTimeCode(QuickTime64TimeCodeRecord* record) {
    if (!this->active || !this->timeCodePrepared)
        return kQuickTimeWriterFailure;
    if (!record)
        return kQuickTimeWriterBadArgument;
    uint32_t ticks = 0;
    const uint32_t r = this->TimeCodeTicks(record, &ticks);
    return r != 0 ? r : this->WriteCounter(ticks);
}

// Closes each prepared track in turn; once a step fails, the later ones are skipped. Video must
// come before the time code, whose duration is read from the video track. After a success further
// calls are refused, and the size query and the head writer both depend on this call.
template <class W>
uint32_t CGIBinWriter<W>::FinalizeMoovAtom(double videoStart, double audioStart, double telemetryStart) {
    if (this->moovFinalized)
        return kQuickTimeWriterFinalised;
    uint32_t r = 0;
    if (this->videoPrepared)
        r = this->movieAtom.FinalizeVideo(this->videoFrameDuration, this->videoTimeScale, videoStart);
    if (r == 0 && this->audioPrepared)
        r = this->movieAtom.FinalizeAudio(audioStart);
    if (r == 0 && this->timeCodePrepared) {
        uint32_t duration = 0;
        r = this->movieAtom.GetVideoDuration(&duration);
        if (r == 0)
            r = this->movieAtom.FinalizeVideoTimeCode(this->videoTimeScale, duration);
    }
    if (r == 0 && this->telemetryPrepared) {
        uint32_t telemetryIndex = 0;
        if (this->OnlyTelemetryTrack(&telemetryIndex) != 0)
            return kQuickTimeWriterFinalised;
        r = this->movieAtom.FinalizeKavroMetadata(telemetryIndex, this->telemetrySampleDuration,
                                                  this->telemetryTimeScale, telemetryStart);
    }
    if (r != 0)
        return WriterFailure(r);
    this->moovFinalized = true;
    return kQuickTimeWriterNoError;
}

// Available only after finalizing, when the index has been completed. The fixed parts add 48
// bytes, so a movie atom of 1000 bytes gives 1048.
template <class W>
uint32_t CGIBinWriter<W>::GetTotalAtomStructureSize(uint64_t* size) {
    if (!size)
        return kQuickTimeWriterBadArgument;
    if (!this->moovFinalized)
        return kQuickTimeWriterFinalised;
    *size = 32 + this->movieAtom.Size() + 8 + 8;
    return kQuickTimeWriterNoError;
}

// Builds the head in memory as ftyp, movie atom, free atom and mdat header, then sends it in one
// write of exactly headSize bytes. The free atom absorbs the slack, so the payload starts at
// headSize, which is where the recorded offsets must expect it. A brand of zero selects kQt.
template <class W>
uint32_t CGIBinWriter<W>::WriteFtypToMdatPrefix(uint64_t payloadSize, uint64_t headSize, uint32_t brand,
                                                QuickTime64TimeCodeRecord*) {
    // A writer that is not active has nowhere to write the head.
    if (!this->active)
        return kQuickTimeWriterFailure;
    if (!this->moovFinalized)
        return kQuickTimeWriterFinalised;
    FtypAtom ftyp(brand ? brand : kQt);
    const uint64_t movieSize = this->movieAtom.Size();
    // The mdat size includes its own header and must fit in 32 bits with the short form. A payload
    // of 4294967287 bytes plus 8 gives 4294967295 and still fits; one byte more needs the 16-byte
    // header.
    const bool largePayload = payloadSize > 0xFFFFFFFFull - 8;
    const uint64_t mdatHeaderSize = largePayload ? 16 : 8;
    const uint64_t fixed = ftyp.Size() + movieSize + mdatHeaderSize;
    // This test must come before the subtraction below, which is unsigned and would wrap to a huge
    // gap.
    if (headSize < fixed)
        return WriterFailure(kQTAtomWriteFailure);
    // The gap has to be larger than a bare 8-byte atom header. With fixed at 1000, a headSize of
    // 1008 is refused and 1009 is the smallest accepted.
    if (headSize - fixed <= 8)
        return WriterFailure(kQTAtomBadArgument);
    if (payloadSize < 9)
        return WriterFailure(kQTAtomMediaDataHeader);

    FileBuffer head(this->allocator);
    if (head.Alloc(headSize, 0, 512) != 0)
        return WriterFailure(kQTAtomWrongType);
    FreeAtom gap(headSize - fixed);
    MdatAtomPrefix mdat;
    // The atom announces header and payload together, so 1000 payload bytes are declared as 1008.
    // Only the header is written here; the sample calls supply the rest.
    mdat.SetSize(payloadSize + mdatHeaderSize);
    // An MP4-branded file's readers take the handler names as zero-terminated.
    this->movieAtom.SetHandlerNameStyle(ftyp.majorBrand == kQt ? HandlerNameStyle::kCounted
                                                               : HandlerNameStyle::kZeroTerminated);
    uint32_t r = ftyp.Write(head);
    if (r == 0)
        r = this->movieAtom.Write(head);
    if (r == 0)
        r = gap.Write(head);
    if (r == 0)
        r = mdat.Write(head);
    // Checks that the atoms really produced the number of bytes their sizes promised. A mismatch
    // would shift the payload away from the recorded offsets, so nothing is sent.
    if (r == 0 && static_cast<uint64_t>(head.position) != headSize)
        r = 5;
    if (r == 0)
        r = this->writer.Write(head, static_cast<size_t>(headSize));
    if (r == 0)
        r = this->writer.Wait(head);
    return r != 0 ? WriterFailure(r) : 0;
}

// The writer becomes inactive even when closing reports an error, and the sample and head calls
// are refused from then on.
template <class W>
uint32_t CGIBinWriter<W>::Close() {
    const uint32_t r = this->writer.Close();
    this->active = false;
    return r != 0 ? WriterFailure(r) : 0;
}

// The template bodies live in this source file, so code elsewhere can link only against the
// instantiations listed here. Using another output class needs its own line.
template class QuickTimeFilePropertyWriter<StdOutFileWriter>;
template class CGIBinWriter<StdOutFileWriter>;
