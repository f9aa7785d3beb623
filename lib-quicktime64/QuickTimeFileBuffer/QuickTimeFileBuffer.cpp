/*
 * Moves bytes between files and memory in three layers: file handles over the POSIX calls, buffers
 * that own aligned memory, and readers that join the two. A reader widens each request to whole
 * blocks, lets the buffer allocate that span, fills it from the handle and leaves a window on the
 * bytes that were asked for. The buffer then decodes or encodes big-endian numbers within that
 * window. The asynchronous reader hands the file access to a worker thread and keeps a table of
 * unfinished reads keyed by buffer address, so each Read there is to be followed by a Wait on the
 * same buffer.
 */
#include "kavro/quicktime/QuickTimeFileBuffer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kavro/quicktime/ByteOrder.h"

namespace {

// Linux moves at most about 2 GiB per call; larger transfers are split.
constexpr uint64_t kMaxTransfer = 1ull << 30;

}  // namespace

// ---------------------------------------------------------------- FileIO

FileIO::FileIO() : open_(false), readable_(false), writable_(false), fd_(0) {}

// The qualified call makes plain that no derived close runs here; the derived part of the object
// is already gone.
FileIO::~FileIO() {
    FileIO::close();
}

// Any file opened earlier is closed first, even when the new open then fails.
uint32_t FileIO::openRead(const char* path) {
    close();
    if (!path)
        return kFileIOUnavailable;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer. Only
    // files and devices whose reads never wait are kept; their descriptor
    // goes back to blocking reads.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kFileIOUnavailable;
    // The type is checked on the open descriptor, not on the path, so the answer is about the file
    // that will be read.
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kFileIOUnavailable;
    }
    // The fields change only after every check has passed, so a failed open leaves the handle
    // closed.
    fd_ = fd;
    open_ = true;
    readable_ = true;
    return kFileIONoError;
}

// With neither append nor truncate, an existing file keeps its content and is overwritten from the
// start. In append style the system moves each write to the end of the file, whatever position was
// set before.
uint32_t FileIO::openWrite(const char* path, FIO_OpenWriteStyle style) {
    close();
    if (!path)
        return kFileIOUnavailable;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (style == FIO_OpenWriteAppend)
        flags |= O_APPEND;
    else if (style == FIO_OpenWriteTruncate)
        flags |= O_TRUNC;
    fd_ = ::open(path, flags, 0777);
    if (fd_ < 0)
        return kFileIOUnavailable;
    open_ = true;
    writable_ = true;
    return kFileIONoError;
}

// Opening for both directions is not offered, so a handle is either readable or writable.
uint32_t FileIO::openReadWrite(const char*, FIO_OpenWriteStyle) {
    return kFileIOUnavailable;
}

// May be called repeatedly: once open_ is false only the fields are reset. The result of the
// system call is not reported.
uint32_t FileIO::close() {
    if (open_ && fd_ > 0)
        ::close(fd_);
    fd_ = 0;
    open_ = readable_ = writable_ = false;
    return kFileIONoError;
}

// Repeats the system call until count bytes have arrived, because one call may deliver fewer. End
// of file and a read error both give kFileIOShortTransfer, and delivered tells how far it got. An
// unopened handle returns before delivered is written.
uint32_t FileIO::read(void* destination, uint64_t count, uint64_t* delivered) {
    if (!open_ || !readable_)
        return kFileIOUnavailable;
    uint64_t got = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (got < count) {
        // A request of 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        uint64_t want = count - got < kMaxTransfer ? count - got : kMaxTransfer;
        ssize_t n = ::read(fd_, out + got, want);
        // A signal interrupted the call before any byte moved, so the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<uint64_t>(n);
    }
    if (delivered)
        *delivered = got;
    return got == count ? kFileIONoError : kFileIOShortTransfer;
}

// Seeks and then reads, which are two separate steps on one file position. Two threads must not do
// this on the same handle at once. The inner read is a virtual call, which lets BlockFileIO apply
// its own rule for short reads.
uint32_t FileIO::read(void* destination, uint64_t count, uint64_t* delivered, int64_t fileOffset) {
    if (!open_ || !readable_)
        return kFileIOUnavailable;
    if (setFilePointerOffset(fileOffset, FIO_SetFPosFromStart) != 0)
        return kFileIOUnavailable;
    return read(destination, count, delivered);
}

