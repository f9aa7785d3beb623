// RIFF chunk headers and the header structures decoded from their data.
#include "AVIReader/AVIBytes.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

#include <cstring>

using avireader::Le32;
using avireader::LeCursor;

AVIChunkWindow::AVIChunkWindow(FileIO* io, int64_t position, size_t windowBytes)
    : io_(io), position_(position), bytes_(windowBytes > 0 ? windowBytes : 1) {
    int64_t size = 0;
    if (io_ && io_->getFileSize(&size) == 0) {
        fileSize_ = size;
    }
}

// Serves the request from the window while position_ falls inside it and refills it otherwise.
// With bytes 100 to 111 held and position_ at 108, a read of 8 copies 4 bytes, refills at 112 and
// copies the other 4. After a failure position_ stays behind the bytes already delivered.
bool AVIChunkWindow::Read(void* destination, uint64_t count) {
    if (!io_ || position_ < 0) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count) {
        const int64_t at = position_;
        if (at >= bytesStart_ && at < bytesStart_ + static_cast<int64_t>(bytesHeld_)) {
            const uint64_t held = bytesHeld_ - static_cast<size_t>(at - bytesStart_);
            const uint64_t take = held < count - done ? held : count - done;
            std::memcpy(out + done, bytes_.data() + (at - bytesStart_), take);
            done += take;
            position_ += static_cast<int64_t>(take);
            continue;
        }
        uint64_t got = 0;
        if (count - done >= bytes_.size()) {
            // Larger than the window: straight into the destination.
            io_->read(out + done, count - done, &got, at);
            position_ += static_cast<int64_t>(got);
            // This one direct read has to deliver everything that is left. The window still
            // describes the bytes it held before.
            return done + got == count;
        }
        io_->read(bytes_.data(), bytes_.size(), &got, at);
        bytesStart_ = at;
        bytesHeld_ = static_cast<size_t>(got);
        // A short refill is fine and the loop goes on with it; an empty one would repeat forever.
        if (got == 0) {
            return false;
        }
    }
    return true;
}

// Reads pass their own offset to the file, so its pointer has to be moved to position_ before code
// that relies on the pointer goes on.
AVIStatus AVIChunkWindow::Sync() {
    return io_ && position_ >= 0 && io_->setFilePointerOffset(position_, FIO_SetFPosFromStart) == 0 ? AVI_S_OK
                                                                                                    : AVI_E_FAIL;
}

AVIStatus CRIFFChunkAVIFileReaderLib::Read(FileIO* io, bool readData) {
    if (!io) {
        return AVI_E_POINTER;
    }
    // A window just large enough for a list header: the data of a chunk
    // goes straight from the file.
    AVIChunkWindow window(io, io->getFilePointerOffset(), 12);
    const AVIStatus status = Read(window, readData);
    // Runs after a failed read too, and its own result does not change the returned status.
    window.Sync();
    return status;
}

AVIStatus CRIFFChunkAVIFileReaderLib::Read(AVIChunkWindow& window, bool readData) {
    Destroy();
    fileOffset = window.Position();
    const int64_t fileSize = window.FileSize();
    if (fileOffset < 0 || fileSize < 0) {
        return AVI_E_FAIL;
    }
    uint8_t header[8];
    if (!window.Read(header, sizeof header)) {
        return AVI_E_FAIL;
    }
    id = Le32(header);
    const uint32_t stated = Le32(header + 4);
    // Kept in 64 bits so that the pad byte of 0xFFFFFFFF does not wrap to 0.
    size = static_cast<uint64_t>(stated) + (stated & 1u);
    // Only the stated size must fit, without the pad byte: at offset 100 a chunk stating 5 bytes
    // needs a file of 113 bytes, not 114. This also keeps the allocation for the data below within
    // the file's size, give or take that byte.
    if (static_cast<uint64_t>(fileOffset) + 8 + stated > static_cast<uint64_t>(fileSize)) {
        return AVI_E_FAIL;
    }

    if (IsListChunk() || IsRiffChunk()) {
        uint8_t type[4];
        if (stated < 4 || !window.Read(type, sizeof type)) {
            return AVI_E_FAIL;
        }
        // Reading stops right after the type, so the next chunk read from this window is the first
        // one inside the list.
        listType = Le32(type);
        return AVI_S_OK;
    }
    if (IsJunkChunk()) {
        window.Seek(window.Position() + static_cast<int64_t>(size));
        return AVI_S_OK;
    }
    // The position stays at the first data byte, so a caller that wants the next chunk has to skip
    // size bytes itself.
    if (!readData) {
        return AVI_S_OK;
    }
    // The buffer has the padded size but only the stated bytes are read, so a pad byte stays 0.
    data.assign(size, 0);
    hasData = true;
    if (stated > 0 && !window.Read(data.data(), stated)) {
        return AVI_E_FAIL;
    }
    // The pad byte may be missing at the very end of the file.
    if (size != stated) {
        window.Seek(fileOffset + 8 + static_cast<int64_t>(size));
    }
    return AVI_S_OK;
}

void CRIFFChunkAVIFileReaderLib::Destroy() {
    // Swapping with an empty vector gives the memory back, which clear() does not promise.
    std::vector<uint8_t>().swap(data);
    hasData = false;
    id = 0;
    size = 0;
    listType = 0;
    fileOffset = 0;
}

// A chunk read without its data has an empty block, so the fields decoded from it become 0. The
// order of the calls is the layout: moving one shifts the fields after it.
void CRIFFChunkAVIFileReaderLib::CopyToMainHeader(_avimainheader& out) const {
    LeCursor c(data);
    out.fcc = id;
    out.cb = static_cast<uint32_t>(size);
    out.dwMicroSecPerFrame = c.U32();
    out.dwMaxBytesPerSec = c.U32();
    out.dwPaddingGranularity = c.U32();
    out.dwFlags = c.U32();
    out.dwTotalFrames = c.U32();
    out.dwInitialFrames = c.U32();
    out.dwStreams = c.U32();
    out.dwSuggestedBufferSize = c.U32();
    out.dwWidth = c.U32();
    out.dwHeight = c.U32();
    for (uint32_t& r : out.dwReserved) {
        r = c.U32();
    }
}

void CRIFFChunkAVIFileReaderLib::CopyToExtHeader(_aviextheader& out) const {
    LeCursor c(data);
    out.fcc = id;
    out.cb = static_cast<uint32_t>(size);
    out.dwGrandFrames = c.U32();
    for (uint32_t& f : out.dwFuture) {
        f = c.U32();
    }
}

void CRIFFChunkAVIFileReaderLib::CopyToStreamHeader(_avistreamheader& out) const {
    LeCursor c(data);
    out.fcc = id;
    out.cb = static_cast<uint32_t>(size);
    out.fccType = c.U32();
    out.fccHandler = c.U32();
    out.dwFlags = c.U32();
    out.wPriority = c.U16();
    out.wLanguage = c.U16();
    out.dwInitialFrames = c.U32();
    out.dwScale = c.U32();
    out.dwRate = c.U32();
    out.dwStart = c.U32();
    out.dwLength = c.U32();
    out.dwSuggestedBufferSize = c.U32();
    out.dwQuality = c.U32();
    out.dwSampleSize = c.U32();
    out.rcFrame.left = c.S16();
    out.rcFrame.top = c.S16();
    out.rcFrame.right = c.S16();
    out.rcFrame.bottom = c.S16();
}
