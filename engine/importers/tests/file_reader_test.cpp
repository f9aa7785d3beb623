// The engine's movie and AVI readers against files made by ffmpeg (and, for
// PCM movies, by the project's own movie writer), compared with what
// ffprobe and ffmpeg report of the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/quicktime/UserDataAtoms.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace T = kavro::testing;
using SorvexQuickTime64Atom::SoundSampleDescription;

// Packs the characters with the first one in the top byte, so "avc1" becomes 0x61766331. The
// array-of-5 parameter lets only four-character literals compile, and the uint8_t casts keep a
// character above 0x7F from sign-extending over its neighbours.
constexpr unsigned int FourCC(const char (&s)[5]) {
    return static_cast<unsigned int>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<unsigned int>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<unsigned int>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// Interleaved 16-bit PCM of a stereo tone, as ffmpeg writes it.
std::string MakePcm(const T::TempDir& dir, int rate, double seconds) {
    const std::string raw = dir.file("tone" + std::to_string(rate) + ".raw");
    // The two mono sines are merged into one stereo stream, 440 Hz on one channel and 1000 Hz on
    // the other, so swapped channels would show up in a byte comparison. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(
        T::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(rate), "-f", "lavfi", "-i",
                   "sine=frequency=1000:sample_rate=" + std::to_string(rate), "-filter_complex",
                   "[0][1]amerge=inputs=2", "-t", std::to_string(seconds), "-f", "s16le", "-c:a", "pcm_s16le", raw}));
    return T::readFile(raw);
}

// A movie of one PCM sound track written with the movie writer, in chunks of
// framesPerChunk frames, with the Spotmark tags in its user data.
void WritePcmMovie(const std::string& path, const std::string& pcm, uint32_t channels, uint16_t bits, uint32_t rate,
                   uint32_t framesPerChunk, const std::set<uint32_t>& tags) {
    FILE* stream = fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    {
        // The inner block ends the writer's life before fclose below, so its destructor runs while
        // the stream it was given is still open.
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        ASSERT_EQ(writer.Create(nullptr), 0u);
        // Bits are rounded up to whole bytes: 2 channels of 20 bits give 2 * ((20 + 7) / 8) = 6
        // bytes per frame.
        const uint32_t frameBytes = channels * ((bits + 7) / 8);
        ASSERT_EQ(writer.PrepareWriterForAudio(1, channels, (bits + 7) / 8, bits, rate, SoundSampleDescription::sowt,
                                               SoundSampleDescription::LittleEndian),
                  0u);
        // With no tags the movie gets no user data atom at all, rather than an atom with an empty
        // tag list.
        if (!tags.empty()) {
            SorvexQuickTime64Atom::UserDataAtom userData;
            userData.spotmarkTagAtom.reset(new SorvexQuickTime64Atom::KavroSpotmarkTagAtom());
            userData.spotmarkTagAtom->SetTags(tags);
            ASSERT_EQ(writer.movieAtom.SetUserDataAtom(userData), 0u);
        }
        // The byte at which the sound data is to start. The chunk offsets are computed from it
        // before anything is placed there, and WriteFtypToMdatPrefix gets the same value; if the
        // two differed, the chunk table would point beside the samples.
        const uint64_t head = 8192;
        // A trailing partial frame is dropped by the division, and the sizes below use frames *
        // frameBytes rather than pcm.size() to agree with it.
        const uint64_t frames = pcm.size() / frameBytes;
        // One table entry per chunk. With 4-byte frames and 1000 frames per chunk the offsets run
        // 8192, 12192, 16192 and so on; the last chunk holds whatever remains, so 2500 frames
        // would be stored as 1000, 1000 and 500.
        for (uint64_t done = 0; done < frames; done += framesPerChunk) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(framesPerChunk, frames - done));
            ASSERT_EQ(writer.movieAtom.SetAudioFramesChunkRetrievalInformation(0, head + done * frameBytes, n), 0u);
        }
        // The movie atom is finalized only after the user data and every chunk are registered. The
        // prefix up to the media data follows, and the samples go to the stream last, directly
        // behind it.
        ASSERT_EQ(writer.FinalizeMoovAtom(0, 0, 0), 0u);
        ASSERT_EQ(writer.WriteFtypToMdatPrefix(frames * frameBytes, head, 0, nullptr), 0u);
        ASSERT_EQ(fwrite(pcm.data(), 1, frames * frameBytes, stream), frames * frameBytes);
        writer.Close();
    }
    fclose(stream);
}

