// The AVI file reader: the chunk walk at open, the old index, and the
// getters the media engine reads.
#include "kavro/avireader/AVIReader.h"

#include "AVIReader/AVIBytes.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

using avireader::Le32;

namespace {

// The getters' convention: kAVIGetterNullOutput for a null output, else
// the value and kAVIGetterOk.
template <class T, class V>
int Put(T* out, V value) {
    if (!out) {
        return kAVIGetterNullOutput;
    }
    *out = static_cast<T>(value);
    return kAVIGetterOk;
}

constexpr uint32_t kAudioType = AVIFourCC("auds");
constexpr uint32_t kVideoType = AVIFourCC("vids");

// Whether a chunk header with the id and size of an idx1 entry stands at
// `header`.
bool ChunkAt(AVIChunkWindow& window, int64_t header, const uint8_t* entry) {
    uint8_t bytes[8];
    if (header < 0) {
        return false;
    }
    // The probe leaves the window where it read. LoadIndexFromIDX1 can afford that because the
    // idx1 data is already in memory and nothing more is read through the window afterwards.
    window.Seek(header);
    return window.Read(bytes, sizeof bytes) && Le32(bytes) == Le32(entry) && Le32(bytes + 4) == Le32(entry + 12);
}

// What an idx1 entry's offset is added to for the position of its data.
// Offsets count from the type of the movi list (whose header is at `movi`),
// but some muxers write file positions: when the first entry does not land
// on its chunk that way and does as a file position, the whole index holds
// file positions.
int64_t IndexBase(AVIChunkWindow& window, const uint8_t* first, int64_t movi) {
    // With movi at 2000 and the first chunk's header at 2012, a movi-relative entry holds 4 (2000
    // + 8 + 4), while a file-position entry holds 2012 itself. Both bases then give data at 2020:
    // 2016 + 4, or 8 + 2012.
    const int64_t offset = Le32(first + 8);
    if (!ChunkAt(window, movi + 8 + offset, first) && ChunkAt(window, offset, first)) {
        return 8;
    }
    // Also the answer when neither probe matches, so an entry that cannot be recognised is read as
    // movi-relative.
    return movi + 16;
}
}  // namespace

AVIFileReader::AVIFileReader() : video(this), audio(this) {}

AVIFileReader::~AVIFileReader() {
    Destroy();
}

void AVIFileReader::CloseFiles() {
    if (io) {
        io->close();
    }
    if (blockIO) {
        blockIO->close();
    }
    io.reset();
    blockIO.reset();
    opened = false;
    // With the size at -1, AVIVideoStream::GetSampleParameters refuses each frame, even one whose
    // index entry is still held.
    fileSize = -1;
}

AVIStatus AVIFileReader::Destroy() {
    video.Destroy();
    audio.Destroy();
    if (opened) {
        CloseFiles();
    }
    mainHeader = _avimainheader{};
    extHeader = _aviextheader{};
    return AVI_S_OK;
}

AVIStatus AVIFileReader::OpenFile(const char* path) {
    CloseFiles();
    // Two handles on the same path: headers, indexes and audio are read through io, video samples
    // through blockIO. If either cannot be opened, both are closed.
    io = std::make_unique<FileIO>();
    blockIO = std::make_unique<BlockFileIO>();
    opened = true;
    if (!path || io->openRead(path) != 0 || blockIO->openRead(path) != 0) {
        CloseFiles();
        return AVI_E_FAIL;
    }

    // The walk reads chunk headers through a window, so that a stretch of
    // empty chunks (zero-filled bytes) costs no system call per chunk.
    AVIChunkWindow window(io.get(), 0);
    fileSize = window.FileSize();
    CRIFFChunkAVIFileReaderLib chunk;
    if (chunk.Read(window, true) != AVI_S_OK || !chunk.VerifyAVI()) {
        return AVI_E_FAIL;
    }
    bool haveMainHeader = false;
    bool haveExtHeader = false;
    // Reading a list gives only its header and type, so the next Read lands on its first member
    // and nested lists need no recursion. The loop ends at the movi list or on a failure, which
    // includes reaching the end of the file without one.
    for (;;) {
        if (chunk.Read(window, true) != AVI_S_OK) {
            return AVI_E_FAIL;
        }
        if (chunk.IsListChunk() && chunk.listType == AVIFourCC("strl")) {
            if (ParseStream(window, chunk.fileOffset + static_cast<int64_t>(chunk.size)) != AVI_S_OK) {
                return AVI_E_FAIL;
            }
        } else if (chunk.IsListChunk() && chunk.listType == AVIFourCC("movi")) {
            const int64_t movi = chunk.fileOffset;
            // idx1 is expected right behind the movi list, 8 header bytes plus the size on: a list
            // at 2000 with size 5004 puts it at 7012. A file without idx1 is refused even when its
            // streams have super indexes, and so is one with no avih before movi.
            if (LoadIndexFromIDX1(window, movi + static_cast<int64_t>(chunk.size) + 8, movi) != AVI_S_OK ||
                !haveMainHeader) {
                return AVI_E_FAIL;
            }
            // GetVideoDuration reads only dwGrandFrames, so without a dmlh before movi the avih
            // count has to stand in for it.
            if (!haveExtHeader) {
                extHeader.dwGrandFrames = mainHeader.dwTotalFrames;
            }
            return AVI_S_OK;
        } else if (chunk.IsAVIHChunk()) {
            chunk.CopyToMainHeader(mainHeader);
            haveMainHeader = true;
        } else if (chunk.IsDMLHChunk()) {
            chunk.CopyToExtHeader(extHeader);
            haveExtHeader = true;
        }
        // Other lists are walked member by member; other chunks are dropped.
    }
}

