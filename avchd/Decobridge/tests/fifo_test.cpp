// The element fifo against its edge cases, the bufstream pair, the
// resource lookup and the print callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kavro/Decobridge/fifo.h"

namespace {

std::vector<uint8_t> Bytes(uint32_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(first + i);
    }
    return v;
}

struct FifoDeleter {
    void operator()(fifo_struct* f) const { fifo_free(f); }
};
using Fifo = std::unique_ptr<fifo_struct, FifoDeleter>;

TEST(Fifo, Creation) {
    struct Case {
        uint32_t size, chunk, element;
        bool made;
        uint32_t ringStart;
    } cases[] = {
        {100, 200, 1, false, 0},         // size below chunk
        {100, 0, 1, true, 0},            // no pre-area
        {100, 10, 1, true, 9},           //
        {0xFFFFFFFFu, 16, 1, false, 0},  // ring end would not fit 32 bits
        {0x80000000u, 0, 2, false, 0},   // storage of 2^32 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.chunk << "/" << c.element);
        Fifo f(fifo_new(c.size, c.chunk, c.element));
        ASSERT_EQ(f != nullptr, c.made);
        if (f) {
            EXPECT_EQ(f->ringStart, c.ringStart);
            EXPECT_EQ(f->readIndex, c.ringStart);
            EXPECT_EQ(f->writeIndex, c.ringStart);
            EXPECT_EQ(f->ringEnd, c.size + c.ringStart);
            EXPECT_EQ(fifo_r_filled(f.get()), 0u);
        }
    }
    EXPECT_EQ(fifo_free(nullptr), 0);
}

// Puts `n` bytes in with a write window and commits them.
void Write(fifo_struct* f, const std::vector<uint8_t>& data) {
    uint8_t* w = fifo_w_sampbuf(f, static_cast<uint32_t>(data.size()));
    ASSERT_NE(w, nullptr);
    std::memcpy(w, data.data(), data.size());
    ASSERT_EQ(fifo_w_commit(f, static_cast<uint32_t>(data.size())), data.size());
}

TEST(Fifo, ReadWindowAcrossTheWrapUsesThePreArea) {
    // Ring of 100 with a pre-area of 29: put 10 bytes at the ring's end and
    // 20 at its start.
    Fifo f(fifo_new(100, 30, 1));
    Write(f.get(), Bytes(90, 0));
    EXPECT_EQ(fifo_r_remove(f.get(), 90), 90u);
    Write(f.get(), Bytes(10, 100));  // reaches ring end exactly
    EXPECT_EQ(f->writeIndex, f->ringEnd);
    Write(f.get(), Bytes(20, 110));  // begins at ring start
    EXPECT_EQ(f->writeIndex, f->ringStart + 20);
    EXPECT_EQ(fifo_r_filled(f.get()), 30u);
    EXPECT_EQ(fifo_r_sampbuf(f.get(), 31), nullptr);
    const uint8_t* r = fifo_r_sampbuf(f.get(), 25);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 30), Bytes(30, 100));
    EXPECT_EQ(f->readIndex, f->ringStart - 10);
}

TEST(Fifo, WriteWindowAcrossTheWrapIsMovedOnCommit) {
    Fifo f(fifo_new(100, 30, 1));
    Write(f.get(), Bytes(95, 0));
    EXPECT_EQ(fifo_r_remove(f.get(), 50), 50u);
    Write(f.get(), Bytes(20, 95));  // 5 at the end, 15 at ring start
    EXPECT_EQ(f->writeIndex, f->ringStart + 15);
    EXPECT_EQ(fifo_r_filled(f.get()), 65u);
    const uint8_t* r = fifo_r_sampbuf(f.get(), 45);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 45), Bytes(45, 50));
    EXPECT_EQ(fifo_r_remove(f.get(), 45), 45u);
    r = fifo_r_sampbuf(f.get(), 20);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 20), Bytes(20, 95));
}