// Makes the common clips once for the suite in one temporary directory. Tests write their own
// files into the same directory, so a new test must pick names that do not overwrite gop.mp4,
// allkey.mov, 48000.avi or 32000.avi.
class FileReaders : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new T::TempDir();
        const T::TempDir& d = *dir_;
        // Three B-frames make decode order differ from display order, a group length of 15 leaves
        // most of the 40 frames as non-key frames, and the 4/3 sample aspect gives the pixel
        // aspect query something other than 1:1 to report.
        ASSERT_TRUE(
            T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30", "-frames:v", "40", "-vf", "setsar=4/3",
                       "-c:v", "libx264", "-bf", "3", "-g", "15", "-pix_fmt", "yuv420p", d.file("gop.mp4")}));
        // MJPEG codes each frame on its own, so all 12 frames are key frames.
        ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-frames:v", "12", "-c:v", "mjpeg",
                               d.file("allkey.mov")}));
        // 48000 Hz is the AVI that the sound tests read; 32000 Hz is a rate whose reads are
        // refused. Both hold 2 seconds at 10 frames per second, hence 20 video frames, and -ac 2
        // spreads the mono sine over two channels.
        for (int rate : {48000, 32000}) {
            ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=" + std::to_string(rate), "-t", "2", "-c:v", "mjpeg",
                                   "-c:a", "pcm_s16le", "-ac", "2", d.file(std::to_string(rate) + ".avi")}));
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string File(const std::string& name) { return dir_->file(name); }

    // Static because suite set-up runs without a fixture object. It is null before set-up and
    // after tear-down, and File() dereferences it, so File() may be called only in between.
    static T::TempDir* dir_;
};

T::TempDir* FileReaders::dir_ = nullptr;

// Every video sample equals the file's bytes at ffprobe's packet position,
// and the sync frames are ffprobe's key packets.
void ExpectSamplesMatchProbe(SXMediaPlayerFileReader& reader, const std::string& file, bool checkSync) {
    // The reader must already have this same file open. ffprobe lists packets in the order they
    // are stored for decoding, which is also the reader's sample order, so index i means the same
    // sample on both sides even with B-frames.
    const std::vector<T::ProbedPacket> packets = T::probePackets(file, "v:0");
    ASSERT_FALSE(packets.empty());
    const std::string bytes = T::readFile(file);
    unsigned int frames = 0;
    ASSERT_EQ(reader.GetVideoNumberOfFrames(&frames), ERROR_OKAY);
    EXPECT_EQ(frames, packets.size());
    std::set<unsigned int> keys;
    // One buffer serves all reads, so each sample must replace a previous one of a different size.
    SXMediaPlayerSampleBuffer sample;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(i, sample), ERROR_OKAY);
        int64_t count = 0;
        sample.GetByteCount(&count);
        // The size check is fatal because the memcmp below relies on it: it reads packets[i].size
        // bytes from the reader's buffer.
        ASSERT_EQ(count, packets[i].size);
        EXPECT_EQ(std::memcmp(sample.Buffer(), bytes.data() + packets[i].pos, packets[i].size), 0);
        if (packets[i].key)
            keys.insert(static_cast<unsigned int>(i));
    }
    // Out of order, as a seek reads them.
    for (size_t i = packets.size(); i-- > 0;) {
        // The loop condition tests i before decrementing it, so 40 packets are visited as 39 down
        // to 0 and the body never sees a wrapped unsigned index. A reader that merely steps
        // forward through the file would fail here.
        SCOPED_TRACE(i);
        ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(i, sample), ERROR_OKAY);
        EXPECT_EQ(std::memcmp(sample.Buffer(), bytes.data() + packets[i].pos, packets[i].size), 0);
    }
    if (checkSync) {
        // The set starts with a frame number that none of the clips has. It must be gone
        // afterwards, which shows that the reader replaces the contents instead of adding to them.
        std::set<unsigned int> sync = {999};
        ASSERT_EQ(reader.GetVideoSyncFrameIndices(&sync), ERROR_OKAY);
        EXPECT_EQ(sync, keys);
    }
}

