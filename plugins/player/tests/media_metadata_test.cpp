// The media metadata object over files made by ffmpeg and exiftool: its
// properties and MediaMetadataReady against ffprobe, and the orientation of
// photos and movies against exiftool before and after each orientation slot.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "FacadeTestSupport.h"
#include "kavro/playerplugin/KavroEditQtMediaMetadata.h"

namespace {

using namespace facadetest;
using namespace SXMediaPlayerError;

// exiftool's numeric value of a tag; -1 when it gives none.
int Exif(const std::string& file, const std::string& tag) {
    const T::ProcessResult r = T::run({"exiftool", "-s3", "-n", "-" + tag, file});
    return r.exitCode == 0 && !r.out.empty() ? std::stoi(r.out) : -1;
}

// EXIF orientation of a movie's rotation as exiftool reads its matrix.
int OrientationOfRotation(int degrees) {
    switch (degrees) {
        case 90:
            return 6;
        case 180:
            return 3;
        case 270:
            return 8;
        default:
            return 1;
    }
}

class MediaMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        if (!HaveClips() || !T::haveProgram("exiftool"))
            GTEST_SKIP() << "ffmpeg or exiftool is missing";
        QObject::connect(&metadata, &KavroEditQtMediaMetadata::MediaMetadataReady,
                         [&](const QString& json) { ready.push_back(json); });
    }
    KavroEditQtMediaMetadata metadata{nullptr};
    std::vector<QString> ready;
};

TEST_F(MediaMetadata, PropertiesAgreeWithFfprobe) {
    for (const std::string* clip : {&HdClip(), &FourThreeClip(), &BigClip(), &SilentClip()}) {
        SCOPED_TRACE(*clip);
        ready.clear();
        EXPECT_EQ(metadata.Metadata(QString::fromStdString(*clip)), &metadata);
        const auto [rate, scale] = ProbedRateAndScale(*clip);
        EXPECT_EQ(unsigned(metadata.num_frames()), Probed(*clip, "v:0", "nb_frames"));
        EXPECT_EQ(unsigned(metadata.frame_rate()), rate);
        EXPECT_EQ(unsigned(metadata.frame_scale()), scale);
        EXPECT_EQ(unsigned(metadata.frame_width()), Probed(*clip, "v:0", "width"));
        EXPECT_EQ(unsigned(metadata.frame_height()), Probed(*clip, "v:0", "height"));
        EXPECT_EQ(metadata.codec_fourcc(), int('a') << 24 | int('v') << 16 | int('c') << 8 | int('1'));
        EXPECT_TRUE(metadata.video_properties_valid());
        EXPECT_TRUE(metadata.file_exists());
        EXPECT_TRUE(metadata.file_format_supported());
        EXPECT_FALSE(metadata.has_kavro_metadata());
        EXPECT_EQ(metadata.orientation(), 1);
        const bool sound = clip != &SilentClip();
        EXPECT_EQ(metadata.audio_properties_valid(), sound);
        const unsigned sampleRate = sound ? Probed(*clip, "a:0", "sample_rate") : 0;
        EXPECT_EQ(unsigned(metadata.audio_sample_rate()), sampleRate);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].toStdString(),
                  "{\"path\":\"" + *clip + "\",\"num_frames\":" + std::to_string(metadata.num_frames()) +
                      ",\"frame_scale\":" + std::to_string(scale) + ",\"frame_rate\":" + std::to_string(rate) +
                      ",\"audio_sample_rate\":" + std::to_string(sampleRate) + "}");
    }
}