// Succeeds only when all bytes are written. After a failure the earlier pieces stay in the file,
// and the caller is not told how many there were.
uint32_t FileIO::write(const void* source, uint64_t count) {
    if (!open_ || !writable_)
        return kFileIOUnavailable;
    uint64_t put = 0;
    auto* in = static_cast<const uint8_t*>(source);
    while (put < count) {
        uint64_t want = count - put < kMaxTransfer ? count - put : kMaxTransfer;
        ssize_t n = ::write(fd_, in + put, want);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of zero is treated as a failure too; retrying it could loop forever.
        if (n <= 0) {
            fprintf(stderr, "Error writing file %d\n", n < 0 ? errno : 0);
            return kFileIOShortTransfer;
        }
        put += static_cast<uint64_t>(n);
    }
    return kFileIONoError;
}

uint32_t FileIO::write(const void* source, uint64_t count, int64_t fileOffset) {
    if (!open_ || !writable_)
        return kFileIOUnavailable;
    if (setFilePointerOffset(fileOffset, FIO_SetFPosFromStart) != 0)
        return kFileIOUnavailable;
    return write(source, count);
}

int64_t FileIO::getFilePointerOffset() {
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

// The method is used as an index into whence, so its values must be 0, 1 and 2 in this order. As
// an unsigned number a negative method becomes large, and one comparison covers both ends.
uint32_t FileIO::setFilePointerOffset(int64_t offset, FIO_SetFPosMethod method) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (static_cast<uint32_t>(method) > 2)
        return kFileIOUnavailable;
    return ::lseek(fd_, (off_t)offset, whence[method]) < 0 ? kFileIOUnavailable : kFileIONoError;
}

bool FileIO::canRead() {
    return readable_;
}

bool FileIO::canWrite() {
    return writable_;
}

// Measures by seeking to the end and back, which also works for block devices, where fstat reports
// no size. The position moves for a moment, so no other thread may be reading through the handle.
// size is written even on failure and is then -1 if the seek to the end failed.
uint32_t FileIO::getFileSize(int64_t* size) {
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    off_t end = ::lseek(fd_, 0, SEEK_END);
    off_t back = here < 0 ? -1 : ::lseek(fd_, here, SEEK_SET);
    if (size)
        *size = static_cast<int64_t>(end);
    return (here < 0 || end < 0 || back < 0 || !size) ? kFileIOUnavailable : kFileIONoError;
}

// ----------------------------------------------------------- BlockFileIO

BlockFileIO::BlockFileIO() : blockSize_(0) {}

BlockFileIO::~BlockFileIO() {}

// Gives the sector size of a block device, and 512 for anything else, including a path that cannot
// be opened. Only a null path is an error; a missing file is left for the real open to report.
uint32_t BlockFileIO::getFileSystemBlockSize(const char* path, uint32_t* blockSize) {
    if (!path)
        return kFileIOUnavailable;
    if (!blockSize)
        return kFileIONoError;
    uint32_t answer = 512;
    // O_NONBLOCK: a FIFO at the path must not hold the question up.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st;
        int size = 0;
        // The type is tested before the ioctl, which only block devices answer. The answer stays
        // 512 unless every step succeeds.
        if (fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && ioctl(fd, BLKSSZGET, &size) == 0 && size > 0)
            answer = static_cast<uint32_t>(size);
        ::close(fd);
    }
    *blockSize = answer;
    return kFileIONoError;
}

// The block size is learnt before the open because the short-read rule and the reader that owns
// this handle depend on it.
uint32_t BlockFileIO::openRead(const char* path) {
    uint32_t r = getFileSystemBlockSize(path, &blockSize_);
    return r != 0 ? r : FileIO::openRead(path);
}

uint32_t BlockFileIO::openWrite(const char* path, FIO_OpenWriteStyle style) {
    uint32_t r = getFileSystemBlockSize(path, &blockSize_);
    return r != 0 ? r : FileIO::openWrite(path, style);
}