TEST_F(FileReaders, MovieWithBFramesAgreesWithFfprobe) {
    const std::string file = File("gop.mp4");
    SXMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(file), ERROR_OKAY);
    EXPECT_TRUE(reader.IsOpenedFile(file));
    EXPECT_TRUE(reader.HasVideo());
    EXPECT_FALSE(reader.HasAudio());
    EXPECT_FALSE(reader.HasKavroMetadata());
    EXPECT_FALSE(reader.IsSupportedKavroSourceFile());
    auto stream = T::probeStream(file, "v:0");
    unsigned int codec = 0, width = 0, height = 0, rate = 0, scale = 0, h = 0, v = 0;
    ASSERT_EQ(reader.GetVideoCodecType(&codec), ERROR_OKAY);
    EXPECT_EQ(codec, FourCC("avc1"));
    ASSERT_EQ(reader.GetVideoFrameDimensions(&width, &height), ERROR_OKAY);
    EXPECT_EQ(std::to_string(width), stream["width"]);
    EXPECT_EQ(std::to_string(height), stream["height"]);
    // The setsar=4/3 of the clip must come back as h = 4 and v = 3, which is ffprobe's "4:3".
    ASSERT_EQ(reader.GetVideoPixelAspectRatio(&h, &v), ERROR_OKAY);
    EXPECT_EQ(std::to_string(h) + ":" + std::to_string(v), stream["sample_aspect_ratio"]);
    // The scale is the number of time units per second and the rate the units per frame, so frames
    // per second is scale / rate and not the reverse: a scale of 15360 with a rate of 512 is 30.
    // The integer division suits only whole frame rates.
    ASSERT_EQ(reader.GetVideoFrameRateAndScale(&rate, &scale), ERROR_OKAY);
    EXPECT_EQ("1/" + std::to_string(scale), stream["time_base"]);
    EXPECT_EQ(std::to_string(scale / rate) + "/1", stream["avg_frame_rate"]);
    ExpectSamplesMatchProbe(reader, file, true);

    SXMediaPlayerSampleBuffer sample;
    EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(40, sample), ERROR_FILE_IO);  // past the last sample
    SXMediaPlayerSampleBuffer avcC;
    ASSERT_EQ(reader.GetImageDescriptionExtension(FourCC("avcC"), avcC), ERROR_OKAY);
    EXPECT_EQ(avcC.Buffer()[0], 1);  // configuration version
    // An extension that the description lacks has its own error code, distinct from a failed read.
    EXPECT_EQ(reader.GetImageDescriptionExtension(FourCC("none"), avcC), ERROR_UNEXPECTED_FOURCC);
    std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry> offsets;
    EXPECT_EQ(reader.GetContentOfCompositionOffSetTable(&offsets), ERROR_OKAY);
    EXPECT_FALSE(offsets.empty());  // B-frames are reordered
    EXPECT_EQ(reader.Close(), ERROR_OKAY);
}

TEST_F(FileReaders, AllKeyFrameMovieHasEveryFrameAsSync) {
    const std::string file = File("allkey.mov");
    // Guards the premise of the test. In a QuickTime movie a missing sync-sample table means that
    // every sample is a sync sample, so the reader has to supply the indices itself.
    ASSERT_EQ(T::readFile(file).find("stss"), std::string::npos);  // ffmpeg wrote no sync-sample table
    SXMediaPlayerMOVFileReaderWithCounter reader;
    EXPECT_EQ(reader.GetUseCounter(), 0u);
    ASSERT_EQ(reader.Open(file), ERROR_OKAY);
    std::set<unsigned int> sync;
    ASSERT_EQ(reader.GetVideoSyncFrameIndices(&sync), ERROR_OKAY);
    // Twelve distinct unsigned indices of which the largest is 11 can only be 0 to 11, so these
    // two checks pin down the whole set.
    EXPECT_EQ(sync.size(), 12u);
    EXPECT_EQ(*sync.rbegin(), 11u);
    EXPECT_EQ(reader.GetVideoSyncFrameIndices(nullptr), ERROR_INVALID_ARG);
    ExpectSamplesMatchProbe(reader, file, true);
}

