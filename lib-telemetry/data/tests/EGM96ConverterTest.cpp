// The geoid converter as a calculator: altitudes of a table converted with
// the process-wide model (read once from the application folder), unbound
// inputs, the statistics at the GPS altitude's extreme rows, and its XML.
#include <gtest/gtest.h>

#include "CalculatorXml.h"
#include "GeoidFiles.h"
#include "TableHolder.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/EGM96Converter.h"
#include "kavro/testing/Support.h"
#include "src/EGM96Model.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// The tests share one folder of geoid files and one reference model loaded from it. The converters
// use a separate process-wide model, so expected values come from model_ and not from the object
// under test.
class EGM96ConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new kt::TempDir();
        ASSERT_TRUE(testing::WriteGeoidFiles(folder_->path(), testing::PotentialTerms(), testing::CorrectionTerms()));
        // This must happen before the first converter is initialized, because the process-wide
        // model is read from this folder and then kept.
        Settings::ApplicationSettings::getSingleton().setApplicationDirectory(folder_->path());
        std::string failure;
        // model_ holds the terms in memory, so it still gives the original values after a test has
        // overwritten the files.
        ASSERT_TRUE(model_.Load(folder_->path(), failure)) << failure;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // The names match the headings the tests give their tables. A test that wants an input unbound
    // renames it before calling Initialize.
    static std::shared_ptr<EGM96Converter> Converter() {
        auto converter = std::make_shared<EGM96Converter>();
        converter->setInputGPSLongitudeColumnName("Lon");
        converter->setInputGPSLatitudeColumnName("Lat");
        converter->setInputGPSAltitudeMetersColumnName("Alt");
        converter->setOutputAltitudeColumnName("MSL");
        return converter;
    }

    static kt::TempDir* folder_;
    static EGM96Model model_;
};

kt::TempDir* EGM96ConverterTest::folder_ = nullptr;
EGM96Model EGM96ConverterTest::model_;

// Rows: time, longitude, latitude, GPS altitude. Row 1 has the lowest GPS
// altitude but not the lowest converted one (N differs by tens of metres
// between the places).
const std::vector<std::vector<double>> kRows = {
    {0, 8.5, 47.1, 500}, {1, 0, 0, 100}, {2, 151.2, -33.9, 105}, {3, -122.5, 45.5, 900}, {4, 100, -60, 300}};

TEST_F(EGM96ConverterTest, ConvertsEachRowWithTheModelReadOnce) {
    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"}, kRows);
    auto converter = Converter();
    ::testing::internal::CaptureStdout();
    converter->Initialize(table.get());
    // Initializing, including reading the model if this is the first time, must print nothing to
    // standard output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(EGM96Converter::IsModelLoaded());
    for (int r = 0; r < table->getRowCount(); ++r) {
        SCOPED_TRACE(r);
        // N is the geoid's height at the row's longitude and latitude, and the output is the GPS
        // altitude minus N.
        const double n = model_.Undulation(kRows[r][1], kRows[r][2]);
        EXPECT_DOUBLE_EQ(converter->GetValueAtRowIndex(table.get(), r, 0), kRows[r][3] - n);
    }
    // Where N is negative the output lies above the GPS altitude.
    int negative = 0;
    for (int r = 0; r < table->getRowCount(); ++r) {
        if (model_.Undulation(kRows[r][1], kRows[r][2]) < 0) {
            ++negative;
            EXPECT_GT(converter->GetValueAtRowIndex(table.get(), r, 0), kRows[r][3]);
        }
    }
    // Without this count the check in the loop would pass unnoticed if no row had a negative N.
    EXPECT_GT(negative, 0);

    // Statistics: the rows of the GPS altitude's extremes.
    EXPECT_EQ(converter->GetRowAtMin(table.get(), 0), 1);
    EXPECT_EQ(converter->GetRowAtMax(table.get(), 0), 3);
    EXPECT_DOUBLE_EQ(converter->GetMin(table.get(), 0), converter->GetValueAtRowIndex(table.get(), 1, 0));
    EXPECT_DOUBLE_EQ(converter->GetMax(table.get(), 0), converter->GetValueAtRowIndex(table.get(), 3, 0));
    // Row 2 starts at 105, above row 1's 100, yet converts to less, so its N must be more than 5 m
    // larger.
    EXPECT_GT(converter->GetMin(table.get(), 0), converter->GetValueAtRowIndex(table.get(), 2, 0))
        << "the lowest GPS altitude need not be the lowest converted one";

    // Changed files are not read again, by a second converter nor a second
    // Initialize.
    ASSERT_TRUE(testing::WriteGeoidFiles(folder_->path(), {{0, 0, 0, 0}}, {{0, 0, 0, 0}}));
    // The files now hold only zero terms, yet the expected values still come from the original
    // ones. Tests that run later in this process find the zero files too and depend on the kept
    // model in the same way.
    auto second = Converter();
    second->Initialize(table.get());
    converter->Initialize(table.get());
    for (int r = 0; r < table->getRowCount(); ++r) {
        EXPECT_DOUBLE_EQ(second->GetValueAtRowIndex(table.get(), r, 0),
                         kRows[r][3] - model_.Undulation(kRows[r][1], kRows[r][2]));
    }
}

