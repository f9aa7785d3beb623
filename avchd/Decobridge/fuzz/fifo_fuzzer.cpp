// Random fifo operation sequences checked against a plain byte queue: what
// comes out is what went in, in order, and no operation touches memory
// outside the fifo.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "kavro/Decobridge/fifo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint32_t ringSize = 16 + data[0] % 64;
    const uint32_t chunk = data[1] % (ringSize + 1);
    fifo_struct* f = fifo_new(ringSize, chunk, 1);
    if (!f) {
        return 0;
    }
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const uint32_t n = data[i + 1] % (ringSize + 8);
        switch (data[i] % 5) {
            case 0: {  // write window and commit
                uint8_t* w = fifo_w_sampbuf(f, n);
                if (w) {
                    const uint32_t commit = n == 0 ? 0 : data[i + 1] % (n + 1);
                    for (uint32_t k = 0; k < commit; ++k) {
                        w[k] = static_cast<uint8_t>(next + k);
                    }
                    const uint32_t stored = fifo_w_commit(f, commit);
                    for (uint32_t k = 0; k < stored; ++k) {
                        model.push_back(next++);
                    }
                }
                break;
            }
            case 1: {  // copy in
                uint8_t buf[128];
                for (uint32_t k = 0; k < n; ++k) {
                    buf[k] = static_cast<uint8_t>(next + k);
                }
                const uint32_t put = fifo_w_sampput(f, buf, n);
                for (uint32_t k = 0; k < put; ++k) {
                    model.push_back(next++);
                }
                break;
            }
            case 2: {  // read window
                const uint8_t* r = fifo_r_sampbuf(f, n);
                if (r) {
                    for (uint32_t k = 0; k < n; ++k) {
                        if (k >= model.size() || r[k] != model[k]) {
                            std::abort();
                        }
                    }
                }
                break;
            }
            case 3: {  // take out
                const uint32_t got = fifo_r_remove(f, n);
                if (got != (n < model.size() ? n : model.size())) {
                    std::abort();
                }
                model.erase(model.begin(), model.begin() + got);
                break;
            }
            default:  // a commit without a fresh window
                if (fifo_w_commit(f, n) != 0) {
                    std::abort();
                }
                break;
        }
        if (fifo_r_filled(f) != model.size()) {
            std::abort();
        }
        // Data moved into the pre-area by a read window add to the ring.
        if (fifo_r_filled(f) + fifo_w_empty(f) > f->ringEnd) {
            std::abort();
        }
    }
    fifo_free(f);
    return 0;
}
