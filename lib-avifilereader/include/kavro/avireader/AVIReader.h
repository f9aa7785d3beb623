// Read-only access to AVI files: the RIFF chunk walk, the main and stream
// headers, the old (idx1) index and the OpenDML super (indx) and standard
// (ix##) indexes, with sample-level access to one video and one audio stream.
//
// Every number in an AVI file is little-endian and is decoded field by field;
// no structure is ever read from the file as a whole.
//
// Operations report COM-style status codes and the simple getters of
// AVIFileReader their own two codes, all named in AVIResult.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/avireader/AVIResult.h"

class FileIO;
class BlockFileIO;

// A four-character code as the four bytes stand in the file, first byte least
// significant (the value a little-endian 32-bit read of those bytes gives).
constexpr uint32_t AVIFourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// avih: the main header.
struct _avimainheader {
    uint32_t fcc = 0;
    uint32_t cb = 0;
    uint32_t dwMicroSecPerFrame = 0;
    uint32_t dwMaxBytesPerSec = 0;
    uint32_t dwPaddingGranularity = 0;
    uint32_t dwFlags = 0;
    uint32_t dwTotalFrames = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwStreams = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    uint32_t dwReserved[4] = {0, 0, 0, 0};
};

// dmlh: the OpenDML extended header.
struct _aviextheader {
    uint32_t fcc = 0;
    uint32_t cb = 0;
    uint32_t dwGrandFrames = 0;
    uint32_t dwFuture[61] = {};
};

// strh: a stream header.
struct _avistreamheader {
    uint32_t fcc = 0;
    uint32_t cb = 0;
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint16_t wPriority = 0;
    uint16_t wLanguage = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
    struct {
        int16_t left = 0;
        int16_t top = 0;
        int16_t right = 0;
        int16_t bottom = 0;
    } rcFrame;
};

// strf of an audio stream (the first 20 bytes).
struct AVIWaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    uint8_t extra[2] = {0, 0};
};

// strf of a video stream: the bitmap header and what follows it.
struct AVIBitmapFormat {
    static constexpr uint32_t kHeaderSize = 40;
    static constexpr uint32_t kMaxExtra = 2192;

    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    uint32_t extraSize = 0;         // valid bytes in extra
    uint8_t extra[kMaxExtra] = {};  // palette or codec data
};

// One chunk header as read, and optionally its data.
// Reads a file through a window of buffered bytes with a position of its
// own, so that walking many small chunks costs no system call per chunk:
// the window is refilled only when a read leaves it, and reads larger than
// the window go to the file directly. The file size is read once.
class AVIChunkWindow {
public:
    static constexpr size_t kDefaultBytes = 64 * 1024;

    // A window over io (not owned) standing at `position`.
    AVIChunkWindow(FileIO* io, int64_t position, size_t windowBytes = kDefaultBytes);

    // The position the next read starts at.
    int64_t Position() const { return position_; }
    // The file's size, or -1 when it could not be read.
    int64_t FileSize() const { return fileSize_; }
    void Seek(int64_t position) { position_ = position; }
    // Reads `count` bytes at the position and moves past what came; returns
    // true when all of them came.
    bool Read(void* destination, uint64_t count);
    // Moves io's own file position to the window's: 0, or failure.
    AVIStatus Sync();

private:
    FileIO* io_;
    int64_t fileSize_ = -1;
    int64_t position_;
    std::vector<uint8_t> bytes_;
    int64_t bytesStart_ = 0;  // file position of bytes_[0]
    size_t bytesHeld_ = 0;
};

class CRIFFChunkAVIFileReaderLib {
public:
    uint32_t id = 0;
    uint64_t size = 0;  // from the file, raised by 1 when odd
    std::vector<uint8_t> data;
    bool hasData = false;
    uint32_t listType = 0;
    int64_t fileOffset = 0;

    // Reads the header at io's position; lists also give their type. JUNK is
    // skipped; any other chunk's data is read when readData is set. A chunk
    // that runs past the end of the file is refused.
    AVIStatus Read(FileIO* io, bool readData);
    // The same, through a window; io's own position is not moved.
    AVIStatus Read(AVIChunkWindow& window, bool readData);
    void Destroy();

    bool IsListChunk() const { return id == AVIFourCC("LIST"); }
    bool IsRiffChunk() const { return id == AVIFourCC("RIFF"); }
    bool IsJunkChunk() const { return id == AVIFourCC("JUNK"); }
    bool IsSTRHChunk() const { return id == AVIFourCC("strh"); }
    bool IsSTRFChunk() const { return id == AVIFourCC("strf"); }
    bool IsAVIHChunk() const { return id == AVIFourCC("avih"); }
    bool IsDMLHChunk() const { return id == AVIFourCC("dmlh"); }
    bool IsINDXChunk() const { return id == AVIFourCC("indx"); }
    bool IsIDX1Chunk() const { return id == AVIFourCC("idx1"); }
    bool IsIXnnChunk() const { return (id & 0xFFFF) == (AVIFourCC("ix00") & 0xFFFF); }

