// The push service's messages: texts checked by Python's json module
// (members, order, kinds) and carried both ways through a real mosquitto
// broker; the base's defaults, the optional sub-resource and the handled
// message's class-identity check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/push/PushNotificationMsgs.h"

namespace {

using namespace PVMessageBus::PushNotificationMsgs;
using msgtest::jsonPairs;
using msgtest::wireCase;

// "msgGUID" of the class, then "read" and "priority" as the base writes them.
std::string head(const std::string& guid, const std::string& base = R"("read":false,"priority":4)") {
    return R"({"msgGUID":"NotificationService::)" + guid + R"(",)" + base;
}

TEST(PushMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/+/command/#", "kavro/pushnotification/command/probe",
        {
            wireCase<PVMsgBillingNotificationCreate>("fresh create", nullptr,
                                                     head("PVMsgBillingNotificationCreate") + "}"),
            wireCase<PVMsgMediaNotification>(
                "media, every member",
                [](PVMsgMediaNotification& m) {
                    m.SetIsRead(true);
                    m.SetPriority(1);
                    m.SetMediaID("m-1");
                    m.SetKumi("k\xc3\xa9");
                    m.SetResource("media");
                    m.SetSubResource("thumb");
                    m.SetOperation("create");
                    m.SetDate("2026-12-01T10:00:00Z");
                },
                head("PVMsgMediaNotification", R"("read":true,"priority":1)") +
                    R"(,"id":"m-1","kumi":"k\u00e9","resource":"media","sub_resource":"thumb",)"
                    R"("operation":"create","date":"2026-12-01T10:00:00Z"})"),
            wireCase<PVMsgMediaNotification>(
                "media without sub-resource",
                [](PVMsgMediaNotification& m) {
                    m.SetMediaID("m-2");
                    m.SetOperation("delete");
                },
                head("PVMsgMediaNotification") + R"(,"id":"m-2","operation":"delete"})"),
            wireCase<PVMsgNotificationHandled>(
                "handled",
                [](PVMsgNotificationHandled& m) {
                    m.SetPriority(2);
                    m.SetDate("d1");
                    m.SetTopicHandled("kavro/pushnotification/command/media_sync");
                },
                R"({"msgGUID":"NotificationService::PVMsgMediaNotificationHandled","priority":2,"date":"d1",)"
                R"("topicHandled":"kavro/pushnotification/command/media_sync"})"),
            wireCase<PVMsgBillingNotificationExpire>(
                "expire",
                [](PVMsgBillingNotificationExpire& m) {
                    m.SetDate("d");
                    m.SetExpireDate("e");
                },
                head("PVMsgBillingNotificationExpire") + R"(,"date":"d","expire_date":"e"})"),
            wireCase<PVMsgBillingNotificationCCExpire>(
                "card expiring", [](PVMsgBillingNotificationCCExpire& m) { m.SetCancelled(true); },
                head("PVMsgBillingNotificationCCExpire") + R"(,"cancelled":true})"),
            wireCase<PVMsgBillingNotificationSuspended>("suspended", nullptr,
                                                        head("PVMsgBillingNotificationSuspended") + "}"),
            wireCase<PVMsgBillingNotificationUserCancel>(
                "user cancel", [](PVMsgBillingNotificationUserCancel& m) { m.SetEndDate("2027-01-01"); },
                head("PVMsgBillingNotificationUserCancel") + R"(,"service_end_date":"2027-01-01"})"),
            wireCase<PVMsgBillingNotificationEndSubscription>("end", nullptr,
                                                              head("PVMsgBillingNotificationEndSubscription") + "}"),
            wireCase<PVMsgBillingNotificationResubscribe>("resubscribe", nullptr,
                                                          head("PVMsgBillingNotificationResubscribe") + "}"),
            wireCase<PVMsgBillingNotificationUndoCancel>("undo cancel", nullptr,
                                                         head("PVMsgBillingNotificationUndoCancel") + "}"),
        });
}

TEST(PushMessages, TopicsDefaultsAndReading) {
    struct Topic {
        std::unique_ptr<PVMessageBus::PVMsgBase> message;
        const char* topic;
    };
    std::vector<Topic> topics;
    topics.push_back({std::make_unique<PVMsgMediaNotification>(), "kavro/pushnotification/command/media_sync"});
    topics.push_back({std::make_unique<PVMsgNotificationHandled>(), "kavro/pushnotification/command/handled"});
    topics.push_back(
        {std::make_unique<PVMsgBillingNotificationCreate>(), "kavro/identity/command/kavroplusWelcomeNotification"});
    topics.push_back({std::make_unique<PVMsgBillingNotificationExpire>(),
                      "kavro/identity/command/kavroplusExpiresNDaysNotification"});
    topics.push_back({std::make_unique<PVMsgBillingNotificationCCExpire>(),
                      "kavro/identity/command/kavroplusExpiringCCNotification"});
    topics.push_back({std::make_unique<PVMsgBillingNotificationSuspended>(),
                      "kavro/identity/command/kavroplusSuspendedNotification"});
    topics.push_back(
        {std::make_unique<PVMsgBillingNotificationUserCancel>(), "kavro/identity/command/kavroplusUserCancel"});
    topics.push_back({std::make_unique<PVMsgBillingNotificationEndSubscription>(),
                      "kavro/identity/command/kavroplusEndSubscription"});
    topics.push_back(
        {std::make_unique<PVMsgBillingNotificationResubscribe>(), "kavro/identity/command/kavroplusResubscribe"});
    topics.push_back(
        {std::make_unique<PVMsgBillingNotificationUndoCancel>(), "kavro/identity/command/kavroplusUndoCancel"});
    for (const Topic& t : topics)
        EXPECT_EQ(t.message->Topic(), t.topic) << t.message->GetMsgGuid();

    // Reading: a null keeps the default, the sub-resource stays empty, the
    // priority is the notification's own.
    PVMsgMediaNotification media;
    ASSERT_TRUE(media.DeserializeString(
        R"({"msgGUID":"NotificationService::PVMsgMediaNotification","read":null,"priority":1,"id":"x"})"));
    EXPECT_FALSE(media.GetIsRead());
    EXPECT_EQ(media.GetPriority(), 1);
    EXPECT_EQ(media.GetMediaID(), "x");
    EXPECT_EQ(media.GetSubResource(), "");
    EXPECT_EQ(jsonPairs(media.SerializeAsString()),
              jsonPairs(head("PVMsgMediaNotification", R"("read":false,"priority":1)") + R"(,"id":"x"})"));

    // The handled message reads only under its own class identity.
    const std::string handled = R"("date":"d","topicHandled":"t"})";
    PVMsgNotificationHandled good;
    EXPECT_TRUE(
        good.DeserializeString(R"({"msgGUID":"NotificationService::PVMsgMediaNotificationHandled",)" + handled));
    EXPECT_EQ(good.GetTopicHandled(), "t");
    for (const char* other :
         {"NotificationService::PVMsgNotificationHandled", "NotificationService::PVMsgMediaNotification",
          "notificationservice::"
          "pvmsgmedianotificationhandled"}) {
        SCOPED_TRACE(other);
        PVMsgNotificationHandled refused;
        EXPECT_FALSE(refused.DeserializeString(std::string(R"({"msgGUID":")") + other + R"(",)" + handled));
    }
    PVMsgBillingNotificationCCExpire card;
    EXPECT_FALSE(card.DeserializeString("[1]"));
    EXPECT_FALSE(card.DeserializeString("{\"cancelled\":"));
}

}  // namespace
