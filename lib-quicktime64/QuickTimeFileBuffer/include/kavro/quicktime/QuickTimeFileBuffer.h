// File access for the movie-file library: a descriptor handle with
// positioned reads and writes, block-aligned byte windows with big-endian
// field access, and readers that fill a window from a region of a file.
// Every operation returns a status (0 for success), named by layer in
// QuickTimeResult.h; nothing throws.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "kavro/quicktime/QuickTimeResult.h"
#include "kavro/threadpool/ThreadPoolLib.h"

// Argument of FileIO::openWrite.
enum FIO_OpenWriteStyle : uint32_t {
    FIO_OpenWriteAppend = 0,    // writes go to the end of an existing file
    FIO_OpenWriteTruncate = 1,  // an existing file is emptied
    FIO_OpenWriteInPlace = 2,   // an existing file keeps its bytes; writes start at 0
};

// Argument of FileIO::setFilePointerOffset.
enum FIO_SetFPosMethod : uint32_t {
    FIO_SetFPosFromStart = 0,
    FIO_SetFPosFromCurrent = 1,
    FIO_SetFPosFromEnd = 2,
};

// A thin handle over a POSIX file descriptor. Results: 0 success, 1 short or
// failed transfer, 3 not open, not allowed, not supported or a failed call.
class FileIO {
public:
    FileIO();
    virtual ~FileIO();
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;

    // Opens a regular file or a block device for reading; 3 for anything
    // else (a FIFO, a socket, a character device, a folder), at once.
    virtual uint32_t openRead(const char* path);
    virtual uint32_t openWrite(const char* path, FIO_OpenWriteStyle style);
    virtual uint32_t openReadWrite(const char* path, FIO_OpenWriteStyle style);
    virtual uint32_t close();
    // Reads count bytes at the current offset; delivered (may be null)
    // receives the number that came. 0 only when all count bytes came.
    virtual uint32_t read(void* destination, uint64_t count, uint64_t* delivered);
    virtual uint32_t read(void* destination, uint64_t count, uint64_t* delivered, int64_t fileOffset);
    virtual uint32_t write(const void* source, uint64_t count);
    virtual uint32_t write(const void* source, uint64_t count, int64_t fileOffset);
    virtual int64_t getFilePointerOffset();
    virtual uint32_t setFilePointerOffset(int64_t offset, FIO_SetFPosMethod method);
    virtual bool canRead();
    virtual bool canWrite();
    virtual uint32_t getFileSize(int64_t* size);

    bool isOpen() const { return open_; }
    int32_t descriptor() const { return fd_; }

protected:
    bool open_;
    bool readable_;
    bool writable_;
    int32_t fd_;
};

// A FileIO that knows the block size of the device holding the file and
// accepts a read that ends less than one block short (the file's last,
// partial block).
class BlockFileIO : public FileIO {
public:
    BlockFileIO();
    ~BlockFileIO() override;

    uint32_t openRead(const char* path) override;
    uint32_t openWrite(const char* path, FIO_OpenWriteStyle style) override;
    uint32_t openReadWrite(const char* path, FIO_OpenWriteStyle style) override;
    uint32_t read(void* destination, uint64_t count, uint64_t* delivered) override;
    uint32_t read(void* destination, uint64_t count, uint64_t* delivered, int64_t fileOffset) override;
    uint32_t write(const void* source, uint64_t count) override;
    uint32_t write(const void* source, uint64_t count, int64_t fileOffset) override;

    // The logical block size of the device that holds path (512 when the
    // device does not tell). 3 for a null path; 0 otherwise.
    static uint32_t getFileSystemBlockSize(const char* path, uint32_t* blockSize);

    uint32_t blockSize() const { return blockSize_; }

protected:
    uint32_t ApplyShortReadRule(uint32_t result, uint64_t count, uint64_t* delivered, uint64_t got) const;

    uint32_t blockSize_;
};

