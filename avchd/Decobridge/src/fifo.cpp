/*
 * Implements a ring buffer that hands out contiguous windows, and wraps it as a pair of byte
 * streams, one for writing and one for reading. A spare area of chunk - 1 elements lies in front
 * of the ring, so data crossing the ring's end can be joined there into one block. Writers either
 * ask for a window and commit it or copy with fifo_w_sampput; readers look at a window and then
 * remove elements. The code takes no locks. get_rc supplies a decoder with memory and print
 * functions by name.
 */
#include "kavro/Decobridge/fifo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Equal indexes mean empty, so a wrapped write must stop at least one element short of the read
// index.
bool Wraps(const fifo_struct* f) {
    return f->writeIndex < f->readIndex;
}

uint8_t* At(const fifo_struct* f, uint32_t index) {
    return f->buffer + uint64_t(index) * f->elementSize;
}

void Move(fifo_struct* f, uint32_t to, uint32_t from, uint32_t count) {
    std::memmove(At(f, to), At(f, from), uint64_t(count) * f->elementSize);
}

// Free elements in front of the read index that a write wrapping round may
// use, one short of the read index.
uint32_t FrontRoom(const fifo_struct* f) {
    return f->readIndex > f->ringStart ? f->readIndex - f->ringStart : 0;
}

}  // namespace

