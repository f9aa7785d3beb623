// Where an original playlist's play head falls in the asset-editing playlist
// extracted from it, as a normalized location of that playlist (below 0 or
// above 1 when the play head lies outside; the extracted playlist parks it).
// Pure functions; any thread.
#pragma once

namespace ExtractedPlayHead {

struct Inputs {
    unsigned int kind = 0;       // the extracted playlist's kind (3 to 18)
    double playHead = 0;         // p: the original's play head
    double actualStart = 0;      // a: the primary entry's first frame, lead-in included
    double sourceFrames = 0;     // N: the primary entry's whole source at the original's rate
    double pointIn = 0;          // i: the primary entry's normalized point in
    double total = 0;            // T: a variable-length source's total frames
    double maximum = 0;          // M: its maximum frames
    double transitionStart = 0;  // t: the first frame of the primary's transition
    double maximumDuration = 0;  // D: the transition editor's maximum duration
};

// The extraction kind that a request's alias 3 to 9 stands for: 3 10, 4 11,
// 5 13, 6 14, 7 15, 8 16, 9 18; other kinds are themselves.
inline unsigned int Canonical(unsigned int kind) {
    static const unsigned int aliases[] = {10, 11, 13, 14, 15, 16, 18};
    return kind >= 3 && kind <= 9 ? aliases[kind - 3] : kind;
}

// The location c (0 whenever the divisor is 0):
//   sources of fixed length (3, 6 to 10, 14 to 16, 18): (p + i N - a) / N;
//   variable-length sources (4, 5, 11 to 13): (p - a + i T) / M;
//   the transition editor (17): (p - t) / D;
//   any other kind: 0.
inline double Map(const Inputs& in) {
    auto over = [](double numerator, double divisor) { return divisor == 0 ? 0.0 : numerator / divisor; };
    switch (in.kind) {
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 14:
        case 15:
        case 16:
        case 18:
            return over(in.playHead + in.pointIn * in.sourceFrames - in.actualStart, in.sourceFrames);
        case 4:
        case 5:
        case 11:
        case 12:
        case 13:
            return over(in.playHead - in.actualStart + in.pointIn * in.total, in.maximum);
        case 17:
            return over(in.playHead - in.transitionStart, in.maximumDuration);
        default:
            return 0.0;
    }
}

}  // namespace ExtractedPlayHead
