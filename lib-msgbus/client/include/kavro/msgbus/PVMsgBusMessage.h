// A raw bus payload: its own copy of the bytes, with QoS and retain flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct cJSON;

typedef int PVMsgBusQos;     // 0, 1 or 2
typedef int PVMsgBusRetain;  // 0 or 1

class PVMsgBusMessage {
public:
    PVMsgBusMessage();
    // The text and one NUL byte.
    PVMsgBusMessage(const std::string& text, PVMsgBusQos qos, PVMsgBusRetain retain);
    // A copy of length bytes (none for a null source or a length below 1).
    PVMsgBusMessage(const uint8_t* bytes, int length, PVMsgBusQos qos, PVMsgBusRetain retain);
    PVMsgBusMessage(const PVMsgBusMessage& other);
    PVMsgBusMessage& operator=(const PVMsgBusMessage& other);
    virtual ~PVMsgBusMessage();

    // A new copy owned by the caller.
    PVMsgBusMessage* duplicate() const;

    int setMessage(const std::string& text);
    int setMessage(const uint8_t* bytes, int length);

    int getMessageLength() const { return mLength; }
    const uint8_t* getMessageBytes() const { return mBytes; }
    // Copies min(length, *size) bytes into buffer and stores the count in
    // *size. Returns 0; 1 when size is null.
    int getMessage(uint8_t* buffer, int* size) const;
    // All stored bytes, the final NUL of a text payload included.
    std::string getMessageAsString() const;

    PVMsgBusQos getQos() const { return mQos; }
    int setQos(PVMsgBusQos qos) {
        mQos = qos;
        return 0;
    }
    PVMsgBusRetain getRetain() const { return mRetain; }
    int setRetain(PVMsgBusRetain retain) {
        mRetain = retain;
        return 0;
    }
    // A payload that carries secrets is logged as this text (its secret
    // values masked) in place of its bytes.
    bool hasLogText() const { return mHasLogText; }
    const std::string& getLogText() const { return mLogText; }
    void setLogText(std::string text) {
        mLogText = std::move(text);
        mHasLogText = true;
    }

    // The JSON tree of the text (its bytes up to the first NUL) as the
    // receiving side parsed it, so that readers need not parse it again; null
    // when not known. Shared by copies and read only; a new text drops it.
    const cJSON* getParsedText() const { return mParsed.get(); }
    void setParsedText(std::shared_ptr<const cJSON> tree) { mParsed = std::move(tree); }

private:
    void assign(const uint8_t* bytes, int length);

    uint8_t* mBytes;
    int mLength;
    PVMsgBusQos mQos;
    PVMsgBusRetain mRetain;
    std::string mLogText;
    bool mHasLogText = false;
    std::shared_ptr<const cJSON> mParsed;
};
