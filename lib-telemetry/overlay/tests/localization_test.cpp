// Localization tables written by Python's json module (UTF-8 texts, escaped
// and raw, members that are not strings, an array at the top, a truncated
// file) read from the settings folder by the file-name rule, and gauge
// pictures made by ffmpeg against ffmpeg's own decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/overlay/ImageManager.h"
#include "kavro/overlay/LocalizationManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// Runs a Python script with the folder as its one argument.
void Python(const std::string& script, const std::string& folder) {
    // The script gets a folder of its own, so it does not lie among the data that the test reads.
    const kt::TempDir scripts;
    const std::string file = scripts.file("write.py");
    // ASSERT_ macros need a void function and return from this helper only. The calling test runs
    // on after a failure here.
    ASSERT_TRUE(kt::writeFile(file, script));
    const auto r = kt::run({"/usr/bin/python3", file, folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Reads the tables of a data folder whose settings folder Python filled;
// the trace lines come back in `out`.
LocalizationManager& Load(const kt::TempDir& data, std::string* out = nullptr) {
    // Must come before Initialize, which looks for the settings folder under this directory. The
    // manager is a singleton, so a new Load replaces the tables of the one before, and references
    // into the old tables should not be kept.
    Settings::ApplicationSettings::getSingleton().setDataDirectory(data.path());
    ::testing::internal::CaptureStdout();
    LocalizationManager::getSingleton().Initialize();
    // Fetched even when the caller does not want the lines, because this call also ends the
    // capture. A capture left open would make the next CaptureStdout abort.
    const std::string lines = ::testing::internal::GetCapturedStdout();
    if (out) {
        *out = lines;
    }
    return LocalizationManager::getSingleton();
}

TEST(Localization, FileNameRuleAndLetterCase) {
    kt::TempDir data;
    // Only the first two names fit the rule. The others each break it in one way: a code of three
    // letters, no _XX part, something after .json, something before the prefix. The last entry has
    // a fitting name but is a folder.
    Python(R"(import json, os, sys
s = os.path.join(sys.argv[1], "Settings"); os.mkdir(s)
for name, code in [("KavroTelemetry.i18n.fr_XX.json", "fr"), ("KAVROTELEMETRY.I18N.DE_xx.JSON", "DE"),
                   ("KavroTelemetry.i18n.fra_XX.json", "fra"), ("KavroTelemetry.i18n.es.json", "es"),
                   ("KavroTelemetry.i18n.it_XX.json.bak", "it"), ("xKavroTelemetry.i18n.nl_XX.json", "nl")]:
    with open(os.path.join(s, name), "w") as f:
        json.dump({"Speed": "speed " + code}, f)
os.mkdir(os.path.join(s, "KavroTelemetry.i18n.pt_XX.json"))
)",
           data.path());
    const LocalizationManager& m = Load(data);
    std::vector<std::string> codes;
    for (const auto& table : m.getTables()) {
        codes.push_back(table.first);
    }
    // The tables are listed in byte order, where the capital D comes before the small f.
    EXPECT_EQ(codes, (std::vector<std::string>{"DE", "fr"}));
    EXPECT_EQ(m.GetLocalizedString("fr", "Speed", "x"), "speed fr");
    EXPECT_EQ(m.GetLocalizedString("DE", "Speed", "x"), "speed DE");
    EXPECT_EQ(m.GetLocalizedString("de", "Speed", "x"), "x");  // the code keeps the file name's case
}

TEST(Localization, TextsAsPythonWritesThem) {
    kt::TempDir data;
    // Two files of one language; a number, null, a list and an object among
    // the members; an array at the top; a truncated file.
    Python(R"(import json, os, sys
s = os.path.join(sys.argv[1], "Settings"); os.mkdir(s)
def write(name, value, raw=False, cut=0):
    text = json.dumps(value, ensure_ascii=not raw)
    if cut: text = text[:cut]
    with open(os.path.join(s, name), "w", encoding="utf-8") as f: f.write(text)
write("KavroTelemetry.i18n.de_XX.json", {"Speed": "Geschwindigkeit", "Lap": 3, "Heat": "Hitze \u00e4\u00f6\u00fc",
      "Null": None, "List": ["a"], "Obj": {"a": "b"}, "Both": "first", "Quote": "say \"hi\"\n"})
write("kavrotelemetry.i18n.de_xx.json", {"Both": "second", "Emoji": "\U0001F3CE \u00df"}, raw=True)
write("KavroTelemetry.i18n.ja_XX.json", {"Speed": "\u901f\u5ea6"})
write("KavroTelemetry.i18n.ar_XX.json", ["Speed", "Lap"])
write("KavroTelemetry.i18n.ru_XX.json", {"Speed": "\u0421\u043a\u043e\u0440\u043e\u0441\u0442\u044c", "Lap": "x"},
      raw=True, cut=30)
print(",".join(n for n in os.listdir(s) if n.lower().startswith("kavrotelemetry.i18n.de")))
)",
           data.path());
    std::string lines;
    const LocalizationManager& m = Load(data, &lines);
    // Both German files carry the code "de" and are merged into one table. "Emoji" comes from the
    // second file, "Speed", "Heat" and "Quote" from the first.
    const auto& de = m.getTables().at("de");
    EXPECT_EQ(de.at("Speed"), "Geschwindigkeit");
    EXPECT_EQ(de.at("Heat"), "Hitze \xc3\xa4\xc3\xb6\xc3\xbc");
    // This file was written raw, so the character stands in it as its four UTF-8 bytes and must
    // pass through unchanged.
    EXPECT_EQ(de.at("Emoji"), "\xf0\x9f\x8f\x8e \xc3\x9f");
    EXPECT_EQ(de.at("Quote"), "say \"hi\"\n");
    // A member that is not a string costs only its own entry and one trace line. The rest of the
    // file is still used, as the checks above show.
    for (const char* skipped : {"Lap", "Null", "List", "Obj"}) {
        SCOPED_TRACE(skipped);
        EXPECT_EQ(de.count(skipped), 0u);
        EXPECT_NE(lines.find(std::string("Localization entry \"") + skipped + "\" value is not a string!"),
                  std::string::npos);
    }
    EXPECT_EQ(m.GetLocalizedString("ja", "Speed", ""), "\xe9\x80\x9f\xe5\xba\xa6");
    // The file is valid JSON, but an array has no keys, so it counts as a parse error and the
    // language gets no table at all.
    EXPECT_EQ(m.getTables().count("ar"), 0u);
    EXPECT_NE(
        lines.find("Error parsing localization file '" + data.path() + "/Settings/KavroTelemetry.i18n.ar_XX.json'"),
        std::string::npos);
    // The cut after 30 characters falls just behind the opening quote of the "Lap" text, so the
    // "Speed" entry before it is complete. Even so nothing is kept: a file that does not parse
    // adds no entries.
    EXPECT_EQ(m.getTables().count("ru"), 0u);
    EXPECT_NE(
        lines.find("Error parsing localization file '" + data.path() + "/Settings/KavroTelemetry.i18n.ru_XX.json'"),
        std::string::npos);
    // The file listed later wins a key both hold (the order os.listdir
    // reads the folder in).
    const std::string later = data.path() + "/Settings/kavrotelemetry.i18n.de_xx.json";
    // The order of a directory listing is up to the file system, so the expected winner is found
    // at run time. Python's print ends the name with a newline, which the comparison has to
    // include.
    const bool lowerLast = kt::run({"/usr/bin/python3", "-c",
                                    "import os,sys; n=[x for x in os.listdir(sys.argv[1]) if x.lower()."
                                    "startswith('kavrotelemetry.i18n.de')]; print(n[-1])",
                                    data.path() + "/Settings"})
                               .out == "kavrotelemetry.i18n.de_xx.json\n";
    EXPECT_EQ(de.at("Both"), lowerLast ? "second" : "first") << later;
}

TEST(Localization, FallbacksAndAMissingFolder) {
    kt::TempDir data;
    Python(R"(import json, os, sys
s = os.path.join(sys.argv[1], "Settings"); os.mkdir(s)
json.dump({"Speed": "Vitesse", " ": "blank"}, open(os.path.join(s, "KavroTelemetry.i18n.fr_XX.json"), "w"))
)",
           data.path());
    const LocalizationManager& m = Load(data);
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    } cases[] = {{"fr", "Speed", "Vitesse"}, {"", "Speed", "fallback"}, {" \t", "Speed", "fallback"},
                 {"fr", "", "fallback"},     {"fr", " ", "fallback"},   {"de", "Speed", "fallback"},
                 {"fr", "speed", "fallback"}};
    // The file does hold an entry for the key " ", so getting the fallback shows that a blank key
    // is refused without regard to the table. A blank language is treated alike, and "speed" shows
    // that keys are matched with their letter case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "/" + c.key);
        EXPECT_EQ(m.GetLocalizedString(c.language, c.key, "fallback"), c.expected);
    }
    // The caller's fallback is a temporary that is gone when the answer is
    // read.
    const std::string& folderName = m.GetLocalizedString("fr", "Nope", std::string("Race") + " Day");
    EXPECT_EQ(folderName, "Race Day");

    kt::TempDir empty;
    // This folder has no Settings folder inside. That must count as no tables, and the French
    // table loaded above must be gone as well.
    EXPECT_TRUE(Load(empty).getTables().empty());
    EXPECT_EQ(LocalizationManager::getSingleton().GetLocalizedString("fr", "Speed", "Speed"), "Speed");
}