TEST(Fifo, FullAndEmptyStayApart) {
    Fifo f(fifo_new(100, 10, 1));
    Write(f.get(), Bytes(60, 0));
    EXPECT_EQ(fifo_r_remove(f.get(), 40), 40u);
    // Free: 40 at the end, 40 in front of the read index less one.
    EXPECT_EQ(fifo_w_empty(f.get()), 79u);
    EXPECT_EQ(fifo_w_sampput(f.get(), Bytes(200, 60).data(), 200), 79u);
    EXPECT_EQ(fifo_w_empty(f.get()), 0u);
    EXPECT_EQ(fifo_r_filled(f.get()), 99u);
    EXPECT_EQ(fifo_w_sampbuf(f.get(), 1), nullptr);
    EXPECT_EQ(f->pendingIndex, 0u);
    EXPECT_EQ(fifo_w_commit(f.get(), 5), 0u);  // nothing granted, nothing stored
    EXPECT_EQ(fifo_r_filled(f.get()), 99u);
    // Taking out more than is stored empties the fifo.
    EXPECT_EQ(fifo_r_remove(f.get(), 500), 99u);
    EXPECT_EQ(fifo_r_filled(f.get()), 0u);
    // A ring filled from ring start to ring end holds its full size.
    Fifo g(fifo_new(50, 10, 1));
    EXPECT_EQ(fifo_w_sampput(g.get(), Bytes(50, 0).data(), 50), 50u);
    EXPECT_EQ(fifo_r_filled(g.get()), 50u);
    EXPECT_EQ(fifo_w_empty(g.get()), 0u);
}

TEST(Fifo, EightBitAudioBecomesSigned16) {
    Fifo f(fifo_new(64, 8, 2));
    const uint8_t samples[] = {0x00, 0x80, 0xFF, 0x7F};
    fifo_w_audio_put_8to16(f.get(), samples, 4);
    ASSERT_EQ(fifo_r_filled(f.get()), 4u);
    const uint8_t* r = fifo_r_sampbuf(f.get(), 4);
    ASSERT_NE(r, nullptr);
    int16_t out[4];
    std::memcpy(out, r, sizeof out);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 32512);
    EXPECT_EQ(out[3], -256);
}

uint32_t gSeenId = 0;
bufstream_tt* gSeenStream = nullptr;
uint32_t Handler(bufstream_tt* bs, uint32_t, uint32_t id, void*, uint32_t) {
    gSeenId = id;
    gSeenStream = bs;
    return 7;
}

TEST(FifoBuf, PairSlotsAndForwarding) {
    fifo_buf_struct* pair = new_fifo_buf(1000, 100);
    ASSERT_NE(pair, nullptr);
    bufstream_tt& w = pair->writer;
    bufstream_tt& r = pair->reader;
    EXPECT_EQ(w.flags, 1u);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(w.chunksize(&w), 99u);
    EXPECT_EQ(r.drive_struct, nullptr);
    EXPECT_EQ(w.auxinfo(&w, 0, 0xD1000, nullptr, 78), 0u);  // default reader handler
    r.auxinfo = Handler;
    EXPECT_EQ(w.auxinfo(&w, 0, 0xD1000, nullptr, 78), 7u);
    EXPECT_EQ(gSeenId, 0xD1000u);
    EXPECT_EQ(gSeenStream, &r);

    std::vector<uint8_t> data = Bytes(50, 1);
    EXPECT_EQ(w.copybytes(&w, data.data(), 50), 50u);
    EXPECT_EQ(r.usable_bytes(&r), 50u);
    std::vector<uint8_t> out(60);
    EXPECT_EQ(r.copybytes(&r, out.data(), 60), 0u);  // fewer stored than asked
    EXPECT_EQ(r.copybytes(&r, out.data(), 30), 30u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 30), Bytes(30, 1));
    EXPECT_EQ(r.usable_bytes(&r), 20u);
    free_fifo_buf(pair);
    free_fifo_buf(nullptr);
}

TEST(ResourceLookup, NamesAndPrinting) {
    EXPECT_EQ(get_rc("malloc"), reinterpret_cast<void*>(&malloc));
    EXPECT_EQ(get_rc("free"), reinterpret_cast<void*>(&free));
    EXPECT_EQ(get_rc("err_printf"), reinterpret_cast<void*>(&MyErrPrint));
    EXPECT_EQ(get_rc("prg_printf"), reinterpret_cast<void*>(&MyProgPrint));
    EXPECT_EQ(get_rc("wrn_printf"), reinterpret_cast<void*>(&MyWarnPrint));
    EXPECT_EQ(get_rc("inf_printf"), reinterpret_cast<void*>(&MyInfPrint));
    EXPECT_EQ(get_rc("Malloc"), nullptr);
    EXPECT_EQ(get_rc(nullptr), nullptr);

    testing::internal::CaptureStderr();
    MyErrPrint("%s", std::string(300, 'x').c_str());
    MyWarnPrint("w%d", 1);
    MyInfPrint("%s", "%s%n");  // written as it is, never used as a format again
    MyProgPrint("progress %d", 5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(254, 'x') + "\n" + "w1" + "%s%n");
}

}  // namespace
