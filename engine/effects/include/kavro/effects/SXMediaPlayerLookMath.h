// The numbers behind the look's filter stages that do not depend on a
// pipeline: the neutral tests, the colour matrix built from the colour
// accumulator, the fixed colour matrices, the sharpen and blur kernels and
// the mask's crop fractions. The look stages configure their filters with
// these; tests check them against the reference values directly.
//
// Threading: plain functions of their arguments.
#pragma once

#include <vector>

#include "kavro/serialization/SXMetaData2.h"

namespace lookmath {

// |x - 1| and |x| rounded to single precision, at most 1e-7.
bool IsOne(double x);
bool IsZero(double x);

// The colour accumulator of a run of white-balance, exposure and saturation
// nodes: all 1.0 when neutral.
struct ColorAccumulator {
    double saturation = 1.0;
    double exposure = 1.0;
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
};

// A 3x4 colour matrix: the 3x3 part row by row and the offset per row.
struct ColorMatrix {
    float matrix[9];
    float offset[3];
};

// The accumulator's matrix: saturation blended towards the grey or the
// saturated matrix, scaled by the exposure, columns and offsets multiplied
// by the gains (each clamped to [0.4, 10]).
ColorMatrix AccumulatorMatrix(const ColorAccumulator& accumulator);
// A 3x4 matrix of 12 doubles (the camera's and the nodes' layout).
ColorMatrix FromRows(const double m[12]);
// The matrix of a colour-matrix node's name with the camera's source matrix
// and the node's own numbers; false for "neutral" or an unknown name.
bool NamedMatrix(SXMetaData2::ColorMatrixName name, const SXMetaData2::Camera& camera, const double own[12],
                 ColorMatrix* out);

// The symmetric kernel of a sharpen (amount >= 0) or blur (< 0) amount at a
// render resolution code, outermost tap to outermost tap: 5, 7 or 9 taps.
// Returns: false when the amount adds no stage (|amount| <= 1e-7, a blur at
// a resolution without one, or an amount that is not finite).
bool SharpenKernel(double amount, int resolution, std::vector<float>* kernel);

// The crop fractions of a mask type on an output of wo x ho, made for an
// effect of width x height. Returns: false when the node is neutral (type
// none, both fractions 0, or a custom ratio with a zero or non-finite part).
bool MaskCrop(SXMetaData2::MaskType type, const double customRatio[2], unsigned int wo, unsigned int ho,
              unsigned int width, unsigned int height, float* left, float* top);

}  // namespace lookmath