AVIStatus AVIFileReader::ParseStream(AVIChunkWindow& window, int64_t limit) {
    if (!io || !blockIO) {
        return AVI_E_FAIL;
    }
    // strh and strf must come first and in this order, because the type in strh decides how strf
    // is decoded.
    CRIFFChunkAVIFileReaderLib strh;
    if (strh.Read(window, true) != AVI_S_OK || !strh.IsSTRHChunk()) {
        return AVI_E_FAIL;
    }
    _avistreamheader header;
    strh.CopyToStreamHeader(header);
    CRIFFChunkAVIFileReaderLib strf;
    if (strf.Read(window, true) != AVI_S_OK || !strf.IsSTRFChunk()) {
        return AVI_E_FAIL;
    }

    AVIStream* stream = nullptr;
    if (header.fccType == kAudioType) {
        audio.m_currentChunk = 0;
        audio.currentPosition = 0;
        if (audio.Initialize(header, strf) != AVI_S_OK) {
            return AVI_E_FAIL;
        }
        stream = &audio;
    } else if (header.fccType == kVideoType) {
        if (video.Initialize(header, strf) != AVI_S_OK) {
            return AVI_E_FAIL;
        }
        stream = &video;
    } else {
        // Streams of other types do not fail the open. Their remaining members are left to
        // OpenFile's loop, which drops them.
        return AVI_S_OK;
    }

    while (window.Position() < limit) {
        CRIFFChunkAVIFileReaderLib member;
        if (member.Read(window, true) != AVI_S_OK) {
            return AVI_E_FAIL;
        }
        // A super index with entries takes precedence over the idx1 entries loaded later, since
        // AVIStream::Index looks at it first.
        if (member.IsINDXChunk() && stream->superIndex.InitializeFromINDX(member) != AVI_S_OK) {
            return AVI_E_FAIL;
        }
    }
    return AVI_S_OK;
}

AVIStatus AVIFileReader::LoadIndexFromIDX1(AVIChunkWindow& window, int64_t position, int64_t movi) {
    if (!io || !blockIO || position < 0) {
        return AVI_E_FAIL;
    }
    window.Seek(position);
    CRIFFChunkAVIFileReaderLib chunk;
    if (chunk.Read(window, true) != AVI_S_OK || !chunk.IsIDX1Chunk()) {
        return AVI_E_FAIL;
    }
    // Bytes after the last whole 16-byte entry are ignored: 40 bytes give 2 entries.
    const size_t n = chunk.data.size() / 16;
    const uint8_t* d = chunk.data.data();
    const int64_t base = n > 0 ? IndexBase(window, d, movi) : movi + 16;
    // The third byte of the id tells the kind: 'd' in 00dc is video, 'w' in 01wb is audio. The
    // stream number in the first two bytes is not looked at, and entries of other kinds go into
    // neither index.
    auto kind = [d](size_t i) { return d[i * 16 + 2]; };
    uint32_t videoCount = 0;
    uint32_t audioCount = 0;
    // This pass only counts, so that both indexes have their size before they are filled. The
    // second pass must sort entries by the same test, or v and a would no longer match the
    // allocated counts.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t k = kind(i);
        videoCount += (k == 'd' || k == 'i' || k == 'x');
        audioCount += (k == 'w');
    }
    audio.oldIndex.Allocate(audioCount);
    video.oldIndex.Allocate(videoCount);
    uint32_t v = 0;
    uint32_t a = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = d + i * 16;
        const uint8_t k = kind(i);
        const int64_t offset = base + Le32(e + 8);
        if (k == 'd' || k == 'i' || k == 'x') {
            video.oldIndex.SetEntry(v++, offset, Le32(e + 12), Le32(e + 4));
        } else if (k == 'w') {
            audio.oldIndex.SetEntry(a++, offset, Le32(e + 12), Le32(e + 4));
        }
    }
    return AVI_S_OK;
}

// ---- video -----------------------------------------------------------------

int AVIFileReader::GetFrameRate(unsigned* rate, unsigned* scale) {
    if (!rate || !scale) {
        return kAVIGetterNullOutput;
    }
    *rate = video.header.dwRate;
    *scale = video.header.dwScale;
    return kAVIGetterOk;
}

