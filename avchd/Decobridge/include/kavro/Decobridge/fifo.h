// The element fifo, the fifo stream pair and the resource lookup on which
// demultiplexing and decoding rest.
//
// The fifo is a ring of `size` elements with a pre-area of chunk − 1
// elements in front of it: a read or write window of up to `chunk` elements
// is always contiguous, because a read across the wrap copies the ring's
// tail into the pre-area and a write across the wrap is written there and
// moved to the ring's end on commit. The write index never comes to rest on
// the read index through a write, so a full ring and an empty one stay apart.
//
// The fifo stream pair dresses one byte fifo as two bufstreams: the writer
// side that a demultiplexer writes into, and the reader side that a stream
// object reads from. The writer's auxinfo forwards to whatever handler the
// reader's auxinfo slot holds, with the reader as the stream.
//
// Ownership: fifo_new / new_fifo_buf results are released with fifo_free /
// free_fifo_buf. Windows point into the fifo's storage: a read window stays
// valid until the next write or take-out, a write window until its commit.
// Threading: none inside; one thread at a time per fifo.
#pragma once

#include <stdint.h>

#include "kavro/compat/mcsdk/mcsdk.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fifo_struct {
    uint8_t* buffer;       // element size × (size + ring start) bytes
    uint32_t bufferBytes;  // size of the storage
    uint32_t elementSize;
    uint32_t ringStart;  // chunk − 1 (0 when chunk is 0): the pre-area's length
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t ringEnd;       // size + ring start
    uint32_t pendingIndex;  // where the last write window begins; 0 after a refusal
    uint32_t windowLength;  // elements the last write window granted; a commit takes no more
} fifo_struct;

typedef struct fifo_buf_struct {
    bufstream_tt writer;
    bufstream_tt reader;
    fifo_struct* fifo;
} fifo_buf_struct;

// Returns: a new fifo, or null when size is below chunk, the storage would
// not fit 32 bits, or memory is short.
fifo_struct* fifo_new(uint32_t size, uint32_t chunk, uint32_t elementSize);
// Releases the storage and the record. Returns: 0.
int fifo_free(fifo_struct* fifo);
// Returns: the number of stored elements.
uint32_t fifo_r_filled(fifo_struct* fifo);
// Returns: the address of n contiguous stored elements, or null.
uint8_t* fifo_r_sampbuf(fifo_struct* fifo, uint32_t n);
// Takes out n elements. Returns: n, or the number stored when fewer.
uint32_t fifo_r_remove(fifo_struct* fifo, uint32_t n);
// Returns: the number of elements a write can take.
uint32_t fifo_w_empty(fifo_struct* fifo);
// Returns: a window for n elements, or null.
uint8_t* fifo_w_sampbuf(fifo_struct* fifo, uint32_t n);
// Stores the first n elements of the last window (no more than it granted).
// Returns: the number stored.
uint32_t fifo_w_commit(fifo_struct* fifo, uint32_t n);
// Returns: the number of elements copied in (as many as the free space takes).
uint32_t fifo_w_sampput(fifo_struct* fifo, const uint8_t* source, uint32_t n);
// Stores unsigned 8-bit samples as signed 16-bit ones ((s << 8) ^ 0x8000).
void fifo_w_audio_put_8to16(fifo_struct* fifo, const uint8_t* source, uint32_t count);

// Returns: a new pair over a byte fifo of `size` bytes, or null.
fifo_buf_struct* new_fifo_buf(uint32_t size, uint32_t chunk);
// Releases the fifo and the pair; null is ignored.
void free_fifo_buf(fifo_buf_struct* pair);

// Returns: the function registered under `name` ("malloc", "free",
// "err_printf", "prg_printf", "wrn_printf", "inf_printf"), or null.
void* get_rc(const char* name);

// Print callbacks: errors get a newline (messages are cut to 254
// characters); warnings and information are written as formatted; progress
// is not written. Everything goes to standard error.
void MyErrPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MyWarnPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MyInfPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MyProgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