TEST_F(FileReaders, AviVideoAgreesWithFfprobe) {
    const std::string file = File("48000.avi");
    SXMediaPlayerAVIFileReaderWithCounter reader;
    // The failed Open comes first on the same object, which must still open a good file
    // afterwards.
    EXPECT_EQ(reader.Open("/no/such.avi"), ERROR_FILE_IO);
    ASSERT_EQ(reader.Open(file), ERROR_OKAY);
    EXPECT_TRUE(reader.HasVideo());
    EXPECT_TRUE(reader.HasAudio());
    unsigned int codec = 0, width = 0, height = 0, rate = 0, scale = 0;
    ASSERT_EQ(reader.GetVideoCodecType(&codec), ERROR_OKAY);
    // The first character is in the lowest byte here, the reverse of FourCC(): FourCC("MJPG")
    // would be 0x4D4A5047. A codec code from an AVI therefore cannot be compared with a FourCC()
    // value.
    EXPECT_EQ(codec, 0x47504A4Du);  // "MJPG" as the bytes stand in the file
    EXPECT_EQ(reader.GetVideoCodecType(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(reader.GetVideoFrameDimensions(&width, &height), ERROR_OKAY);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    ASSERT_EQ(reader.GetVideoFrameRateAndScale(&rate, &scale), ERROR_OKAY);
    // The quotient has the same direction as for movies, scale over rate, so callers need not know
    // the container.
    EXPECT_EQ(scale / rate, 10u);
    // The AVI reader gives the unimplemented code even for a null pointer, where the movie reader
    // answers ERROR_INVALID_ARG.
    EXPECT_EQ(reader.GetVideoSyncFrameIndices(nullptr), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(reader.GetSpotmarkTagCount(&rate), ERROR_UNIMPLEMENTED);
    EXPECT_FALSE(reader.HasKavroMetadata());
    // The sync check is left out because the AVI reader has no list of sync frames to compare.
    ExpectSamplesMatchProbe(reader, file, false);
}

// Audio frames read at a few offsets and counts equal ffmpeg's decode of the
// file at the same offset.
void ExpectAudioMatches(SXMediaPlayerFileReader& reader, const std::string& pcm, uint64_t totalFrames) {
    // The reads cover the very start, a long stretch from frame 1000 to 5800, three frames across
    // the one-second mark at 48000 Hz, and a request for 1000 frames where only 100 are left. The
    // sound must be longer than 47999 frames, or the unsigned subtraction below would wrap.
    struct Read {
        int64_t at;
        unsigned int count;
    } reads[] = {{0, 1600}, {1000, 4800}, {47999, 3}, {static_cast<int64_t>(totalFrames) - 100, 1000}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.at);
        // A new chunk for each read, so that neither its frame count nor its samples can be left
        // over from the read before.
        SXMediaPlayerAudioChunk chunk;
        ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, r.at, r.count, chunk), ERROR_OKAY);
        uint32_t frames = 0;
        chunk.GetNumFrames(&frames);
        // For a sound of 72000 frames the last read starts at 71900, so min(1000, 100) = 100
        // frames are expected.
        const uint64_t expected = std::min<uint64_t>(r.count, totalFrames - r.at);
        ASSERT_EQ(frames, expected);  // a short read at the end shortens the chunk
        // The factor 4 is one frame of 16-bit stereo, which limits this helper to that format.
        EXPECT_EQ(std::memcmp(chunk.Buffer(), pcm.data() + r.at * 4, expected * 4), 0);
        SXMediaPlayerEnums::AudioChannelLayout layout;
        chunk.GetChannelLayout(&layout);
        EXPECT_EQ(layout, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
    }
}

TEST_F(FileReaders, AviAudioAgreesWithFfmpeg) {
    const std::string file = File("48000.avi");
    // The track is already 16-bit little-endian PCM, so this decode leaves the sample values as
    // they are and the bytes can be compared directly.
    ASSERT_TRUE(T::ffmpeg({"-i", file, "-f", "s16le", File("avi.raw")}));
    const std::string pcm = T::readFile(File("avi.raw"));
    SXMediaPlayerAVIFileReader reader;
    ASSERT_EQ(reader.Open(file), ERROR_OKAY);
    unsigned int rate = 0, channels = 0, frameSize = 0, sampleSize = 0;
    uint16_t bits = 0;
    SXMediaPlayerFilePropertyAccesserAudible::AudioEndian endian{};
    ASSERT_EQ(reader.GetAudioSampleRate(0, &rate), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioNumberOfChannels(0, &channels), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioFrameSize(0, &frameSize), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioSampleSize(0, &sampleSize), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioBitsPerSample(0, &bits), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioEndian(0, &endian), ERROR_OKAY);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(channels, 2u);
    // A frame covers all channels, a sample just one: 2 channels * 2 bytes = 4.
    EXPECT_EQ(frameSize, 4u);
    EXPECT_EQ(sampleSize, 2u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(endian, SXMediaPlayerFilePropertyAccesserAudible::AUDIOENDIAN_LITTLE);
    ExpectAudioMatches(reader, pcm, pcm.size() / 4);

    SXMediaPlayerAudioChunk chunk;
    // A read that starts beyond the end is an error, unlike one that starts inside and runs over
    // the end, which succeeds with fewer frames.
    EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, pcm.size() / 4 + 10, 100, chunk), ERROR_FILE_IO);  // 0 frames

    // The unsupported rate does not stop the file from opening; the refusal comes with the first
    // sound read, so the video of such a file stays reachable.
    SXMediaPlayerAVIFileReader slow;
    ASSERT_EQ(slow.Open(File("32000.avi")), ERROR_OKAY);
    EXPECT_EQ(slow.ReadAudioFramesAtFrameIndex(0, 0, 100, chunk), ERROR_INVALID_OP);
}

// Rewrites the file with `patch` applied to its bytes.
std::string Patched(const std::string& from, const std::string& to, void (*patch)(std::string&)) {
    // The source file is left as it was, so the shared clips stay usable by other tests. `patch`
    // is a plain function pointer, hence only a lambda without captures can be passed.
    std::string bytes = T::readFile(from);
    patch(bytes);
    EXPECT_TRUE(T::writeFile(to, bytes));
    return to;
}