TEST(GaugePictures, GetImageEqualsFfmpegsDecode) {
    kt::TempDir dir;
    const std::string png = dir.file("dial.png"), raw = dir.file("dial.raw");
    // The picture is written as rgb24, without alpha, so ffmpeg's bgra decode is opaque throughout
    // and alpha handling cannot cause a difference.
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=30x18", "-frames:v", "1", "-pix_fmt", "rgb24", png}));
    ASSERT_TRUE(kt::ffmpeg({"-i", png, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string reference = kt::readFile(raw);
    // The graphics factory has to be set up before the first picture is asked for.
    GraphicsFactory::Initialize(false);
    const auto image = ImageManager::getSingleton().GetImage(png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), 30);
    ASSERT_EQ(image->getHeight(), 18);
    // The cast is unchecked and relies on the factory making ImageSkia pictures.
    const Bitmap& bitmap = static_cast<const ImageSkia&>(*image).bitmap();
    // 30 x 18 pixels of 4 bytes are 2160 bytes. With a shorter reference, substr in the loop could
    // throw.
    ASSERT_EQ(reference.size(), 30u * 18u * 4u);
    for (int y = 0; y < 18; ++y) {
        // Rows are compared one at a time because the bitmap may pad its rows: it advances by
        // rowBytes, while ffmpeg's rows follow each other every 120 bytes.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(bitmap.pixels()) + y * bitmap.rowBytes(), 30 * 4),
                  reference.substr(size_t(y) * 30 * 4, 30 * 4))
            << "row " << y;
    }

    const auto missing = ImageManager::getSingleton().GetImage(dir.file("missing.png"));
    // A missing file gives a picture of size 0 x 0 and not null, so callers have to look at the
    // size to notice it.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_EQ(missing->getHeight(), 0);
}

}  // namespace
}  // namespace Kinetra