uint32_t BlockFileIO::openReadWrite(const char* path, FIO_OpenWriteStyle) {
    getFileSystemBlockSize(path, &blockSize_);
    return kFileIOUnavailable;
}

// Forgives a read that misses less than one block, as happens when a request rounded up to blocks
// meets the end of the file. With blocks of 512, a file of 1000 bytes and a request for 1024, the
// gap of 24 is accepted. delivered still says 1000, so callers must check it even on success. A
// read that delivered nothing stays a failure.
uint32_t BlockFileIO::ApplyShortReadRule(uint32_t result, uint64_t count, uint64_t* delivered, uint64_t got) const {
    if (delivered)
        *delivered = got;
    if (result == 1 && got > 0 && count - got < static_cast<uint64_t>(blockSize_))
        return kFileIONoError;
    return result;
}

// got is local so that the rule has the count even when the caller passes no delivered pointer.
uint32_t BlockFileIO::read(void* destination, uint64_t count, uint64_t* delivered) {
    uint64_t got = 0;
    uint32_t r = FileIO::read(destination, count, &got);
    return ApplyShortReadRule(r, count, delivered, got);
}

uint32_t BlockFileIO::read(void* destination, uint64_t count, uint64_t* delivered, int64_t fileOffset) {
    // The base's positioned form reads through the count form above, which
    // has already applied the rule.
    return FileIO::read(destination, count, delivered, fileOffset);
}

uint32_t BlockFileIO::write(const void* source, uint64_t count) {
    return FileIO::write(source, count);
}

uint32_t BlockFileIO::write(const void* source, uint64_t count, int64_t fileOffset) {
    return FileIO::write(source, count, fileOffset);
}

// ---------------------------------------------------------- GenericBuffer

GenericBuffer::GenericBuffer(QuickTime64IAllocator* allocator_)
    : data(nullptr), capacity(0), alignment(0), external(false), allocator(allocator_) {}

GenericBuffer::~GenericBuffer() {
    Release();
}

// Makes the buffer hold at least size bytes. Own memory that is large enough and aligned enough is
// kept; otherwise the old block is released before the new one is allocated, so its contents are
// lost. Memory passed in by the caller is used but not freed, and must outlive its use here.
uint32_t GenericBuffer::Alloc(uint64_t size, uint64_t wantedAlignment, void* externalMemory) {
    if (size == 0 && data == nullptr && capacity == 0)
        return kFileBufferNoError;
    if (data) {
        // External memory is not reused even if it is large enough, as its owner may take it back.
        if (!external && !externalMemory && capacity >= size && alignment >= wantedAlignment)
            return kFileBufferNoError;
        Release();
        external = false;
    }
    if (size == 0)
        return kFileBufferNoError;
    void* memory = nullptr;
    if (externalMemory) {
        memory = externalMemory;
        external = true;
    } else if (size > SIZE_MAX) {
        // Can happen only where size_t is narrower than 64 bits; the cast below would then cut the
        // size short.
        memory = nullptr;
    } else if (allocator) {
        memory = wantedAlignment
                     ? allocator->AllocateAligned(static_cast<size_t>(size), static_cast<size_t>(wantedAlignment))
                     : allocator->Allocate(static_cast<size_t>(size));
    } else if (wantedAlignment <= 1) {
        memory = malloc(static_cast<size_t>(size));
    } else {
        // posix_memalign needs a power of two that is a multiple of the pointer size, so an
        // alignment of 2 or 4 is raised to 8.
        size_t a = static_cast<size_t>(wantedAlignment < 8 ? 8 : wantedAlignment);
        if (posix_memalign(&memory, a, static_cast<size_t>(size)) != 0)
            memory = nullptr;
    }
    // The fields return to the empty state, so a later Release has nothing to free.
    if (!memory) {
        data = nullptr;
        capacity = 0;
        alignment = 0;
        external = false;
        return kFileBufferNoMemory;
    }
    data = static_cast<uint8_t*>(memory);
    capacity = size;
    // Besides serving the reuse test, this tells Release which of the allocator's two free calls
    // matches the allocation.
    alignment = wantedAlignment;
    return kFileBufferNoError;
}