extern "C" {

// Allocates the spare area plus the ring: size 8 and chunk 4 give ringStart 3, ringEnd 11 and 11
// elements. Both indexes start at ringStart.
fifo_struct* fifo_new(uint32_t size, uint32_t chunk, uint32_t elementSize) {
    if (size < chunk || elementSize == 0) {
        return nullptr;
    }
    const uint32_t ringStart = chunk == 0 ? 0 : chunk - 1;
    const uint64_t elements = uint64_t(size) + ringStart;
    const uint64_t bytes = elements * elementSize;
    // The element count is tested first; once it fits 32 bits, its product with elementSize cannot
    // have wrapped in 64 bits.
    if (elements > UINT32_MAX || bytes > UINT32_MAX || bytes == 0) {
        return nullptr;
    }
    auto* f = static_cast<fifo_struct*>(std::calloc(1, sizeof(fifo_struct)));
    if (!f) {
        return nullptr;
    }
    f->buffer = static_cast<uint8_t*>(std::malloc(bytes));
    if (!f->buffer) {
        std::free(f);
        return nullptr;
    }
    f->bufferBytes = static_cast<uint32_t>(bytes);
    f->elementSize = elementSize;
    f->ringStart = ringStart;
    f->readIndex = f->writeIndex = ringStart;
    f->ringEnd = static_cast<uint32_t>(elements);
    return f;
}

int fifo_free(fifo_struct* f) {
    if (f) {
        std::free(f->buffer);
        std::free(f);
    }
    return 0;
}

uint32_t fifo_r_filled(fifo_struct* f) {
    if (!Wraps(f)) {
        return f->writeIndex - f->readIndex;
    }
    // With ringStart 3, ringEnd 11, read index 9 and write index 5 this is 2 + 2 = 4.
    return (f->ringEnd - f->readIndex) + (f->writeIndex - f->ringStart);
}

// Returns n contiguous elements without consuming them, or null. Any n up to the chunk size
// succeeds if that much is filled, since a tail shorter than n then fits the spare area.
uint8_t* fifo_r_sampbuf(fifo_struct* f, uint32_t n) {
    if (Wraps(f)) {
        const uint32_t tail = f->ringEnd - f->readIndex;
        if (tail >= n) {
            return At(f, f->readIndex);
        }
        if (tail > f->ringStart) {
            return nullptr;
        }
        // With ringStart 3, ringEnd 11, read index 9, write index 5 and n = 4, the elements at 9
        // and 10 move to 1 and 2, and reading goes on from 1 without a break.
        Move(f, f->ringStart - tail, f->readIndex, tail);
        f->readIndex = f->ringStart - tail;
    }
    if (f->writeIndex - f->readIndex < n) {
        return nullptr;
    }
    return At(f, f->readIndex);
}

uint32_t fifo_r_remove(fifo_struct* f, uint32_t n) {
    const uint32_t filled = fifo_r_filled(f);
    const uint32_t count = n < filled ? n : filled;
    if (Wraps(f)) {
        const uint32_t tail = f->ringEnd - f->readIndex;
        // Read index 9 with ringEnd 11 and ringStart 3: removing 3 uses the 2 tail elements and
        // ends at 3 + 1 = 4.
        f->readIndex = count > tail ? f->ringStart + (count - tail) : f->readIndex + count;
    } else {
        f->readIndex += count;
    }
    return count;
}

uint32_t fifo_w_empty(fifo_struct* f) {
    if (Wraps(f)) {
        return f->readIndex - f->writeIndex - 1;
    }
    const uint32_t front = FrontRoom(f);
    // An unwrapped fifo can use its tail fully; only the part in front of the read index gives up
    // one element.
    return (f->ringEnd - f->writeIndex) + (front > 0 ? front - 1 : 0);
}

// Grants a contiguous window of n elements, which becomes readable only through fifo_w_commit. No
// other write may come in between, because commit recognises a spare-area window by its start
// differing from writeIndex.
uint8_t* fifo_w_sampbuf(fifo_struct* f, uint32_t n) {
    uint32_t start = 0;
    bool granted = false;
    if (!Wraps(f)) {
        const uint32_t tail = f->ringEnd - f->writeIndex;
        if (tail >= n) {
            start = f->writeIndex;
            granted = true;
        } else if ((tail < f->ringStart || tail == 0) && uint64_t(tail) + FrontRoom(f) > n) {
            // Begins in the pre-area and runs on at ring start, one short of
            // the read index.
            start = f->ringStart - tail;
            granted = true;
        }
    } else if (n < f->readIndex - f->writeIndex) {
        start = f->writeIndex;
        granted = true;
    }
    if (!granted) {
        // Clears any earlier grant, so that a commit after a refusal adds nothing.
        f->pendingIndex = 0;
        f->windowLength = 0;
        return nullptr;
    }
    f->pendingIndex = start;
    f->windowLength = n;
    return At(f, start);
}

// Publishes the first n elements of the window, which may be fewer than were granted. The grant is
// used up afterwards.
uint32_t fifo_w_commit(fifo_struct* f, uint32_t n) {
    if (n > f->windowLength) {
        n = f->windowLength;  // never more than the window granted
    }
    f->windowLength = 0;
    if (n == 0) {
        return 0;
    }
    const uint32_t pending = f->pendingIndex;
    if (pending != f->writeIndex) {
        if (pending + n < f->ringStart) {
            Move(f, f->writeIndex, pending, n);
            f->writeIndex += n;
        } else {
            // Copies the spare-area part to the ring's end, where it belongs. With ringStart 3,
            // ringEnd 11, write index 10 and a window of 3 starting at 2, one element moves to 10
            // and the write index becomes 5.
            Move(f, f->writeIndex, pending, f->ringStart - pending);
            f->writeIndex = pending + n;
        }
    } else {
        f->writeIndex += n;
    }
    return n;
}

// Copies as much as fits and returns that count, so a short write is possible. Unlike a window,
// the data may be split between the ring's end and its start.
uint32_t fifo_w_sampput(fifo_struct* f, const uint8_t* source, uint32_t n) {
    const uint32_t room = fifo_w_empty(f);
    const uint32_t count = n < room ? n : room;
    if (count == 0) {
        return 0;
    }
    const uint64_t es = f->elementSize;
    if (Wraps(f)) {
        std::memcpy(At(f, f->writeIndex), source, count * es);
        f->writeIndex += count;
        return count;
    }
    const uint32_t tail = f->ringEnd - f->writeIndex;
    const uint32_t first = count < tail ? count : tail;
    std::memcpy(At(f, f->writeIndex), source, first * es);
    f->writeIndex += first;
    if (count > first) {
        std::memcpy(At(f, f->ringStart), source + first * es, (count - first) * es);
        f->writeIndex = f->ringStart + (count - first);
    }
    return count;
}

// Widens unsigned 8-bit samples to signed 16-bit ones. Samples that find no room are dropped
// without notice, as are leftovers too few for a whole element.
void fifo_w_audio_put_8to16(fifo_struct* f, const uint8_t* source, uint32_t count) {
    const uint32_t perElement = f->elementSize / 2;
    if (perElement == 0) {
        return;
    }
    const uint32_t chunk = f->ringStart + 1;
    while (count >= perElement) {
        uint32_t elements = count / perElement;
        uint8_t* window = fifo_w_sampbuf(f, elements);
        // A large window may be refused although smaller pieces fit, so the copy goes on chunk by
        // chunk.
        if (!window && elements > chunk) {
            elements = chunk;
            window = fifo_w_sampbuf(f, elements);
        }
        if (!window) {
            return;
        }
        const uint32_t samples = elements * perElement;
        for (uint32_t i = 0; i < samples; ++i) {
            // Flipping the top bit moves the midpoint to zero: 0x80 becomes 0, 0xFF becomes 0x7F00
            // and 0x00 becomes -32768.
            const uint16_t v = static_cast<uint16_t>((uint16_t(source[i]) << 8) ^ 0x8000);
            std::memcpy(window + 2 * uint64_t(i), &v, 2);
        }
        fifo_w_commit(f, elements);
        source += samples;
        count -= samples;
    }
}

}  // extern "C"

