/*
 * Computes the geoid undulation by summing a spherical-harmonic series whose coefficients come
 * from two text files. Load fills four triangular tables, adds the ellipsoid terms and sets
 * loaded_ last. Undulation turns the point into geocentric coordinates, tabulates Legendre values
 * and multiples of the longitude, and then walks the tables in slot order. Load writes the tables
 * without a lock, so it must finish before other threads compute.
 */
#include "src/EGM96Model.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/FileSystem.h"

namespace Kinetra {

const std::string EGM96Model::CORRECTIONS_FILE_NAME = "CORCOEF";
const std::string EGM96Model::POTENTIAL_FILE_NAME = "EGM96";

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 0.00669437999013;
constexpr double kGM = 398600441800000.0;

// Reads whitespace-separated fields of the coefficient files the way
// "%i" and "%lg" read them, in the C locale.
class RecordReader {
public:
    explicit RecordReader(const std::string& text) : position_(text.c_str()) {}

    bool Integer(long& value) {
        // An overflowing degree reads as LONG_MAX: complete, and outside
        // the model.
        char* end = nullptr;
        // Base 0 lets the prefix choose the base, so "010" reads as 8 and "0x10" as 16.
        value = std::strtol(position_, &end, 0);
        return Advance(end);
    }
    bool Number(double& value) {
        char* end = nullptr;
        value = StrToDoubleC(position_, &end);
        return Advance(end);
    }

private:
    bool Advance(char* end) {
        // An end equal to the start means that no number was parsed, at the end of the text or at
        // a stray character. The position then stays put and the caller stops.
        if (end == nullptr || end == position_) {
            return false;
        }
        position_ = end;
        return true;
    }
    const char* position_;
};

bool InModel(long n, long m) {
    // The test runs on long values, before they are narrowed to int, and keeps Index inside the
    // tables: Index(360, 360) is 65341, the last slot of 65342.
    return m >= 0 && m <= n && n <= EGM96Model::NMAX;
}

// Reads one coefficient file. Each record is degree, order, then
// `numbers` values, of which the first two are stored.
// Returns: the number of complete records; -1 when the file cannot be read.
int ReadCoefficients(const std::string& path, int numbers, std::vector<double>& cosine, std::vector<double>& sine) {
    std::string text;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return -1;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            return -1;
        }
    } catch (const std::exception&) {
        // A folder, or a read error the stream reports by throwing.
        return -1;
    }
    RecordReader reader(text);
    int records = 0;
    for (;;) {
        long n = 0, m = 0;
        // Four slots are the limit for `numbers`; the callers pass 2 and 4.
        double values[4] = {0, 0, 0, 0};
        bool complete = reader.Integer(n) && reader.Integer(m);
        for (int i = 0; complete && i < numbers; ++i) {
            complete = reader.Number(values[i]);
        }
        if (!complete) {
            return records;
        }
        // A complete record counts even when its degree lies outside the model and it is not
        // stored.
        ++records;
        if (InModel(n, m)) {
            // Degree 2, order 0 goes to slot 2 · 3 / 2 + 0 + 1 = 4. A repeated degree and order
            // overwrites the earlier values.
            const int k = EGM96Model::Index(static_cast<int>(n), static_cast<int>(m));
            cosine[k] = values[0];
            sine[k] = values[1];
        }
    }
}

// √n and 1/√n for n = 1 … 2·NMAX + 1, built once per process.
struct RootTables {
    // The recurrences read roots up to index 2 · 360 + 1 = 721, well inside the 1301 entries.
    RootTables() : drts(1301, 0.0), dirt(1301, 0.0) {
        for (int n = 1; n <= 2 * EGM96Model::NMAX + 1; ++n) {
            drts[n] = std::sqrt(static_cast<double>(n));
            dirt[n] = 1 / drts[n];
        }
    }
    std::vector<double> drts;
    std::vector<double> dirt;
};

const RootTables& Roots() {
    // Initialisation of a function-local static is thread-safe, so concurrent first calls build
    // the tables once.
    static const RootTables tables;
    return tables;
}

