/* Scalar transfer curves between a linear and an encoded scale. */
#include <math.h>

#include "kavro/kil/kil_image.h"

double kil_lin2log(double x, double base) {
    return log10(x * (base - 1.0) + 1.0) / log10(base);
}

double kil_log2lin(double x, double base) {
    return (pow(base, x) - 1.0) / (base - 1.0);
}

double kil_lin2vantel(double x) {
    /* pi and pi/2 as the curve has always been written. */
    return 0.5 * sin(3.1415926535 * x - 1.57079632675) + 0.5;
}

double kil_vantel2lin(double x) {
    (void)x;
    return 0.0;
}
