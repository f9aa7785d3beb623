#include "CurlInputStreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "kavro/merovia/pvsdk_merovia_curl.h"

namespace merovia {

namespace {

const std::string kBoundary = PVSDK_HTTP_MULTIPART_BOUNDARY;

}  // namespace

CurlInputStreamBuffer::CurlInputStreamBuffer(pvsdk_http_read_callback read, void* readData, long dataSize)
    : read_(read), readData_(readData), dataSize_(dataSize > 0 ? dataSize : 0) {
    bytesLeft_ = dataSize_;
}

CurlInputStreamBuffer::CurlInputStreamBuffer(const std::vector<TextPart>& texts, const FilePart* file,
                                             pvsdk_http_read_callback read)
    : read_(read), multipart_(true) {
    for (const TextPart& part : texts)
        formCopyName_ += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"\r\n\r\n" +
                         part.contents + "\r\n";
    if (file) {
        fileHeader_ = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + file->partName +
                      "\"; filename=\"" + file->fileName + "\"\r\n";
        if (!file->contentType.empty())
            fileHeader_ +=
                (file->contentType.find(':') == std::string::npos ? "Content-Type: " : "") + file->contentType + "\r\n";
        fileHeader_ += "\r\n";
        fileFooter_ = "\r\n--" + kBoundary + "--\r\n";
        readData_ = file->source;
        dataSize_ = file->length > 0 ? file->length : 0;
    } else if (!texts.empty()) {
        // The last value ends with its CRLF, which belongs to the closing
        // delimiter: no second CRLF before it, or the value would carry one.
        formCopyName_ += "--" + kBoundary + "--\r\n";
    }
    formDataOffset_ = static_cast<long>(formCopyName_.size() + fileHeader_.size() + fileFooter_.size());
    bytesLeft_ = getDataSize();
}

size_t CurlInputStreamBuffer::fail() {
    status_ = kError;
    return PVSDK_HTTP_READFUNC_ABORT;
}

size_t CurlInputStreamBuffer::copyText(const std::string& text, size_t& position, char* dest, size_t max) {
    const size_t n = std::min(max, text.size() - position);
    if (n)
        std::memcpy(dest, text.data() + position, n);
    position += n;
    return n;
}

size_t CurlInputStreamBuffer::readData(char* dest, size_t max) {
    const size_t want = std::min(max, static_cast<size_t>(dataSize_ - dataRead_));
    if (want == 0)
        return 0;
    if (!read_)
        return fail();
    const size_t got = read_(dest, 1, want, readData_);
    // An abort, a count past what was asked, or an end before the promised
    // length all fail the body: nothing short of it is sent as complete.
    if (got == PVSDK_HTTP_READFUNC_ABORT || got > want || got == 0)
        return fail();
    dataRead_ += static_cast<long>(got);
    return got;
}

size_t CurlInputStreamBuffer::read(char* dest, size_t max) {
    if (status_ == kError)
        return PVSDK_HTTP_READFUNC_ABORT;
    if (status_ == kClosed || !dest || max == 0)
        return 0;
    status_ = kReading;
    size_t n = 0;
    if (multipart_) {
        // Text parts and the file header, then the file's bytes, then the
        // footer: each step reads at most up to the next.
        if (headerPosition_ < formCopyName_.size())
            n += copyText(formCopyName_, headerPosition_, dest, max);
        size_t headerAt = headerPosition_ - formCopyName_.size();
        if (headerPosition_ >= formCopyName_.size() && headerAt < fileHeader_.size() && n < max) {
            n += copyText(fileHeader_, headerAt, dest + n, max - n);
            headerPosition_ = formCopyName_.size() + headerAt;
        }
        if (headerPosition_ == formCopyName_.size() + fileHeader_.size() && dataRead_ < dataSize_ && n < max) {
            const size_t got = readData(dest + n, max - n);
            if (got == PVSDK_HTTP_READFUNC_ABORT)
                return got;
            n += got;
        }
        if (dataRead_ == dataSize_ && headerPosition_ == formCopyName_.size() + fileHeader_.size() && n < max)
            n += copyText(fileFooter_, footerPosition_, dest + n, max - n);
    } else {
        n = readData(dest, max);
        if (n == PVSDK_HTTP_READFUNC_ABORT)
            return n;
    }
    totalBytes_ += static_cast<long>(n);
    bytesLeft_ = getDataSize() - totalBytes_;
    if (bytesLeft_ == 0)
        status_ = kAtEnd;
    if (n && progress_)
        progress_(progressData_, 0, 0, static_cast<double>(totalBytes_), static_cast<double>(getDataSize()));
    return n;
}

}  // namespace merovia