// External memory is only forgotten. Without an allocator, free suits both the malloc and the
// posix_memalign blocks. Clearing data makes a second call harmless.
uint32_t GenericBuffer::Release() {
    if (data && !external) {
        if (allocator) {
            if (alignment)
                allocator->FreeAligned(data);
            else
                allocator->Free(data);
        } else {
            free(data);
        }
    }
    data = nullptr;
    capacity = 0;
    alignment = 0;
    external = false;
    return kFileBufferNoError;
}

// ------------------------------------------------------------- FileBuffer

FileBuffer::FileBuffer(QuickTime64IAllocator* allocator_)
    : GenericBuffer(allocator_), lead(0), span(0), position(0), remaining(0), length(0) {}

// Allocates whole blocks around the wanted range. Position 1000, count 100 and blocks of 512 give
// lead = 1000 % 512 = 488, an end at 588 and thus two blocks, span 1024. The caller reads from
// 1000 - 488 = 512 on, and the wanted bytes start at data + lead. After this, position + remaining
// equals length, which the other methods preserve.
uint32_t FileBuffer::Alloc(uint64_t count, int64_t filePosition, uint64_t blockSize) {
    uint64_t newLead = 0;
    uint64_t newSpan = 0;
    bool fits = blockSize > 0 && filePosition >= 0 && count <= static_cast<uint64_t>(INT64_MAX);
    if (fits) {
        newLead = static_cast<uint64_t>(filePosition) % blockSize;
        uint64_t end = newLead + count;  // newLead < blockSize, count <= INT64_MAX
        fits = end >= newLead;
        if (fits) {
            uint64_t blocks = end / blockSize + (end % blockSize ? 1 : 0);
            // Window lengths are held in signed 64-bit fields.
            fits = blocks <= static_cast<uint64_t>(INT64_MAX) / blockSize;
            newSpan = blocks * blockSize;
        }
    }
    uint32_t r = 1;
    // The memory is aligned to 512 whatever the block size is.
    if (fits)
        r = GenericBuffer::Alloc(newSpan, 512, nullptr);
    else
        Release();
    // An empty window makes later field reads fail instead of using old offsets with released
    // memory.
    if (r != 0) {
        lead = 0;
        span = 0;
        position = remaining = length = 0;
        return r;
    }
    lead = static_cast<int64_t>(newLead);
    span = newSpan;
    position = 0;
    remaining = static_cast<int64_t>(count);
    length = static_cast<int64_t>(count);
    return kFileBufferNoError;
}

// Moves within the window, not within the file; a refused move changes nothing. Origin 0 counts
// from the start, 1 from the current position and 2 from the end. Only origin 0 can land exactly
// on the end: origin 1 must leave at least one byte and origin 2 needs a negative offset. With
// length 100, offset -8 from the end gives position 92 and remaining 8.
uint32_t FileBuffer::Seek(int64_t offset, int32_t origin) {
    const int64_t L = length;
    switch (origin) {
        case 0:
            if (offset < 0)
                return kFileBufferBeforeStart;
            if (offset > L)
                return kFileBufferNoRoom;
            position = offset;
            remaining = L - offset;
            return kFileBufferNoError;
        case 2:
            if (offset >= 0)
                return kFileBufferNoRoom;
            // This also excludes the most negative 64-bit value, whose sign could not be reversed
            // below.
            if (offset < -L)
                return kFileBufferBeforeStart;
            position = L + offset;
            remaining = -offset;
            return kFileBufferNoError;
        case 1:
            if (offset < 0) {
                if (position + offset < 0)
                    return kFileBufferBeforeStart;
            } else if (offset >= remaining) {
                return kFileBufferNoRoom;
            }
            position += offset;
            remaining -= offset;
            return kFileBufferNoError;
        default:
            return kFileBufferBadOrigin;
    }
}

// Takes the next width bytes, high byte first, and moves past them. When too few are left nothing
// moves and value is not written, so the caller may try a shorter field.
uint32_t FileBuffer::ReadBigEndian(uint64_t* value, unsigned width) {
    if (remaining < static_cast<int64_t>(width) || !data)
        return kFileBufferNothingLeft;
    *value = QuickTimeByteOrder::GetBigEndian(data + lead + position, width);
    position += width;
    remaining -= width;
    return kFileBufferNoError;
}