// Writes the lowest byte first, as AVI fields are stored: 0x7FFFFFFF becomes FF FF FF 7F. It
// overwrites four existing bytes, so the string keeps its length and all offsets into the file
// stay valid; at + 4 must not exceed the size.
void PutLE32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(FileReaders, AviDroppedFrameOversizedFrameAndZeroRate) {
    // idx1 entries are 16 bytes: chunk id, flags, offset, size. The third
    // video entry ("00dc") gets the length 0 of a dropped frame, or a length
    // of 2 GiB that no buffer may be sized by.
    const struct {
        uint32_t size;
        SXMediaPlayerError::Type result;
    } cases[] = {{0, ERROR_MISSING_SAMPLE}, {0x7FFFFFFF, ERROR_FILE_IO}, {0xFFFFFFFF, ERROR_FILE_IO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = T::readFile(File("48000.avi"));
        // Skips the chunk's four-character id and its 4-byte length to reach the first entry.
        size_t at = bytes.find("idx1") + 8;
        // The counter goes up only when the id matches, so sound entries are passed over without
        // counting. The loop stops with `at` on the third video entry; if there were fewer, it
        // would run off the end and the assertion below would fail.
        for (int video = 0; at + 16 <= bytes.size() && !(bytes.compare(at, 4, "00dc") == 0 && ++video == 3);)
            at += 16;
        ASSERT_LT(at + 16, bytes.size());
        // The size is the last of the four 4-byte fields, 12 bytes into the entry.
        PutLE32(bytes, at + 12, c.size);
        ASSERT_TRUE(T::writeFile(File("patched.avi"), bytes));
        SXMediaPlayerAVIFileReader reader;
        ASSERT_EQ(reader.Open(File("patched.avi")), ERROR_OKAY);
        SXMediaPlayerSampleBuffer sample;
        // Samples 1 and 3 surround the patched sample 2. They must still read with the same reader
        // and buffer, so one bad entry affects neither its neighbours nor later reads.
        EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(1, sample), ERROR_OKAY);
        EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(2, sample), c.result);
        EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(3, sample), ERROR_OKAY);
    }

    // The video stream header's rate (at 24 bytes into "strh") set to 0: the
    // callers divide by it, so the reader refuses it.
    const std::string zero = Patched(File("48000.avi"), File("zero-rate.avi"),
                                     [](std::string& b) { PutLE32(b, b.find("strh") + 8 + 24, 0); });
    SXMediaPlayerAVIFileReader zeroRate;
    // Opening succeeds in spite of the zero; the error appears only when the rate is asked for.
    ASSERT_EQ(zeroRate.Open(zero), ERROR_OKAY);
    unsigned int rate = 0, scale = 0;
    EXPECT_EQ(zeroRate.GetVideoFrameRateAndScale(&rate, &scale), ERROR_FILE_IO);
}

TEST_F(FileReaders, PcmMovieAudioAndSpotmarks) {
    const std::string pcm = MakePcm(*dir_, 48000, 1.5);
    const std::string file = File("pcm.mov");
    // At 48000 Hz the 1.5 seconds are 72000 frames, stored as 72 chunks of 1000.
    WritePcmMovie(file, pcm, 2, 16, 48000, 1000, {500, 1500, 2500});
    SXMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(file), ERROR_OKAY);
    EXPECT_TRUE(reader.HasAudio());
    unsigned int tracks = 0, format = 0, rate = 0;
    ASSERT_EQ(reader.GetAudioNumberOfTracks(&tracks), ERROR_OKAY);
    EXPECT_EQ(tracks, 1u);
    ASSERT_EQ(reader.GetAudioDataFormat(0, &format), ERROR_OKAY);
    EXPECT_EQ(format, FourCC("sowt"));
    // A null result pointer is accepted here, unlike in GetVideoCodecType and
    // GetVideoSyncFrameIndices, which answer ERROR_INVALID_ARG.
    EXPECT_EQ(reader.GetAudioDataFormat(0, nullptr), ERROR_OKAY);
    ASSERT_EQ(reader.GetAudioSampleRate(0, &rate), ERROR_OKAY);
    EXPECT_EQ(rate, 48000u);
    // Reads cross the 1000-frame chunks of the file.
    ExpectAudioMatches(reader, pcm, pcm.size() / 4);

    // Both start at 9, a value that no check expects, so an output left unwritten is noticed.
    unsigned int count = 9, tag = 9;
    ASSERT_EQ(reader.GetSpotmarkTagCount(&count), ERROR_OKAY);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(reader.GetSpotmarkTagAtIndex(1, &tag), ERROR_OKAY);
    EXPECT_EQ(tag, 1500u);
    // 256 is 0x100 and its low 8 bits are 0, so the call returns the first tag, 500.
    ASSERT_EQ(reader.GetSpotmarkTagAtIndex(256, &tag), ERROR_OKAY);  // only the low 8 bits count
    EXPECT_EQ(tag, 500u);
    // Index 3 is the first one past the three tags. Besides the error, the output is cleared to 0
    // rather than left at the 500 of the call before.
    EXPECT_EQ(reader.GetSpotmarkTagAtIndex(3, &tag), ERROR_FILE_IO);
    EXPECT_EQ(tag, 0u);

    SXMediaPlayerMOVFileReader plain;
    ASSERT_EQ(plain.Open(File("gop.mp4")), ERROR_OKAY);
    // A movie without tags is reported as an error and not as a successful count of 0, and the
    // count is still cleared from 3 to 0.
    EXPECT_EQ(plain.GetSpotmarkTagCount(&count), ERROR_FILE_IO);
    EXPECT_EQ(count, 0u);
}