    bool HeaderCheck(uint32_t fcc) const { return id == fcc; }
    bool IdCheck(uint32_t type) const { return listType == type; }
    bool HeaderAndIdCheck(uint32_t fcc, uint32_t type) const { return HeaderCheck(fcc) && IdCheck(type); }
    bool VerifyAVI() const { return HeaderAndIdCheck(AVIFourCC("RIFF"), AVIFourCC("AVI ")); }
    bool VerifyAVIX() const { return HeaderAndIdCheck(AVIFourCC("RIFF"), AVIFourCC("AVIX")); }

    // Decode the data into the standard header structures (missing bytes read
    // as zero).
    void CopyToMainHeader(_avimainheader& out) const;
    void CopyToExtHeader(_aviextheader& out) const;
    void CopyToStreamHeader(_avistreamheader& out) const;

    uint64_t DataSize() const { return hasData ? data.size() : 0; }
};

class AVIIndexBase {
public:
    virtual ~AVIIndexBase() = default;
    virtual AVIStatus GetFrameInfo(unsigned int frame, long long& offset, unsigned int& size) = 0;
    virtual int32_t IsKeyFrame(unsigned int frame) = 0;
};

// The index of an AVI 1.0 file (idx1), one per stream.
class AVIOldIndex : public AVIIndexBase {
public:
    struct Entry {
        int64_t offset = 0;  // absolute file position of the chunk's data
        uint32_t size = 0;
        uint32_t flags = 0;
    };

    AVIStatus Allocate(uint32_t count);
    AVIStatus SetEntry(uint32_t i, int64_t offset, uint32_t size, uint32_t flags);
    AVIStatus GetFrameInfo(unsigned int frame, long long& offset, unsigned int& size) override;
    int32_t IsKeyFrame(unsigned int frame) override;
    void Destroy();
    uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }

private:
    std::vector<Entry> entries;
};

// The OpenDML super index (indx) of a stream and the standard index chunks
// (ix##) it points to, loaded on first use.
class AVISuperIndex : public AVIIndexBase {
public:
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kEntrySize = 16;
    static constexpr uint32_t kStdHeaderSize = 24;
    static constexpr uint32_t kStdEntrySize = 8;

    struct Entry {
        uint64_t qwOffset = 0;  // absolute position of an ix## chunk's header
        uint32_t dwSize = 0;
        uint32_t dwDuration = 0;
    };

    struct CFrameIndex {
        std::vector<uint8_t> data;  // the whole ix## chunk's data
        uint32_t startFrame = 0;
        uint32_t entries = 0;  // entries the data really holds
        bool loaded = false;

        bool Covers(uint32_t frame) const { return loaded && frame >= startFrame && frame - startFrame < entries; }
        void Lookup(uint32_t frame, long long& offset, unsigned int& size) const;
    };

    // The indx header.
    uint32_t fcc = 0;
    uint32_t cb = 0;
    uint16_t wLongsPerEntry = 0;
    uint8_t bIndexSubType = 0;
    uint8_t bIndexType = 0;
    uint32_t nEntriesInUse = 0;  // entries held (clamped to the chunk's data)
    uint32_t dwChunkId = 0;
    uint32_t dwReserved[3] = {0, 0, 0};

    AVIStatus InitializeFromINDX(const CRIFFChunkAVIFileReaderLib& chunk);
    AVIStatus Read(FileIO* io);
    uint32_t GetEntriesInUse() const { return static_cast<uint32_t>(entries.size()); }
    const Entry* GetEntry(uint32_t i) const { return i < entries.size() ? &entries[i] : nullptr; }
    AVIStatus GetFrameInfo(unsigned int frame, long long& offset, unsigned int& size) override;
    int32_t IsKeyFrame(unsigned int frame) override;
    void Destroy();

    bool HasFrameIndexes() const { return frameIndexes != nullptr; }
    // Loads every ix## chunk named by the entries (see AVIStream).
    AVIStatus LoadFrameIndexes(FileIO* io);

private:
    AVIStatus Find(unsigned int frame, long long& offset, unsigned int& size) const;

    std::vector<Entry> entries;
    std::unique_ptr<std::vector<CFrameIndex>> frameIndexes;
};

class AVIFileReader;

class AVIStream {
public:
    explicit AVIStream(AVIFileReader* owner) : owner(owner) {}
    virtual ~AVIStream() = default;
    AVIStream(const AVIStream&) = delete;
    AVIStream& operator=(const AVIStream&) = delete;

    virtual void Destroy();
    virtual uint32_t GetFormat() const { return header.fccHandler; }

    AVIStatus LoadFrameIndicesAsNeeded();
    AVIStatus LoadFrameIndices();

    bool initialised = false;
    _avistreamheader header;
    AVIFileReader* owner;
    AVISuperIndex superIndex;
    AVIOldIndex oldIndex;

protected:
    // The index in use: the super index when it has entries, else idx1's.
    AVIIndexBase& Index();
    AVIStatus Lookup(uint64_t chunk, long long& offset, unsigned int& size);
};

class AVIAudioStream : public AVIStream {
public:
    using AVIStream::AVIStream;

