// The atom framework of the movie-file library: the atom header (32- and
// 64-bit sizes), the version/flags and time bases, atoms kept as raw bytes,
// the small atoms of the writer, sibling searches and the text dumps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kavro/quicktime/FourCC.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"
#include "kavro/quicktime/QuickTimeResult.h"

namespace SorvexQuickTime64Atom {

namespace detail {
// Where an atom's text dump goes (a string or standard output); defined
// with the atoms' own helpers.
class DumpSink;
}  // namespace detail

// The handler name of the camera telemetry track.
extern const std::string KavroMetaDataHandlerName;

// Helpers for the text dumps shared by every atom class. A line at level n
// is n prefixes "|\t", the text and "\n".
namespace Dump {
void Indent(std::string& out, uint32_t level);
void Line(std::string& out, uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Begin(std::string& out, uint32_t level, const char* name);  // "***** <name> Begin"
void End(std::string& out, uint32_t level, const char* name);    // "***** <name> End"
// Rows of perRow bytes, each byte written with byteFormat (for example
// "%c" or "%02x "); every row starts with rowLevel prefixes and ends with
// "\n". Nothing for an empty run.
void ByteRows(std::string& out, uint32_t rowLevel, const uint8_t* bytes, uint64_t count, uint32_t perRow,
              const char* byteFormat);
// Writes a dump to standard output, zero bytes included.
void Emit(const std::string& text);
}  // namespace Dump

// Every atom derives from this class. Virtual slots in order: destructor,
// Read, typed Read, Write, assignment, Print, Cat, Size, Type.
class QuickTimeAtom {
public:
    explicit QuickTimeAtom(uint32_t atomType = 0) : size(0), type(atomType), position(0) {}
    QuickTimeAtom(const QuickTimeAtom& other) = default;
    virtual ~QuickTimeAtom() {}

    // Reads the header at the buffer position, any type: 0, 4 (too few bytes
    // or a malformed size) or 11 (size 0). The position is restored on
    // failure and left after the header on success.
    virtual uint32_t Read(FileBuffer& buffer);
    // Reads the header and requires the given type: 0, 4 or 6.
    virtual uint32_t Read(FileBuffer& buffer, uint32_t expectedType);
    // Sets size to Size() and writes the header: 0 or 5.
    virtual uint32_t Write(FileBuffer& buffer);
    virtual QuickTimeAtom& operator=(const QuickTimeAtom& other);
    virtual void Print(uint32_t indent) const;
    virtual void Cat(std::string* text, uint32_t indent) const;
    // Length on disk: the header is 16 bytes when the recorded size does not
    // fit in 32 bits, else 8.
    virtual uint64_t Size() const;
    virtual uint32_t Type() const;

    // Searches the siblings that start at the buffer position, within limit
    // bytes, for the first atom of the type: 0 with the buffer at its header,
    // or 3.
    static uint32_t Find(FileBuffer& buffer, uint32_t type, uint64_t limit);
    // The type of the atom at the buffer position, without consuming it; 0
    // when there is none or its size is 0.
    static uint32_t GetFourccOfCurrentAtom(FileBuffer& buffer);

    // Header length for a recorded size.
    static uint64_t HeaderSize(uint64_t recordedSize) { return recordedSize > 0xFFFFFFFFull ? 16 : 8; }
    uint64_t HeaderSize() const { return HeaderSize(size); }
    // Puts the buffer back at a saved position when it lies within it.
    static void RestorePosition(FileBuffer& buffer, int64_t saved);
    // Moves the buffer to start + atomSize, the end of an atom that began at
    // start: 0, or 4 (nothing moved) when that lies beyond the buffer.
    static uint32_t SeekToAtomEnd(FileBuffer& buffer, int64_t start, uint64_t atomSize);

    uint64_t size;
    uint32_t type;
    uint32_t position;

protected:
    uint32_t ReadHeader(FileBuffer& buffer, bool anyType, uint32_t expectedType);
};

// Adds version and three flag bytes after the header.
class QuickTimeAtomStandardToFlags : public QuickTimeAtom {
public:
    explicit QuickTimeAtomStandardToFlags(uint32_t atomType = 0)
        : QuickTimeAtom(atomType), version(0), flags{0, 0, 0} {}
    QuickTimeAtomStandardToFlags(const QuickTimeAtomStandardToFlags& other) = default;

    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Read(FileBuffer& buffer, uint32_t expectedType) override;
    uint32_t Write(FileBuffer& buffer) override;
    using QuickTimeAtom::operator=;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;
    virtual QuickTimeAtomStandardToFlags& operator=(const QuickTimeAtomStandardToFlags& other);

    uint32_t Flags() const {
        return (static_cast<uint32_t>(flags[0]) << 16) | (static_cast<uint32_t>(flags[1]) << 8) | flags[2];
    }
    void SetFlags(uint32_t value) {
        flags[0] = static_cast<uint8_t>(value >> 16);
        flags[1] = static_cast<uint8_t>(value >> 8);
        flags[2] = static_cast<uint8_t>(value);
    }