// Writes only inside the window that Alloc made; the buffer does not grow.
uint32_t FileBuffer::WriteBigEndian(uint64_t value, unsigned width) {
    if (remaining < static_cast<int64_t>(width) || !data)
        return kFileBufferNoRoom;
    QuickTimeByteOrder::PutBigEndian(data + lead + position, value, width);
    position += width;
    remaining -= width;
    return kFileBufferNoError;
}

// The type of the output decides how many bytes are taken, so a uint16_t turns the bytes 01 02
// into 258. A null value skips the field but still moves the position.
template <class T>
uint32_t FileBuffer::ReadField(T* value) {
    uint64_t v = 0;
    const uint32_t r = ReadBigEndian(&v, sizeof(T));
    if (r == 0 && value)
        *value = (T)v;
    return r;
}

uint32_t FileBuffer::ReadUInt8(uint8_t* value) {
    return ReadField(value);
}

uint32_t FileBuffer::ReadUInt16(uint16_t* value) {
    return ReadField(value);
}

uint32_t FileBuffer::ReadUInt32(uint32_t* value) {
    return ReadField(value);
}

uint32_t FileBuffer::ReadUInt64(uint64_t* value) {
    return ReadField(value);
}

// A null destination skips count bytes. A count of zero succeeds even on an empty buffer.
uint32_t FileBuffer::ReadBytes(void* destination, uint64_t count) {
    if (count == 0)
        return kFileBufferNoError;
    // remaining is tested for a negative value before the cast, which would turn it into a huge
    // unsigned number.
    if (!data || remaining < 0 || static_cast<uint64_t>(remaining) < count)
        return kFileBufferNothingLeft;
    if (destination)
        memcpy(destination, data + lead + position, static_cast<size_t>(count));
    position += static_cast<int64_t>(count);
    remaining -= static_cast<int64_t>(count);
    return kFileBufferNoError;
}

uint32_t FileBuffer::WriteUInt8(uint8_t value) {
    return WriteBigEndian(value, 1);
}

uint32_t FileBuffer::WriteUInt16(uint16_t value) {
    return WriteBigEndian(value, 2);
}

uint32_t FileBuffer::WriteUInt32(uint32_t value) {
    return WriteBigEndian(value, 4);
}

uint32_t FileBuffer::WriteUInt64(uint64_t value) {
    return WriteBigEndian(value, 8);
}

// Unlike ReadBytes, this refuses a null pointer, because skipping would leave the bytes in the
// buffer undefined. Nothing is written unless everything fits.
uint32_t FileBuffer::WriteBytes(const void* source, uint64_t count) {
    if (count == 0)
        return kFileBufferNoError;
    if (!data || !source || remaining < 0 || static_cast<uint64_t>(remaining) < count)
        return kFileBufferNoRoom;
    memcpy(data + lead + position, source, static_cast<size_t>(count));
    position += static_cast<int64_t>(count);
    remaining -= static_cast<int64_t>(count);
    return kFileBufferNoError;
}

// ------------------------------------------------------ FileReaderHandle

uint32_t FileReaderHandle::OpenPath(const char* path) {
    CloseHandle();
    // The unique_ptr frees the handle on the early returns; ownership passes to the reader only
    // after the open succeeds.
    std::unique_ptr<BlockFileIO> handle(new (std::nothrow) BlockFileIO());
    if (!handle)
        return kFileReaderNoHandle;
    // A handle that did not open is not kept: a later read then reports
    // that no handle is attached.
    if (handle->openRead(path) != 0)
        return kFileReaderNoHandle;
    // The size must not be zero, since FileBuffer::Alloc divides by it.
    blockSize_ = handle->blockSize() ? handle->blockSize() : 512;
    handle_ = handle.release();
    ownsHandle_ = true;
    return kFileReaderNoError;
}

// Uses a handle that the caller keeps owning and must keep alive. Its own block size is not asked
// for; reads through it are rounded to 512.
uint32_t FileReaderHandle::Adopt(FileIO* handle) {
    CloseHandle();
    handle_ = handle;
    ownsHandle_ = false;
    blockSize_ = 512;
    return handle ? kFileReaderNoError : kFileReaderNoHandle;
}

