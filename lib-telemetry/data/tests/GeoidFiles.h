// Small geoid coefficient files in the record forms of "CORCOEF" and
// "EGM96", and an evaluation of the geoid undulation written apart from the
// library's: closed-form normalised Legendre functions to degree 4 and
// Bonnet's recursion for the ellipsoid's even zonal terms to degree 10.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace Kinetra::testing {

struct GeoidTerm {
    int n, m;
    double c, s;
};

// A few potential terms to degree 4 (S is 0 for the zonal ones, as in the
// real model).
inline const std::vector<GeoidTerm>& PotentialTerms() {
    static const std::vector<GeoidTerm> terms = {
        {2, 0, -4.84165e-4, 0},   {2, 1, -1.9e-10, 1.4e-9}, {2, 2, 2.43938e-6, -1.40027e-6},
        {3, 0, 9.57e-7, 0},       {3, 1, 2.03e-6, 2.48e-7}, {3, 2, 9.05e-7, -6.19e-7},
        {3, 3, 7.21e-7, 1.41e-6}, {4, 0, 5.4e-7, 0},        {4, 1, -5.36e-7, -4.74e-7},
        {4, 2, 3.5e-7, 6.62e-7},  {4, 3, 9.9e-7, -2.0e-7},  {4, 4, -1.89e-7, 3.09e-7},
    };
    return terms;
}

inline const std::vector<GeoidTerm>& CorrectionTerms() {
    static const std::vector<GeoidTerm> terms = {
        {0, 0, 12.5, 0}, {1, 0, -3.0, 0}, {1, 1, 2.0, -1.5}, {2, 0, 4.0, 0}, {2, 2, -1.0, 0.5}, {3, 1, 0.25, 0.75},
    };
    return terms;
}

// Numbers written by printf in whatever locale runs, with the point put back.
inline std::string PointDecimals(std::string text) {
    for (char& c : text) {
        c = c == ',' ? '.' : c;
    }
    return text;
}

// Writes "CORCOEF" and "EGM96" into the folder: the terms given, in the
// files' record forms, each file followed by its tail text.
inline bool WriteGeoidFiles(const std::string& folder, const std::vector<GeoidTerm>& potential,
                            const std::vector<GeoidTerm>& corrections, const std::string& potentialTail = "",
                            const std::string& correctionTail = "") {
    std::string egm96, corcoef;
    char line[160];
    for (const GeoidTerm& t : potential) {
        std::snprintf(line, sizeof line, "%5d%5d %22.14E %22.14E %15.8E %15.8E\n", t.n, t.m, t.c, t.s, 1e-11, 1e-11);
        egm96 += line;
    }
    for (const GeoidTerm& t : corrections) {
        std::snprintf(line, sizeof line, "%4d%4d %17.9E %17.9E\n", t.n, t.m, t.c, t.s);
        corcoef += line;
    }
    return kavro::testing::writeFile(folder + "/EGM96", PointDecimals(egm96) + potentialTail) &&
           kavro::testing::writeFile(folder + "/CORCOEF", PointDecimals(corcoef) + correctionTail);
}

// The unnormalised associated Legendre function (no Condon-Shortley phase)
// of degree n <= 4, order m, at t = cos θ, u = sin θ.
inline double Legendre(int n, int m, double t, double u) {
    const double table[5][5] = {
        {1, 0, 0, 0, 0},
        {t, u, 0, 0, 0},
        {(3 * t * t - 1) / 2, 3 * t * u, 3 * u * u, 0, 0},
        {(5 * t * t * t - 3 * t) / 2, 1.5 * (5 * t * t - 1) * u, 15 * t * u * u, 15 * u * u * u, 0},
        {(35 * t * t * t * t - 30 * t * t + 3) / 8, 2.5 * (7 * t * t * t - 3 * t) * u, 7.5 * (7 * t * t - 1) * u * u,
         105 * t * u * u * u, 105 * u * u * u * u},
    };
    return table[n][m];
}

inline double Factorial(int k) {
    return k <= 1 ? 1 : k * Factorial(k - 1);
}

inline double NormalisedLegendre(int n, int m, double t, double u) {
    const double norm = std::sqrt((m == 0 ? 1.0 : 2.0) * (2 * n + 1) * Factorial(n - m) / Factorial(n + m));
    return norm * Legendre(n, m, t, u);
}

// The normalised zonal function of any degree by Bonnet's recursion.
inline double NormalisedZonal(int n, double t) {
    double previous = 1, current = t;
    if (n == 0) {
        return 1;
    }
    for (int k = 1; k < n; ++k) {
        const double next = ((2 * k + 1) * t * current - k * previous) / (k + 1);
        previous = current;
        current = next;
    }
    return std::sqrt(2.0 * n + 1) * current;
}

// N at a point for the given terms (potential terms to degree 4) plus the
// WGS 84 even zonal terms J2/√5 … J10/√21.
inline double ReferenceUndulation(const std::vector<GeoidTerm>& potential, const std::vector<GeoidTerm>& corrections,
                                  double longitude, double latitude) {
    const double a = 6378137.0, e2 = 0.00669437999013;
    const double lambda = longitude * M_PI / 180, phi = latitude * M_PI / 180;
    const double sinPhi = std::sin(phi);
    const double ne = a / std::sqrt(1 - e2 * sinPhi * sinPhi);
    const double p = ne * std::cos(phi);  // distance from the axis
    const double z = ne * (1 - e2) * sinPhi;
    const double r = std::hypot(p, z);
    const double theta = M_PI / 2 - std::atan2(z, p);
    const double t = std::cos(theta), u = std::sin(theta);
    const double gamma = 9.7803253359 * (1 + 0.00193185265246 * sinPhi * sinPhi) / std::sqrt(1 - e2 * sinPhi * sinPhi);

    double sum = 0;
    for (const GeoidTerm& term : potential) {
        sum += std::pow(a / r, term.n) * NormalisedLegendre(term.n, term.m, t, u) *
               (term.c * std::cos(term.m * lambda) + term.s * std::sin(term.m * lambda));
    }
    const struct {
        int n;
        double c;
    } zonal[] = {{2, 0.00048416677498352203},
                 {4, -7.9030373351e-07},
                 {6, 1.6872496115138827e-09},
                 {8, -3.460524683954118e-12},
                 {10, 2.650022257475667e-15}};
    for (const auto& term : zonal) {
        sum += std::pow(a / r, term.n) * NormalisedZonal(term.n, t) * term.c;
    }
    double correction = 0;
    for (const GeoidTerm& term : corrections) {
        correction += NormalisedLegendre(term.n, term.m, t, u) *
                      (term.c * std::cos(term.m * lambda) + term.s * std::sin(term.m * lambda));
    }
    return sum * 398600441800000.0 / (gamma * r) + correction / 100 - 0.53;
}

}  // namespace Kinetra::testing
