// Shared helpers of the leaf atoms: reading inside an atom's bounds, and one
// text sink behind both Print (standard output) and Cat (a string).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kavro/quicktime/QuickTimeAtom.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

namespace SorvexQuickTime64Atom {
namespace detail {

// A copy of an optional child atom.
template <class T>
std::unique_ptr<T> CloneChild(const std::unique_ptr<T>& p) {
    return p ? std::unique_ptr<T>(new T(*p)) : nullptr;
}

// Bytes left between the buffer position and the end of an atom that began
// at `start` with `size` bytes, bounded by what the buffer holds.
uint64_t BytesLeftInAtom(const FileBuffer& buffer, int64_t start, uint64_t size);

// Moves to the end of an atom that began at `start` with `size` bytes: 0,
// or 4 when that end lies before `consumedTo` (a size below what the atom's
// fields took) or beyond the buffer. The buffer is not moved on failure.
uint32_t FinishAtom(FileBuffer& buffer, int64_t start, uint64_t size, int64_t consumedTo);

// True when the buffer stands exactly at the end of an atom that began at
// `start` with `size` bytes, inside the buffer: the atom was written without
// the fields that would follow.
bool AtAtomEnd(const FileBuffer& buffer, int64_t start, uint64_t size);

// Returned by an entry reader that failed after consuming the table and
// wants the buffer left there (a sync table that repeats a number).
constexpr uint32_t kFailAfterTable = 0x104;

// Reads header, version and flags, then the entry count of a counted table,
// refusing a count that the atom's remaining bytes cannot hold. `readEntries`
// reads that many entries and returns 0 or a failure code; on success the
// buffer moves to the atom's end.
template <class ReadEntries>
uint32_t ReadCountedTable(QuickTimeAtomStandardToFlags& atom, FileBuffer& buffer, uint32_t type, uint64_t entryWidth,
                          uint32_t& numberOfEntries, ReadEntries readEntries) {
    const int64_t start = buffer.position;
    if (atom.QuickTimeAtomStandardToFlags::Read(buffer, type) != 0) {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    uint32_t count = 0;
    if (buffer.ReadUInt32(&count) != 0 || count > BytesLeftInAtom(buffer, start, atom.size) / entryWidth) {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    numberOfEntries = count;
    const uint32_t result = readEntries(count);
    if (result != 0) {
        if (result != kFailAfterTable)
            QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    if (FinishAtom(buffer, start, atom.size, buffer.position) != 0) {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    return kQTAtomNoError;
}

// Writes header, version and flags and the count of a counted table after
// checking the count against the entries held.
inline uint32_t WriteCountedHeader(QuickTimeAtomStandardToFlags& atom, FileBuffer& buffer, uint32_t numberOfEntries,
                                   size_t held) {
    if (numberOfEntries != held)
        return kQTAtomWriteFailure;
    if (atom.QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return buffer.WriteUInt32(numberOfEntries) == 0 ? kQTAtomNoError : kQTAtomWriteFailure;
}

// Reads big-endian fields one after another; after the first shortfall
// nothing more is read and ok() stays false.
class FieldReader {
public:
    explicit FieldReader(FileBuffer& buffer) : buffer_(buffer) {}
    bool ok() const { return ok_; }
    FieldReader& operator()(uint8_t& v) { return Take(buffer_.ReadUInt8(&v)); }
    FieldReader& operator()(uint16_t& v) { return Take(buffer_.ReadUInt16(&v)); }
    FieldReader& operator()(uint32_t& v) { return Take(buffer_.ReadUInt32(&v)); }
    FieldReader& operator()(uint64_t& v) { return Take(buffer_.ReadUInt64(&v)); }
    FieldReader& operator()(int16_t& v) { return Signed<uint16_t>(v); }
    FieldReader& operator()(int32_t& v) { return Signed<uint32_t>(v); }
    template <class T, size_t N>
    FieldReader& operator()(T (&values)[N]) {
        for (T& v : values)
            (*this)(v);
        return *this;
    }
    // Bytes copied as stored, without byte-order conversion.
    FieldReader& Raw(void* destination, uint64_t count) { return Take(buffer_.ReadBytes(destination, count)); }

private:
    FieldReader& Take(uint32_t result) {
        if (result != 0)
            ok_ = false;
        return *this;
    }
    template <class U, class S>
    FieldReader& Signed(S& v) {
        U u = 0;
        if (ok_)
            (*this)(u);
        if (ok_)
            v = static_cast<S>(u);
        return *this;
    }
    FileBuffer& buffer_;
    bool ok_ = true;
};

// Writes big-endian fields one after another; after the first shortfall
// nothing more is written and ok() stays false.
class FieldWriter {
public:
    explicit FieldWriter(FileBuffer& buffer) : buffer_(buffer) {}
    bool ok() const { return ok_; }
    FieldWriter& operator()(uint8_t v) { return Put(ok_ ? buffer_.WriteUInt8(v) : kQTAtomWriteFailure); }
    FieldWriter& operator()(uint16_t v) { return Put(ok_ ? buffer_.WriteUInt16(v) : kQTAtomWriteFailure); }
    FieldWriter& operator()(uint32_t v) { return Put(ok_ ? buffer_.WriteUInt32(v) : kQTAtomWriteFailure); }
    FieldWriter& operator()(uint64_t v) { return Put(ok_ ? buffer_.WriteUInt64(v) : kQTAtomWriteFailure); }
    FieldWriter& operator()(int16_t v) { return (*this)(static_cast<uint16_t>(v)); }
    FieldWriter& operator()(int32_t v) { return (*this)(static_cast<uint32_t>(v)); }
    template <class T, size_t N>
    FieldWriter& operator()(const T (&values)[N]) {
        for (const T& v : values)
            (*this)(v);
        return *this;
    }
    FieldWriter& Raw(const void* source, uint64_t count) {
        if (!ok_)
            return Put(kQTAtomWriteFailure);
        return Put(count != 0 ? buffer_.WriteBytes(source, count) : kQTAtomNoError);
    }
    // kQTAtomNoError when everything was written, else kQTAtomWriteFailure.
    uint32_t result() const { return ok_ ? kQTAtomNoError : kQTAtomWriteFailure; }

private:
    FieldWriter& Put(uint32_t result) {
        if (result != 0)
            ok_ = false;
        return *this;
    }
    FileBuffer& buffer_;
    bool ok_ = true;
};

// Where a dump goes: a string for Cat, standard output for Print. Print
// collects its lines and writes them out before a child or base prints
// itself, so that the order of the output stays that of the dump.
class DumpSink {
public:
    explicit DumpSink(std::string* text) : text_(text) {}
    ~DumpSink() { Flush(); }
    DumpSink(const DumpSink&) = delete;
    DumpSink& operator=(const DumpSink&) = delete;

    bool ToText() const { return text_ != nullptr; }
    std::string& Out() { return text_ ? *text_ : pending_; }

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Flush();

    // A child atom's own dump, through Print or Cat as this sink is.
    template <class Atom>
    void Child(const Atom& atom, uint32_t level) {
        if (text_) {
            atom.Cat(text_, level);
        } else {
            Flush();
            atom.Print(level);
        }
    }

    // The lines of a base class, without virtual dispatch.
    template <class Base>
    void BaseLines(const Base* self, uint32_t level) {
        if (text_) {
            self->Base::Cat(text_, level);
        } else {
            Flush();
            self->Base::Print(level);
        }
    }

private:
    std::string* text_;
    std::string pending_;
};

// Writes `count` items in rows of `perRow`: each row starts on a new line
// with `prefixLevel` prefixes and a line break ends the last row; nothing for
// no items. `item(i)` writes item i through the sink.
template <class ItemWriter>
void DumpRows(DumpSink& sink, uint32_t prefixLevel, size_t count, size_t perRow, ItemWriter item) {
    for (size_t i = 0; i < count; ++i) {
        if (i % perRow == 0) {
            if (i != 0)
                sink.Out() += '\n';
            Dump::Indent(sink.Out(), prefixLevel);
        }
        item(i);
    }
    if (count != 0)
        sink.Out() += '\n';
}

// A table: its title line at `level`, then its entries in rows of ten one
// level deeper.
template <class EntryWriter>
void DumpTable(DumpSink& sink, uint32_t level, const char* title, size_t count, EntryWriter entry) {
    Dump::Line(sink.Out(), level, "%s", title);
    DumpRows(sink, level + 1, count, 10, entry);
}

}  // namespace detail

// Print and Cat of an atom whose dump is written by `Dump(DumpSink&, indent)`.
#define SX_ATOM_PRINT_AND_CAT(Class)                            \
    void Class::Print(uint32_t indent) const {                  \
        detail::DumpSink sink(nullptr);                         \
        Dump(sink, indent);                                     \
    }                                                           \
    void Class::Cat(std::string* text, uint32_t indent) const { \
        if (text == nullptr)                                    \
            return;                                             \
        detail::DumpSink sink(text);                            \
        Dump(sink, indent);                                     \
    }

}  // namespace SorvexQuickTime64Atom