// PCM movies as ffmpeg writes them (sound descriptions of version 0 for
// 16-bit, version 1 with a wave atom for the wider formats), read whole and
// from the middle, equal sample for sample ffmpeg's own decode of the file.
TEST_F(FileReaders, FfmpegPcmMoviesAgreeWithFfmpeg) {
    struct Case {
        // Names the ffmpeg encoder and, without its "pcm_" prefix, also the raw output format.
        const char* codec;
        int channels;
        int rate;
        bool video;
        // Channels times bytes per sample, for example 6 * 2 = 12 for six channels of 16 bits.
        unsigned int frameBytes;
        SXMediaPlayerError::Type expected;
    } cases[] = {
        {"pcm_s16le", 1, 48000, false, 2, ERROR_OKAY},
        {"pcm_s16le", 2, 44100, true, 4, ERROR_OKAY},
        {"pcm_s16le", 6, 48000, true, 12, ERROR_OKAY},
        {"pcm_s16be", 2, 48000, false, 4, ERROR_OKAY},
        {"pcm_s16be", 1, 44100, true, 2, ERROR_OKAY},
        {"pcm_f32le", 2, 48000, true, 8, ERROR_OKAY},
        {"pcm_f32le", 6, 44100, false, 24, ERROR_OKAY},
        // The chunk keeps 24-bit samples in 4-byte slots and its 4-byte
        // slots hold floats: packed 24-bit and 32-bit integer sound are
        // refused, not handed on out of step or as noise.
        {"pcm_s24le", 2, 48000, false, 6, ERROR_INVALID_OP},
        {"pcm_s32le", 2, 44100, true, 8, ERROR_INVALID_OP},
    };
    // Gives each case its own pitch, 300 Hz, 400 Hz and upwards, so sound from a different case
    // could not match by accident.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.codec) + "-" + std::to_string(c.channels) + "-" +
                                 std::to_string(c.rate) + (c.video ? "-v" : "") + ".mov";
        SCOPED_TRACE(name);
        const std::string file = File(name);
        std::vector<std::string> args;
        if (c.video)
            args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25"};
        // The options after the sine input apply to the output file, so -t also ends the test
        // picture, which has no end of its own. When there is a picture its input comes first in
        // the arguments.
        const std::vector<std::string> sound = {
            "-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(300 + 100 * n++) + ":sample_rate=" + std::to_string(c.rate), "-t",
            "1.3", "-ac", std::to_string(c.channels), "-c:a", c.codec};
        args.insert(args.end(), sound.begin(), sound.end());
        if (c.video)
            args.insert(args.end(), {"-c:v", "mjpeg", "-shortest"});
        args.push_back(file);
        ASSERT_TRUE(T::ffmpeg(args));
        const std::string raw = File(name + ".raw");
        // Decoding with the codec the file already uses avoids any sample conversion, so the bytes
        // are comparable. The substr(4) turns "pcm_s16le" into the format name "s16le", and the
        // map keeps the picture out.
        ASSERT_TRUE(T::ffmpeg({"-i", file, "-map", "0:a", "-c:a", c.codec, "-f", std::string(c.codec).substr(4), raw}));
        const std::string pcm = T::readFile(raw);
        const uint64_t total = pcm.size() / c.frameBytes;
        // Ensures that the read of 50000 frames from the start is a full one; 1.3 seconds are
        // 57330 frames at 44100 Hz and 62400 at 48000 Hz.
        ASSERT_GT(total, 50000u);

        SXMediaPlayerMOVFileReader reader;
        ASSERT_EQ(reader.Open(file), ERROR_OKAY);
        unsigned int frameSize = 0, channels = 0, rate = 0;
        // The properties are checked for the refused formats too: the reader describes them
        // correctly and declines only to deliver their samples.
        ASSERT_EQ(reader.GetAudioFrameSize(0, &frameSize), ERROR_OKAY);
        ASSERT_EQ(reader.GetAudioNumberOfChannels(0, &channels), ERROR_OKAY);
        ASSERT_EQ(reader.GetAudioSampleRate(0, &rate), ERROR_OKAY);
        EXPECT_EQ(frameSize, c.frameBytes);
        EXPECT_EQ(channels, static_cast<unsigned int>(c.channels));
        EXPECT_EQ(rate, static_cast<unsigned int>(c.rate));
        SXMediaPlayerAudioChunk chunk;
        ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 0, 100, chunk), c.expected);
        if (c.expected != ERROR_OKAY)
            continue;
        // From the start the read is full, from 12345 it is full or short depending on the rate,
        // and from total - 700 exactly 700 frames remain.
        for (uint64_t at : {uint64_t{0}, uint64_t{12345}, total - 700}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, static_cast<int64_t>(at), 50000, chunk), ERROR_OKAY);
            uint32_t frames = 0;
            chunk.GetNumFrames(&frames);
            ASSERT_EQ(frames, std::min<uint64_t>(50000, total - at));
            EXPECT_EQ(std::memcmp(chunk.Buffer(), pcm.data() + at * c.frameBytes, frames * c.frameBytes), 0);
        }
    }
}