TEST_F(MediaMetadata, UnreadableAndMissingFilesAreCleared) {
    T::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1", "-ac", "2", wav}));
    const std::string text = dir.file("notes.txt");
    ASSERT_TRUE(T::writeFile(text, "not media"));
    const std::string broken = dir.file("broken.mov");
    ASSERT_TRUE(T::writeFile(broken, std::string(64, 'x')));

    // An audio-only file.
    metadata.Metadata(QString::fromStdString(wav));
    EXPECT_FALSE(metadata.video_properties_valid());
    EXPECT_TRUE(metadata.audio_properties_valid());
    EXPECT_TRUE(metadata.file_exists());
    EXPECT_TRUE(metadata.file_format_supported());
    EXPECT_EQ(metadata.audio_sample_rate(), 44100);
    EXPECT_EQ(unsigned(metadata.audio_duration()), Probed(wav, "a:0", "duration_ts"));
    EXPECT_EQ(metadata.num_frames(), 0);

    const struct {
        std::string path;
        bool exists;
    } cases[] = {{dir.file("absent.mp4"), false}, {text, true}, {broken, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The previous file is a full one, turned a quarter.
        metadata.Metadata(QString::fromStdString(HdClip()));
        ready.clear();
        metadata.Metadata(QString::fromStdString(c.path));
        EXPECT_EQ(metadata.file_exists(), c.exists);
        EXPECT_FALSE(metadata.file_format_supported());
        EXPECT_FALSE(metadata.video_properties_valid());
        EXPECT_FALSE(metadata.audio_properties_valid());
        EXPECT_EQ(metadata.num_frames(), 0);
        EXPECT_EQ(metadata.frame_width(), 0);
        EXPECT_EQ(metadata.audio_sample_rate(), 0);
        EXPECT_EQ(metadata.starting_time_code(), QString());
        ASSERT_EQ(ready.size(), 1u);
        const QJsonObject json = QJsonDocument::fromJson(ready[0].toUtf8()).object();
        EXPECT_EQ(json.value("num_frames").toInt(-1), 0);
        EXPECT_EQ(json.value("audio_sample_rate").toInt(-1), 0);
        EXPECT_EQ(json.value("path").toString().toStdString(), c.path);
    }
}

TEST_F(MediaMetadata, PhotoOrientationFollowsExiftool) {
    T::TempDir dir;
    const std::string photo = dir.file("photo.jpg");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", photo}));
    ASSERT_EQ(T::run({"exiftool", "-q", "-overwrite_original", "-Orientation=6", "-n", photo}).exitCode, 0);
    const QString path = QString::fromStdString(photo);
    metadata.Metadata(path);
    EXPECT_EQ(metadata.orientation(), Exif(photo, "Orientation"));
    EXPECT_EQ(metadata.orientation(), 6);
    EXPECT_EQ(metadata.frame_width(), 320);
    EXPECT_EQ(metadata.num_frames(), 1);

    EXPECT_EQ(metadata.SetOrientation(path, 3), ERROR_OKAY);
    EXPECT_EQ(metadata.orientation(), 3);
    EXPECT_EQ(Exif(photo, "Orientation"), 3);
    for (int turn = 0; turn < 5; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const bool clockwise = turn % 2 == 0;
        EXPECT_EQ(clockwise ? metadata.IncreaseOrientation90CW(path) : metadata.IncreaseOrientation90CCW(path),
                  ERROR_OKAY);
        EXPECT_EQ(metadata.orientation(), Exif(photo, "Orientation"));
        metadata.Metadata(path);
        EXPECT_EQ(metadata.orientation(), Exif(photo, "Orientation"));
    }
    EXPECT_EQ(metadata.SetOrientation(path, 6), ERROR_OKAY);
    metadata.Metadata(path);
    EXPECT_EQ(metadata.orientation(), 6);
    EXPECT_EQ(Exif(photo, "Orientation"), 6);
    // The file is still a photo that ffmpeg reads.
    EXPECT_EQ(Probed(photo, "v:0", "width"), 320u);
}

TEST_F(MediaMetadata, MovieRotationFollowsExiftool) {
    T::TempDir dir;
    const std::string movie = dir.file("rotated.mp4");
    ASSERT_TRUE(T::ffmpeg({"-i", SilentClip(), "-c", "copy", "-metadata:s:v:0", "rotate=90", movie}));
    const QString path = QString::fromStdString(movie);
    metadata.Metadata(path);
    const int rotation = Exif(movie, "Rotation");
    ASSERT_NE(rotation, 0);
    EXPECT_EQ(metadata.orientation(), OrientationOfRotation(rotation));
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const int before = Exif(movie, "Rotation");
        EXPECT_EQ(turn < 2 ? metadata.IncreaseOrientation90CW(path) : metadata.IncreaseOrientation90CCW(path),
                  ERROR_OKAY);
        const int after = Exif(movie, "Rotation");
        EXPECT_EQ((after - before + 360) % 360, turn < 2 ? 90 : 270);
        EXPECT_EQ(metadata.orientation(), OrientationOfRotation(after));
        metadata.Metadata(path);
        EXPECT_EQ(metadata.orientation(), OrientationOfRotation(after));
    }
    EXPECT_EQ(metadata.SetOrientation(path, 3), ERROR_OKAY);
    EXPECT_EQ(metadata.orientation(), 3);
    EXPECT_EQ(Exif(movie, "Rotation"), 180);
    // Still the same movie for ffprobe.
    EXPECT_EQ(Probed(movie, "v:0", "nb_frames"), Probed(SilentClip(), "v:0", "nb_frames"));

    // A file of another type; an orientation outside 1..8.
    const std::string text = dir.file("notes.txt");
    ASSERT_TRUE(T::writeFile(text, "x"));
    EXPECT_EQ(metadata.SetOrientation(QString::fromStdString(text), 6), ERROR_INVALID_OP);
    EXPECT_EQ(metadata.IncreaseOrientation90CW(QString::fromStdString(text)), ERROR_INVALID_OP);
    EXPECT_EQ(metadata.orientation(), 3);
    EXPECT_EQ(metadata.SetOrientation(path, 9), ERROR_INVALID_ARG);
    EXPECT_EQ(Exif(movie, "Rotation"), 180);

    // A file whose orientation is not read does not keep the movie's.
    metadata.Metadata(path);
    EXPECT_EQ(metadata.orientation(), 3);
    metadata.Metadata(QString::fromStdString(text));
    EXPECT_EQ(metadata.orientation(), 1);
    EXPECT_FALSE(metadata.has_kavro_metadata());
    const std::string broken = dir.file("broken.mov");
    ASSERT_TRUE(T::writeFile(broken, std::string(64, 'x')));
    metadata.Metadata(path);
    metadata.Metadata(QString::fromStdString(broken));
    EXPECT_EQ(metadata.orientation(), 1) << "a movie the reader cannot open";
}

}  // namespace
