// Helpers shared by the container atoms (movie, track, media, media
// information) and the sample descriptions: finding, reading, copying and
// dumping the child atoms they hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QuickTimeAtom/DescriptionSupport.h"
#include "QuickTimeAtom/LeafAtomSupport.h"

namespace SorvexQuickTime64Atom {
namespace detail {

// A new copy of `original` when it is a T, else null.
template <typename T, typename Base>
T* NewCopyAs(const Base* original) {
    auto* same = dynamic_cast<const T*>(original);
    return same != nullptr ? new T(*same) : nullptr;
}

// Positions the buffer at the child of that code among the `limit` bytes of
// children that start at `firstChild`; false when there is none.
inline bool FindChild(FileBuffer& buffer, int64_t firstChild, uint64_t limit, uint32_t code) {
    Restore(buffer, firstChild);
    return QuickTimeAtom::Find(buffer, code, limit) == 0;
}

// Replaces an optional child by the one found among the children; false
// when it is present but unreadable.
template <typename T, typename Make>
bool ReadOwnedChild(std::unique_ptr<T>& child, FileBuffer& buffer, int64_t firstChild, uint64_t limit, uint32_t code,
                    Make make) {
    child.reset();
    if (!FindChild(buffer, firstChild, limit, code))
        return true;
    child = make();
    if (child->Read(buffer) != 0) {
        child.reset();
        return false;
    }
    return true;
}

template <typename T>
bool ReadOwnedChild(std::unique_ptr<T>& child, FileBuffer& buffer, int64_t firstChild, uint64_t limit, uint32_t code) {
    return ReadOwnedChild(child, buffer, firstChild, limit, code, [] { return std::make_unique<T>(); });
}

// Replaces a held child by a new one read at the buffer position: 0, or 4
// with the child gone when it is unreadable.
template <typename Atom>
uint32_t ReadHeld(Atom*& held, FileBuffer& buffer) {
    delete held;
    held = new Atom();
    if (held->Read(buffer) != 0) {
        delete held;
        held = nullptr;
        return kQTAtomReadFailure;
    }
    return kQTAtomNoError;
}

// Reads the child atoms of a sample description that began at `start`, up
// to its declared size; an atom of size 0 ends them early. `readKnown(code,
// &result)` reads a child the description holds and returns true; any other
// child is kept in `unparsed`. 0, or 4 with the position back at `start`
// when a child is unreadable or does not advance the position.
template <typename ReadKnown>
uint32_t ReadDescriptionChildren(FileBuffer& buffer, int64_t start, uint32_t descriptionSize, UnparsedAtomMap& unparsed,
                                 ReadKnown readKnown) {
    while (buffer.position - start < int64_t(descriptionSize)) {
        int64_t before = buffer.position;
        uint32_t result = 0;
        if (!readKnown(QuickTimeAtom::GetFourccOfCurrentAtom(buffer), &result)) {
            result = ReadUnparsedChild(buffer, unparsed);
            if (result == 11)
                break;
        }
        if (result != 0 || buffer.position <= before) {
            Restore(buffer, start);
            return kQTAtomReadFailure;
        }
    }
    return kQTAtomNoError;
}

// Passed as the code to ReadSmallAtom for a child of any type.
constexpr uint32_t kAnyType = 0;

// Reads a small child atom: its header (of type `code`, or of any type for
// kAnyType), then its fields through `body` (nonzero on a shortfall); the
// position then moves to the atom's declared end. Restores the position and
// returns 4 on failure.
template <typename Body>
uint32_t ReadSmallAtom(QuickTimeAtom& atom, FileBuffer& buffer, uint32_t code, Body body) {
    int64_t start = buffer.position;
    uint32_t header = code == kAnyType ? atom.QuickTimeAtom::Read(buffer) : atom.QuickTimeAtom::Read(buffer, code);
    if (header != 0 || body() != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    return FinishAtomRead(buffer, atom, start);
}

// The dump of a small child atom: Begin line, header lines, `body`, End line.
template <typename Body>
void DumpSmallAtom(const QuickTimeAtom& atom, std::string& out, unsigned level, const char* name, Body body) {
    Line(out, level, "***** %s Begin", name);
    AtomHeaderLines(atom, out, level + 1);
    body();
    Line(out, level, "***** %s End", name);
}

// Dumps an atom or a sample description: Cat appends it; Print writes out
// what `out` holds so far and prints it.
template <typename Atom>
void DumpChild(Atom& atom, std::string& out, uint32_t level, bool forCat) {
    if (forCat) {
        atom.Cat(&out, level);
    } else {
        Emit(out);
        out.clear();
        atom.Print(level);
    }
}

// Print of an atom whose Cat gives its whole dump: that text on standard
// output.
inline void PrintThroughCat(const QuickTimeAtom& atom, uint32_t level) {
    std::string text;
    atom.Cat(&text, level);
    Emit(text);
}

// Assignment of a sample description from any other: a full copy from one
// of the same class, else only the common header.
template <typename Description, typename Base>
Description& AssignDescription(Description& self, const Base& other) {
    if (auto* same = dynamic_cast<const Description*>(&other))
        return self = *same;
    self.Base::operator=(other);
    return self;
}

}  // namespace detail
}  // namespace SorvexQuickTime64Atom