// Closes and deletes only a handle that OpenPath made. An adopted one stays open and attached.
uint32_t FileReaderHandle::CloseHandle() {
    if (handle_ && ownsHandle_) {
        handle_->close();
        delete handle_;
        handle_ = nullptr;
    }
    return kFileReaderNoError;
}

// -------------------------------------------------------- SyncFileReader

SyncFileReader::SyncFileReader(const char* path) {
    // A constructor cannot return the result of the open, so a failure shows later, when Read
    // finds no handle.
    if (path)
        Open(path);
}

SyncFileReader::SyncFileReader(FileIO* handle) {
    handle_ = handle;
    ownsHandle_ = false;
}

SyncFileReader::~SyncFileReader() {
    Close();
}

uint32_t SyncFileReader::Open(const char* path) {
    return OpenPath(path);
}

uint32_t SyncFileReader::Open(FileIO* handle) {
    return Adopt(handle);
}

// Reads count bytes at filePosition by fetching the whole blocks around them. On success the
// window covers exactly the bytes asked for. A negative position is refused by Alloc and so comes
// back as kFileReaderNoMemory.
uint32_t SyncFileReader::Read(FileBuffer& buffer, int64_t filePosition, uint64_t count) {
    if (!handle_)
        return kFileReaderNoHandle;
    if (!handle_->canRead())
        return kFileReaderNotReadable;
    if (buffer.Alloc(count, filePosition, blockSize_) != 0)
        return kFileReaderNoMemory;
    uint64_t delivered = 0;
    uint32_t r = handle_->read(buffer.data, buffer.span, &delivered, filePosition - buffer.lead);
    // A result of 1 is let through because the rounded span may reach past the end of the file;
    // the delivered count decides next.
    if (r != 0 && r != 1)
        return kFileReaderReadFailed;
    // Bytes before the request count as well. For 100 bytes at 900 in a file of 1000, lead is 388
    // and the read from 512 delivers 488 = 388 + 100, just enough. At 901 it would fail.
    if (delivered < static_cast<uint64_t>(buffer.lead) + count)
        return kFileReaderFileEnded;
    buffer.position = 0;
    buffer.remaining = static_cast<int64_t>(count);
    buffer.length = static_cast<int64_t>(count);
    return kFileReaderNoError;
}

// Read has already finished its work, so this exists only to give both readers the same calls.
uint32_t SyncFileReader::Wait(FileBuffer&) {
    return kFileReaderNoError;
}

uint32_t SyncFileReader::Close() {
    return CloseHandle();
}

// ------------------------------------------------------- AsyncFileReader

AsyncFileReader::AsyncFileReaderMessage::AsyncFileReaderMessage() {
    // The worker loop goes by this type: a kProcess message is run and left to its owner, while
    // others are deleted by the loop.
    type = kProcess;
}

AsyncFileReader::AsyncFileReaderMessage::~AsyncFileReaderMessage() = default;

// Fills in the request once; a second call is refused, so the fields cannot change under the
// worker. wanted is the smallest number of bytes that counts as success and may be less than span.
// The destination must stay valid until completion is signalled.
uint32_t AsyncFileReader::AsyncFileReaderMessage::prepare(FileIO* handle, uint8_t* destination, uint64_t span,
                                                          int64_t fileOffset, uint64_t wanted) {
    std::lock_guard<std::mutex> request(requestMutex_);
    if (prepared_ || !handle)
        return kReadRequestRefused;
    handle_ = handle;
    destination_ = destination;
    span_ = span;
    fileOffset_ = fileOffset;
    wanted_ = wanted;
    prepared_ = true;
    return kReadRequestDone;
}

void AsyncFileReader::AsyncFileReaderMessage::SignalCompletion(bool failed, uint32_t status) {
    // The waiter frees the message once it sees the signal: notify while the
    // mutex is still held.
    std::lock_guard<std::mutex> completion(completionMutex_);
    // A failure sticks: a later success cannot clear it.
    failed_ = failed_ || failed;
    status_ = status;
    signalled_ = 1;
    completion_.notify_all();
}

