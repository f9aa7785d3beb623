// The EGM96 geoid model: the potential and correction coefficients to
// degree and order 360 read from the two coefficient files, and the geoid
// undulation at a point by spherical-harmonic synthesis.
//
// A model is filled once by Load and only read afterwards, so any number of
// threads may compute undulations at the same time: the per-point tables
// (Legendre functions, multiples of the longitude) belong to the calling
// thread.
#pragma once

#include <string>
#include <vector>

namespace Kinetra {

class EGM96Model {
public:
    static constexpr int NMAX = 360;
    // Tables are indexed k = n(n + 1)/2 + m + 1; slot 0 holds nothing.
    static constexpr int TABLE_SIZE = (NMAX + 1) * (NMAX + 2) / 2 + 1;
    static const std::string CORRECTIONS_FILE_NAME;
    static const std::string POTENTIAL_FILE_NAME;

    // Returns: the table slot of degree n and order m.
    static constexpr int Index(int n, int m) { return n * (n + 1) / 2 + m + 1; }

    // Reads "CORCOEF" and "EGM96" from the folder, in the C locale. A
    // record is kept only when 0 <= m <= n <= 360; reading a file stops at
    // its first incomplete record.
    // Returns: true when both files were read and each gave at least one
    // complete record; false otherwise, with the reason in failure (the
    // model then computes nothing: IsLoaded() stays false).
    bool Load(const std::string& directory, std::string& failure);
    bool IsLoaded() const { return loaded_; }

    // Returns: the geoid undulation N in metres at the longitude and
    // latitude (degrees); 0 when the model is not loaded.
    double Undulation(double longitudeDegrees, double latitudeDegrees) const;

private:
    std::vector<double> hc_, hs_, cc_, cs_;
    bool loaded_ = false;
};

}  // namespace Kinetra