namespace {

// Works for both ends, since new_fifo_buf points each impl_stream at the shared pair.
fifo_struct* FifoOf(bufstream_tt* bs) {
    return static_cast<fifo_buf_struct*>(bs->impl_stream)->fifo;
}

uint32_t WriterUsable(bufstream_tt* bs) {
    return fifo_w_empty(FifoOf(bs));
}
uint8_t* WriterRequest(bufstream_tt* bs, uint32_t n) {
    return fifo_w_sampbuf(FifoOf(bs), n);
}
uint32_t WriterConfirm(bufstream_tt* bs, uint32_t n) {
    return fifo_w_commit(FifoOf(bs), n);
}
uint32_t WriterCopy(bufstream_tt* bs, uint8_t* p, uint32_t n) {
    return fifo_w_sampput(FifoOf(bs), p, n);
}
uint32_t ChunkSize(bufstream_tt* bs) {
    return FifoOf(bs)->ringStart;
}
// Passes the query on to the reading end, so whoever replaces the reader's auxinfo answers the
// writer's questions.
uint32_t WriterAuxInfo(bufstream_tt* bs, uint32_t offs, uint32_t id, void* p, uint32_t size) {
    bufstream_tt* reader = &static_cast<fifo_buf_struct*>(bs->impl_stream)->reader;
    return reader->auxinfo ? reader->auxinfo(reader, offs, id, p, size) : 0;
}
void NoDone(bufstream_tt*, int32_t) {}

uint32_t ReaderUsable(bufstream_tt* bs) {
    return fifo_r_filled(FifoOf(bs));
}
uint8_t* ReaderRequest(bufstream_tt* bs, uint32_t n) {
    return fifo_r_sampbuf(FifoOf(bs), n);
}
uint32_t ReaderConfirm(bufstream_tt* bs, uint32_t n) {
    return fifo_r_remove(FifoOf(bs), n);
}
// All or nothing: if n elements cannot be supplied as one block, nothing is copied and 0 is
// returned.
uint32_t ReaderCopy(bufstream_tt* bs, uint8_t* p, uint32_t n) {
    fifo_struct* f = FifoOf(bs);
    const uint8_t* window = fifo_r_sampbuf(f, n);
    if (!window) {
        return 0;
    }
    std::memcpy(p, window, uint64_t(n) * f->elementSize);
    return fifo_r_remove(f, n);
}
uint32_t ReaderAuxInfo(bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) {
    return 0;
}

void Print(const char* format, va_list args, bool newline) {
    char text[256];
    // The limit of 255 leaves one byte of the 256 free for the newline added below.
    std::vsnprintf(text, 255, format, args);  // at most 254 characters
    if (newline) {
        std::strcat(text, "\n");
    }
    std::fputs(text, stderr);
}

}  // namespace

extern "C" {

// Creates fifo and both ends in one go, with one-byte elements, so counts are bytes. The ends live
// inside the pair and become invalid with free_fifo_buf. Members not set here stay zero from
// calloc.
fifo_buf_struct* new_fifo_buf(uint32_t size, uint32_t chunk) {
    auto* pair = static_cast<fifo_buf_struct*>(std::calloc(1, sizeof(fifo_buf_struct)));
    if (!pair) {
        return nullptr;
    }
    pair->fifo = fifo_new(size, chunk, 1);
    if (!pair->fifo) {
        std::free(pair);
        return nullptr;
    }
    bufstream_tt& w = pair->writer;
    w.usable_bytes = WriterUsable;
    w.request = WriterRequest;
    w.confirm = WriterConfirm;
    w.copybytes = WriterCopy;
    w.chunksize = ChunkSize;
    w.auxinfo = WriterAuxInfo;
    w.done = NoDone;
    w.flags = 1;
    w.impl_stream = pair;
    bufstream_tt& r = pair->reader;
    r.usable_bytes = ReaderUsable;
    r.request = ReaderRequest;
    r.confirm = ReaderConfirm;
    r.copybytes = ReaderCopy;
    r.chunksize = ChunkSize;
    r.auxinfo = ReaderAuxInfo;
    r.done = NoDone;
    r.flags = 0;
    r.impl_stream = pair;
    return pair;
}

void free_fifo_buf(fifo_buf_struct* pair) {
    if (pair) {
        fifo_free(pair->fifo);
        std::free(pair);
    }
}

// Passed to the decoder's open functions, which use it to look up services. An unknown name yields
// null.
void* get_rc(const char* name) {
    if (!name) {
        return nullptr;
    }
    struct Entry {
        const char* name;
        void* fn;
    };
    static const Entry kEntries[] = {
        {"malloc", reinterpret_cast<void*>(&std::malloc)},     {"free", reinterpret_cast<void*>(&std::free)},
        {"err_printf", reinterpret_cast<void*>(&MyErrPrint)},  {"prg_printf", reinterpret_cast<void*>(&MyProgPrint)},
        {"wrn_printf", reinterpret_cast<void*>(&MyWarnPrint)}, {"inf_printf", reinterpret_cast<void*>(&MyInfPrint)},
    };
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, name) == 0) {
            return e.fn;
        }
    }
    return nullptr;
}

// Adds the newline itself, unlike the warning and info printers, which print the text as given.
void MyErrPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(format, args, true);
    va_end(args);
}

void MyWarnPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(format, args, false);
    va_end(args);
}

void MyInfPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(format, args, false);
    va_end(args);
}

void MyProgPrint(const char*, ...) {}

}  // extern "C"
