// The still-image set over JPEG and PNG stills made by ffmpeg: the three
// factories (seconds per image as a fraction), the files of source and
// playback frames with their formats, the effects interface, copies,
// comparison, and the refused persistence and thumbnail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Still = SXMediaPlayerPlayListEntryVisualStillImageSet;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using StillPtr = std::unique_ptr<Still>;
namespace kt = kavro::testing;

// Makes the stills once for the whole suite, since each one costs an ffmpeg run. The tests share
// the folder and the lists, so they may add files but must not change the existing ones.
class StillImageSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir_->file("shot" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(
                kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", "-update", "1", path}));
            // Added only after ffmpeg succeeded, so the list never names a still that failed to be
            // made.
            jpegs_.push_back(path);
        }
        png_ = dir_->file("card.png");
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=red:s=96x54", "-frames:v", "1", "-update", "1", png_}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        // The list is static and outlives the suite. Without this a repeated run in the same
        // process would append three more paths to the old ones, and the frame counts would be
        // wrong.
        jpegs_.clear();
    }

    static kt::TempDir* dir_;
    static std::vector<std::string> jpegs_;
    static std::string png_;
};

kt::TempDir* StillImageSet::dir_ = nullptr;
std::vector<std::string> StillImageSet::jpegs_;
std::string StillImageSet::png_;

