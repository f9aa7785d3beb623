// Owned byte blocks and their Base64 text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A block of bytes allocated with malloc, owned by the object.
class BinaryData {
public:
    BinaryData();
    // n zero bytes (none for n < 1).
    explicit BinaryData(int n);
    // A copy of len bytes of src; no bytes when src is null or len < 1.
    BinaryData(const uint8_t* src, int len);
    BinaryData(const BinaryData& other);
    BinaryData& operator=(const BinaryData& other);
    virtual ~BinaryData();

    // Replaces the bytes with a copy; ignored when src is null or len < 1.
    void setData(const uint8_t* src, int len);

    const uint8_t* getData() const { return data; }
    uint8_t* getData() { return data; }
    int getSize() const { return size; }

    uint8_t* data;
    int size;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class Base64Encoder {
public:
    // Base64 text of the bytes; empty for none.
    std::string encodeData(const BinaryData& data) const;
    // A new BinaryData owned by the caller, or null when the text is not
    // valid Base64 or decodes to nothing.
    BinaryData* decodeData(const std::string& text) const;

    static const char encoding_table[65];
    static const int mModTable[3];
};

extern Base64Encoder sBase64Encoder;

// Decodes length characters of text into a malloc'ed block (freed by the
// caller) and stores its size; null for an empty text, a length that is not a
// multiple of 4, or when memory runs out. Characters outside the alphabet
// count as 0.
unsigned char* base64_decode(const char* text, size_t length, size_t* outSize);
// Drops the decoding table; the next decode builds it again.
void base64_cleanup();