// Sound descriptions with no channels, no sample size, no bytes per frame or
// sizes near 32 bits: the reader returns its error code and never reads
// outside the file or the chunk. Offsets are from the data format code.
TEST_F(FileReaders, MalformedSoundDescriptions) {
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5", "-ac", "2", "-c:a",
                           "pcm_s16le", File("good16.mov")}));
    // The 24-bit movie is needed for the bytes-per-frame field, which exists in its version 1
    // description but not in the version 0 one of the 16-bit movie.
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5", "-ac", "2", "-c:a",
                           "pcm_s24le", File("good24.mov")}));
    struct Case {
        const char* from;
        const char* code;
        // `at` counts bytes from the format code, `width` is the size of the field in bytes and
        // `value` what is written into it.
        size_t at;
        int width;
        uint32_t value;
        SXMediaPlayerError::Type expected;
    } cases[] = {
        {"good16.mov", "sowt", 20, 2, 0, ERROR_FILE_IO},         // no channels
        {"good16.mov", "sowt", 20, 2, 0xFFFF, ERROR_FILE_IO},  // 65535 channels: frames beyond the file's chunk
        {"good16.mov", "sowt", 22, 2, 0, ERROR_INVALID_OP},       // no sample size
        {"good16.mov", "sowt", 22, 2, 0xFFFF, ERROR_INVALID_OP},
        {"good24.mov", "in24", 40, 4, 0, ERROR_INVALID_OP},  // no bytes per frame: 3-byte samples again
        {"good24.mov", "in24", 40, 4, 0xFFFFFFFF, ERROR_INVALID_OP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.at) + " " + std::to_string(c.value));
        std::string bytes = T::readFile(File(c.from));
        // The search starts at the sample description atom, so the same four letters earlier in
        // the file are not taken for the format code. If either text is missing the result is
        // npos, which the next line catches.
        const size_t f = bytes.find(c.code, bytes.find("stsd"));
        ASSERT_NE(f, std::string::npos);
        // Movie fields are big-endian, the reverse of PutLE32: for a 2-byte field the first byte
        // gets value >> 8 and the second the low byte.
        for (int i = 0; i < c.width; ++i)
            bytes[f + c.at + i] = static_cast<char>(c.value >> (8 * (c.width - 1 - i)));
        ASSERT_TRUE(T::writeFile(File("bad.mov"), bytes));
        SXMediaPlayerMOVFileReader reader;
        // The damaged description does not prevent opening; the error belongs to the read.
        ASSERT_EQ(reader.Open(File("bad.mov")), ERROR_OKAY);
        SXMediaPlayerAudioChunk chunk;
        EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 0, 100, chunk), c.expected);
        // Half a second holds 24000 frames, so frames 20000 to 20300 lie within the sound. The
        // error must therefore come from the description and not from reaching the end.
        EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 20000, 300, chunk), c.expected);
    }
}

TEST_F(FileReaders, UnsupportedPcmFormats) {
    struct Case {
        const char* name;
        uint32_t channels;
        uint16_t bits;
        uint32_t rate;
        SXMediaPlayerError::Type expected;
    } cases[] = {
        {"44100.mov", 2, 16, 44100, ERROR_OKAY},
        {"32000.mov", 2, 16, 32000, ERROR_INVALID_OP},
        {"20bit.mov", 2, 20, 48000, ERROR_INVALID_OP},
        {"packed24.mov", 2, 24, 48000, ERROR_INVALID_OP},  // 3-byte samples, the chunk holds 4
        {"mono.mov", 1, 16, 48000, ERROR_OKAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must use the same rounding as WritePcmMovie, so that the buffer holds exactly 3000
        // frames: a 20-bit stereo frame takes 6 bytes.
        const uint32_t frameBytes = c.channels * ((c.bits + 7) / 8);
        // The samples are a constant fill because only the result code is checked, not the sound.
        WritePcmMovie(File(c.name), std::string(frameBytes * 3000, '\x11'), c.channels, c.bits, c.rate, 1000, {});
        SXMediaPlayerMOVFileReader reader;
        ASSERT_EQ(reader.Open(File(c.name)), ERROR_OKAY);
        SXMediaPlayerAudioChunk chunk;
        // 2000 of the 3000 frames are requested, so an accepted format is read across the chunk
        // border at 1000.
        EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 0, 2000, chunk), c.expected);
    }
}

