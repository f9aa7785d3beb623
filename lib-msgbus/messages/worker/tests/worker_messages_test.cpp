// The worker-job messages: their texts as Python's json reads them, their
// topics, and what they accept when reading.
#include <gtest/gtest.h>

#include <memory>

#include "MessageTestSupport.h"
#include "kavro/messages/worker/PVMsgWorker.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::Worker;
using msgtest::TextCase;

// Each case pairs a factory for one message with the expected array of [name, value] pairs. Pairs,
// unlike a JSON object, keep the order of the members and would show a name written twice, so both
// are pinned here.
TEST(WorkerMessages, TextsAsPythonReadsThem) {
    msgtest::expectTexts({
        {"pause, header only", ([] { return std::make_unique<PVMsgPauseWork>("exporter_worker", "J"); }),
         R"([["msgGUID","Worker::PVMsgPauseWork"]])"},
        {"resume with sender", ([] {
             // The component and job id given to the constructor don't appear in the expected
             // text; they show only in the topic. The sender is written once it is set, right
             // after the identity.
             auto m = std::make_unique<PVMsgResumeWork>("exporter_worker", "J");
             m->SetSender("player");
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgResumeWork"],["sender","player"]])"},
        {"cancel", ([] { return std::make_unique<PVMsgCancelWork>("exporter_worker", "J"); }),
         R"([["msgGUID","Worker::PVMsgCancelWork"]])"},
        {"work: the payload is a JSON string", ([] {
             auto m = std::make_unique<PVMsgDoWork>("exporter_worker", "J", "doWork");
             m->SetSender("player");
             // The payload is itself JSON but travels as one string, so it is escaped a second
             // time: a plain quote becomes \" and the already escaped \" around b becomes \\\".
             m->setWorkPayload(R"({"export_file_path":"/tmp/a \"b\".mp4","n":[1,2]})");
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgDoWork"],["sender","player"],)"
         R"(["payload","{\"export_file_path\":\"/tmp/a \\\"b\\\".mp4\",\"n\":[1,2]}"]])"},
        {"status", ([] {
             auto m = std::make_unique<PVMsgJobStatus>("exporter_worker", "J");
             m->setJobStatus(2);
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgJobStatus"],["jobStatus",2]])"},
        {"progress over 0", ([] {
             auto m = std::make_unique<PVMsgProgressStatus>("exporter_worker", "J");
             // The two numbers are carried as they are and never divided, so a denominator of 0 is
             // a valid message. 0.1 must come out in its short form and 0 without a decimal point.
             m->progress.setNumerator(0.1);
             m->progress.setDenominator(0);
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgProgressStatus"],["progress",[["numerator",0.1],["denominator",0]]]])"},
        {"dispatch: one priority, after the job id", ([] {
             auto m = std::make_unique<PVMsgJobDispatch>();
             m->SetSender("player");
             m->setComponent("exporter_worker");
             m->setJobId("0x1_2");
             m->setPriority(50);
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgJobDispatch"],["sender","player"],["component","exporter_worker"],)"
         R"(["jobId","0x1_2"],["priority",50]])"},
        {"dispatch: the header's priority is the job's", ([] {
             auto m = std::make_unique<PVMsgJobDispatch>();
             m->setComponent("exporter_worker");
             // SetPriority belongs to the header and setPriority to the job, yet both feed the
             // single "priority" member. The job id is never set here, so "jobId" is left out
             // instead of being written empty.
             m->SetPriority(100);
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgJobDispatch"],["component","exporter_worker"],["priority",100]])"},
        {"dispatched", ([] {
             auto m = std::make_unique<PVMsgJobDispatched>();
             m->setJobId("x");
             m->setPriority(1);
             return m;
         }),
         R"([["msgGUID","Worker::PVMsgJobDispatched"],["jobId","x"],["priority",1]])"},
    });
}

TEST(WorkerMessages, Topics) {
    EXPECT_EQ(PVMsgPauseWork("exporter_worker", "J").Topic(), "kavro/exporter_worker/J/command/pause");
    EXPECT_EQ(PVMsgResumeWork("exporter_worker", "J").Topic(), "kavro/exporter_worker/J/command/resume");
    EXPECT_EQ(PVMsgCancelWork("exporter_worker", "J").Topic(), "kavro/exporter_worker/J/command/cancel");
    // The last topic level of a work message is the constructor's third argument; the other job
    // messages have theirs fixed by class.
    EXPECT_EQ(PVMsgDoWork("exporter_worker", "J", "doWork").Topic(), "kavro/exporter_worker/J/command/doWork");
    EXPECT_EQ(PVMsgJobStatus("c", "J").Topic(), "kavro/c/J/status/jobStatus");
    EXPECT_EQ(PVMsgProgressStatus("c", "J").Topic(), "kavro/c/J/status/progress");
    // Dispatch and dispatched share one topic, so a subscriber can tell them apart only by
    // "msgGUID".
    EXPECT_EQ(PVMsgJobDispatch().Topic(), "kavro/jobDispatcher/command/dispatch");
    EXPECT_EQ(PVMsgJobDispatched().Topic(), "kavro/jobDispatcher/command/dispatch");
}

TEST(WorkerMessages, Reading) {
    // The identity decides; a text without one is accepted, missing members
    // read as zero.
    const std::string progressText =
        R"({"msgGUID":"Worker::PVMsgProgressStatus","progress":{"numerator":0.30000000000000004,"denominator":3}})";
    EXPECT_FALSE(PVMsgJobStatus().DeserializeString(progressText));
    PVMsgProgressStatus progress;
    ASSERT_TRUE(progress.DeserializeString(progressText));
    // The comparison is exact on purpose: in doubles 0.1 + 0.2 is 0.30000000000000004, so a reader
    // that lost the last digits would fail here.
    EXPECT_EQ(progress.progress.getNumerator(), 0.1 + 0.2);
    EXPECT_EQ(progress.progress.getDenominator(), 3.0);

    PVMsgJobStatus status;
    ASSERT_TRUE(status.DeserializeString(R"({"msgGUID":"Worker::PVMsgJobStatus","sender":"w"})"));
    EXPECT_EQ(status.getJobStatus(), 0);

    // A received dispatch written again still carries "priority" once.
    PVMsgJobDispatch dispatch;
    ASSERT_TRUE(dispatch.DeserializeString(
        R"({"msgGUID":"Worker::PVMsgJobDispatch","component":"exporter_worker","jobId":"J","priority":100})"));
    // One "priority" in the text must reach both the job's getter and the header's.
    EXPECT_EQ(dispatch.getPriority(), 100);
    EXPECT_EQ(dispatch.GetPriority(), 100);
    EXPECT_EQ(msgtest::jsonPairs(dispatch.SerializeAsString()),
              R"([["msgGUID","Worker::PVMsgJobDispatch"],["component","exporter_worker"],["jobId","J"],)"
              R"(["priority",100]])");
    // The refused identity begins with the whole of this class's own name, so a prefix comparison
    // would wrongly accept it.
    EXPECT_FALSE(PVMsgJobDispatch().DeserializeString(R"({"msgGUID":"Worker::PVMsgJobDispatched"})"));

    struct Refused {
        const char* name;
        std::string text;
    };
    // The "cut short" text carries the right identity but ends inside the payload string, so a
    // matching name doesn't rescue malformed JSON.
    for (const Refused& r : std::vector<Refused>{
             {"empty", ""},
             {"not JSON", "doWork"},
             {"an array", R"(["Worker::PVMsgDoWork"])"},
             {"identity not a string", R"({"msgGUID":5})"},
             {"cut short", R"({"msgGUID":"Worker::PVMsgDoWork","payload":"{)"},
             {"another class", R"({"msgGUID":"Worker::PVMsgCancelWork"})"},
         }) {
        SCOPED_TRACE(r.name);
        // A fresh message for each text keeps one case from affecting the next.
        EXPECT_FALSE(PVMsgDoWork().DeserializeString(r.text));
    }
    // A payload that is not a string is left unset.
    PVMsgDoWork work;
    // The message is still accepted: a nested object is not turned back into text, so a sender has
    // to pass the payload as a string.
    ASSERT_TRUE(work.DeserializeString(R"({"msgGUID":"Worker::PVMsgDoWork","payload":{"a":1}})"));
    EXPECT_EQ(work.getWorkPayload(), "");
}

}  // namespace
