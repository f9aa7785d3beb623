// "KavroAlertService" on a real page in the web kit (offscreen), its plain
// proxy on a real mosquitto broker with a plain libmosquitto client in the
// alert service's place: the page's calls as the service receives them
// (texts read by Python's json), and the service's answers as the page's own
// signal handlers record them.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

// SetUp subscribes the observer to this topic before the bus connects, so requests can be counted
// from the first one on.
const char* const kRequestTopic = "kavro/alert/command/alertrequest";
const char* const kResponseTopic = "kavro/alert/command/alertresponse";
// The same text goes into the service's answers and into the records the page is expected to hold,
// so a change here alters both sides together.
const char* const kAlert =
    R"({"id":"5","alert_id":"I124","alert_style":2,"generated":1700000000,"response_required":false,)"
    R"("resolved":true})";

// Members are built in the order declared. The broker must stay above the service, whose
// initializer asks it for its port.
class AlertPage : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kRequestTopic));
        ASSERT_TRUE(service.subscribe("kavro/zevidazaraz/#"));
    }

    // The alert service's answer, as it sends it.
    void answer(const std::string& text) { ASSERT_TRUE(service.publish(kResponseTopic, text + std::string(1, '\0'))); }

    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
};

TEST_F(AlertPage, PageCallsReachTheServiceAndItsAnswersReachThePage) {
    // Declared before the view and so destroyed after it: the page object made for the frame is
    // given this bus's address.
    PVMsgBus bus("kavropage", "127.0.0.1", broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([&](QWebFrame* frame) { return new QtAlertServiceMsgBusProxy(frame, &bus); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroAlertService"});
    // Waits for at least n records, not exactly n. A signal too many is caught only by the
    // comparison of the whole list at the end.
    auto recorded = [&](int n) {
        return pagetest::waitFor([&] { return pagetest::recordedSignals(frame).size() >= n; });
    };
    // Taken before the first page call, so no time stamped on an alert during the test can lie
    // before it. The page itself passes generated 5.
    const time_t start = std::time(nullptr);

    view.eval("KavroAlertService.AskForAlertList()");
    ASSERT_EQ(service.waitFor(kRequestTopic, 1).size(), 1u);
    // Two alerts go out, the complete one and one with an id alone. The page's first
    // UpdatedAlertList holds just the complete one, so an incomplete entry is left out without
    // losing the rest of the list.
    answer(std::string(R"({"msgGUID":"AlertService::PVMsgAlertListInfo","alerts":[)") + kAlert + R"(,{"id":"3"}]})");
    ASSERT_TRUE(recorded(1));

    // The id "1" in the page's text is not kept: the request must carry the UUID that the call
    // returns. UpdateAlert below does keep its id, "77", though it travels as the same kind of
    // request.
    const QString uuid =
        view.eval(R"(KavroAlertService.NewAlert('{"id":"1","alert_id":"I9","alert_style":1,"generated":5,)"
                  R"("response_required":true,"resolved":false,"alert_parameters":{"n":"2"}}'))");
    view.eval("KavroAlertService.NewAlert('not json')");
    view.eval(R"(KavroAlertService.UpdateAlert('{"id":"77","alert_id":"P1","alert_style":4,"generated":5,)"
              R"("response_required":false,"resolved":true}'))");
    // A UUID that is not a number still produces a request, and the id in it is "0".
    view.eval("KavroAlertService.DeleteAlert('abc')");
    view.eval("KavroAlertService.DeleteAllAlerts()");
    // Seven requests from six calls: one for the list, two from NewAlert (the unreadable text
    // counts too), one each from UpdateAlert and DeleteAlert, and two from DeleteAllAlerts, which
    // asks for the list again after deleting.
    ASSERT_EQ(service.waitFor(kRequestTopic, 7).size(), 7u);
    answer(R"({"msgGUID":"AlertService::PVMsgAlertListInfo","alerts":[]})");
    // The first list, the clearing that DeleteAllAlerts signals, and the empty list just sent. An
    // empty list is still passed on to the page.
    ASSERT_TRUE(recorded(3));

    // The response goes to the reply_topic named in the second argument, not to the request topic,
    // so the count there stays at seven. The id "77" arrives as the number 77, and the context is
    // handed back unchanged.
    view.eval(R"(KavroAlertService.AlertResponse('{"id":"77","alert_id":"P1"}',)"
              R"('{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch","context":"b1"}'))");
    ASSERT_EQ(service.waitFor("kavro/zevidazaraz/#", 1).size(), 1u);
    // An alert with nothing but an id still raises DisplayAlert, with an empty object as its
    // argument. The complete alert after it shows that the page goes on receiving.
    answer(R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":{"id":"6"}})");
    answer(std::string(R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":)") + kAlert + "}");
    ASSERT_TRUE(recorded(5));

    // What the service received, in order.
    std::vector<std::string> texts;
    // waitFor hands back messages already waited for, so the seven include the list request seen
    // at the start.
    for (const auto& r : service.waitFor(kRequestTopic, 7))
        texts.push_back(r.payload);
    // The reply is added last and compared as the eighth text, although it went out on a topic of
    // its own.
    const auto answers = service.waitFor("kavro/zevidazaraz/#", 1);
    EXPECT_EQ(answers[0].topic, "kavro/zevidazaraz/command/openbatch");
    texts.push_back(answers[0].payload);
    // Members are written as arrays of pairs, which keeps their order. A request with the right
    // members in another order would fail.
    const std::vector<std::string> expected = {
        R"([["msgGUID","AlertService::PVMsgAlertListRequest"]])",
        R"([["msgGUID","AlertService::PVMsgAlertNewRequest"],["alert",[["id",")" + uuid.toStdString() +
            R"("],["alert_id","I9"],["alert_style",1],["generated",G],["response_required",true],)"
            R"(["resolved",false],["alert_parameters",[["n","2"]]]]]])",
        // Text that is not JSON: an empty record, which is not written.
        R"([["msgGUID","AlertService::PVMsgAlertNewRequest"]])",
        R"([["msgGUID","AlertService::PVMsgAlertNewRequest"],["alert",[["id","77"],["alert_id","P1"],)"
        R"(["alert_style",4],["generated",G],["response_required",false],["resolved",true]]]])",
        R"([["msgGUID","AlertService::PVMsgAlertDelete"],["alert",[["id","0"]]]])",
        R"([["msgGUID","AlertService::PVMsgAlertDeleteAll"]])",
        R"([["msgGUID","AlertService::PVMsgAlertListRequest"]])",
        R"([["msgGUID","AlertService::PVMsgAlertCTAWithAlertId"],["priority",1],["alertUUId",77],)"
        R"(["context","b1"]])",
    };
    EXPECT_EQ(alerttest::pairsWithGeneratedIn(texts, start), expected);
    // The first alert of the process that takes a UUID from the counter.
    EXPECT_EQ(uuid, "222");

    // What the page heard, in order: the UI clearing before the new list.
    const std::string alert = kAlert;
    const QJsonArray records = pagetest::recordedSignals(frame);
    // Both sides are compared as parsed JSON, so the order of members inside an object does not
    // count here; the order of the signals does.
    const QJsonArray wanted = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                          R"([
        {"object": "KavroAlertService", "signal": "UpdatedAlertList", "args": [{"alerts": [)" +
                                                          alert + R"(]}]},
        {"object": "KavroAlertService", "signal": "DeleteAllAlertsInUI", "args": []},
        {"object": "KavroAlertService", "signal": "UpdatedAlertList", "args": [{"alerts": []}]},
        {"object": "KavroAlertService", "signal": "DisplayAlert", "args": [{}]},
        {"object": "KavroAlertService", "signal": "DisplayAlert", "args": [{"alert": )" +
                                                          alert + "}]}]"))
                                  .array();
    // Text that does not parse gives an empty array. Without this check a slip in the literal
    // would match a page that heard nothing.
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(records, wanted) << QJsonDocument(records).toJson().toStdString();

    // The closing AskForAlertList entry belongs to the list request that DeleteAllAlerts makes,
    // since the page's own call came before NewAlert.
    EXPECT_TRUE(LogLines::inOrder({
        "   [INFO]: NewAlert",
        "  [ERROR]: NewAlert - cannot unpack New Alert JSON into Alert object.\n{\"alert\":not json}",
        "   [INFO]: DeleteAlert - alert uuid abc",
        "   [INFO]: [esp] DeleteAllAlerts",
        "   [INFO]: AskForAlertList",
    }));
    bus.disconnect();
}

// Without a frame and a bus the object is never on a page and forwards
// nothing; NewAlert gives back the UUID the text carries.
TEST_F(AlertPage, DefaultObjectForwardsNothing) {
    QtAlertServiceMsgBusProxy object;
    EXPECT_EQ(object.windowObjectName(), nullptr);
    object.AskForAlertList();
    object.DeleteAlert("12");
    object.AlertResponse("{}", "{}");
    EXPECT_EQ(object.NewAlert(R"({"id":"31","alert_style":1})"), "31");
    int cleared = 0;
    // The lambda is called directly on this thread, so the count can be read right after the call
    // without running events. The clearing is signalled even with no bus to send the deletion on.
    QObject::connect(&object, &QtAlertServiceMsgBusProxy::DeleteAllAlertsInUI, [&] { ++cleared; });
    object.DeleteAllAlerts();
    EXPECT_EQ(cleared, 1);
}

}  // namespace
