/*
 * Implements request and reply over the bus. publishAndWaitForResponse makes a short-lived handler
 * with a reply topic of its own, names that topic in the request, publishes it and blocks until
 * onMessageReceipt has stored a copy of the answer or the timeout ends. The answering side calls
 * publishResponse, which sends its reply to the topic named in the request. mMutex and mCondition
 * hand the answer from the receiving thread to the waiting one.
 */
#include <sys/time.h>

#include <chrono>

#include <memory>

#include "MsgBusLog.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/msgbus/MsgBusResult.h"
#include "kavro/msgbus/PVMsgBusClient.h"

// Zero means not seeded yet; nextSequenceNumber reads and changes it under gSeqMutex.
unsigned long long PVMsgBusClientResponseHandler::sSeqId = 0;

namespace {

kcore::Mutex gSeqMutex;

// The next reply-topic number: process-wide, starting at the time of day in
// seconds of the first request.
unsigned long long nextSequenceNumber() {
    kcore::AutoLock lock(&gSeqMutex);
    if (PVMsgBusClientResponseHandler::sSeqId == 0) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        PVMsgBusClientResponseHandler::sSeqId = static_cast<unsigned long long>(tv.tv_sec);
    }
    return PVMsgBusClientResponseHandler::sSeqId++;
}

}  // namespace

PVMsgBusClientResponseHandler::PVMsgBusClientResponseHandler(PVMsgBus* bus, std::string name)
    : PVMsgBusClient(bus, name) {
    char seq[32];
    snprintf(seq, sizeof seq, "%llu", nextSequenceNumber());
    // Name cam and number 1700000000 give kavro/cam/response/cam_1700000000, and the next request
    // ends in 1, so a late reply is not taken for the answer to a newer request.
    mReplyTopic = "kavro/" + name + "/response/" + name + "_" + seq;
}

PVMsgBusClientResponseHandler::~PVMsgBusClientResponseHandler() = default;

void PVMsgBusClientResponseHandler::onConnect(int) {
    subscribe(mReplyTopic, 2);
}

void PVMsgBusClientResponseHandler::onDisconnect(int) {}

void PVMsgBusClientResponseHandler::onPublish(int) {}

void PVMsgBusClientResponseHandler::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    if (topic != mReplyTopic) {
        return;
    }
    kcore::AutoLock lock(&mMutex);
    // Only a response nobody has taken yet is replaced.
    mResponse.reset(message.duplicate());
    mCondition.broadcast();
}

// A timeout of zero or less only picks up an answer that is already there; null means that none
// came in time.
PVMsgBusMessage* PVMsgBusClientResponseHandler::waitForResponse(int timeout) {
    kcore::AutoLock lock(&mMutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 0);
    while (!mResponse) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A wake-up without an answer goes round again with the time that is left, so the total
        // wait stays bounded.
        if (left.count() <= 0 || mCondition.relWait(&mMutex, static_cast<int>(left.count())) == 1) {
            break;
        }
    }
    return mResponse.release();  // the caller owns it now
}

PVMsgBusMessage* PVMsgBusClient::publishAndWaitForResponse(PVMessageBus::PVMsgBase* message, int timeout) {
    if (!message) {
        return nullptr;
    }
    auto handler = std::make_unique<PVMsgBusClientResponseHandler>(getMsgBus(), getName());
    handler->init(nullptr, std::string());
    message->SetReplyTopic(handler->replyTopic());
    int mid = 0;
    PVMsgBusMessage* response = nullptr;
    if (publish(message, 0, 2, &mid) == PVMessageBus::kMsgBusSuccess) {
        response = handler->waitForResponse(timeout);
        if (!response) {
            PVMSGBUS_ERROR("  [ERROR]: %s() no response on %s within %d ms\n", handler->replyTopic().c_str(), timeout);
        }
    }
    // The response is a separate copy, so it outlives the handler, which is destroyed on return.
    handler->disconnect();
    return response;
}

int PVMsgBusClient::publishResponse(PVMessageBus::PVMsgBase* request, PVMessageBus::PVMsgReplyBase* reply, int* mid) {
    if (!request || !reply) {
        return PVMessageBus::kMsgBusFailure;
    }
    const std::string replyTopic = request->ReplyTopic();
    // Without a reply topic there is nowhere to send the answer, and the reply keeps the topic it
    // had.
    if (replyTopic.empty()) {
        return PVMessageBus::kMsgBusFailure;
    }
    reply->SetTopic(replyTopic);
    return publish(reply, 0, 2, mid);
}
