// Opens arbitrary bytes as a movie file and runs the reader's and the movie
// atom's main queries, a few sample reads of every kind, the text dump and
// a write of the parsed tree read back again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeFile.h"
#include "kavro/quicktime/QuickTimeReader.h"

using namespace SorvexQuickTime64Atom;

namespace {

// A FileIO over an in-memory file descriptor.
class MemoryFile : public FileIO {
public:
    // Sets the inherited state directly, since the descriptor is already open and there is no path
    // to open. A negative descriptor leaves the object marked as not open. The descriptor is not
    // duplicated, so it must stay valid while this object reads from it.
    explicit MemoryFile(int fd) {
        fd_ = fd;
        open_ = fd >= 0;
        readable_ = true;
    }
};

// Return values are mostly ignored and the output variables are shared, so a value may be left
// over from an earlier query. Loops that take their bound from such a value therefore also carry a
// small fixed cap.
void Queries(QuickTimeReader<SyncFileReader>& reader) {
    MovieAtom& movie = reader.movieAtom;
    uint32_t a = 0, b = 0, c = 0;
    uint16_t s = 0;
    uint8_t fps = 0;
    uint64_t u = 0, v = 0;
    double rate = 0;
    char name[64];
    int32_t matrix[9];
    bool flag = false;
    std::string text;
    std::set<uint32_t> numbers;
    std::vector<uint32_t> indices;
    std::vector<unsigned long> sizes;
    std::vector<uint8_t> bytes;
    std::vector<MovieAtom::CompositionOffsetsTableEntry> offsets;
    std::vector<MovieAtom::TimeToSampleTableEntry> times;
    QuickTime64TimeCodeRecord record;
    VideoSampleDescription::ColorAtom::ColorParameterType color{};

    movie.HasVideo();
    movie.HasAudio();
    movie.HasKavroMetadata();
    movie.GetFrameDimensions(&a, &b);
    movie.GetVideoBitDepth(&s);
    movie.GetVideoCodecVendorType(&a);
    movie.GetVideoCodecVersion(&s);
    movie.GetVideoCodecName(name);
    movie.GetVideoFrameRate(&a, &b);
    movie.GetPixelAspectRatio(&a, &b);
    movie.GetVideoCodecType(&a);
    movie.GetColorParameterType(&color);
    movie.GetVideoTransformationMatrix(matrix);
    movie.GetVideoDuration(&a);
    // The name array doubles as a 64-byte destination here, and its capacity is passed along.
    movie.GetImageDescriptionExtension(FourCC("avcC"), reinterpret_cast<uint8_t*>(name), sizeof name, &u);
    movie.GetSoundDescriptionExtension(FourCC("esds"), reinterpret_cast<uint8_t*>(name), sizeof name, &u);
    movie.GetContentsOfSyncSampleTable(&numbers);
    movie.GetContentsOfCompositionOffsetTable(&offsets);
    movie.GetContentsOfSampleDependenciesTable(&bytes);
    movie.GetContentsOfTimeToSampleTable(&times);
    movie.GetVideoSampleRetrievalInformationFromSampleTime(1000, &u, &a);
    movie.GetVideoOffsetToTransformationMatrixFromMoovStart(&u);
    reader.GetVideoHandlerReferenceComponentName(&text);
    reader.IsSupportedKavroSourceFile(&flag);
    reader.GetSpotmarkTags(&numbers);
    reader.GetVideoTimeCode(&record, true);
    reader.GetVideoTimeCode(&record, false);
    movie.GetTimeCodeFrameDuration(&a);
    movie.GetTimeCodeTimeScale(&a);
    movie.GetTimeCodeNumberOfRealFramesPerSecond(&fps);
    movie.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName, &indices);
    for (uint32_t i = 0; i < movie.tracks.size() && i < 8; ++i) {
        movie.GetOffsetToTkhdModificationTimeFromMoovStart(i, &u);
        movie.GetOffsetToMdhdModificationTimeFromMoovStart(i, &u);
    }

