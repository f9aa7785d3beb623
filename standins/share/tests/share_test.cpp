// The share stand-in on a real broker: the statuses of file and collection
// jobs with their byte progress (file sizes from stat), the collection
// addresses (a private link's items uploaded to its own), the failures it
// finds itself, and pause, resume and cancel.
// Requests and statuses are the share messages themselves.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/share/ShareMessages.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::ShareService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;

const char kStatus[] = "kavro/share/status/uploadStatus";

// The service copies kumi into the item's status and ends the item's address with it, so the tests
// give each item a kumi they can look for.
MediaInfo item(const std::string& path, const std::string& kumi) {
    MediaInfo m;
    m.addFile(path);
    m.setKumi(kumi);
    m.setMediaType(MediaTypeVideo);
    m.setMediaSubtype(MediaSubTypeClip);
    return m;
}

// One received upload status with its job id, codes and byte counts pulled out, so that lines()
// can print them; the whole message stays for checks on items and addresses.
struct Status {
    std::string job;
    int status = 0, error = 0;
    double done = 0, total = 0;
    PVMsgUploadStatus message;
};

// The order of the members matters: obs takes its port from broker, so broker must be built first,
// and svc comes last so that it is destroyed while the broker still exists.
class ShareService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        // Subscribing before start() runs means that neither the presence message nor an early
        // status can be missed.
        ASSERT_TRUE(obs.subscribe("kavro/share/status/#"));
        for (const char* name : {"a.mp4", "b.mp4"}) {
            // Both sizes divide by four, so the quarters are whole byte counts: 4000 gives 1000,
            // 2000 and 3000.
            ASSERT_TRUE(kavro::testing::writeFile(dir.file(name), std::string(name[0] == 'a' ? 4000 : 1000, 'x')));
        }
    }
    // Returns once the newest presence payload contains "true". A failed ASSERT in here leaves
    // only this helper, not the test that called it.
    void start(const std::vector<std::string>& args) {
        svc = std::make_unique<ServiceProcess>(SHARE_SERVICE, broker.port(), args);
        ASSERT_TRUE(svc->started());
        ASSERT_TRUE(kavro::testing::eventually([&] {
            const auto p = obs.matching("kavro/share/status/presence");
            return !p.empty() && p.back().payload.find("true") != std::string::npos;
        }));
    }
    void shareFile(int service, const std::string& path, const std::string& kumi) {
        PVMsgShareFile m;
        m.setShareService(static_cast<ShareServiceType>(service));
        m.setTitle("t");
        m.mediaInfo = item(path, kumi);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    void control(int code) {
        PVMsgControlUploads m;
        m.control.setVal(code);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    // Reads every status seen so far again on each call, in order of arrival. An unreadable
    // payload fails the test but still takes its place, so positions in the result match the
    // messages.
    std::vector<Status> statuses() {
        std::vector<Status> out;
        for (const auto& r : obs.matching(kStatus)) {
            Status s;
            EXPECT_TRUE(ReadAs(r.payload, &s.message));
            s.job = s.message.getJobId();
            s.status = s.message.getUploadStatus();
            s.error = s.message.getUploadErrorState();
            s.done = s.message.progress.getNumerator();
            s.total = s.message.progress.getDenominator();
            out.push_back(std::move(s));
        }
        return out;
    }
    // "status error done/total" of one job's statuses, in order.
    std::vector<std::string> lines(const std::string& job) {
        std::vector<std::string> out;
        for (const auto& s : statuses())
            if (s.job == job)
                out.push_back(std::to_string(s.status) + " " + std::to_string(s.error) + " " +
                              std::to_string(static_cast<long>(s.done)) + "/" +
                              std::to_string(static_cast<long>(s.total)));
        return out;
    }
    // The job ids in order of their first status.
    std::vector<std::string> jobs() {
        // The ids are made by the service, so a test knows a job only by its place here. An id
        // from this list has at least one line in lines(), which makes back() on that result
        // valid.
        std::vector<std::string> out;
        for (const auto& s : statuses())
            if (std::find(out.begin(), out.end(), s.job) == out.end())
                out.push_back(s.job);
        return out;
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> svc;
};

TEST_F(ShareService, JobsReportProgressAndFinishOrFail) {
    start({"--step-ms", "20", "--fail-uploads", "2"});
    shareFile(ShareServiceKavro, dir.file("a.mp4"), "K1");
    PVMsgShareCollection collection;
    collection.setShareService(ShareServiceKavro);
    collection.collection.push_back(item(dir.file("a.mp4"), "K1"));
    collection.collection.push_back(item(dir.file("b.mp4"), "K2"));
    ASSERT_TRUE(obs.publish(collection.Topic(), Wire(collection)));
    // The failed stat gives a size of -1, which is reported as 0, hence 0/0 below.
    shareFile(ShareServiceKavro, dir.file("absent.mp4"), "K3");
    shareFile(ShareServiceYouTube, dir.file("b.mp4"), "K4");  // no credentials yet
    PVMessageShareCredentials credentials;
    credentials.setShareService(ShareServiceFacebook);
    credentials.setUserId("u");
    // The token must not be empty, as an empty one removes the destination's credentials.
    credentials.setAccessToken("enciphered-elsewhere");
    credentials.setRefreshToken("r");
    // This has to go out before the Facebook share: credentials are checked ahead of the test
    // switch, so without them the job would end with error 3 instead of 4.
    ASSERT_TRUE(obs.publish(credentials.Topic(), Wire(credentials)));
    shareFile(ShareServiceFacebook, dir.file("b.mp4"), "K5");  // fails by the test switch
    // A job that runs through sends five statuses: started, three quarters and finished, since the
    // fourth quarter is reported only as the finish. A refused job sends two, started and failed.
    ASSERT_EQ(obs.waitFor(kStatus, 5 + 5 + 2 + 2 + 2, 10000).size(), 16u);

    const auto ids = jobs();
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(lines(ids[0]), (std::vector<std::string>{"1 0 0/4000", "1 0 1000/4000", "1 0 2000/4000", "1 0 3000/4000",
                                                       "2 0 4000/4000"}));
    EXPECT_EQ(lines(ids[1]).back(), "2 0 5000/5000");
    EXPECT_EQ(lines(ids[2]), (std::vector<std::string>{"1 0 0/0", "4 2 0/0"}));
    EXPECT_EQ(lines(ids[3]), (std::vector<std::string>{"1 0 0/1000", "4 3 0/1000"}));
    EXPECT_EQ(lines(ids[4]), (std::vector<std::string>{"1 0 0/1000", "4 4 0/1000"}));
    const auto all = statuses();
    // Jobs do not overlap, so the first job fills positions 0 to 4 and the collection 5 to 9, each
    // ending with its finished status.
    const PVMsgUploadStatus& finished = all[4].message;
    ASSERT_EQ(finished.shareItemList.size(), 1u);
    EXPECT_EQ(finished.shareItemList[0].getKumi(), "K1");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(finished.shareItemList[0].getURL().rfind("http://127.0.0.1/", 0), 0u);
    EXPECT_EQ(finished.getNumSuccessfulUploads(), 1);
    EXPECT_FALSE(finished.isACollection());
    const PVMsgUploadStatus& collected = all[9].message;
    EXPECT_TRUE(collected.isACollection());
    EXPECT_EQ(collected.getNumSuccessfulUploads(), 2);
    EXPECT_EQ(collected.getCollectionURL().rfind("http://127.0.0.1/", 0), 0u);

    PVMsgCreateCollection link;
    link.setTitle("private");
    link.collection.push_back(item(dir.file("a.mp4"), "K1"));
    ASSERT_TRUE(obs.publish(link.Topic(), Wire(link)));
    const auto created = obs.waitFor("kavro/share/status/collectionCreated", 1);
    ASSERT_EQ(created.size(), 1u);
    PVMsgCollectionCreated c;
    ASSERT_TRUE(ReadAs(created[0].payload, &c));
    EXPECT_EQ(c.collectionURL.getVal().rfind("http://127.0.0.1/", 0), 0u);
    EXPECT_EQ(c.getUploadErrorState(), 0);
    // The link's items are uploaded to it: a collection job that ends with
    // the link's own address and names the file.
    ASSERT_EQ(obs.waitFor(kStatus, 16 + 5, 10000).size(), 21u);
    const auto linked = jobs();
    ASSERT_EQ(linked.size(), 6u);
    EXPECT_EQ(lines(linked[5]), (std::vector<std::string>{"1 0 0/4000", "1 0 1000/4000", "1 0 2000/4000",
                                                          "1 0 3000/4000", "2 0 4000/4000"}));
    // Taken as a copy because the vector from statuses() is gone after this statement; a reference
    // into it would dangle.
    const PVMsgUploadStatus uploaded = statuses().back().message;
    EXPECT_TRUE(uploaded.isACollection());
    EXPECT_EQ(uploaded.getCollectionURL(), c.collectionURL.getVal());
    ASSERT_EQ(uploaded.shareItemList.size(), 1u);
    EXPECT_EQ(uploaded.shareItemList[0].getFilename(), dir.file("a.mp4"));
    // The length 5 takes in the terminating zero byte after the four letters.
    ASSERT_TRUE(obs.publish("kavro/share/command/quit", std::string("quit", 5)));
    EXPECT_EQ(svc->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
}

TEST_F(ShareService, PauseHoldsCancelEndsAndResumeGoesOn) {
    // The long step leaves time for the pause to arrive while the first job is still running.
    start({"--step-ms", "600"});
    shareFile(ShareServiceKavro, dir.file("a.mp4"), "A");
    shareFile(ShareServiceKavro, dir.file("b.mp4"), "B");
    // The first job must have started before the pause. A pause that came earlier would leave it
    // in the queue, and no pause state would be sent.
    ASSERT_EQ(obs.waitFor(kStatus, 1).size(), 1u);
    control(UploadControlPause);
    ASSERT_EQ(obs.waitFor("kavro/share/status/shareServicePauseState", 1).size(), 1u);
    // The pause state and the progress come from the same worker thread, so no progress of the
    // held job can follow the pause state and the count is settled here.
    const size_t held = obs.matching(kStatus).size();
    // 700 ms is longer than one 600 ms step, so a job that was not held would have reported within
    // it.
    EXPECT_EQ(obs.waitFor(kStatus, held + 1, 700).size(), held) << "nothing moves while paused";
    // Cancelling the own cloud's uploads ends both jobs, the waiting one at once.
    control(UploadControlCancelKavro);
    // The two cancellations are reported from different places and may arrive in either order, so
    // the condition waits for both. The running job keeps its measured size, 4000.
    ASSERT_TRUE(
        kavro::testing::eventually([&] { return jobs().size() == 2 && lines(jobs()[0]).back() == "4 1 0/4000"; }));
    // A waiting job is never measured or started, so its only status is the failure with 0/0.
    EXPECT_EQ(lines(jobs()[1]), std::vector<std::string>{"4 1 0/0"});
    // Still paused: a new job waits until resume.
    shareFile(ShareServiceKavro, dir.file("b.mp4"), "C");
    const size_t before = obs.matching(kStatus).size();
    // Cancelling does not lift the pause, so the worker leaves the new job in the queue and not
    // even its started status appears.
    EXPECT_EQ(obs.waitFor(kStatus, before + 1, 500).size(), before);
    control(UploadControlResume);
    ASSERT_TRUE(
        kavro::testing::eventually([&] { return jobs().size() == 3 && lines(jobs()[2]).back() == "2 0 1000/1000"; }));
    ASSERT_TRUE(obs.publish("kavro/share/command/quit", std::string("quit", 5)));
    EXPECT_EQ(svc->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
}

}  // namespace
