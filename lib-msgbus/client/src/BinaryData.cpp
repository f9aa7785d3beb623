#include "kavro/msgbus/BinaryData.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kavro/kcore/KCoreAutoLock.h"

BinaryData::BinaryData() : data(nullptr), size(0) {}

BinaryData::BinaryData(int n) : data(nullptr), size(0) {
    if (n < 1)
        return;
    data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), 1));
    if (data)
        size = n;
}

BinaryData::BinaryData(const uint8_t* src, int len) : data(nullptr), size(0) {
    setData(src, len);
}

BinaryData::BinaryData(const BinaryData& other) : data(nullptr), size(0) {
    setData(other.data, other.size);
}

BinaryData& BinaryData::operator=(const BinaryData& other) {
    if (this == &other)
        return *this;
    if (!other.data || other.size < 1) {
        std::free(data);
        data = nullptr;
        size = 0;
    } else {
        setData(other.data, other.size);
    }
    return *this;
}

BinaryData::~BinaryData() {
    std::free(data);
}

void BinaryData::setData(const uint8_t* src, int len) {
    if (!src || len < 1)
        return;
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(len)));
    if (!copy)
        return;
    std::memcpy(copy, src, static_cast<size_t>(len));
    std::free(data);
    data = copy;
    size = len;
}

// ----------------------------------------------------------------- Base64

const char Base64Encoder::encoding_table[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const int Base64Encoder::mModTable[3] = {0, 2, 1};

Base64Encoder sBase64Encoder;

namespace {

// Every byte value has an entry; bytes outside the alphabet map to 0.
std::array<uint8_t, 256> decoding_table;
std::atomic<bool> decodingTableBuilt{false};
kcore::Mutex decodingTableLock;  // guards building decoding_table

const std::array<uint8_t, 256>& decodingTable() {
    if (!decodingTableBuilt.load(std::memory_order_acquire)) {
        kcore::AutoLock lock(&decodingTableLock);
        if (!decodingTableBuilt.load(std::memory_order_relaxed)) {
            decoding_table.fill(0);
            for (uint8_t i = 0; i < 64; ++i)
                decoding_table[static_cast<unsigned char>(Base64Encoder::encoding_table[i])] = i;
            decodingTableBuilt.store(true, std::memory_order_release);
        }
    }
    return decoding_table;
}

}  // namespace

std::string Base64Encoder::encodeData(const BinaryData& in) const {
    if (!in.data || in.size < 1)
        return std::string();
    const size_t n = static_cast<size_t>(in.size);
    std::string out((n + 2) / 3 * 4, '=');
    size_t j = 0;
    for (size_t i = 0; i < n;) {
        uint32_t a = in.data[i++];
        uint32_t b = i < n ? in.data[i++] : 0;
        uint32_t c = i < n ? in.data[i++] : 0;
        uint32_t triple = (a << 16) | (b << 8) | c;
        out[j++] = encoding_table[(triple >> 18) & 0x3F];
        out[j++] = encoding_table[(triple >> 12) & 0x3F];
        out[j++] = encoding_table[(triple >> 6) & 0x3F];
        out[j++] = encoding_table[triple & 0x3F];
    }
    for (int k = 0; k < mModTable[n % 3]; ++k)
        out[out.size() - 1 - k] = '=';
    return out;
}

BinaryData* Base64Encoder::decodeData(const std::string& text) const {
    size_t size = 0;
    unsigned char* bytes = base64_decode(text.data(), text.size(), &size);
    if (!bytes)
        return nullptr;
    BinaryData* out = nullptr;
    if (size > 0 && size <= static_cast<size_t>(INT32_MAX))
        out = new BinaryData(bytes, static_cast<int>(size));
    std::free(bytes);
    return out;
}

unsigned char* base64_decode(const char* text, size_t length, size_t* outSize) {
    if (!text || length == 0 || length % 4 != 0)
        return nullptr;
    const auto& table = decodingTable();

    size_t size = length / 4 * 3;
    if (text[length - 1] == '=')
        size--;
    if (text[length - 2] == '=')
        size--;
    auto* out = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!out)
        return nullptr;

    size_t j = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t triple = 0;
        for (size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            triple = (triple << 6) | (c == '=' ? 0u : table[c]);
        }
        if (j < size)
            out[j++] = static_cast<unsigned char>((triple >> 16) & 0xFF);
        if (j < size)
            out[j++] = static_cast<unsigned char>((triple >> 8) & 0xFF);
        if (j < size)
            out[j++] = static_cast<unsigned char>(triple & 0xFF);
    }
    if (outSize)
        *outSize = size;
    return out;
}

void base64_cleanup() {
    kcore::AutoLock lock(&decodingTableLock);
    decodingTableBuilt.store(false, std::memory_order_release);
}
