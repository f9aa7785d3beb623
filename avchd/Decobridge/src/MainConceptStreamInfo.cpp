/*
 * Holds what a stream needs on its way from demuxer to decoder: a fifo for the main data, a second
 * one for MVC data, and the decoder handle. attach gives the fifo's writing end to the demuxer
 * settings and keeps the reading end here. Data is then read by requesting a window, using it and
 * confirming the bytes used.
 */
#include "kavro/Decobridge/MainConceptStreamInfo.h"

#include <cstdlib>

#include "kavro/Decobridge/DecobridgeLog.h"

namespace kavro::decobridge {

MainConceptStreamInfo::~MainConceptStreamInfo() {
    // The decoder is shut down while the fifos still exist. The main and MVC fifos must be
    // different pairs, because each is freed here.
    closeDecoder();
    std::free(settings_);
    std::free(mvcSettings_);
    free_fifo_buf(fifoDecode_);
    free_fifo_buf(fifoMVCDecode_);
}

// done comes before free, which ends the handle. Clearing the pointer makes repeated calls
// harmless.
void MainConceptStreamInfo::closeDecoder() {
    if (decodeBufStream_) {
        if (decodeBufStream_->done) {
            decodeBufStream_->done(decodeBufStream_, 0);
        }
        if (decodeBufStream_->free) {
            decodeBufStream_->free(decodeBufStream_);
        }
        decodeBufStream_ = nullptr;
    }
}

// Takes ownership of the fifo and replaces settings and pair, whichever stream they belong to. A
// pair attached again is kept, not freed.
void MainConceptStreamInfo::attach(int32_t stream, int32_t program, fifo_buf_struct* fifo,
                                   mpgdmux_stream_settings*& settings, fifo_buf_struct*& pair, bufstream_tt*& reader) {
    std::free(settings);
    settings = static_cast<mpgdmux_stream_settings*>(std::calloc(1, sizeof(mpgdmux_stream_settings)));
    if (pair != fifo) {
        free_fifo_buf(pair);
    }
    pair = fifo;
    reader = fifo ? &fifo->reader : nullptr;
    if (settings) {
        settings->program = program;
        settings->stream = stream;
        settings->bs = fifo ? &fifo->writer : nullptr;
    }
    if (reader) {
        // Stores this object's address, so the object must stay in place while the fifo is
        // attached.
        reader->drive_struct = this;
    }
}

void MainConceptStreamInfo::initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo) {
    attach(stream, program, fifo, settings_, fifoDecode_, demuxBufStream_);
    status_ = 1;
}

void MainConceptStreamInfo::setMVCStream(int32_t stream, int32_t program, fifo_buf_struct* fifo) {
    attach(stream, program, fifo, mvcSettings_, fifoMVCDecode_, demuxMVCStream_);
    bytesInMVCFifo_ = 0;
}

// Returns a window of at most n bytes without consuming them, or null if fewer than 4 are
// announced or the fifo cannot supply the window.
uint8_t* MainConceptStreamInfo::request(bufstream_tt* reader, int32_t announced, int32_t n, const char* emptyMessage) {
    if (announced < 4 || !reader) {
        Log("%s", emptyMessage);
        return nullptr;
    }
    const int32_t count = n < announced ? n : announced;
    return count > 0 ? reader->request(reader, static_cast<uint32_t>(count)) : nullptr;
}

uint8_t* MainConceptStreamInfo::requestData(int32_t n) {
    return request(demuxBufStream_, bytesInFifo_, n, "Stream empty return nil");
}

uint8_t* MainConceptStreamInfo::requestMVCData(int32_t n) {
    return request(demuxMVCStream_, bytesInMVCFifo_, n, "MVCStream empty return nil");
}

void MainConceptStreamInfo::confirmData(int32_t n) {
    if (demuxBufStream_ && n > 0) {
        demuxBufStream_->confirm(demuxBufStream_, static_cast<uint32_t>(n));
        // Stops at 0 if more is confirmed than was announced.
        bytesInFifo_ = bytesInFifo_ > n ? bytesInFifo_ - n : 0;
    }
}

void MainConceptStreamInfo::confirmMVCData(int32_t n) {
    if (demuxMVCStream_ && n > 0) {
        demuxMVCStream_->confirm(demuxMVCStream_, static_cast<uint32_t>(n));
        bytesInMVCFifo_ = bytesInMVCFifo_ > n ? bytesInMVCFifo_ - n : 0;
    }
}

}  // namespace kavro::decobridge
