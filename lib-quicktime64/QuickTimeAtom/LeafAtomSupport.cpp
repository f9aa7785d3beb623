/*
 * Keeps reads and seeks inside both an atom's declared size and the buffer, and formats dump text.
 * The bounds helpers test start before subtracting it from the buffer length, so the unsigned
 * comparison cannot wrap. The sink's Format appends to whichever string Out() selects, and Flush
 * emits only what Print collected.
 */
#include "QuickTimeAtom/LeafAtomSupport.h"

#include <cstdarg>
#include <cstdio>

namespace SorvexQuickTime64Atom {
namespace detail {

uint64_t BytesLeftInAtom(const FileBuffer& buffer, int64_t start, uint64_t size) {
    const int64_t pos = buffer.position;
    // An atom whose range does not fit falls back to the buffer's end. With start 100, size 50 and
    // position 120 in a longer buffer, the answer is 30.
    int64_t end = buffer.length;
    if (start >= 0 && start <= buffer.length && size <= static_cast<uint64_t>(buffer.length - start))
        end = start + static_cast<int64_t>(size);
    return end > pos ? static_cast<uint64_t>(end - pos) : 0;
}

uint32_t FinishAtom(FileBuffer& buffer, int64_t start, uint64_t size, int64_t consumedTo) {
    if (start < 0 || start > buffer.length || size > static_cast<uint64_t>(buffer.length - start))
        return kQTAtomReadFailure;
    const int64_t end = start + static_cast<int64_t>(size);
    if (end < consumedTo)
        return kQTAtomReadFailure;
    return buffer.Seek(end, 0) == 0 ? kQTAtomNoError : kQTAtomReadFailure;
}

bool AtAtomEnd(const FileBuffer& buffer, int64_t start, uint64_t size) {
    return start >= 0 && start <= buffer.length && size <= static_cast<uint64_t>(buffer.length - start) &&
           buffer.position == start + static_cast<int64_t>(size);
}

void DumpSink::Format(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up the copy, which leaves args fresh for the second pass when the
    // text needs 256 characters or more.
    va_copy(copy, args);
    const int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n >= 0) {
        if (static_cast<size_t>(n) < sizeof small) {
            Out().append(small, static_cast<size_t>(n));
        } else {
            std::string big(static_cast<size_t>(n) + 1, '\0');
            vsnprintf(&big[0], big.size(), format, args);
            big.resize(static_cast<size_t>(n));
            Out() += big;
        }
    }
    va_end(args);
}

void DumpSink::Flush() {
    if (text_ == nullptr && !pending_.empty()) {
        Dump::Emit(pending_);
        pending_.clear();
    }
}

}  // namespace detail
}  // namespace SorvexQuickTime64Atom
