// RIFF chunk headers and the header structures decoded from their data.
#include "AVIReader/AVIBytes.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

using avireader::Le32;
using avireader::LeCursor;

AVIStatus CRIFFChunkAVIFileReaderLib::Read(FileIO* io, bool readData) {
    if (!io) {
        return AVI_E_POINTER;
    }
    Destroy();
    fileOffset = io->getFilePointerOffset();
    if (fileOffset < 0) {
        return AVI_E_FAIL;
    }
    uint8_t header[8];
    uint64_t got = 0;
    if (io->read(header, sizeof header, &got) != 0 || got != sizeof header) {
        return AVI_E_FAIL;
    }
    id = Le32(header);
    const uint32_t stated = Le32(header + 4);
    // Kept in 64 bits so that the pad byte of 0xFFFFFFFF does not wrap to 0.
    size = static_cast<uint64_t>(stated) + (stated & 1u);

    int64_t fileSize = 0;
    if (io->getFileSize(&fileSize) != 0 || static_cast<uint64_t>(fileOffset) + 8 + stated >
                                               static_cast<uint64_t>(fileSize)) {
        return AVI_E_FAIL;
    }

    if (IsListChunk() || IsRiffChunk()) {
        uint8_t type[4];
        if (stated < 4 || io->read(type, sizeof type, &got) != 0 || got != sizeof type) {
            return AVI_E_FAIL;
        }
        listType = Le32(type);
        return AVI_S_OK;
    }
    if (IsJunkChunk()) {
        return io->setFilePointerOffset(static_cast<int64_t>(size), FIO_SetFPosFromCurrent) == 0
                   ? AVI_S_OK
                   : AVI_E_FAIL;
    }
    if (!readData) {
        return AVI_S_OK;
    }
    data.assign(size, 0);
    hasData = true;
    if (stated > 0 && (io->read(data.data(), stated, &got) != 0 || got != stated)) {
        return AVI_E_FAIL;
    }
    // The pad byte may be missing at the very end of the file.
    if (size != stated) {
        io->setFilePointerOffset(fileOffset + 8 + static_cast<int64_t>(size),
                                 FIO_SetFPosFromStart);
    }
    return AVI_S_OK;
}

void CRIFFChunkAVIFileReaderLib::Destroy() {
    std::vector<uint8_t>().swap(data);
    hasData = false;
    id = 0;
    size = 0;
    listType = 0;
    fileOffset = 0;
}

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