    uint8_t version;
    uint8_t flags[3];

protected:
    uint32_t ReadVersionAndFlags(FileBuffer& buffer, bool anyType, uint32_t expectedType);
};

// Adds creation and modification time (seconds since 1904) after the flags.
class QuickTimeAtomStandardToModificationTime : public QuickTimeAtomStandardToFlags {
public:
    explicit QuickTimeAtomStandardToModificationTime(uint32_t atomType = 0)
        : QuickTimeAtomStandardToFlags(atomType), creationTime(0), modificationTime(0) {}
    QuickTimeAtomStandardToModificationTime(const QuickTimeAtomStandardToModificationTime& other) = default;

    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Read(FileBuffer& buffer, uint32_t expectedType) override;
    uint32_t Write(FileBuffer& buffer) override;
    using QuickTimeAtomStandardToFlags::operator=;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;
    virtual QuickTimeAtomStandardToModificationTime& operator=(const QuickTimeAtomStandardToModificationTime& other);

    // Whole seconds from 1904-01-01 00:00:00 UTC to now.
    static int64_t GetNumSecondsSinceMidnightJanuaryFirst1904();
    // Replaces the clock (seconds since 1970 UTC) for tests; null restores it.
    static void SetUnixClock(int64_t (*clock)());

    uint32_t creationTime;
    uint32_t modificationTime;

private:
    uint32_t ReadTimes(FileBuffer& buffer, bool anyType, uint32_t expectedType);
};

// Any atom the library does not interpret, kept as its payload bytes and
// written back unchanged.
class UnparsedAtom : public QuickTimeAtom {
public:
    UnparsedAtom() : QuickTimeAtom(0), data(nullptr), dataSize(0) {}
    UnparsedAtom(const UnparsedAtom& other);
    UnparsedAtom(UnparsedAtom&& other) noexcept;
    ~UnparsedAtom() override;
    UnparsedAtom& operator=(const UnparsedAtom& other);
    UnparsedAtom& operator=(UnparsedAtom&& other) noexcept;

    uint32_t Read(FileBuffer& buffer) override;
    using QuickTimeAtom::Read;
    uint32_t Write(FileBuffer& buffer) override;
    QuickTimeAtom& operator=(const QuickTimeAtom& other) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Replaces the payload with a copy of the bytes.
    void SetPayload(uint32_t atomType, const uint8_t* bytes, uint64_t count);

    uint8_t* data;
    uint64_t dataSize;

private:
    void Dump(std::string& out, uint32_t indent, bool forCat) const;
};

// Children a container keeps without interpreting them, by code, iterated,
// written and dumped in ascending code order. The first child of a code
// wins; later ones are dropped.
typedef std::map<uint32_t, UnparsedAtom> UnparsedAtomMap;
// Reads one unparsed atom at the buffer position and files it under its
// code (dropped when the code is present). Result of UnparsedAtom::Read.
uint32_t ReadUnparsedChild(FileBuffer& buffer, UnparsedAtomMap& children);
// Sum of the children's sizes on disk.
uint64_t UnparsedAtomsSize(const UnparsedAtomMap& children);
// Writes every child in code order: 0 or 5.
uint32_t WriteUnparsedAtoms(FileBuffer& buffer, UnparsedAtomMap& children);
void CatUnparsedAtoms(std::string* text, const UnparsedAtomMap& children, uint32_t indent);

// "free": a header followed by zero bytes.
class FreeAtom : public QuickTimeAtom {
public:
    explicit FreeAtom(uint64_t totalSizeIncludingPreamble = 8);
    FreeAtom(const FreeAtom& other) = default;

    uint32_t Write(FileBuffer& buffer) override;
    using QuickTimeAtom::operator=;
    FreeAtom& operator=(const FreeAtom& other) = default;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // 1 and nothing changed for a total of 8 (or less); else 0.
    uint32_t SetSize(uint64_t totalSizeIncludingPreamble);

    uint64_t payloadSize;
};

// "ftyp": major brand, minor version, first compatible brand and a 12-byte
// block of further brands kept as held.
class FtypAtom : public QuickTimeAtom {
public:
    explicit FtypAtom(uint32_t brand = kQt);
    FtypAtom(const FtypAtom& other) = default;

    uint32_t Write(FileBuffer& buffer) override;
    using QuickTimeAtom::operator=;
    FtypAtom& operator=(const FtypAtom& other) = default;
    uint64_t Size() const override;

    uint32_t majorBrand;
    uint32_t minorVersion;
    uint32_t compatibleBrand;
    uint8_t compatibleBrands[12];
};

// "wide": an 8-byte placeholder.
class WideAtom : public QuickTimeAtom {
public:
    WideAtom() : QuickTimeAtom(kWide) {}
    uint32_t Write(FileBuffer& buffer) override;
};

// "mdat": only the header of the media-data atom, written from the size the
// writer has set; the sample data follow it in the file.
class MdatAtomPrefix : public QuickTimeAtom {
public:
    MdatAtomPrefix() : QuickTimeAtom(kMdat) {}
    // 12 when the size is 0; else 0 or 5.
    uint32_t Write(FileBuffer& buffer) override;
    void SetSize(uint64_t totalSize) { size = totalSize; }
};

}  // namespace SorvexQuickTime64Atom