    void Destroy() override;
    AVIStatus Initialize(const _avistreamheader& h, const CRIFFChunkAVIFileReaderLib& strf);
    AVIStatus SetReadPointerToStart();
    AVIStatus SetReadPointerToSampleForVideoFrame(unsigned int frame, float fps, unsigned int& samplesPerFrame,
                                                  unsigned int blockSize);
    AVIStatus GetDataFromPosition(long long position, unsigned char* buffer, int count, unsigned int sampleSize,
                                  int* samplesRead, FileIO* io = nullptr);
    AVIStatus GetData(unsigned char* buffer, int count, unsigned int sampleSize, int* samplesRead,
                      FileIO* io = nullptr);
    AVIStatus FindAudioChunk(long long position, unsigned int sampleSize);

    AVIWaveFormat format;
    uint64_t m_currentChunk = 0;
    uint64_t sampleInChunk = 0;
    int64_t currentPosition = 0;

private:
    AVIStatus WalkToSample(uint64_t target, uint32_t blockSize);
};

class AVIVideoStream : public AVIStream {
public:
    using AVIStream::AVIStream;

    void Destroy() override;
    uint32_t GetFormat() const override { return header.fccHandler ? header.fccHandler : format.biCompression; }
    AVIStatus Initialize(const _avistreamheader& h, const CRIFFChunkAVIFileReaderLib& strf);
    unsigned int GetFrameSize(unsigned int frame);
    // Where frame's data lies, widened to whole blocks of `alignment` bytes
    // (0 means 512): AVI_S_OK, or AVI_E_FAIL when the index has no such
    // frame, the widened size would not fit 32 bits, or the data runs past
    // the end of the owner's file.
    AVIStatus GetSampleParameters(unsigned int frame, unsigned int alignment, unsigned int* size, int* offsetInBlock,
                                  unsigned long long* alignedPosition, unsigned int* alignedSize);
    AVIStatus ReadSample(FileIO* io, unsigned long long position, unsigned long long length, void* buffer,
                         unsigned long long* bytesRead);
    int32_t IsKeyFrame(unsigned int frame);
    void SetPixelAspectRatio(int num, int den);
    void ComputePixelAspectRatio(int width, int height);

    AVIBitmapFormat format;
    int32_t pixelAspect[2] = {1, 1};
};

class AVIFileReader {
public:
    AVIFileReader();
    ~AVIFileReader();
    AVIFileReader(const AVIFileReader&) = delete;
    AVIFileReader& operator=(const AVIFileReader&) = delete;

    // AVI_S_OK, or an AVI_E_* status when the file cannot be opened or read.
    AVIStatus OpenFile(const char* path);
    AVIStatus Destroy();

    // The int getters return kAVIGetterOk with the value, or
    // kAVIGetterNullOutput for a null output (AVIResult.h).
    int GetFrameRate(unsigned* rate, unsigned* scale);
    long long GetAvgTimePerFrame();
    int GetVideoDuration(int* duration);
    int GetFrameDimensions(int* width, int* height);
    int GetFrameFormat(int* width, int* height, int* format);
    uint32_t GetVideoFormat();
    int GetPixelAspectRatio(int* num, int* den);
    unsigned int Video_GetFrameSize(unsigned int frame);
    int32_t Video_IsKeyFrame(unsigned int frame);
    AVIStatus GetVideoSampleParameters(unsigned int frame, unsigned int alignment, unsigned* size, int* offsetInBlock,
                                       unsigned long long* alignedPosition, unsigned* alignedSize);
    AVIStatus ReadVideoSample(unsigned long long position, unsigned long long length, void* buffer,
                              unsigned long long* bytesRead);

    AVIStatus ResetAudioStream();
    AVIStatus ReadAudio(long long position, unsigned char* buffer, int count, int* samplesRead);
    int GetAudioFormat(int* format, bool* flag);
    int GetAudioDuration(int* duration);
    int GetAudioSampleRate(int* rate);
    int GetAudioSampleSize(int* size);
    int GetNumAudioChannels(short* channels);
    int GetNumAudioTracks(short* tracks);
    int GetAudioBitsPerSample(short* bits);

    FileIO* GetIO() const { return io.get(); }
    // The size of the open file, read once at open; -1 when none is open.
    int64_t FileSize() const { return fileSize; }
    const _avimainheader& MainHeader() const { return mainHeader; }
    const _aviextheader& ExtHeader() const { return extHeader; }
    AVIVideoStream& Video() { return video; }
    AVIAudioStream& Audio() { return audio; }

private:
    AVIStatus ParseStream(AVIChunkWindow& window, int64_t limit);
    // Loads the idx1 chunk at `position` as both streams' old index. `movi`
    // is the movi list's header position: offsets count from its type, or,
    // when the first entry says so, from the start of the file.
    AVIStatus LoadIndexFromIDX1(AVIChunkWindow& window, int64_t position, int64_t movi);
    void CloseFiles();

    std::unique_ptr<FileIO> io;
    std::unique_ptr<BlockFileIO> blockIO;
    bool opened = false;
    int64_t fileSize = -1;
    _avimainheader mainHeader;
    _aviextheader extHeader;
    AVIVideoStream video;
    AVIAudioStream audio;
};