uint32_t AsyncFileReader::AsyncFileReaderMessage::ProcessMessage(void*) {
    bool prepared = false;
    {
        // The lock covers only the test and the setting of started_. The read itself runs without
        // it, so wait is not blocked on this mutex for the length of the read.
        std::lock_guard<std::mutex> request(requestMutex_);
        prepared = prepared_;
        // A message runs once. A second run does no reading and marks the request as failed, since
        // its buffer may already be in use again.
        if (prepared && started_) {
            // Request mutex first, then the completion mutex.
            SignalCompletion(true, status_);
            return kReadRequestRepeated;
        }
        started_ = prepared;
    }
    if (!prepared) {
        SignalCompletion(true, 0);
        return kReadRequestUnprepared;
    }

    uint64_t delivered = 0;
    uint32_t status = handle_->read(destination_, span_, &delivered, fileOffset_);
    // The handle judges by the whole span, but the request needs only wanted_ bytes. A short read
    // that covers them becomes a success, and a success that does not cover them becomes short.
    if (status == kFileIOShortTransfer && delivered >= wanted_)
        status = kFileIONoError;
    else if (status == kFileIONoError && delivered < wanted_)
        status = kFileIOShortTransfer;
    // From here on the waiter may free this message, so the lines below use only the local status
    // and no member.
    SignalCompletion(status != kFileIONoError, status);
    if (status == kFileIONoError)
        return kReadRequestDone;
    return status == kFileIOShortTransfer ? kReadRequestFileEnded : kReadRequestRepeated;
}

// Blocks until the worker has signalled. A message that was never prepared returns at once, as
// nothing would ever signal it.
uint32_t AsyncFileReader::AsyncFileReaderMessage::wait() {
    {
        std::lock_guard<std::mutex> request(requestMutex_);
        if (!prepared_)
            return kReadRequestUnprepared;
    }
    std::unique_lock<std::mutex> completion(completionMutex_);
    // The condition is tested before sleeping and after every wake-up, so a signal sent earlier is
    // not missed and a chance wake-up does no harm.
    completion_.wait(completion, [this] { return signalled_ || failed_; });
    if (status_ == kFileIONoError && !failed_)
        return kReadRequestDone;
    return status_ == kFileIOShortTransfer ? kReadRequestShort : kReadRequestFailed;
}

AsyncFileReader::AsyncFileReader(const char* path) : ThreadPoolLibThreadPool(1) {
    if (path)
        Open(path);
    StartWorker();
}

AsyncFileReader::AsyncFileReader(FileIO* handle) : ThreadPoolLibThreadPool(1) {
    handle_ = handle;
    ownsHandle_ = false;
    StartWorker();
}

// If the thread does not start, workerRunning_ stays false and Read refuses requests that nobody
// would complete.
void AsyncFileReader::StartWorker() {
    workerRunning_ = StartWorkerThreads(&AsyncFileReader::ThreadPoolWorkerProc, this) == 0;
}

AsyncFileReader::~AsyncFileReader() {
    // The worker completes every queued read, then ends; it must be gone
    // before the table, its mutex and the handle are destroyed.
    StopWorkerThreads();
    // Reads that were never waited for are freed with the table.
    pending_.clear();
    CloseHandle();
}

// Waits until the worker is done with every queued read, because those reads still use the current
// handle. The entries stay in the table, so the caller can fetch each result with Wait afterwards.
void AsyncFileReader::FinishOutstandingReads() {
    if (!workerRunning_)
        return;
    std::vector<AsyncFileReaderMessage*> pending;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        for (auto& entry : pending_)
            if (entry.second)
                pending.push_back(entry.second.get());
    }
    // Waiting happens after the table's lock is released, so a slow read does not hold up other
    // users of the table.
    for (AsyncFileReaderMessage* message : pending)
        message->wait();
}

uint32_t AsyncFileReader::Open(const char* path) {
    FinishOutstandingReads();
    return OpenPath(path);
}

uint32_t AsyncFileReader::Open(FileIO* handle) {
    FinishOutstandingReads();
    return Adopt(handle);
}

// The wait must come first: closing deletes an owned handle, and the worker could still be reading
// through it.
uint32_t AsyncFileReader::Close() {
    FinishOutstandingReads();
    return CloseHandle();
}

