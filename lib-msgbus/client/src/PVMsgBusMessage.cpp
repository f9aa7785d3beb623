/*
 * Holds one bus message: a heap copy of the payload bytes with its QoS, retain flag, log text and
 * parsed form. Each object owns its buffer, and every change of payload goes through assign, which
 * keeps mBytes null exactly when mLength is 0.
 */
#include "kavro/msgbus/PVMsgBusMessage.h"

#include <algorithm>
#include <cstring>

PVMsgBusMessage::PVMsgBusMessage() : mBytes(nullptr), mLength(0), mQos(0), mRetain(0) {}

PVMsgBusMessage::PVMsgBusMessage(const std::string& text, PVMsgBusQos qos, PVMsgBusRetain retain)
    : mBytes(nullptr), mLength(0), mQos(qos), mRetain(retain) {
    setMessage(text);
}

PVMsgBusMessage::PVMsgBusMessage(const uint8_t* bytes, int length, PVMsgBusQos qos, PVMsgBusRetain retain)
    : mBytes(nullptr), mLength(0), mQos(qos), mRetain(retain) {
    assign(bytes, length);
}

PVMsgBusMessage::PVMsgBusMessage(const PVMsgBusMessage& other)
    : mBytes(nullptr),
      mLength(0),
      mQos(other.mQos),
      mRetain(other.mRetain),
      mLogText(other.mLogText),
      mHasLogText(other.mHasLogText) {
    assign(other.mBytes, other.mLength);
    // Must follow assign, which resets mParsed.
    mParsed = other.mParsed;
}

PVMsgBusMessage& PVMsgBusMessage::operator=(const PVMsgBusMessage& other) {
    if (this != &other) {
        assign(other.mBytes, other.mLength);
        mQos = other.mQos;
        mRetain = other.mRetain;
        mLogText = other.mLogText;
        mHasLogText = other.mHasLogText;
        mParsed = other.mParsed;
    }
    return *this;
}

PVMsgBusMessage::~PVMsgBusMessage() {
    delete[] mBytes;
}

PVMsgBusMessage* PVMsgBusMessage::duplicate() const {
    return new PVMsgBusMessage(*this);
}

void PVMsgBusMessage::assign(const uint8_t* bytes, int length) {
    uint8_t* copy = nullptr;
    if (!bytes || length < 1) {
        length = 0;
    } else {
        copy = new uint8_t[static_cast<size_t>(length)];
        std::memcpy(copy, bytes, static_cast<size_t>(length));
    }
    // The old buffer goes only after the copy is made, so bytes may point into it, and a failed
    // allocation leaves the message as it was.
    delete[] mBytes;
    mBytes = copy;
    mLength = length;
    mParsed.reset();
}

int PVMsgBusMessage::setMessage(const std::string& text) {
    // The text and its terminating NUL.
    assign(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int>(text.size() + 1));
    return 0;
}

int PVMsgBusMessage::setMessage(const uint8_t* bytes, int length) {
    assign(bytes, length);
    return 0;
}

// On entry *size is the buffer's capacity, on return the number of bytes copied. With 10 bytes
// stored and *size 4, the first 4 are copied and *size stays 4; a null buffer gives 0.
int PVMsgBusMessage::getMessage(uint8_t* buffer, int* size) const {
    if (!size)
        return 1;
    int n = buffer ? std::max(0, std::min(mLength, *size)) : 0;
    if (n > 0)
        std::memcpy(buffer, mBytes, static_cast<size_t>(n));
    *size = n;
    return 0;
}

std::string PVMsgBusMessage::getMessageAsString() const {
    if (!mBytes)
        return std::string();
    // Text stored by setMessage keeps its NUL here, so quit comes back 5 characters long.
    return std::string(reinterpret_cast<const char*>(mBytes), static_cast<size_t>(mLength));
}
