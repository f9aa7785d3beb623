// The audio output object through openal-soft's wave writer: its slots
// before and after OpenAL, the facade playing a clip through it at half
// volume (the recorded level against half of ffmpeg's decode of the clip's
// sound), and its output taken out of the player before it is destroyed.
#include <gtest/gtest.h>

#include <QtCore/QThread>
#include <cmath>

#include <cstring>

#include "AudiblizerTestSupport.h"
#include "FacadeTestSupport.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtAudiblizer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"

namespace {

using namespace facadetest;
using namespace SXMediaPlayerError;

const bool kWaveWriter = audiotest::UseWaveWriter();

// 16-bit stereo samples of a WAV file's data chunk (empty when there is
// none).
std::vector<int16_t> WaveSamples(const std::string& bytes) {
    std::vector<int16_t> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        at += 8 + size;
    }
    return samples;
}

// The RMS of the middle half of the part that is not silent.
double MiddleRms(const std::vector<int16_t>& samples) {
    size_t first = 0, last = samples.size();
    while (first < last && std::abs(samples[first]) < 64)
        ++first;
    while (last > first && std::abs(samples[last - 1]) < 64)
        --last;
    const size_t quarter = (last - first) / 4;
    double sum = 0;
    size_t n = 0;
    for (size_t i = first + quarter; i < last - quarter; ++i, ++n)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

TEST(AudioOutput, SlotsBeforeAndAfterOpenAL) {
    ASSERT_TRUE(kWaveWriter);
    pagetest::ensureApplication();
    KavroEditQtAudiblizer output(nullptr);
    EXPECT_EQ(output.SetNormalizedVolume(0.5), ERROR_INVALID_OBJECT);
    EXPECT_EQ(output.GetNormalizedVolume(), 0.0);
    EXPECT_EQ(output.NullifyObject(), ERROR_OKAY);
    EXPECT_EQ(output.VerboseErrors(true), ERROR_OKAY);
    ASSERT_EQ(output.InitWithOpenAL(), ERROR_OKAY);
    SXMediaPlayerAudiblizerOpenAL* first = output.engineAudiblizer();
    EXPECT_EQ(output.InitWithOpenAL(), ERROR_IMMUTABLE);
    EXPECT_EQ(output.engineAudiblizer(), first);
    EXPECT_EQ(output.SetNormalizedVolume(0.25), ERROR_OKAY);
    EXPECT_EQ(output.GetNormalizedVolume(), 0.25);
    EXPECT_EQ(output.NullifyObject(), ERROR_OKAY);
    EXPECT_EQ(output.engineAudiblizer(), nullptr);
    EXPECT_EQ(output.GetNormalizedVolume(), 0.0);

    // The facade takes only audio output objects that have an output.
    KavroEditQtPlayer player(nullptr);
    KavroEditQtVisualizer visualizer(nullptr, nullptr);
    EXPECT_EQ(player.SetAudiblizer(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(player.SetAudiblizer(&visualizer), ERROR_INVALID_ARG);
    EXPECT_EQ(player.SetAudiblizer(&output), ERROR_INVALID_ARG);
    EXPECT_EQ(player.AddVisualizer(&output), ERROR_INVALID_ARG);
    EXPECT_EQ(player.AddVisualizer(&visualizer), ERROR_INVALID_ARG);
    EXPECT_EQ(player.RemoveAudiblizer(), ERROR_OKAY);
}

// Plays the whole clip through a new output at the volume and gives the
// RMS of what the wave writer recorded (0 when nothing was).
double RecordedRms(QWebFrame* frame, const std::string& clip, double volume) {
    {
        KavroEditQtPlayer player(frame);
        auto output = std::make_unique<KavroEditQtAudiblizer>(nullptr);
        EXPECT_EQ(output->InitWithOpenAL(), ERROR_OKAY);
        EXPECT_EQ(output->SetNormalizedVolume(volume), ERROR_OKAY);
        EXPECT_EQ(player.SetAudiblizer(output.get()), ERROR_OKAY);
        EXPECT_EQ(player.SetPlayList(
                      QString::fromStdString(Document({VideoEntry(clip, ClipSeconds(clip))}, Preset(320, 180)))),
                  ERROR_OKAY);
        bool ended = false;
        QObject::connect(&player, &KavroEditQtPlayer::PlaybackStoppedInternally, [&] { ended = true; });
        EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
        EXPECT_TRUE(pagetest::waitFor([&] { return ended; }, 30000));
        // Destroying the object takes its output out of the player first.
        output.reset();
        EXPECT_EQ(player.SetFrameIndexPlayheadLocation(0), ERROR_OKAY);
        EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
        EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    }
    return MiddleRms(WaveSamples(T::readFile(audiotest::WaveFile())));
}

TEST(AudioOutput, HalfVolumeIsHalfOfFullVolumeAndOfFfmpegsDecode) {
    ASSERT_TRUE(kWaveWriter);
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    pagetest::ensureApplication();
    Page page;
    const std::string& clip = HdClip();
    T::TempDir dir;
    const std::string decoded = dir.file("decoded.raw");
    ASSERT_TRUE(T::ffmpeg({"-i", clip, "-vn", "-f", "s16le", "-ac", "2", "-ar", "48000", decoded}));
    const std::string bytes = T::readFile(decoded);
    std::vector<int16_t> reference(bytes.size() / 2);
    std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
    const double decodedRms = MiddleRms(reference);
    const double full = RecordedRms(page.frame(), clip, 1.0);
    const double half = RecordedRms(page.frame(), clip, 0.5);
    ASSERT_GT(decodedRms, 0.0);
    ASSERT_GT(full, 0.0);
    // The volume is a linear gain on what the engine renders.
    EXPECT_NEAR(20 * std::log10(half / (0.5 * full)), 0.0, 0.5) << half << " against " << full;
    // The engine's stereo rendering of the clip's sound (its spatializer)
    // plays it about 1.4 dB above ffmpeg's decode.
    EXPECT_NEAR(20 * std::log10(half / (0.5 * decodedRms)), 1.4, 0.5) << half << " against " << decodedRms;
}

// The page may destroy its output while a player still holds it.
TEST(AudioOutput, NullifyWhilePlayingTakesTheOutputOutOfThePlayer) {
    ASSERT_TRUE(kWaveWriter);
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    pagetest::ensureApplication();
    KavroEditQtPlayer player(nullptr);
    KavroEditQtAudiblizer output(nullptr);
    ASSERT_EQ(output.InitWithOpenAL(), ERROR_OKAY);
    ASSERT_EQ(player.SetAudiblizer(&output), ERROR_OKAY);
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(Document({VideoEntry(HdClip(), ClipSeconds(HdClip()))}))),
              ERROR_OKAY);
    ASSERT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
    QThread::msleep(200);
    EXPECT_EQ(output.NullifyObject(), ERROR_OKAY);
    EXPECT_EQ(player.GetPlaySpeed(), 0);
    // Playing on without sound, and a new output set again.
    EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
    QThread::msleep(100);
    EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    ASSERT_EQ(output.InitWithOpenAL(), ERROR_OKAY);
    EXPECT_EQ(player.SetAudiblizer(&output), ERROR_OKAY);
    EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
    QThread::msleep(100);
    EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
}

}  // namespace