// Memory source for buffers that must not use the C library directly.
// Memory from AllocateAligned goes back through FreeAligned.
class QuickTime64IAllocator {
public:
    virtual void* Allocate(size_t size) = 0;
    virtual void Free(void* pointer) = 0;
    virtual void* AllocateAligned(size_t size, size_t alignment) = 0;
    virtual void FreeAligned(void* pointer) = 0;

protected:
    ~QuickTime64IAllocator() {}
};

// An aligned byte buffer that owns its memory, borrows the caller's, or
// draws it from an allocator.
class GenericBuffer {
public:
    explicit GenericBuffer(QuickTime64IAllocator* allocator = nullptr);
    ~GenericBuffer();
    GenericBuffer(const GenericBuffer&) = delete;
    GenericBuffer& operator=(const GenericBuffer&) = delete;

    // 0, or 1 when no memory came (the buffer is then empty). Memory that is
    // owned, large enough and aligned enough is kept.
    uint32_t Alloc(uint64_t size, uint64_t alignment, void* externalMemory);
    uint32_t Release();

    uint8_t* data;
    uint64_t capacity;
    uint64_t alignment;
    bool external;
    QuickTime64IAllocator* allocator;
};

// A block-aligned window of file bytes with a read/write position. Every
// access addresses data + lead + position; position + remaining == length.
// Results: 4 nothing left to read, 5 no room to write or a seek past the
// end, 6 a seek before the start, 7 a bad seek origin.
class FileBuffer : public GenericBuffer {
public:
    explicit FileBuffer(QuickTime64IAllocator* allocator = nullptr);

    // Sizes the window for count bytes at filePosition on a device with the
    // given block size. 0, or 1 when the memory cannot be had or the window
    // would not fit in 64 bits (the window is then empty).
    uint32_t Alloc(uint64_t count, int64_t filePosition, uint64_t blockSize);

    // origin: 0 from the start, 1 from the current position, 2 from the end.
    uint32_t Seek(int64_t offset, int32_t origin);

    uint32_t ReadUInt8(uint8_t* value);
    uint32_t ReadUInt16(uint16_t* value);
    uint32_t ReadUInt32(uint32_t* value);
    uint32_t ReadUInt64(uint64_t* value);
    uint32_t ReadBytes(void* destination, uint64_t count);
    uint32_t WriteUInt8(uint8_t value);
    uint32_t WriteUInt16(uint16_t value);
    uint32_t WriteUInt32(uint32_t value);
    uint32_t WriteUInt64(uint64_t value);
    uint32_t WriteBytes(const void* source, uint64_t count);

    // The first requested byte and the current byte.
    uint8_t* Begin() const { return data ? data + lead : nullptr; }
    uint8_t* Current() const { return data ? data + lead + position : nullptr; }

    int64_t lead;
    uint64_t span;
    int64_t position;
    int64_t remaining;
    int64_t length;

private:
    uint32_t ReadBigEndian(uint64_t* value, unsigned width);
    uint32_t WriteBigEndian(uint64_t value, unsigned width);
    // A big-endian field as wide as T; value may be null to skip it.
    template <class T>
    uint32_t ReadField(T* value);
};

// The target of a sample read.
class QuickTimeMediaSampleBuffer : public FileBuffer {
public:
    explicit QuickTimeMediaSampleBuffer(QuickTime64IAllocator* allocator = nullptr) : FileBuffer(allocator) {}
};

// Fills a FileBuffer with a region of a file. Results: 1 no handle or the
// open failed, 2 handle not readable (or the read was refused or failed),
// 4 the positioned read failed, 6 no memory for the buffer, 8 nothing to
// wait for, 9 a read already outstanding on the buffer, 10 the file ended
// inside the requested range.
class FileReader {
public:
    virtual ~FileReader() {}
    virtual uint32_t Open(const char* path) = 0;
    virtual uint32_t Read(FileBuffer& buffer, int64_t filePosition, uint64_t count) = 0;
    virtual uint32_t Wait(FileBuffer& buffer) = 0;
    virtual uint32_t Close() = 0;
};

