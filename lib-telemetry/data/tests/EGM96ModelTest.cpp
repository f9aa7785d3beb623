// The geoid model against an evaluation written apart from it, on small
// coefficient files in the model's record forms: terms to degree 4, the
// ellipsoid terms alone, records that address no coefficient, files that
// give no model, a decimal-comma locale, and two threads at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "DecimalCommaLocale.h"
#include "GeoidFiles.h"
#include "kavro/testing/Support.h"
#include "src/EGM96Model.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using testing::CorrectionTerms;
using testing::GeoidTerm;
using testing::PotentialTerms;
using testing::ReferenceUndulation;

struct Place {
    double longitude, latitude;
};
const std::vector<Place> kPlaces = {{0, 0},        {8.5, 47.1},    {-122.5, 45.5},  {151.2, -33.9}, {45, 90},
                                    {-170, -89.5}, {179.99, 0.01}, {-60.25, 12.75}, {100, -60}};

void ExpectModelMatches(const EGM96Model& model, const std::vector<GeoidTerm>& potential,
                        const std::vector<GeoidTerm>& corrections) {
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(std::to_string(p.longitude) + " " + std::to_string(p.latitude));
        EXPECT_NEAR(model.Undulation(p.longitude, p.latitude),
                    ReferenceUndulation(potential, corrections, p.longitude, p.latitude), 1e-7);
    }
}

TEST(EGM96ModelTest, AgreesWithTheClosedFormsAndSkipsRecordsOutsideTheModel) {
    kt::TempDir dir;
    // Records outside 0 <= m <= n <= 360 (an overflowing degree included)
    // address nothing; "%i" takes a hex degree. Reading ends at the first
    // record that does not parse.
    const std::string potentialTail =
        "361 0 1.0 1.0 0 0\n3 4 1.0 1.0 0 0\n2 -1 1.0 1.0 0 0\n-1 0 1.0 1.0 0 0\n"
        "0x2 0x2 0 0 0 0\n99999999999999999999 1 1.0 1.0 0 0\n5 5 one 1.0 0 0\n4 4 9.9 9.9 0 0\n";
    const std::string correctionTail =
        "361 0 1.0 1.0\n3 4 1.0 1.0\n2 -1 1.0 1.0\n-1 0 1.0 1.0\n0x2 0x2 0 0\n"
        "99999999999999999999 1 1.0 1.0\n5 5 one 1.0\n4 4 9.9 9.9\n";
    std::vector<GeoidTerm> potential = PotentialTerms();
    ASSERT_TRUE(testing::WriteGeoidFiles(dir.path(), potential, CorrectionTerms(), potentialTail, correctionTail));
    EGM96Model model;
    std::string failure;
    ASSERT_TRUE(model.Load(dir.path(), failure)) << failure;
    EXPECT_TRUE(model.IsLoaded());
    // "0x2 0x2" set the degree-2, order-2 terms to 0 in both files.
    for (GeoidTerm& term : potential) {
        if (term.n == 2 && term.m == 2) {
            term.c = term.s = 0;
        }
    }
    std::vector<GeoidTerm> corrections = CorrectionTerms();
    for (GeoidTerm& term : corrections) {
        if (term.n == 2 && term.m == 2) {
            term.c = term.s = 0;
        }
    }
    ExpectModelMatches(model, potential, corrections);
}

TEST(EGM96ModelTest, ZeroFilesLeaveTheEllipsoidTerms) {
    kt::TempDir dir;
    ASSERT_TRUE(testing::WriteGeoidFiles(dir.path(), {{0, 0, 0, 0}}, {{0, 0, 0, 0}}));
    EGM96Model model;
    std::string failure;
    ASSERT_TRUE(model.Load(dir.path(), failure));
    ExpectModelMatches(model, {}, {});
    // The ellipsoid alone puts the "geoid" kilometres away: this is why a
    // model that did not load must not be computed from zeros.
    EXPECT_NEAR(model.Undulation(0, 0), -3.5e3, 0.1e3);
    EXPECT_NEAR(model.Undulation(0, 90), 7e3, 0.2e3);
}

TEST(EGM96ModelTest, FilesWithoutARecordGiveNoModel) {
    const struct {
        const char* name;
        const char* egm96;    // nullptr: no file
        const char* corcoef;  // nullptr: no file
        const char* reason;
    } cases[] = {
        {"no EGM96", nullptr, "0 0 1 1\n", "cannot read"},
        {"no CORCOEF", "2 0 1 0 0 0\n", nullptr, "cannot read"},
        {"empty EGM96", "", "0 0 1 1\n", "no complete coefficient record"},
        {"incomplete first record", "2 0 1e-6 0 0\n", "0 0 1 1\n", "no complete coefficient record"},
        {"text", "degree order C S\n", "0 0 1 1\n", "no complete coefficient record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempDir dir;
        if (c.egm96 != nullptr) {
            ASSERT_TRUE(kt::writeFile(dir.file("EGM96"), c.egm96));
        }
        if (c.corcoef != nullptr) {
            ASSERT_TRUE(kt::writeFile(dir.file("CORCOEF"), c.corcoef));
        }
        EGM96Model model;
        std::string failure;
        EXPECT_FALSE(model.Load(dir.path(), failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_EQ(model.Undulation(8.5, 47.1), 0);
    }
    // A folder in place of a file.
    kt::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("EGM96").c_str(), 0755), 0);
    ASSERT_TRUE(kt::writeFile(dir.file("CORCOEF"), "0 0 1 1\n"));
    EGM96Model model;
    std::string failure;
    EXPECT_FALSE(model.Load(dir.path(), failure));
}

TEST(EGM96ModelTest, TwoThreadsComputeWithoutDisturbingEachOther) {
    kt::TempDir dir;
    ASSERT_TRUE(testing::WriteGeoidFiles(dir.path(), PotentialTerms(), CorrectionTerms()));
    EGM96Model model;
    std::string failure;
    ASSERT_TRUE(model.Load(dir.path(), failure));
    std::vector<double> expected;
    for (const Place& p : kPlaces) {
        expected.push_back(model.Undulation(p.longitude, p.latitude));
    }
    auto work = [&](std::size_t offset, std::vector<double>& got) {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t i = 0; i < kPlaces.size(); ++i) {
                const Place& p = kPlaces[(i + offset) % kPlaces.size()];
                got[(i + offset) % kPlaces.size()] = model.Undulation(p.longitude, p.latitude);
            }
        }
    };
    std::vector<double> first(kPlaces.size()), second(kPlaces.size());
    std::thread a(work, 0, std::ref(first));
    std::thread b(work, 4, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

using EGM96ModelLocaleTest = testing::DecimalCommaLocale;

TEST_F(EGM96ModelLocaleTest, ReadsTheFilesInTheCLocale) {
    kt::TempDir dir;
    ASSERT_TRUE(testing::WriteGeoidFiles(dir.path(), PotentialTerms(), CorrectionTerms()));
    EGM96Model model;
    std::string failure;
    ASSERT_TRUE(model.Load(dir.path(), failure)) << failure;
    ExpectModelMatches(model, PotentialTerms(), CorrectionTerms());
}

}  // namespace
}  // namespace Kinetra