TEST_F(FileReaders, FileInformation) {
    SXMediaPlayerFileInfoVideo info;
    ASSERT_EQ(SXMediaPlayerImporterManager::GetFileInfo(File("gop.mp4"), &info), ERROR_OKAY);
    EXPECT_EQ(info.codecFourCC, FourCC("avc1"));
    EXPECT_EQ(info.numFrames, 40u);
    EXPECT_EQ(info.frameWidth, 176u);
    EXPECT_EQ(info.frameScale / info.frameRate, 30u);
    // The same structure is filled again from an AVI, so the movie's values must all be
    // overwritten; 2 seconds at 10 frames per second give the 20 frames.
    ASSERT_EQ(SXMediaPlayerImporterManager::GetFileInfo(File("48000.avi"), &info), ERROR_OKAY);
    EXPECT_EQ(info.numFrames, 20u);
    EXPECT_EQ(info.frameHeight, 48u);
    SXMediaPlayerFileInfoVideoEx ex;
    ASSERT_EQ(SXMediaPlayerImporterManager::GetFileInfoEx(File("gop.mp4"), &ex), ERROR_OKAY);
    EXPECT_TRUE(ex.numStreamsFound);
    EXPECT_FALSE(ex.startingTimeCodeFound);

    SXMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(File("gop.mp4")), ERROR_OKAY);
    unsigned int streams = 0;
    ASSERT_EQ(reader.GetVideoNumberOfStreams(&streams), ERROR_OKAY);
    EXPECT_EQ(streams, 1u);
    SXMediaPlayerEnums::VideoEncodeFormat format;
    EXPECT_EQ(reader.GetVideoEncodeFormat(&format), ERROR_OP_FAILED);  // not found
    EXPECT_EQ(reader.GetVideoNumberOfStreams(nullptr), ERROR_INVALID_ARG);
}

// The fixture script that gives a movie's video one uniform sample size and
// a claimed frame count, without a sync-sample table.
std::string ClaimFramesScript() {
    // Without the variable the path is relative, so the test then has to run from the top of the
    // source tree.
    const char* source = std::getenv("KAVRO_SOURCE_DIR");
    return std::string(source ? source : ".") + "/engine/importers/tests/claim_frames.py";
}

// A 320x240 H.264 movie claiming far more frames than its bytes can hold is
// refused by every way in before any per-frame table is built; the same
// rewrite with the honest count reads as ffprobe counts it.
TEST_F(FileReaders, FrameCountsTheFileCannotHoldAreRefused) {
    const std::string honest = File("qvga.mov");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "20", "-c:v", "libx264",
                           "-preset", "veryfast", "-pix_fmt", "yuv420p", honest}));
    // -count_packets makes ffprobe read through the stream and count, instead of repeating a
    // number from the header. The csv output without a section name is a bare number that stoul
    // can parse.
    const T::ProcessResult probed = T::run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                                            "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", honest});
    ASSERT_EQ(probed.exitCode, 0);
    const unsigned long packets = std::stoul(probed.out);
    ASSERT_GT(packets, 2u);
    SXMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(SXMediaPlayerImporterManager::GetFileInfoEx(honest, &info), ERROR_OKAY);
    EXPECT_EQ(info.numFrames, packets);

    const std::string claimed = File("claimed.mov");
    // The honest count goes through the same script as the false ones, so a refusal can be put
    // down to the count and not to the rewriting. The last value lies just below the 32-bit limit,
    // where products with a sample size overflow 32 bits.
    for (unsigned long count : {packets, 40000000ul, 0xFFFFFFF0ul}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(T::run({"python3", ClaimFramesScript(), honest, claimed, std::to_string(count)}).exitCode, 0);
        const bool fits = count == packets;
        SXMediaPlayerFileInfoVideoEx claimedInfo;
        EXPECT_EQ(SXMediaPlayerImporterManager::GetFileInfoEx(claimed, &claimedInfo),
                  fits ? ERROR_OKAY : ERROR_FILE_IO);
        SXMediaPlayerMOVFileReader reader;
        ASSERT_EQ(reader.Open(claimed), fits ? ERROR_OKAY : ERROR_FILE_IO);
        std::set<unsigned int> sync;
        // The reader is asked even after its Open was refused: it has to return an error and leave
        // the set empty.
        EXPECT_EQ(reader.GetVideoSyncFrameIndices(&sync), fits ? ERROR_OKAY : ERROR_FILE_IO);
        // The rewritten movie has no sync-sample table, so every frame counts as a sync frame,
        // although H.264 itself has far fewer key frames here.
        EXPECT_EQ(sync.size(), fits ? packets : 0u);
        if (fits) {
            EXPECT_EQ(claimedInfo.numFrames, packets);
        }
    }
}

}  // namespace
