// The body stream of a libcurl request: either a caller's read function over
// its read data, or a multipart form body (text parts, then at most one file
// part whose bytes come from the read function), framed with the fixed
// boundary of pvsdk_merovia_curl.h.
//
// Ownership: the stream copies the part texts; the read function and its
// data stay the caller's. Threading: one thread at a time (libcurl's).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kavro/merovia/pvsdk_http.h"

namespace merovia {

class CurlInputStreamBuffer {
public:
    struct TextPart {
        std::string name;
        std::string contents;
        std::string contentType;  // kept; a text part's framing does not carry it
    };
    struct FilePart {
        std::string fileName;
        std::string partName;
        std::string contentType;  // a whole header line ("Content-Type: ...")
        void* source = nullptr;   // user data of the read function
        long length = 0;
    };

    // Stream statuses.
    enum Status { kOpen = 2, kReading = 3, kAtEnd = 5, kClosed = 6, kError = 7 };

    // A plain body: dataSize bytes from read(readData).
    CurlInputStreamBuffer(pvsdk_http_read_callback read, void* readData, long dataSize);
    // A multipart body of the parts; the file part (optional) is read through
    // read with its source.
    CurlInputStreamBuffer(const std::vector<TextPart>& texts, const FilePart* file, pvsdk_http_read_callback read);

    void setProgress(pvsdk_http_progress_callback progress, void* data) {
        progress_ = progress;
        progressData_ = data;
    }

    // The body's length in bytes: the form texts plus the data.
    long getDataSize() const { return formDataOffset_ + dataSize_; }

    // Fills up to max bytes. Returns: the count; 0 at the end;
    // PVSDK_HTTP_READFUNC_ABORT when the read function aborted, failed to
    // deliver the bytes it promised, or delivered more than asked.
    size_t read(char* dest, size_t max);

    bool hasBytesAvailable() const { return bytesLeft_ > 0 && status_ != kError; }
    Status streamStatus() const { return status_; }
    void open() { status_ = kOpen; }
    void close() { status_ = kClosed; }
    long totalBytesRead() const { return totalBytes_; }

    // The framing texts (for tests and the fuzz target).
    const std::string& formCopyNameString() const { return formCopyName_; }
    const std::string& formDataFileHeader() const { return fileHeader_; }
    const std::string& formDataFileFooter() const { return fileFooter_; }

private:
    size_t fail();
    // Copies from a framing text at its own position.
    size_t copyText(const std::string& text, size_t& position, char* dest, size_t max);
    size_t readData(char* dest, size_t max);

    pvsdk_http_read_callback read_ = nullptr;
    void* readData_ = nullptr;
    bool multipart_ = false;
    std::string formCopyName_;
    std::string fileHeader_;
    std::string fileFooter_;
    size_t headerPosition_ = 0;  // into formCopyName_ + fileHeader_
    size_t footerPosition_ = 0;
    long formDataOffset_ = 0;
    long dataSize_ = 0;
    long dataRead_ = 0;
    long bytesLeft_ = 0;
    long totalBytes_ = 0;
    Status status_ = kOpen;
    pvsdk_http_progress_callback progress_ = nullptr;
    void* progressData_ = nullptr;
};

}  // namespace merovia