// The handle, ownership and block size shared by both readers.
class FileReaderHandle {
public:
    FileIO* GetHandle() const { return handle_; }
    uint64_t GetBlockSize() const { return blockSize_; }
    // For callers that know the device better than the open did.
    void SetBlockSize(uint64_t blockSize) { blockSize_ = blockSize ? blockSize : 512; }

protected:
    uint32_t OpenPath(const char* path);
    uint32_t Adopt(FileIO* handle);
    uint32_t CloseHandle();

    FileIO* handle_ = nullptr;
    bool ownsHandle_ = true;
    uint64_t blockSize_ = 512;
};

// Reads at once.
class SyncFileReader : public FileReader, public FileReaderHandle {
public:
    explicit SyncFileReader(const char* path = nullptr);
    explicit SyncFileReader(FileIO* handle);
    ~SyncFileReader() override;
    SyncFileReader(const SyncFileReader&) = delete;
    SyncFileReader& operator=(const SyncFileReader&) = delete;

    uint32_t Open(const char* path) override;
    uint32_t Open(FileIO* handle);
    uint32_t Read(FileBuffer& buffer, int64_t filePosition, uint64_t count) override;
    uint32_t Wait(FileBuffer& buffer) override;
    uint32_t Close() override;
};

// Hands each read to its one worker thread; Wait collects it. The buffer
// must not be touched between Read and Wait.
class AsyncFileReader : public FileReader, public ThreadPoolLibThreadPool, public FileReaderHandle {
public:
    class AsyncFileReaderMessage : public ThreadPoolLibProcessMessage {
    public:
        AsyncFileReaderMessage();
        ~AsyncFileReaderMessage() override;

        uint32_t prepare(FileIO* handle, uint8_t* destination, uint64_t span, int64_t fileOffset, uint64_t wanted);
        uint32_t ProcessMessage(void* message) override;
        // Blocks until the worker is done: 0, 5 (file ended short) or 6;
        // 1 when the message was never prepared.
        uint32_t wait();

    private:
        void SignalCompletion(bool failed, uint32_t status);

        // The request, set once by prepare and read by the worker.
        std::mutex requestMutex_;
        FileIO* handle_ = nullptr;        // guarded by requestMutex_ until started_
        uint8_t* destination_ = nullptr;  // guarded by requestMutex_ until started_
        uint64_t wanted_ = 0;             // guarded by requestMutex_ until started_
        uint64_t span_ = 0;               // guarded by requestMutex_ until started_
        int64_t fileOffset_ = 0;          // guarded by requestMutex_ until started_
        bool prepared_ = false;           // guarded by requestMutex_
        bool started_ = false;            // guarded by requestMutex_

        // The outcome, signalled by the worker.
        std::mutex completionMutex_;
        std::condition_variable completion_;  // waited on with completionMutex_
        int32_t signalled_ = 0;               // guarded by completionMutex_
        bool failed_ = false;                 // guarded by completionMutex_
        uint32_t status_ = 0;                 // guarded by completionMutex_
    };

    explicit AsyncFileReader(const char* path = nullptr);
    explicit AsyncFileReader(FileIO* handle);
    ~AsyncFileReader() override;

    uint32_t Open(const char* path) override;
    uint32_t Open(FileIO* handle);
    uint32_t Read(FileBuffer& buffer, int64_t filePosition, uint64_t count) override;
    uint32_t Wait(FileBuffer& buffer) override;
    uint32_t Close() override;

    static void* ThreadPoolWorkerProc(void* reader);
    uint32_t ProcessAsyncReadRequests();

private:
    void StartWorker();
    void FinishOutstandingReads();

    std::mutex pendingMutex_;
    // Reads started and not yet waited for, by target buffer.
    std::map<FileBuffer*, std::unique_ptr<AsyncFileReaderMessage>> pending_;  // guarded by pendingMutex_
    bool workerRunning_ = false;
};
