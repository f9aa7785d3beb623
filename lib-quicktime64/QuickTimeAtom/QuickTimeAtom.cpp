/*
 * Reads, writes, measures and dumps QuickTime atoms, from the bare size-and-type header up to
 * atoms that carry raw payloads, padding or brand data. The layers build on one another: each
 * richer Read or Write first runs the one below it on the same FileBuffer, then handles its own
 * fields at the position left behind. Typed and untyped reads share one helper per layer, and a
 * failed atom Read asks for the buffer to go back to the atom's start so that another parse can be
 * tried there. Writing goes the other way, with the header size recomputed from Size() before any
 * bytes go out, except for the media data header, which uses the size already stored. Text dumps
 * are appended to a string first and reach stdout only through the Print methods.
 */
#include "kavro/quicktime/QuickTimeAtom.h"

#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace SorvexQuickTime64Atom {

const std::string KavroMetaDataHandlerName = "Kavro MET";

// ------------------------------------------------------------------ dumps

namespace Dump {

void Indent(std::string& out, uint32_t level) {
    for (uint32_t i = 0; i < level; ++i)
        out += "|\t";
}

// Formats into a stack buffer first and falls back to the heap only for long text. A negative
// result from vsnprintf adds no text, but the indent and the newline are still appended.
void Line(std::string& out, uint32_t level, const char* format, ...) {
    Indent(out, level);
    char small[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so 255 characters fit in the
    // 256-byte buffer while 256 do not and take the second pass.
    if (n >= static_cast<int>(sizeof small)) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        // The first vsnprintf consumed the argument list, so it has to be started again before the
        // arguments can be formatted a second time.
        va_start(args, format);
        vsnprintf(&big[0], big.size(), format, args);
        va_end(args);
        // The extra byte in big holds only the terminator and is left out of the output.
        out.append(big.data(), static_cast<size_t>(n));
    } else if (n > 0) {
        out.append(small, static_cast<size_t>(n));
    }
    out += "\n";
}

void Begin(std::string& out, uint32_t level, const char* name) {
    Line(out, level, "***** %s Begin", name);
}

void End(std::string& out, uint32_t level, const char* name) {
    Line(out, level, "***** %s End", name);
}

// Appends the bytes in rows of perRow cells, each formatted by byteFormat, which must take exactly
// one integer argument. With 5 bytes and perRow 2 the rows hold 2, 2 and 1 cells. Null or empty
// input appends nothing, not even a newline.
void ByteRows(std::string& out, uint32_t rowLevel, const uint8_t* bytes, uint64_t count, uint32_t perRow,
              const char* byteFormat) {
    if (!bytes || count == 0)
        return;
    // Keeps the modulo below from dividing by zero.
    if (perRow == 0)
        perRow = 1;
    char cell[32];
    for (uint64_t i = 0; i < count; ++i) {
        if (i % perRow == 0) {
            if (i)
                out += "\n";
            Indent(out, rowLevel);
        }
        int n = snprintf(cell, sizeof cell, byteFormat, bytes[i]);
        if (n > 0)
            out.append(cell, static_cast<size_t>(n) < sizeof cell ? static_cast<size_t>(n) : sizeof cell - 1);
    }
    out += "\n";
}

// Writes by length rather than as a C string, so zero bytes inside a raw payload do not cut the
// output short.
void Emit(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

}  // namespace Dump

// ---------------------------------------------------------- QuickTimeAtom

void QuickTimeAtom::RestorePosition(FileBuffer& buffer, int64_t saved) {
    // A saved position outside the buffer is ignored, which leaves the current position as it is.
    if (saved >= 0 && saved <= buffer.length)
        buffer.Seek(saved, 0);
}

uint32_t QuickTimeAtom::SeekToAtomEnd(FileBuffer& buffer, int64_t start, uint64_t atomSize) {
    // Comparing against the space left after start avoids computing start + atomSize, which could
    // overflow. With length 100 and start 40, a size of 60 is accepted and lands exactly on the
    // end, while 61 is refused.
    if (start < 0 || start > buffer.length || atomSize > static_cast<uint64_t>(buffer.length - start))
        return kQTAtomReadFailure;
    return buffer.Seek(start + static_cast<int64_t>(atomSize), 0) == 0 ? kQTAtomNoError : kQTAtomReadFailure;
}

// Parses the 32-bit size and the type, plus a 64-bit size when the first word is 1. On success the
// buffer stands at the first byte after the header. On failure it is sent back to entry, though
// position, and type once it has been read, may already have changed.
uint32_t QuickTimeAtom::ReadHeader(FileBuffer& buffer, bool anyType, uint32_t expectedType) {
    const int64_t entry = buffer.position;
    position = static_cast<uint32_t>(entry);
    uint32_t sizeWord = 0;
    uint32_t code = 0;
    if (buffer.ReadUInt32(&sizeWord) != 0) {
        RestorePosition(buffer, entry);
        return kQTAtomReadFailure;
    }
    // Only an untyped read reports a zero size word, and it does so before looking at the type. A
    // typed read with a matching type succeeds and stores a size of 0.
    if (anyType && sizeWord == 0) {
        RestorePosition(buffer, entry);
        return kQTAtomZeroSize;
    }
    if (buffer.ReadUInt32(&code) != 0) {
        RestorePosition(buffer, entry);
        return kQTAtomReadFailure;
    }
    type = code;
    if (!anyType && code != expectedType) {
        RestorePosition(buffer, entry);
        return kQTAtomWrongType;
    }
    // A total shorter than its own header is malformed: a walk over such
    // siblings would never advance.
    if (sizeWord >= 2 && sizeWord < 8) {
        RestorePosition(buffer, entry);
        return kQTAtomReadFailure;
    }
    if (sizeWord != 1) {
        size = sizeWord;
        return kQTAtomNoError;
    }
    uint64_t extended = 0;
    // The extended form has a 16-byte header of 4 + 4 + 8, so a smaller total could not even cover
    // itself.
    if (buffer.ReadUInt64(&extended) != 0 || extended < 16) {
        RestorePosition(buffer, entry);
        return kQTAtomReadFailure;
    }
    size = extended;
    return kQTAtomNoError;
}

uint32_t QuickTimeAtom::Read(FileBuffer& buffer) {
    return ReadHeader(buffer, true, 0);
}

uint32_t QuickTimeAtom::Read(FileBuffer& buffer, uint32_t expectedType) {
    return ReadHeader(buffer, false, expectedType);
}

uint32_t QuickTimeAtom::Write(FileBuffer& buffer) {
    // Refreshes the stored size so that the header matches the current contents, whatever value
    // was there from an earlier read.
    size = Size();
    const bool large = size > 0xFFFFFFFFull;
    // A size of 0xFFFFFFFF still fits the 32-bit field. From 0x100000000 on, the field holds the
    // marker 1 and the real size follows the type as 64 bits, the same layout ReadHeader expects.
    if (buffer.WriteUInt32(large ? 1u : static_cast<uint32_t>(size)) != 0)
        return kQTAtomWriteFailure;
    if (buffer.WriteUInt32(type) != 0)
        return kQTAtomWriteFailure;
    if (large && buffer.WriteUInt64(size) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

QuickTimeAtom& QuickTimeAtom::operator=(const QuickTimeAtom& other) {
    if (this != &other) {
        size = other.size;
        type = other.type;
        position = other.position;
    }
    return *this;
}

void QuickTimeAtom::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    Dump::Line(*text, indent, "Size: %llu", static_cast<unsigned long long>(size));
    // The type is printed from its highest byte down, which is the order in which the four
    // characters read as text.
    Dump::Line(*text, indent, "Type: %c%c%c%c", static_cast<char>(type >> 24), static_cast<char>(type >> 16),
               static_cast<char>(type >> 8), static_cast<char>(type));
}

void QuickTimeAtom::Print(uint32_t indent) const {
    std::string text;
    // The qualified call bypasses overrides, so this prints the header fields alone even when the
    // object is a derived atom.
    QuickTimeAtom::Cat(&text, indent);
    Dump::Emit(text);
}

uint64_t QuickTimeAtom::Size() const {
    return HeaderSize();
}

uint32_t QuickTimeAtom::Type() const {
    return type;
}

// Walks sibling atoms from the current position until one has the wanted type, covering at most
// limit bytes. On success the buffer is left at the start of the match, so the caller can Read the
// atom from its header.
uint32_t QuickTimeAtom::Find(FileBuffer& buffer, uint32_t wanted, uint64_t limit) {
    if (limit == 0)
        return kQTAtomNotFound;
    const int64_t entry = buffer.position;
    uint64_t total = 0;
    while (buffer.remaining >= 4) {
        const int64_t atomStart = buffer.position;
        uint32_t sizeWord = 0;
        uint32_t code = 0;
        // The result needs no check because the loop condition has just established that 4 bytes
        // remain. The type word may still be cut off, so that read is checked.
        buffer.ReadUInt32(&sizeWord);
        if (buffer.ReadUInt32(&code) != 0)
            break;
        // Tested before the type, so an atom with a zero size word ends the search even if its
        // type is the wanted one.
        if (sizeWord == 0)
            return kQTAtomNotFound;
        if (code == wanted) {
            buffer.Seek(atomStart, 0);
            return kQTAtomNoError;
        }
        uint64_t length = sizeWord;
        uint64_t header = 8;
        if (sizeWord == 1) {
            if (buffer.ReadUInt64(&length) != 0)
                break;
            header = 16;
        }
        // A length shorter than its header would never advance the walk.
        if (length < header || length - header > static_cast<uint64_t>(INT64_MAX))
            break;
        // Moves over the payload only, since the header is already consumed: length 24 with an
        // 8-byte header skips 16. The check above makes the cast to a signed offset valid.
        if (buffer.Seek(static_cast<int64_t>(length - header), 1) != 0)
            break;
        // total stays below limit, so this subtraction cannot wrap. With limit 100 and siblings of
        // 40 and 60 bytes, the second one finds 60 left and ends the search.
        if (length >= limit - total)
            return kQTAtomNotFound;
        total += length;
    }
    RestorePosition(buffer, entry);
    return kQTAtomNotFound;
}

// Peeks at the type of the next atom and then restores the position. The result is 0 when the size
// word is zero or cannot be read.
uint32_t QuickTimeAtom::GetFourccOfCurrentAtom(FileBuffer& buffer) {
    const int64_t entry = buffer.position;
    uint32_t sizeWord = 0;
    uint32_t code = 0;
    if (buffer.ReadUInt32(&sizeWord) == 0 && sizeWord != 0)
        buffer.ReadUInt32(&code);
    RestorePosition(buffer, entry);
    return code;
}

// ------------------------------------------- QuickTimeAtomStandardToFlags

uint32_t QuickTimeAtomStandardToFlags::ReadVersionAndFlags(FileBuffer& buffer, bool anyType, uint32_t expectedType) {
    const int64_t entry = buffer.position;
    // The qualified calls run the plain header parse and not an override, which would lead back
    // into this helper.
    uint32_t r = anyType ? QuickTimeAtom::Read(buffer) : QuickTimeAtom::Read(buffer, expectedType);
    if (r == 0 && buffer.ReadUInt8(&version) == 0 && buffer.ReadBytes(flags, 3) == 0)
        return kQTAtomNoError;
    // Whatever went wrong below, including a wrong type or a zero size, is reported as a read
    // failure, so callers cannot tell these cases apart by the code.
    RestorePosition(buffer, entry);
    return kQTAtomReadFailure;
}

uint32_t QuickTimeAtomStandardToFlags::Read(FileBuffer& buffer) {
    return ReadVersionAndFlags(buffer, true, 0);
}

uint32_t QuickTimeAtomStandardToFlags::Read(FileBuffer& buffer, uint32_t expectedType) {
    return ReadVersionAndFlags(buffer, false, expectedType);
}

uint32_t QuickTimeAtomStandardToFlags::Write(FileBuffer& buffer) {
    uint32_t r = QuickTimeAtom::Write(buffer);
    if (r != 0)
        return r;
    if (buffer.WriteUInt8(version) != 0 || buffer.WriteBytes(flags, 3) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

QuickTimeAtomStandardToFlags& QuickTimeAtomStandardToFlags::operator=(const QuickTimeAtomStandardToFlags& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        version = other.version;
        memcpy(flags, other.flags, sizeof flags);
    }
    return *this;
}

void QuickTimeAtomStandardToFlags::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    QuickTimeAtom::Cat(text, indent);
    Dump::Line(*text, indent, "Version: %d", version);
    Dump::Line(*text, indent, "Flags: %02x %02x %02x", flags[0], flags[1], flags[2]);
}

void QuickTimeAtomStandardToFlags::Print(uint32_t indent) const {
    std::string text;
    QuickTimeAtomStandardToFlags::Cat(&text, indent);
    Dump::Emit(text);
}

uint64_t QuickTimeAtomStandardToFlags::Size() const {
    // The 4 extra bytes are one for the version and three for the flags.
    return HeaderSize() + 4;
}

// -------------------------------- QuickTimeAtomStandardToModificationTime

namespace {

// Optional replacement for the system clock, shared by the whole process. Null selects the system
// clock, and the atomic lets it be swapped while other threads ask for the time.
std::atomic<int64_t (*)()> g_unixClock{nullptr};

// Seconds from 1904-01-01 to 1970-01-01, both at midnight UTC.
constexpr int64_t kSeconds1904To1970 = 2082844800;

}  // namespace

int64_t QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904() {
    // Loaded once, so the null test and the call use the same pointer even if SetUnixClock runs in
    // between.
    int64_t (*clock)() = g_unixClock.load();
    int64_t now;
    if (clock) {
        now = clock();
    } else {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = static_cast<int64_t>(ts.tv_sec);
    }
    // Both clock sources count from 1970, so a Unix time of 0 becomes 2082844800 here.
    return now + kSeconds1904To1970;
}

// The function must return seconds since 1970, not since 1904, because the offset is added
// afterwards. Passing null goes back to the system clock.
void QuickTimeAtomStandardToModificationTime::SetUnixClock(int64_t (*clock)()) {
    g_unixClock.store(clock);
}

uint32_t QuickTimeAtomStandardToModificationTime::ReadTimes(FileBuffer& buffer, bool anyType, uint32_t expectedType) {
    const int64_t entry = buffer.position;
    uint32_t r =
        anyType ? QuickTimeAtomStandardToFlags::Read(buffer) : QuickTimeAtomStandardToFlags::Read(buffer, expectedType);
    if (r == 0 && buffer.ReadUInt32(&creationTime) == 0 && buffer.ReadUInt32(&modificationTime) == 0)
        return kQTAtomNoError;
    // Rewinds to the start of the whole atom, not just to the times, so a retry sees the header
    // again.
    RestorePosition(buffer, entry);
    return kQTAtomReadFailure;
}

uint32_t QuickTimeAtomStandardToModificationTime::Read(FileBuffer& buffer) {
    return ReadTimes(buffer, true, 0);
}

uint32_t QuickTimeAtomStandardToModificationTime::Read(FileBuffer& buffer, uint32_t expectedType) {
    return ReadTimes(buffer, false, expectedType);
}

uint32_t QuickTimeAtomStandardToModificationTime::Write(FileBuffer& buffer) {
    uint32_t r = QuickTimeAtomStandardToFlags::Write(buffer);
    if (r != 0)
        return r;
    if (buffer.WriteUInt32(creationTime) != 0 || buffer.WriteUInt32(modificationTime) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

QuickTimeAtomStandardToModificationTime& QuickTimeAtomStandardToModificationTime::operator=(
    const QuickTimeAtomStandardToModificationTime& other) {
    if (this != &other) {
        QuickTimeAtomStandardToFlags::operator=(other);
        creationTime = other.creationTime;
        modificationTime = other.modificationTime;
    }
    return *this;
}

void QuickTimeAtomStandardToModificationTime::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    QuickTimeAtomStandardToFlags::Cat(text, indent);
    Dump::Line(*text, indent, "Creation Time: %u", creationTime);
    Dump::Line(*text, indent, "Modification Time: %u", modificationTime);
}

void QuickTimeAtomStandardToModificationTime::Print(uint32_t indent) const {
    std::string text;
    QuickTimeAtomStandardToModificationTime::Cat(&text, indent);
    Dump::Emit(text);
}

uint64_t QuickTimeAtomStandardToModificationTime::Size() const {
    // Adds 4 bytes of version and flags and two 4-byte times to the header.
    return HeaderSize() + 12;
}

// ----------------------------------------------------------- UnparsedAtom

UnparsedAtom::UnparsedAtom(const UnparsedAtom& other) : QuickTimeAtom(other), data(nullptr), dataSize(0) {
    // data starts out null, so SetPayload can free the old payload harmlessly and then give this
    // object its own copy.
    SetPayload(other.type, other.data, other.dataSize);
}

UnparsedAtom::UnparsedAtom(UnparsedAtom&& other) noexcept
    : QuickTimeAtom(other), data(other.data), dataSize(other.dataSize) {
    // Ownership has moved, so the source must forget the pointer or both destructors would free
    // the same array. Its header fields are copied, not cleared.
    other.data = nullptr;
    other.dataSize = 0;
}

UnparsedAtom::~UnparsedAtom() {
    delete[] data;
}

UnparsedAtom& UnparsedAtom::operator=(const UnparsedAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        SetPayload(other.type, other.data, other.dataSize);
    }
    return *this;
}

UnparsedAtom& UnparsedAtom::operator=(UnparsedAtom&& other) noexcept {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        // The old payload is released before the pointer is overwritten. The self-assignment test
        // above is what keeps this from freeing the data about to be taken.
        delete[] data;
        data = other.data;
        dataSize = other.dataSize;
        other.data = nullptr;
        other.dataSize = 0;
    }
    return *this;
}

// Handles assignment through a base reference. If the source is really an UnparsedAtom, the
// payload is copied too; otherwise only the header fields are taken.
QuickTimeAtom& UnparsedAtom::operator=(const QuickTimeAtom& other) {
    if (auto* unparsed = dynamic_cast<const UnparsedAtom*>(&other))
        return *this = *unparsed;
    QuickTimeAtom::operator=(other);
    return *this;
}

// Replaces the type and payload with a private copy of the bytes. Null bytes or a zero count leave
// an empty payload, so data is null exactly when dataSize is 0. The stored size is not updated
// here.
void UnparsedAtom::SetPayload(uint32_t atomType, const uint8_t* bytes, uint64_t count) {
    type = atomType;
    uint8_t* copy = nullptr;
    if (bytes && count) {
        copy = new uint8_t[count];
        memcpy(copy, bytes, count);
    }
    // Freed only after the copy is complete, so bytes may point into the current payload, and an
    // allocation that throws leaves the old payload in place.
    delete[] data;
    data = copy;
    dataSize = copy ? count : 0;
}

// Loads a whole atom, payload included, into memory. If the header cannot be read, the previous
// payload is kept; after that point it has been dropped, and a failure leaves the object empty.
uint32_t UnparsedAtom::Read(FileBuffer& buffer) {
    const int64_t entry = buffer.position;
    uint32_t r = QuickTimeAtom::Read(buffer);
    if (r != 0)
        return r;
    delete[] data;
    data = nullptr;
    dataSize = 0;
    // Measured from the bytes consumed, so it is 8 or 16 depending on the size form. An atom of
    // size 24 thus has 16 payload bytes in the short form and 8 in the extended one.
    const uint64_t header = static_cast<uint64_t>(buffer.position - entry);
    // The first test keeps the subtraction from wrapping, and the second limits the allocation
    // below to what the buffer still holds.
    if (size < header || size - header > static_cast<uint64_t>(buffer.remaining)) {
        RestorePosition(buffer, entry);
        return kQTAtomReadFailure;
    }
    const uint64_t payload = size - header;
    if (payload) {
        // The non-throwing form turns a failed allocation into an error code, with the buffer
        // rewound like the other failures.
        data = new (std::nothrow) uint8_t[payload];
        if (!data) {
            RestorePosition(buffer, entry);
            return kQTAtomReadFailure;
        }
        buffer.ReadBytes(data, payload);
        dataSize = payload;
    }
    return kQTAtomNoError;
}

uint32_t UnparsedAtom::Write(FileBuffer& buffer) {
    uint32_t r = QuickTimeAtom::Write(buffer);
    if (r != 0)
        return r;
    if (dataSize && buffer.WriteBytes(data, dataSize) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t UnparsedAtom::Size() const {
    return dataSize + HeaderSize();
}

// Shared body of Cat and Print. Inside this method Dump:: still refers to the namespace, because
// name lookup before :: ignores functions.
void UnparsedAtom::Dump(std::string& out, uint32_t indent, bool forCat) const {
    Dump::Begin(out, indent, "UnparsedAtom");
    QuickTimeAtom::Cat(&out, indent + 1);
    Dump::Line(out, indent + 1, "DataSize: %llu", static_cast<unsigned long long>(dataSize));
    Dump::Line(out, indent + 1, "Data: ");
    if (dataSize) {
        // A payload of type kMeta is kept on one row, while others break after every 25 bytes.
        const bool oneRow = type == kMeta;
        for (uint64_t i = 0; i < dataSize; ++i) {
            if (i == 0 || (!oneRow && i % 25 == 0)) {
                if (i)
                    out += "\n";
                Dump::Indent(out, indent + 2);
            }
            const uint8_t c = data[i];
            // Cat drops zero bytes from the text, whereas Print passes them through. Dropped bytes
            // still count towards the 25 in a row.
            if (c != 0 || !forCat)
                out += static_cast<char>(c);
            // A newline inside the payload starts a fresh output line, which needs its own indent
            // to stay aligned.
            if (c == '\n')
                Dump::Indent(out, indent + 2);
        }
        out += "\n";
    }
    Dump::End(out, indent, "UnparsedAtom");
}

void UnparsedAtom::Cat(std::string* text, uint32_t indent) const {
    if (text)
        Dump(*text, indent, true);
}

void UnparsedAtom::Print(uint32_t indent) const {
    std::string text;
    Dump(text, indent, false);
    Dump::Emit(text);
}

// Reads one child and stores it under its type, keeping the first of each type. A later duplicate
// is still consumed and reported as success, so a loop over children moves on past it.
uint32_t ReadUnparsedChild(FileBuffer& buffer, UnparsedAtomMap& children) {
    UnparsedAtom atom;
    uint32_t r = atom.Read(buffer);
    if (r == 0 && children.find(atom.type) == children.end())
        children.emplace(atom.type, std::move(atom));
    return r;
}

uint64_t UnparsedAtomsSize(const UnparsedAtomMap& children) {
    uint64_t total = 0;
    for (const auto& child : children)
        total += child.second.Size();
    return total;
}

// Children go out in the container's iteration order, which need not be the order in which they
// were read. The map is not const because Write refreshes each child's size. The first failure
// stops the loop, with earlier children already written.
uint32_t WriteUnparsedAtoms(FileBuffer& buffer, UnparsedAtomMap& children) {
    for (auto& child : children)
        if (child.second.Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

void CatUnparsedAtoms(std::string* text, const UnparsedAtomMap& children, uint32_t indent) {
    if (!text)
        return;
    for (const auto& child : children)
        child.second.Cat(text, indent);
}

// --------------------------------------------------------------- FreeAtom

FreeAtom::FreeAtom(uint64_t total) : QuickTimeAtom(kFree), payloadSize(0) {
    assert(total >= 8 && "totalSizeIncludingPreamble >= 8");
    // Keeps the subtraction below from wrapping in builds where assert is compiled out.
    if (total < 8)
        total = 8;
    size = total;
    // The total includes the header, so 100 gives a payload of 92. From 0x100000000 on, the header
    // takes 16 bytes, leaving total - 16.
    payloadSize = total < 0x100000000ull ? total - 8 : total - 16;
}

uint32_t FreeAtom::SetSize(uint64_t total) {
    assert(total >= 8 && "totalSizeIncludingPreamble >= 8");
    if (total <= 8)
        return kQTAtomBadArgument;
    size = total;
    // Uses the same 4 GiB boundary as the constructor, so the payload and the header form written
    // later add up to total.
    payloadSize = total > 0xFFFFFFFFull ? total - 16 : total - 8;
    return kQTAtomNoError;
}

uint32_t FreeAtom::Write(FileBuffer& buffer) {
    uint32_t r = QuickTimeAtom::Write(buffer);
    if (r != 0)
        return r;
    // Padding is written from one small zero block, so a large payload needs no allocation of its
    // size. A payload of 600 goes out as 256, 256 and 88 bytes.
    static const uint8_t zeros[256] = {};
    uint64_t left = payloadSize;
    while (left) {
        uint64_t n = left < sizeof zeros ? left : sizeof zeros;
        if (buffer.WriteBytes(zeros, n) != 0)
            return kQTAtomWriteFailure;
        left -= n;
    }
    return kQTAtomNoError;
}

uint64_t FreeAtom::Size() const {
    return payloadSize + HeaderSize();
}

void FreeAtom::Cat(std::string* text, uint32_t indent) const {
    if (!text)
        return;
    Dump::Begin(*text, indent, "FreeAtom");
    QuickTimeAtom::Cat(text, indent + 1);
    Dump::Line(*text, indent + 1, "Free Payload Size: %llu", static_cast<unsigned long long>(payloadSize));
    // The payload is shown as spaces, 25 to a row, so the text grows with the payload size.
    for (uint64_t i = 0; i < payloadSize; ++i) {
        if (i % 25 == 0) {
            if (i)
                *text += "\n";
            Dump::Indent(*text, indent + 2);
        }
        *text += ' ';
    }
    if (payloadSize)
        *text += "\n";
    Dump::End(*text, indent, "FreeAtom");
}

void FreeAtom::Print(uint32_t indent) const {
    std::string text;
    Cat(&text, indent);
    Dump::Emit(text);
}

// --------------------------------------------------------------- FtypAtom

FtypAtom::FtypAtom(uint32_t brand)
    : QuickTimeAtom(kFtyp), majorBrand(brand), minorVersion(1), compatibleBrand(brand), compatibleBrands{} {}

uint32_t FtypAtom::Write(FileBuffer& buffer) {
    uint32_t r = QuickTimeAtom::Write(buffer);
    if (r != 0)
        return r;
    // The order here is the on-disk order, and the byte count must stay in step with Size(), which
    // supplies the size in the header.
    if (buffer.WriteUInt32(majorBrand) != 0 || buffer.WriteUInt32(minorVersion) != 0 ||
        buffer.WriteUInt32(compatibleBrand) != 0 || buffer.WriteBytes(compatibleBrands, 12) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t FtypAtom::Size() const {
    // Three 4-byte fields plus the 12-byte brand array, which starts out zeroed.
    return HeaderSize() + 24;
}

// ---------------------------------------------------- WideAtom, mdat header

uint32_t WideAtom::Write(FileBuffer& buffer) {
    // Writes a header and nothing after it.
    return QuickTimeAtom::Write(buffer);
}

// Writes only the header, leaving the media bytes to the caller. It does not go through
// QuickTimeAtom::Write, which would replace size with the value of Size(), so size must be set to
// the full atom length beforehand.
uint32_t MdatAtomPrefix::Write(FileBuffer& buffer) {
    // A size of 0 means no length has been set, and it is refused before anything is written.
    if (size == 0)
        return kQTAtomMediaDataHeader;
    const bool large = size > 0xFFFFFFFFull;
    if (buffer.WriteUInt32(large ? 1u : static_cast<uint32_t>(size)) != 0 || buffer.WriteUInt32(type) != 0)
        return kQTAtomWriteFailure;
    if (large && buffer.WriteUInt64(size) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

}  // namespace SorvexQuickTime64Atom