// The per-point tables of one thread.
struct Scratch {
    // The vectors below have NMAX + 2 entries because slots count from 1 and degree 360 is kept in
    // slot 361.
    std::vector<double> p = std::vector<double>(EGM96Model::TABLE_SIZE, 0.0);
    std::vector<double> rleg = std::vector<double>(EGM96Model::NMAX + 2, 0.0);
    std::vector<double> rlnn = std::vector<double>(EGM96Model::NMAX + 2, 0.0);
    std::vector<double> sinml = std::vector<double>(EGM96Model::NMAX + 2, 0.0);
    std::vector<double> cosml = std::vector<double>(EGM96Model::NMAX + 2, 0.0);
};

// The fully normalised associated Legendre functions of order m for every
// degree m … nmax at colatitude θ, into rleg[n + 1].
void Legfdn(int m, double cothet, double sithet, Scratch& s) {
    const std::vector<double>& drts = Roots().drts;
    const std::vector<double>& dirt = Roots().dirt;
    const int nmax1 = EGM96Model::NMAX + 1;
    double* rleg = s.rleg.data();
    double* rlnn = s.rlnn.data();
    rlnn[1] = 1;
    rlnn[2] = sithet * drts[3];
    // Builds the values whose degree equals their order, each from the one before, up to order m.
    // They are rebuilt on every call, so orders may be requested in any sequence.
    for (int i = 3; i <= m + 1; ++i) {
        const int n = i - 1;
        rlnn[i] = drts[2 * n + 1] * dirt[2 * n] * sithet * rlnn[i - 1];
    }
    if (m == 0) {
        rleg[1] = 1;
        rleg[2] = cothet * drts[3];
    } else if (m == 1) {
        rleg[2] = rlnn[2];
        rleg[3] = drts[5] * cothet * rleg[2];
    }
    // The recurrence below needs two starting values, degree m and degree m + 1. For m = 360 there
    // is no degree 361, and the test on the next line prevents a write past the table.
    rleg[m + 1] = rlnn[m + 1];
    if (m + 2 <= nmax1) {
        rleg[m + 2] = drts[2 * m + 3] * cothet * rleg[m + 1];
    }
    for (int i = m + 3; i <= nmax1; ++i) {
        const int n = i - 1;
        if ((m == 0 && n < 2) || (m == 1 && n < 3)) {
            continue;
        }
        // Each degree follows from the two below it. For m = 0 and n = 2 this gives √5 / 2 · (3 ·
        // cothet² − 1), which is √5 at the pole.
        rleg[i] = drts[2 * n + 1] * dirt[n + m] * dirt[n - m] *
                  (drts[2 * n - 1] * cothet * rleg[i - 1] -
                   drts[n + m - 1] * drts[n - m - 1] * dirt[2 * n - 3] * rleg[i - 2]);
    }
}

}  // namespace

bool EGM96Model::Load(const std::string& directory, std::string& failure) {
    // Cleared first, so a failed reload leaves the model unloaded even if an earlier load had
    // succeeded.
    loaded_ = false;
    // Slots that no record fills stay zero and add nothing to the sums.
    cc_.assign(TABLE_SIZE, 0.0);
    cs_.assign(TABLE_SIZE, 0.0);
    hc_.assign(TABLE_SIZE, 0.0);
    hs_.assign(TABLE_SIZE, 0.0);
    const std::string corrections = Path::Combine(directory, CORRECTIONS_FILE_NAME);
    const std::string potential = Path::Combine(directory, POTENTIAL_FILE_NAME);
    // Both files are read before either result is judged; if both fail, the reason names the
    // corrections file.
    const int correctionRecords = ReadCoefficients(corrections, 2, cc_, cs_);
    const int potentialRecords = ReadCoefficients(potential, 4, hc_, hs_);
    for (const auto& [path, records] :
         {std::make_pair(corrections, correctionRecords), std::make_pair(potential, potentialRecords)}) {
        if (records < 0) {
            failure = "cannot read '" + path + "'";
            return false;
        }
        if (records == 0) {
            failure = "no complete coefficient record in '" + path + "'";
            return false;
        }
    }
    // The even zonal harmonics of the WGS 84 ellipsoid.
    hc_[Index(2, 0)] += 0.00048416677498352203;
    hc_[Index(4, 0)] += -7.9030373351e-07;
    hc_[Index(6, 0)] += 1.6872496115138827e-09;
    hc_[Index(8, 0)] += -3.460524683954118e-12;
    hc_[Index(10, 0)] += 2.650022257475667e-15;
    loaded_ = true;
    return true;
}

