// The geoid model with NGA's EGM96 coefficient files, when a folder named by
// KAVRO_EGM96_DIR holds them ("CORCOEF" and "EGM96"; Debian ships neither),
// against PROJ's EGM96 grid (egm96_15.gtx): cs2cs from ellipsoidal heights
// to EGM96 heights prints -N.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "kavro/testing/Support.h"
#include "src/EGM96Model.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

TEST(EGM96RealModelTest, AgreesWithProjGrid) {
    const char* folder = std::getenv("KAVRO_EGM96_DIR");
    if (folder == nullptr || access((std::string(folder) + "/EGM96").c_str(), R_OK) != 0 ||
        access((std::string(folder) + "/CORCOEF").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "KAVRO_EGM96_DIR does not name a folder with CORCOEF and EGM96";
    }
    ASSERT_TRUE(kt::haveProgram("cs2cs"));
    EGM96Model model;
    std::string failure;
    ASSERT_TRUE(model.Load(folder, failure)) << failure;

    struct Place {
        double latitude, longitude;
    };
    std::vector<Place> places;
    for (double latitude = -80; latitude <= 80; latitude += 20) {
        for (double longitude = -170; longitude < 180; longitude += 37.5) {
            places.push_back({latitude, longitude});
        }
    }
    std::string input;
    for (const Place& p : places) {
        input += std::to_string(p.latitude) + " " + std::to_string(p.longitude) + " 0\n";
    }
    kt::TempDir dir;
    ASSERT_TRUE(kt::writeFile(dir.file("in.txt"), input));
    const auto r = kt::run({"cs2cs", "-f", "%.4f", "EPSG:4979", "EPSG:4326+5773", dir.file("in.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream out(r.out);
    for (const Place& p : places) {
        SCOPED_TRACE(std::to_string(p.latitude) + " " + std::to_string(p.longitude));
        double latitude = 0, longitude = 0, height = 0;
        ASSERT_TRUE(out >> latitude >> longitude >> height);
        EXPECT_NEAR(model.Undulation(p.longitude, p.latitude), -height, 0.3);
    }
}

}  // namespace
}  // namespace Kinetra