long long AVIFileReader::GetAvgTimePerFrame() {
    // The result is in units of 100 ns, 10,000,000 to the second: rate 25 and scale 1 give 400000.
    // A zero in either field gives 0 instead of a division by zero.
    if (video.header.dwRate == 0 || video.header.dwScale == 0) {
        return 0;
    }
    const float fps = static_cast<float>(video.header.dwRate) / static_cast<float>(video.header.dwScale);
    return static_cast<long long>(10000000.0f / fps);
}

int AVIFileReader::GetVideoDuration(int* duration) {
    // The duration counts units of 1/dwRate second: 300 frames at scale 1001 give 300300, which at
    // rate 30000 is 10.01 seconds.
    return Put(duration, video.header.dwScale * extHeader.dwGrandFrames);
}

int AVIFileReader::GetFrameDimensions(int* width, int* height) {
    if (!width || !height) {
        return kAVIGetterNullOutput;
    }
    *width = video.format.biWidth;
    *height = video.format.biHeight;
    return kAVIGetterOk;
}

int AVIFileReader::GetFrameFormat(int* width, int* height, int* format) {
    if (!width || !height || !format) {
        return kAVIGetterNullOutput;
    }
    // Without an initialised video stream the outputs become 0 and the null-output code is
    // returned, although no pointer is null.
    if (!video.initialised) {
        *width = *height = *format = 0;
        return kAVIGetterNullOutput;
    }
    *width = video.format.biWidth;
    *height = video.format.biHeight;
    *format = static_cast<int>(video.GetFormat());
    return kAVIGetterOk;
}

uint32_t AVIFileReader::GetVideoFormat() {
    return video.GetFormat();
}

int AVIFileReader::GetPixelAspectRatio(int* num, int* den) {
    if (!num || !den) {
        return kAVIGetterNullOutput;
    }
    *num = video.pixelAspect[0];
    *den = video.pixelAspect[1];
    return kAVIGetterOk;
}

unsigned int AVIFileReader::Video_GetFrameSize(unsigned int frame) {
    return video.GetFrameSize(frame);
}

int32_t AVIFileReader::Video_IsKeyFrame(unsigned int frame) {
    return video.IsKeyFrame(frame);
}

AVIStatus AVIFileReader::GetVideoSampleParameters(unsigned int frame, unsigned int alignment, unsigned* size,
                                                  int* offsetInBlock, unsigned long long* alignedPosition,
                                                  unsigned* alignedSize) {
    return video.GetSampleParameters(frame, alignment, size, offsetInBlock, alignedPosition, alignedSize);
}

AVIStatus AVIFileReader::ReadVideoSample(unsigned long long position, unsigned long long length, void* buffer,
                                         unsigned long long* bytesRead) {
    // Position and length are normally the alignedPosition and alignedSize from
    // GetVideoSampleParameters; the frame then starts offsetInBlock bytes into the buffer.
    return video.ReadSample(blockIO.get(), position, length, buffer, bytesRead);
}

// ---- audio -----------------------------------------------------------------

AVIStatus AVIFileReader::ResetAudioStream() {
    return audio.SetReadPointerToStart();
}

AVIStatus AVIFileReader::ReadAudio(long long position, unsigned char* buffer, int count, int* samplesRead) {
    // position, count and samplesRead are in blocks of dwSampleSize bytes, so the buffer must hold
    // count * dwSampleSize bytes. A sample size of 0 in the header makes the read fail.
    return audio.GetDataFromPosition(position, buffer, count, audio.header.dwSampleSize, samplesRead, io.get());
}

int AVIFileReader::GetAudioFormat(int* format, bool* flag) {
    if (format) {
        *format = static_cast<int>(audio.header.fccHandler);
    }
    if (flag) {
        *flag = false;
    }
    return kAVIGetterOk;
}

int AVIFileReader::GetAudioDuration(int* duration) {
    return Put(duration, audio.header.dwLength);
}

int AVIFileReader::GetAudioSampleRate(int* rate) {
    // A zero scale cannot be divided by and is answered with the same code as a null output. Rate
    // 176400 with scale 4 gives 44100; a fraction is cut off.
    if (!rate || audio.header.dwScale == 0) {
        return kAVIGetterNullOutput;
    }
    *rate = static_cast<int>(audio.header.dwRate / audio.header.dwScale);
    return kAVIGetterOk;
}

int AVIFileReader::GetAudioSampleSize(int* size) {
    return Put(size, audio.header.dwSampleSize);
}

int AVIFileReader::GetNumAudioChannels(short* channels) {
    return Put(channels, audio.format.nChannels);
}

int AVIFileReader::GetNumAudioTracks(short* tracks) {
    // The count is fixed: it is 1 even when the file has no audio stream.
    return Put(tracks, 1);
}

int AVIFileReader::GetAudioBitsPerSample(short* bits) {
    return Put(bits, audio.format.wBitsPerSample);
}