double EGM96Model::Undulation(double longitudeDegrees, double latitudeDegrees) const {
    if (!loaded_) {
        return 0;
    }
    // Allocated once per thread and reused. Each call rewrites the slots that it reads, so nothing
    // carries over from the previous point.
    thread_local Scratch s;
    const double lambda = longitudeDegrees / kDegreesPerRadian;
    const double phi = latitudeDegrees / kDegreesPerRadian;

    const double t = std::sin(phi) * std::sin(phi);
    const double ne = kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * t);
    const double x = ne * std::cos(phi) * std::cos(lambda);
    const double y = ne * std::cos(phi) * std::sin(lambda);
    // The factor is 1 − kEccentricitySquared, which accounts for the flattening along the polar
    // axis.
    const double z = ne * 0.99330562000987 * std::sin(phi);
    const double r = std::sqrt(x * x + y * y + z * z);
    // The series uses the geocentric latitude, which differs from the geodetic latitude passed in
    // except at the equator and the poles.
    const double psi = std::atan(z / std::sqrt(x * x + y * y));
    // Normal gravity on the ellipsoid at this latitude.
    const double gamma = 9.7803253359 * (1 + 0.00193185265246 * t) / std::sqrt(1 - kEccentricitySquared * t);
    const double theta = 1.5707963267948966 - psi;
    const double cothet = std::cos(theta);
    const double sithet = std::sin(theta);

    for (int m = 0; m <= NMAX; ++m) {
        Legfdn(m, cothet, sithet, s);
        for (int n = m; n <= NMAX; ++n) {
            s.p[Index(n, m)] = s.rleg[n + 1];
        }
    }

    const double cl = std::cos(lambda);
    s.sinml[1] = std::sin(lambda);
    s.cosml[1] = cl;
    s.sinml[2] = 2 * cl * s.sinml[1];
    s.cosml[2] = 2 * cl * cl - 1;
    for (int m = 3; m <= NMAX; ++m) {
        // Uses sin(mλ) = 2 cos λ · sin((m − 1)λ) − sin((m − 2)λ), and the same rule for the
        // cosine, so one sine and one cosine serve all 360 orders.
        s.sinml[m] = 2 * cl * s.sinml[m - 1] - s.sinml[m - 2];
        s.cosml[m] = 2 * cl * s.cosml[m - 1] - s.cosml[m - 2];
    }

    const double q = kSemiMajorAxis / r;
    double qn = q;
    double a = 0;
    double b = 0;
    // Slot 3 is degree 1, order 1, so the first increment lands on slot 4, degree 2, order 0. From
    // there k steps through the slots one by one and must advance once for each order.
    int k = 3;
    for (int n = 2; n <= NMAX; ++n) {
        // Multiplied before use, so degree n is scaled by q to the power n.
        qn *= q;
        ++k;
        double sum = s.p[k] * hc_[k];
        double correction = s.p[k] * cc_[k];
        for (int m = 1; m <= n; ++m) {
            ++k;
            sum += s.p[k] * (hc_[k] * s.cosml[m] + hs_[k] * s.sinml[m]);
            correction += s.p[k] * (cc_[k] * s.cosml[m] + cs_[k] * s.sinml[m]);
        }
        // The correction series is summed without the power of q.
        b += correction;
        a += sum * qn;
    }
    // Adds the corrections of degrees 0 and 1, which the loop skips. The first needs no Legendre
    // factor because that value is 1.
    b += cc_[1] + s.p[2] * cc_[2] + s.p[3] * (cc_[3] * s.cosml[1] + cs_[3] * s.sinml[1]);
    // The potential sum becomes a height on division by gravity, the correction sum is divided by
    // 100 to bring it to metres, and the last constant shifts every result by 0.53 m.
    return a * kGM / (gamma * r) + b / 100 - 0.53;
}

}  // namespace Kinetra
