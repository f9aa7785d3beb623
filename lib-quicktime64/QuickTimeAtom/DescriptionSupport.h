// Small helpers shared by the sample description and sample table code.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {
namespace detail {

using Dump::Emit;
using Dump::Line;

inline void Restore(FileBuffer& buffer, int64_t p) {
    QuickTimeAtom::RestorePosition(buffer, p);
}

// A line whose value is raw bytes (zero bytes included).
inline void RawLine(std::string& out, unsigned level, const char* label, const char* bytes, size_t n) {
    Dump::Indent(out, level);
    out += label;
    out.append(bytes, n);
    out += "\n";
}

inline std::string CodeText(uint32_t code) {
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return std::string(text, 4);
}

// A line whose value is a four-character code.
inline void CodeLine(std::string& out, unsigned level, const char* label, uint32_t code) {
    RawLine(out, level, label, CodeText(code).data(), 4);
}

// Ends the read of a small child atom: its declared size must cover what was
// read and lie inside the buffer; the position then moves to its end.
inline uint32_t FinishAtomRead(FileBuffer& buffer, const QuickTimeAtom& atom, int64_t start) {
    if (atom.size < uint64_t(buffer.position - start) || QuickTimeAtom::SeekToAtomEnd(buffer, start, atom.size) != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    return kQTAtomNoError;
}

// The header lines of an atom (size and type) at `level`.
inline void AtomHeaderLines(const QuickTimeAtom& atom, std::string& out, unsigned level) {
    atom.QuickTimeAtom::Cat(&out, level);
}

}  // namespace detail
}  // namespace SorvexQuickTime64Atom