// Queues a read and returns without waiting for it. Until Wait has returned, the buffer must not
// be moved, resized or destroyed, for the worker writes into its memory and the table knows it by
// address.
uint32_t AsyncFileReader::Read(FileBuffer& buffer, int64_t filePosition, uint64_t count) {
    if (!handle_)
        return kFileReaderNoHandle;
    if (!handle_->canRead() || !workerRunning_)
        return kFileReaderNotReadable;
    // Held until the message is queued, so two calls with the same buffer cannot both find it
    // free.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // The buffer's memory may be in use by the worker: refuse before it is
    // resized.
    if (pending_.count(&buffer))
        return kFileReaderOutstanding;
    // Must come before prepare, which copies the data pointer, span and lead into the message.
    if (buffer.Alloc(count, filePosition, blockSize_) != 0)
        return kFileReaderNoMemory;
    std::unique_ptr<AsyncFileReaderMessage> message(new (std::nothrow) AsyncFileReaderMessage());
    if (!message || message->prepare(handle_, buffer.data, buffer.span, filePosition - buffer.lead,
                                     static_cast<uint64_t>(buffer.lead) + count) != 0)
        return kFileReaderNotReadable;
    // The table takes ownership on the next line, so the plain pointer for the queue is taken now.
    AsyncFileReaderMessage* queued = message.get();
    // The entry is made before queueing, so the message has its owner by the time the worker can
    // see it. If queueing fails, the entry is taken out again and the buffer is free for another
    // try.
    pending_[&buffer] = std::move(message);
    if (AddMessage(queued) != 0) {
        pending_.erase(&buffer);
        return kFileReaderNotReadable;
    }
    return kFileReaderNoError;
}

// Collects the result of one read, once: the entry is removed, so a second call reports
// kFileReaderNothingToWait and the buffer can be used for a new Read.
uint32_t AsyncFileReader::Wait(FileBuffer& buffer) {
    std::unique_ptr<AsyncFileReaderMessage> message;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        auto it = pending_.find(&buffer);
        if (it == pending_.end())
            return kFileReaderNothingToWait;
        // The message leaves the table under the lock, but the waiting below is done without it,
        // so other reads can be started meanwhile.
        message = std::move(it->second);
        pending_.erase(it);
    }
    if (!message)
        return kFileReaderReadFailed;
    const uint32_t r = message->wait();
    message.reset();
    if (r == kReadRequestDone)
        return kFileReaderNoError;
    // Empties the window, so bytes of an incomplete read cannot be taken for good ones.
    buffer.length = 0;
    buffer.position = 0;
    buffer.remaining = 0;
    return r == kReadRequestShort ? kFileReaderFileEnded : kFileReaderNotReadable;
}

// Plain function form that a thread can start; reader is the object that StartWorker passed in.
void* AsyncFileReader::ThreadPoolWorkerProc(void* reader) {
    static_cast<AsyncFileReader*>(reader)->ProcessAsyncReadRequests();
    return nullptr;
}

// Takes messages until a quit message arrives. They run one after another in this loop, so the
// seek and the read of one request are not mixed with those of the next.
uint32_t AsyncFileReader::ProcessAsyncReadRequests() {
    bool foreign = false;
    for (;;) {
        ThreadPoolLibThreadMessage* message = nullptr;
        if (WaitForMessage(&message) != 0 || !message)
            return kFileReaderWorkerNoMessage;
        if (message->type == ThreadPoolLibThreadMessage::kProcess) {
            // Process messages are not deleted, since the table or the waiter owns them. One may
            // be gone as soon as ProcessMessage has signalled, so the loop goes on without
            // touching it. A kProcess message of another class is skipped and only shows in the
            // final result.
            if (auto* work = dynamic_cast<ThreadPoolLibProcessMessage*>(message))
                work->ProcessMessage(work);
            else
                foreign = true;
            continue;
        }
        // The type is read before the delete, after which the message can no longer be asked.
        bool quit = message->type == ThreadPoolLibThreadMessage::kQuit;
        delete message;
        if (quit)
            return foreign ? kFileReaderWorkerForeign : kFileReaderNoError;
    }
}
