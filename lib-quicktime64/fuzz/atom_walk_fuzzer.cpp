// Walks arbitrary bytes as sibling atoms the way container atoms do: header
// reads of every kind, searches, raw children, and writing them back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kavro/quicktime/QuickTimeAtom.h"

using namespace SorvexQuickTime64Atom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FileBuffer buffer;
    if (buffer.Alloc(size, 0, 1) != 0)
        return 0;
    if (size)
        memcpy(buffer.Begin(), bytes, size);

    QuickTimeAtom::Find(buffer, FourCC("moov"), size);
    buffer.Seek(0, 0);
    QuickTimeAtom::GetFourccOfCurrentAtom(buffer);

    UnparsedAtomMap children;
    for (int guard = 0; buffer.remaining > 0 && guard < 100000; ++guard) {
        const int64_t before = buffer.position;
        QuickTimeAtomStandardToModificationTime times;
        times.Read(buffer);
        buffer.Seek(before, 0);
        if (ReadUnparsedChild(buffer, children) != 0)
            break;
        if (buffer.position <= before)
            __builtin_trap();  // a walk that does not advance would never end
    }
    std::string text;
    CatUnparsedAtoms(&text, children, 1);
    FileBuffer out;
    if (out.Alloc(UnparsedAtomsSize(children), 0, 1) == 0)
        WriteUnparsedAtoms(out, children);
    return 0;
}