TEST_F(EGM96ConverterTest, AnUnboundInputReadsZero) {
    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"}, kRows);
    // Each pass unbinds one input, by a name the table lacks or by an empty name.
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        auto converter = Converter();
        if (missing == 0) {
            converter->setInputGPSLongitudeColumnName("Longitude");
        } else if (missing == 1) {
            converter->setInputGPSLatitudeColumnName("");
        } else {
            converter->setInputGPSAltitudeMetersColumnName("Height");
        }
        converter->Initialize(table.get());
        for (int r = 0; r < table->getRowCount(); ++r) {
            // One missing input is enough to make every row 0; the GPS altitude is not passed
            // through unconverted. The minimum and the average follow the same rule.
            EXPECT_EQ(converter->GetValueAtRowIndex(table.get(), r, 0), 0);
        }
        EXPECT_EQ(converter->GetMin(table.get(), 0), 0);
        EXPECT_EQ(converter->GetAverage(table.get(), 0), 0);
    }
}

TEST_F(EGM96ConverterTest, AverageAndXml) {
    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"}, kRows);
    auto converter = Converter();
    converter->Initialize(table.get());
    // The average converts the mean inputs and is not the mean of the converted rows: altitude 381
    // minus N at longitude 27.44 and latitude -0.26.
    double lon = 0, lat = 0, alt = 0;
    for (const auto& row : kRows) {
        lon += row[1] / kRows.size();
        lat += row[2] / kRows.size();
        alt += row[3] / kRows.size();
    }
    // Dividing each row before summing may round differently from dividing a sum, hence the small
    // tolerance.
    EXPECT_NEAR(converter->GetAverage(table.get(), 0), alt - model_.Undulation(lon, lat), 1e-9);

    const auto xml = testing::CalculatorXml(*converter).second;
    // The inputs are written in the order longitude, latitude, altitude, the same order in which
    // getInputColumnPropertyNames lists them below.
    EXPECT_NE(xml.find("<EGM96Converter><InputColumns><InputColumn>Lon</InputColumn><InputColumn>Lat</InputColumn>"
                       "<InputColumn>Alt</InputColumn></InputColumns><OutputColumns><OutputColumn>MSL</OutputColumn>"
                       "</OutputColumns></EGM96Converter>"),
              std::string::npos)
        << xml;
    testing::ExpectXmlRoundTrips({converter});
    EXPECT_EQ(converter->getFriendlyName(), "EGM96 Converter");
    EXPECT_EQ(converter->getDescription(), "A calculator used to convert GPS altitude to EGM96 altitude.");
    EXPECT_EQ(converter->getInputColumnPropertyNames(),
              (std::vector<std::string>{"InputGPSLongitudeColumnName", "InputGPSLatitudeColumnName",
                                        "InputGPSAltitudeMetersColumnName"}));
    EXPECT_EQ(converter->getOutputColumnDescriptions(), std::vector<std::string>{"Output EGM96 Altitude (Meters)"});
}

}  // namespace
}  // namespace Kinetra