TEST_F(StillImageSet, Factories) {
    // Refused in turn are a zero rate, a zero scale, an empty list and a list whose first file
    // does not exist.
    EXPECT_EQ(Still::Create(jpegs_, 0, 30000), nullptr);
    EXPECT_EQ(Still::Create(jpegs_, 1001, 0), nullptr);
    EXPECT_EQ(Still::Create({}, 1001, 30000), nullptr);
    EXPECT_EQ(Still::Create({dir_->file("missing.jpg")}, 1001, 30000), nullptr);

    StillPtr s(Still::Create(jpegs_, 1001, 30000));
    ASSERT_TRUE(s && s->IsValid());
    EXPECT_EQ(s->GetType(), Entry::TypeVisualStillImageSet);
    // The preview size starts at 9 by 9, so the zeros expected later must have been written by the
    // call.
    unsigned int frames = 0, width = 0, height = 0, rate = 0, scale = 0, sw = 9, sh = 9;
    s->GetOriginalNumFrames(&frames);
    s->GetFrameDimensions(&width, &height);
    s->GetFrameRateAndScale(&rate, &scale);
    // One source frame per image.
    EXPECT_EQ(frames, 3u);
    auto probed = kt::probeStream(jpegs_[0], "v:0");
    EXPECT_EQ(std::to_string(width), probed["width"]);
    EXPECT_EQ(std::to_string(height), probed["height"]);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    // A plain still has no embedded preview.
    EXPECT_EQ(s->GetScreennailFrameDimensions(&sw, &sh), ERROR_OKAY);
    EXPECT_EQ(sw + sh, 0u);
    EXPECT_FALSE(s->ScreennailImagesExist());

    // A fourth-generation camera's still keeps its screennail at the end of
    // the file, behind a Multi-Picture Format segment naming its offset.
    if (kt::haveProgram("exiftool")) {
        const std::string camera = dir_->file("camera.jpg"), nail = dir_->file("nail.jpg");
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=80x60", "-frames:v", "1", "-update", "1", nail}));
        ASSERT_TRUE(kt::writeFile(camera, kt::readFile(jpegs_[0])));
        // This runs before the bytes below are measured, because it rewrites the file and would
        // make any offset computed earlier wrong.
        ASSERT_EQ(
            kt::run({"exiftool", "-q", "-overwrite_original", "-Make=Kavro", "-Software=ZP4.01.00", camera}).exitCode,
            0);
        std::string bytes = kt::readFile(camera);
        // The segment's length field, 0x5A = 90, counts itself and what follows but not the two
        // marker bytes: 8 + 84 = 92 bytes in all, less 2. The explicit length 8 is needed because
        // the literal holds zero bytes, at which a plain conversion to a string would stop.
        std::string mpf = std::string(
                              "\xFF\xE2\x00\x5A"
                              "MPF\0",
                              8) +
                          std::string(84, '\0');
        const size_t at = bytes.find("\xFF\xDB");  // the segments before the tables stay first
        ASSERT_NE(at, std::string::npos);
        bytes.insert(at, mpf);
        // Taken after the insertion, so it is the position at which the preview will start once it
        // is appended to these bytes.
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        // Writes the offset with its highest byte first, at shifts 24, 16, 8 and 0. The four bytes
        // replace zeros inside the segment, which ends at byte 91, so the size and the offset stay
        // true.
        for (int i = 0; i < 4; ++i)
            bytes[at + 86 + i] = static_cast<char>(offset >> (24 - 8 * i));
        ASSERT_TRUE(kt::writeFile(camera, bytes + kt::readFile(nail)));
        StillPtr withPreview(Still::Create({camera}, 1001, 30000));
        ASSERT_NE(withPreview, nullptr);
        EXPECT_EQ(withPreview->GetScreennailFrameDimensions(&sw, &sh), ERROR_OKAY);
        // The size of the appended preview, not the 320 by 180 of the main picture.
        EXPECT_EQ(sw, 80u);
        EXPECT_EQ(sh, 60u);
        EXPECT_TRUE(withPreview->ScreennailImagesExist());
    }

    // Seconds per image as a fraction of five significant digits.
    struct Case {
        double seconds;
        unsigned int rate, scale;
    };
    // The fraction is not reduced: 0.5 gives 5 over 10, not 1 over 2, and 0.04 gives 4 over 100. A
    // third is cut to five digits, 33333 over 100000. Code that compares time bases must therefore
    // compare the ratio and not the two numbers.
    for (const Case& c : {Case{0.5, 5, 10}, Case{2.0, 2, 1}, Case{0.04, 4, 100}, Case{1.0 / 3, 33333, 100000}}) {
        SCOPED_TRACE(c.seconds);
        StillPtr timed(Still::Create(jpegs_, c.seconds));
        ASSERT_NE(timed, nullptr);
        timed->GetFrameRateAndScale(&rate, &scale);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(scale, c.scale);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite and NaN durations are refused, and so is 1e30, which is finite but
    // far too large for an unsigned rate.
    for (double bad : {0.0, -0.5, inf, std::nan(""), 1e30})
        EXPECT_EQ(Still::Create(jpegs_, bad), nullptr) << bad;
}

TEST_F(StillImageSet, FilesOfSourceAndPlaybackFrames) {
    std::vector<std::string> mixed = jpegs_;
    mixed.push_back(png_);
    // This file is never written, yet the set must still be made with it in fifth place; only a
    // missing first file was refused above.
    mixed.push_back(dir_->file("notes.txt"));
    StillPtr s(Still::Create(mixed, 1001, 30000));
    ASSERT_NE(s, nullptr);
    std::string path;
    unsigned int format = 0;
    ASSERT_EQ(s->GetFileNameUsingSourceFrameIndex(1, &path, &format), ERROR_OKAY);
    EXPECT_EQ(path, jpegs_[1]);
    EXPECT_EQ(format, 0x6A706567u);
    // The path output may be null when only the format is wanted.
    ASSERT_EQ(s->GetFileNameUsingSourceFrameIndex(3, nullptr, &format), ERROR_OKAY);
    EXPECT_EQ(format, 0x706E6720u);
    // Index 4 is a frame of the set, but its file is neither JPEG nor PNG. The call fails and
    // still writes a format, one that differs from both above, so the output does not keep its old
    // value.
    EXPECT_EQ(s->GetFileNameUsingSourceFrameIndex(4, &path, &format), ERROR_INVALID_ARG);
    EXPECT_EQ(format, 0x756E6B6Eu);
    // One past the last frame gives the same error code as an unknown file type, so the code alone
    // cannot tell the two apart.
    EXPECT_EQ(s->GetFileNameUsingSourceFrameIndex(5, &path, &format), ERROR_INVALID_ARG);

    // Three images at the entry's own time base: one file per playback frame.
    StillPtr three(Still::Create(jpegs_, 1001, 30000));
    for (unsigned int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(three->GetFileNameUsingPlaybackFrameIndex(frame, &path, &format), ERROR_OKAY);
        EXPECT_EQ(path, jpegs_[frame]);
    }
    // The first frame past the end has to fail, but the test leaves open with which error.
    EXPECT_NE(three->GetFileNameUsingPlaybackFrameIndex(3, &path, nullptr), ERROR_OKAY);
    std::vector<std::string> all;
    EXPECT_EQ(three->GetFilePathSet(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(three->GetFilePathSet(&all), ERROR_OKAY);
    EXPECT_EQ(all, jpegs_);
}

TEST_F(StillImageSet, EffectsInterfaceAndRefusals) {
    StillPtr s(Still::Create(jpegs_, 1, 2));
    // The settings are read through the interface pointer, so this also covers the overrides that
    // callers reach without knowing the entry's class.
    SXMediaPlayerPlayListEntryVisualEffectsInterface* effects = s.get();
    EXPECT_TRUE(effects->KronosIsEngaged());
    // The values expected from here on are the defaults, as nothing has been set yet.
    double v = 0;
    effects->GetKronosScale(&v);
    EXPECT_EQ(v, 0.2);
    effects->GetKronosStrength(&v);
    EXPECT_EQ(v, 1.0);
    effects->GetKronosShutterSamples(&v);
    EXPECT_EQ(v, 1.0);
    bool autoShutter = true;
    effects->GetKronosAutoShutterTime(&autoShutter);
    EXPECT_FALSE(autoShutter);
    EXPECT_EQ(effects->GetKronosScale(nullptr), ERROR_INVALID_ARG);

    int subtype = 0;
    // Without user data this is an invalid operation; the copy test below expects ERROR_OKAY from
    // the same call once data is held.
    EXPECT_EQ(effects->GetImporterUserData(nullptr, &subtype), ERROR_INVALID_OP);
    const char bytes[] = "FLIP\x01\0\0b\x01\0\0\0";
    // The length is passed because the bytes contain zeros: 12 counts them all and leaves out the
    // literal's own terminator.
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> look(SXMediaPlayerImporterUserDataSXHD::Create(bytes, 12));
    s->InvalidateThumbnail(false);
    ASSERT_EQ(effects->SetImporterUserData(look.get()), ERROR_OKAY);
    EXPECT_TRUE(s->ThumbnailRefreshRequired());
    EXPECT_FALSE(effects->ImporterUserDataIsTrivial());
    // The held data again changes nothing.
    s->InvalidateThumbnail(false);
    ASSERT_EQ(effects->LockImporterUserData(), ERROR_OKAY);
    // The entry's own pointer is read between lock and unlock, then passed back to its setter. A
    // setter that freed the held object before looking at its argument would use freed memory
    // here.
    SXMediaPlayerImporterUserData* held = effects->ImporterUserData();
    ASSERT_EQ(effects->UnlockImporterUserData(), ERROR_OKAY);
    EXPECT_EQ(effects->SetImporterUserData(held), ERROR_OKAY);
    EXPECT_FALSE(s->ThumbnailRefreshRequired());

    // Not persisted, no thumbnail, the visual entry's asset.
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(s->Serialize(node.get()), ERROR_UNIMPLEMENTED);
    // A null node gives the same answer as a real one, so the refusal comes before any check of
    // the argument.
    EXPECT_EQ(s->Serialize(nullptr), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(s->Deserialize(node.get()), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(s->LoadThumbnail(8, 8, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
              ERROR_UNIMPLEMENTED);
    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(s->GetEntryVisualizationAsset(8, 8, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, true, &asset),
              ERROR_OKAY);
    // The call succeeds but gives no type and no image, even though an image was asked for.
    EXPECT_EQ(asset.entryType, Entry::TypeNone);
    EXPECT_EQ(asset.image, nullptr);
    EXPECT_EQ(s->SetFrameRateAndScale(0, 30000), ERROR_INVALID_ARG);
}

TEST_F(StillImageSet, CopiesComparisonAndTemplate) {
    StillPtr a(Still::Create(jpegs_, 1001, 30000));
    // A setting that differs from its default makes the comparison below show that the copy
    // carried it.
    a->SetKronosStrength(0.5);
    std::unique_ptr<Visual> copy(Visual::Copy(a.get()));
    auto* b = dynamic_cast<Still*>(copy.get());
    ASSERT_TRUE(b && b->IsValid());
    EXPECT_TRUE(*a == *b);
    // NaN equals nothing, so one such setting makes the entries differ. Setting it to 0, the value
    // the original still has, makes them equal again.
    b->SetKronosShutterTime(std::nan(""));
    EXPECT_FALSE(*a == *b);
    b->SetKronosShutterTime(0);
    EXPECT_TRUE(*a == *b);

    // Entries that carry user data never compare equal, not even to copies.
    const char bytes[] = "FLIP\x01\0\0b\x01\0\0\0";
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> look(SXMediaPlayerImporterUserDataSXHD::Create(bytes, 12));
    a->SetImporterUserData(look.get());
    Still assigned;
    assigned = *a;
    int subtype = 0;
    // ERROR_OKAY shows that assignment carried the user data across.
    EXPECT_EQ(assigned.GetImporterUserData(nullptr, &subtype), ERROR_OKAY);
    EXPECT_FALSE(assigned == *a);
    // An entry with user data is not even equal to itself, so this comparison cannot serve to find
    // an entry in a list or to detect a change.
    EXPECT_FALSE(*a == *a);

    // A template lends its time base, edit, identity, settings and transition.
    a->SetOrigin(12, -3);
    a->SetNormalizedPointIn(0.25);
    SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetDurationSeconds(0.5);
    ASSERT_EQ(a->SetTransition(&dissolve), ERROR_OKAY);
    // The time base passed here deliberately differs from the template's, to show which one wins:
    // the result has 1001, not 1. The frame count is the template's 3 as well, although only one
    // file is given.
    StillPtr replaced(Still::Create({png_}, 1, 25, *a));
    ASSERT_NE(replaced, nullptr);
    unsigned int frames = 0, rate = 0, scale = 0, width = 0;
    replaced->GetOriginalNumFrames(&frames);
    replaced->GetFrameRateAndScale(&rate, &scale);
    replaced->GetFrameDimensions(&width, nullptr);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(width, 96u);  // its own file's size
    double x = 0, y = 0, in = 0, strength = 0;
    replaced->GetOrigin(&x, &y);
    replaced->GetNormalizedPointIn(&in);
    replaced->GetKronosStrength(&strength);
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(in, 0.25);
    EXPECT_EQ(strength, 0.5);
    // Sharing the identifier makes the new entry stand in for the template, not beside it.
    EXPECT_TRUE(replaced->GetGUID() == a->GetGUID());
    EXPECT_TRUE(replaced->HasTransition());
    // The template's user data comes along too, so this entry falls under the same comparison
    // rule.
    EXPECT_EQ(replaced->GetImporterUserData(nullptr, &subtype), ERROR_OKAY);

    // Initialising the set without its images is refused; the factories are the way to make one.
    EXPECT_EQ(Still().Init(), ERROR_IMMUTABLE);
}

}  // namespace
