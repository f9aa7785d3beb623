// The geoid converter on the EGM96 grid Debian's proj-data ships
// (egm96_15.gtx) in the application folder, against PROJ's cs2cs with the
// same grid (ellipsoidal heights to EGM96 heights) at places round the
// world, the date line included; and the grid reader on files that are not
// grids (it refuses them without reading past their end).
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "TableHolder.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/EGM96Converter.h"
#include "kavro/testing/Support.h"
#include "src/GeoidGrid.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

const char kSystemGrid[] = "/usr/share/proj/egm96_15.gtx";

TEST(EGM96GridTest, AltitudesAboveTheGeoidAgreeWithCs2cs) {
    ASSERT_EQ(access(kSystemGrid, R_OK), 0) << "proj-data's EGM96 grid";
    ASSERT_TRUE(kt::haveProgram("cs2cs"));
    kt::TempDir folder;
    ASSERT_EQ(symlink(kSystemGrid, folder.file("egm96_15.gtx").c_str()), 0);
    Settings::ApplicationSettings::getSingleton().setApplicationDirectory(folder.path());
    // Longitude, latitude, GPS altitude: the demonstration ride's region,
    // Sydney, the Pacific north-west, the date line, near the south pole.
    const std::vector<std::vector<double>> places = {{8.55, 46.55, 500},   {151.2, -33.9, 900},
                                                     {-122.5, 45.5, 100},  {179.9, 10.1, 0},
                                                     {-179.93, -5.3, 20},  {60.2, -89.9, 2800}};
    std::vector<std::vector<double>> rows;
    std::string input;
    for (std::size_t i = 0; i < places.size(); ++i) {
        rows.push_back({double(i), places[i][0], places[i][1], places[i][2]});
        std::ostringstream line;
        line.precision(10);
        line << places[i][1] << ' ' << places[i][0] << ' ' << places[i][2] << '\n';
        input += line.str();
    }
    ASSERT_TRUE(kt::writeFile(folder.file("in.txt"), input));
    const auto r = kt::run({"cs2cs", "-f", "%.6f", "EPSG:4979", "EPSG:4326+5773", folder.file("in.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto table = testing::MakeTable({"Time", "Lon", "Lat", "Alt"}, rows);
    EGM96Converter converter;
    converter.setInputGPSLongitudeColumnName("Lon");
    converter.setInputGPSLatitudeColumnName("Lat");
    converter.setInputGPSAltitudeMetersColumnName("Alt");
    ::testing::internal::CaptureStdout();
    converter.Initialize(table.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(EGM96Converter::IsModelLoaded());
    std::istringstream out(r.out);
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(std::to_string(places[i][0]) + " " + std::to_string(places[i][1]));
        double latitude = 0, longitude = 0, height = 0;
        ASSERT_TRUE(out >> latitude >> longitude >> height);
        const double converted = converter.GetValueAtRowIndex(table.get(), int(i), 0);
        EXPECT_NEAR(converted, height, 0.001);
        EXPECT_GT(std::abs(converted - places[i][2]), 1) << "the geoid lies metres from the ellipsoid";
    }
}

TEST(EGM96GridTest, FilesThatAreNotGridsAreRefused) {
    kt::TempDir dir;
    const std::string grid = kt::readFile(kSystemGrid);
    ASSERT_GT(grid.size(), 40u);
    // A header of 2 rows and 3 columns at 0, 0, a degree apart.
    std::string header(40, '\0');
    const auto put = [&](std::size_t at, uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i, v >>= 8) {
            header[at + std::size_t(i)] = char(v & 0xff);
        }
    };
    put(16, 0x3ff0000000000000ull, 8);  // 1.0
    put(24, 0x3ff0000000000000ull, 8);
    put(32, 2, 4);
    put(36, 3, 4);
    std::string negativeStep = header;
    negativeStep[16] = char(0xbf);  // -1.0
    std::string huge = header;
    huge[32] = char(0x7f);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a header only", grid.substr(0, 40)},
        {"cut short", grid.substr(0, grid.size() - 1)},
        {"one node too many", grid + std::string(4, '\0')},
        {"a negative step", negativeStep + std::string(24, '\0')},
        {"rows beyond the bound", huge + std::string(24, '\0')},
        {"a small grid cut short", header + std::string(20, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kt::writeFile(dir.file("bad.gtx"), c.bytes));
        GeoidGrid g;
        std::string failure;
        EXPECT_FALSE(g.Load(dir.file("bad.gtx"), failure));
        EXPECT_FALSE(failure.empty());
        EXPECT_FALSE(g.IsLoaded());
        EXPECT_EQ(g.Undulation(8.5, 47.1), 0);
    }
    // The small grid whole (every node 1.0 m): 1 between its nodes, 0
    // outside it.
    std::string nodes;
    for (int i = 0; i < 6; ++i) {
        nodes += std::string("\x3f\x80\0\0", 4);
    }
    ASSERT_TRUE(kt::writeFile(dir.file("small.gtx"), header + nodes));
    GeoidGrid small;
    std::string failure;
    EXPECT_TRUE(small.Load(dir.file("small.gtx"), failure)) << failure;
    EXPECT_EQ(small.Undulation(1.5, 0.5), 1);
    EXPECT_EQ(small.Undulation(5, 0.5), 0);
    EXPECT_FALSE(GeoidGrid().Load(dir.file("missing.gtx"), failure));
}

}  // namespace
}  // namespace Kinetra