    // One buffer serves every read below, so each read has to cope with what a sample of another
    // size or kind left in it.
    QuickTimeMediaSampleBuffer sample;
    const uint32_t kSamples = 16;
    movie.GetNumberOfFrames(&a);
    for (uint32_t i = 0; i < a && i < kSamples; ++i)
        reader.ReadVideoSampleAtSampleIndex(i, sample);
    reader.ReadVideoTimeCodeSample(sample);
    movie.GetNumAudioTracks(&b);
    for (uint32_t t = 0; t < b && t < 4; ++t) {
        movie.GetAudioSampleRate(t, &rate);
        movie.GetAudioFrameSize(t, &c);
        movie.GetNumAudioChannels(t, &c);
        movie.GetAudioSampleDuration(t, &c);
        movie.GetAudioBytesPerSample(t, &c);
        movie.GetAudioBitsPerSample(t, &s);
        movie.GetAudioDuration(t, &c);
        reader.GetAudioFormat(t, &c, &flag);
        // This must stay the last query to write c before the loop, because c is the loop's bound;
        // the calls above leave channel counts, durations and other values in it.
        movie.GetNumberOfAudioChunks(t, &c);
        for (uint32_t i = 0; i < c && i < kSamples; ++i) {
            // Two outputs land in a, which is free by now because the video loop that used it as a
            // bound has ended. Writing to c here would change the bound of the running loop.
            movie.GetAudioFrameRetrievalInformationFromChunkIndex(t, i, &u, &a, &a, &sizes);
            reader.ReadAudioChunkAtChunkIndex(t, i, sample);
            reader.ReadAudioSampleAtSampleIndex(t, i, sample);
            // Each step asks for the 1024 frames after the previous request: i = 0 starts at frame
            // 0, i = 1 at 1024 and i = 15 at 15,360.
            reader.ReadAudioFramesAtFrameIndex(t, static_cast<int64_t>(i) * 1024, 1024, &a, sample);
        }
        movie.GetAudioFrameRetrievalInformationFromFrameIndex(t, 5, &u, &a, &v, &a);
    }
    movie.GetNumKavroMetadataTracks(&b);
    for (uint32_t t = 0; t < b && t < 4; ++t) {
        movie.GetKavroMetadataFrameRate(t, &a, &c);
        movie.GetKavroMetadataMediaStart(t, &a);
        // No sample count is asked for; the first failed read ends this track, and the outer loop
        // goes on with the next one.
        for (uint32_t i = 0; i < kSamples; ++i)
            if (reader.ReadKavroMetadataSampleAtSampleIndex(t, i, sample) != 0)
                break;
    }
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t i = 0; i < kSamples; ++i)
            if (reader.ReadTextSampleAtSampleIndex(t, i, sample) != 0)
                break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An anonymous in-memory file gives the reader a real descriptor without touching the disk.
    const int fd = memfd_create("movie", 0);
    if (fd < 0)
        return 0;
    // A short write counts as failure, so the reader never opens a truncated input. An empty input
    // skips the write and is opened as an empty file.
    if (size && write(fd, data, size) != (ssize_t)size) {
        ::close(fd);
        return 0;
    }
    MemoryFile file(fd);
    {
        // The inner block destroys the reader before file.close() runs, since the reader was
        // handed a pointer to the file.
        QuickTimeReader<SyncFileReader> reader;
        if (reader.Open(&file) == 0) {
            Queries(reader);
            std::string dump;
            reader.movieAtom.Cat(&dump, 0);

            // The tree written out and read back.
            MovieAtom copy(reader.movieAtom);
            FileBuffer out;
            const uint64_t length = copy.Size();
            // The order of the tests matters: the size is held below 16,777,216 bytes before it is
            // allocated, and Write runs only on a buffer that was allocated.
            if (length < (1u << 24) && out.Alloc(length, 0, 1) == 0 && copy.Write(out) == 0) {
                // Write leaves the position after the last byte written, so the buffer is rewound
                // before it is parsed again.
                out.Seek(0, 0);
                MovieAtom again;
                again.Read(out);
            }
        }
    }
    file.close();
    return 0;
}
