// The base of the decoder bridge's stream objects: one demultiplexed
// elementary stream with its fifo pair (and, for 3D video, the second
// view's pair), the count of bytes the demultiplexer announced and has not
// been taken out, and the decoder's input bufstream that a subclass opens.
//
// Status: 0 created, 1 attached to a fifo, 2 decoder open, 3 decoding.
//
// Ownership: the object owns its fifo pairs, its settings records and its
// decoder. The reader side's drive_struct points back at the object, so a
// notification handler installed in the reader's auxinfo slot finds it.
// Threading: none inside; driven from the demultiplexer's notifications on
// the thread that pushes the demultiplexer.
#pragma once

#include <cstdint>

#include "kavro/Decobridge/fifo.h"
#include "kavro/compat/mcsdk/mcsdk.h"

namespace kavro::decobridge {

class MainConceptStreamInfo {
public:
    MainConceptStreamInfo() = default;
    virtual ~MainConceptStreamInfo();
    MainConceptStreamInfo(const MainConceptStreamInfo&) = delete;
    MainConceptStreamInfo& operator=(const MainConceptStreamInfo&) = delete;

    // Attaches the stream (takes the pair over). Status 1.
    void initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo);
    // Attaches the second view's pair the same way, replacing an earlier
    // one; the status is unchanged.
    void setMVCStream(int32_t stream, int32_t program, fifo_buf_struct* fifo);

    // Returns: the settings records, for the demultiplexer (null before
    // attaching).
    mpgdmux_stream_settings* settings() { return settings_; }
    mpgdmux_stream_settings* MVCSettings() { return mvcSettings_; }

    // Returns: a read window of min(n, announced) bytes; null (logged) with
    // fewer than 4 announced bytes or when the fifo has no such window.
    uint8_t* requestData(int32_t n);
    uint8_t* requestMVCData(int32_t n);
    // Takes n bytes out of the fifo and from the announced count.
    void confirmData(int32_t n);
    void confirmMVCData(int32_t n);
    // Adds to the announced count (kept within 0 … INT32_MAX).
    void addFifoCount(int32_t n) { bytesInFifo_ = Add(bytesInFifo_, n); }
    void addMVCFifoCount(int32_t n) { bytesInMVCFifo_ = Add(bytesInMVCFifo_, n); }

    int32_t bytes_in_fifo() const { return bytesInFifo_; }
    int32_t bytesInMVCFifo() const { return bytesInMVCFifo_; }
    int32_t status() const { return status_; }
    int32_t streamType() const { return streamType_; }

protected:
    // Ends and releases the decoder's bufstream.
    void closeDecoder();

    mpgdmux_stream_settings* settings_ = nullptr;  // owned
    bufstream_tt* demuxBufStream_ = nullptr;       // reader side of fifoDecode_
    bufstream_tt* decodeBufStream_ = nullptr;      // owned decoder
    fifo_buf_struct* fifoDecode_ = nullptr;        // owned
    int32_t status_ = 0;
    int32_t bytesInFifo_ = 0;
    int32_t streamType_ = 0;
    bufstream_tt* demuxMVCStream_ = nullptr;          // reader side of fifoMVCDecode_
    fifo_buf_struct* fifoMVCDecode_ = nullptr;        // owned
    mpgdmux_stream_settings* mvcSettings_ = nullptr;  // owned
    int32_t bytesInMVCFifo_ = 0;

private:
    static int32_t Add(int32_t count, int32_t n) {
        const int64_t sum = int64_t(count) + n;
        return sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }
    uint8_t* request(bufstream_tt* reader, int32_t announced, int32_t n, const char* emptyMessage);
    void attach(int32_t stream, int32_t program, fifo_buf_struct* fifo, mpgdmux_stream_settings*& settings,
                fifo_buf_struct*& pair, bufstream_tt*& reader);
};

}  // namespace kavro::decobridge
