// The alert stand-in on a real broker with "KavroAlertService" on a real page
// in the web kit (offscreen) and a second component's plain alert proxy: the
// page raises, updates, lists, answers and deletes alerts; the other
// component completes one; the alerts outlive a restart of the service (its
// state file read by Python's json).
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/AlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

namespace kt = kavro::testing;
using kavro::services::testing::ServiceProcess;

// The other component: counts what its plain proxy hears.
struct Heard : PVAlertServiceCallback {
    void AlertsListed(std::vector<PVMessageBus::PVSerializableAlertData>&) override {}
    void DisplayAlert(PVMessageBus::PVSerializableAlertData& alert) override {
        std::lock_guard<std::mutex> lock(mutex);
        displayed.push_back(alert.AlertUUID());
        records.push_back(alert);
    }
    std::vector<long long> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return displayed;
    }
    std::mutex mutex;
    std::vector<long long> displayed;
    std::vector<PVMessageBus::PVSerializableAlertData> records;
};

class AlertPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        view.addPageObject([&](QWebFrame* frame) { return new QtAlertServiceMsgBusProxy(frame, &pageBus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        ASSERT_EQ(pageBus.connect(), 0);
        ASSERT_EQ(otherBus.connect(), 0);
        pagetest::recordSignals(frame(), {"KavroAlertService"});
    }
    void TearDown() override {
        other.disconnect();
        pageBus.disconnect();
    }

    QWebFrame* frame() { return view.page()->mainFrame(); }
    // The page's signals of one kind, their argument parsed.
    std::vector<QJsonValue> signalsNamed(const char* name) {
        std::vector<QJsonValue> out;
        for (const auto& r : pagetest::recordedSignals(frame()))
            if (r.toObject().value("signal").toString() == name)
                out.push_back(r.toObject().value("args").toArray().at(0));
        return out;
    }
    // Asks for the list until an answer arrives (the first ask may come
    // before the service has subscribed). Returns: the ids and flags of the
    // listed alerts as "id:resolved:response_required ...".
    std::string list() {
        const size_t before = signalsNamed("UpdatedAlertList").size();
        bool answered = pagetest::waitFor(
            [&] {
                view.eval("KavroAlertService.AskForAlertList()");
                return pagetest::waitFor([&] { return signalsNamed("UpdatedAlertList").size() > before; }, 300);
            },
            10000);
        if (!answered)
            return "(no answer)";
        std::string out;
        for (const auto& a : signalsNamed("UpdatedAlertList").back().toObject().value("alerts").toArray()) {
            const QJsonObject o = a.toObject();
            out += o.value("id").toString().toStdString() + ":" + (o.value("resolved").toBool() ? "r" : "-") +
                   (o.value("response_required").toBool() ? "w" : "-") + " ";
        }
        return out;
    }

    bool application = (pagetest::ensureApplication(), true);
    kt::TempHome home;
    kt::MosquittoBroker broker;
    std::unique_ptr<ServiceProcess> service = std::make_unique<ServiceProcess>(ALERT_SERVICE, broker.port());
    PVMsgBus pageBus{"kavropage", "127.0.0.1", broker.port()};
    PVMsgBus otherBus{"kavrodevice", "127.0.0.1", broker.port()};
    Heard heard;
    AlertServiceMsgBusProxy other{&otherBus, heard};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
};

TEST_F(AlertPage, RaisesListsAnswersCompletesAndDeletes) {
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/zevidazaraz/#"));
    EXPECT_EQ(list(), "");

    const QString important =
        view.eval(R"(KavroAlertService.NewAlert('{"id":"1","alert_id":"I9","alert_style":1,"generated":5,)"
                  R"("response_required":true,"resolved":false,"alert_parameters":{"n":"2"},)"
                  R"("cta":[{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch","context":"b1"}]}'))");
    const QString standard = view.eval(R"(KavroAlertService.NewAlert('{"alert_id":"I124","alert_style":2,)"
                                       R"("response_required":false,"resolved":true}'))");
    // Both are shown on the page and to the other component.
    ASSERT_TRUE(pagetest::waitFor([&] { return signalsNamed("DisplayAlert").size() == 2; }));
    EXPECT_EQ(signalsNamed("DisplayAlert")[0].toObject().value("alert").toObject().value("id").toString(), important);
    EXPECT_EQ(signalsNamed("DisplayAlert")[0].toObject().value("alert").toObject().value("alert_parameters"),
              QJsonDocument::fromJson(R"({"n":"2"})").object());
    ASSERT_TRUE(bustest::waitUntil([&] { return heard.seen().size() == 2; }));
    EXPECT_EQ(heard.seen(), (std::vector<long long>{important.toLongLong(), standard.toLongLong()}));
    EXPECT_EQ(list(), important.toStdString() + ":-w " + standard.toStdString() + ":r- ");

    // An update keeps the alert's place; the page answers its call to action.
    view.eval(R"(KavroAlertService.UpdateAlert('{"id":")" + important +
              R"(","alert_id":"I9","alert_style":1,"generated":5,"response_required":true,"resolved":false,)"
              R"("alert_parameters":{"n":"3"}}'))");
    ASSERT_TRUE(pagetest::waitFor([&] { return signalsNamed("DisplayAlert").size() == 3; }));
    view.eval(R"(KavroAlertService.AlertResponse('{"id":")" + important +
              R"("}', '{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch","context":"b1"}'))");
    const auto answered = obs.waitFor("kavro/zevidazaraz/#", 1);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_NE(answered[0].payload.find("\"alertUUId\":\t" + important.toStdString()), std::string::npos);

    // The other component completes the alert it was shown (a complete
    // record: an incomplete one is not written); the page deletes the
    // standard one.
    ASSERT_TRUE(bustest::waitUntil([&] { return heard.seen().size() == 3; }));
    PVMessageBus::PVSerializableAlertData done = heard.records[2];
    other.AlertHandled(done);
    view.eval("KavroAlertService.DeleteAlert('" + standard + "')");
    ASSERT_TRUE(pagetest::waitFor([&] { return list() == important.toStdString() + ":r- "; }, 10000));
    const auto pairs = [&] {
        auto r = kt::run({"python3", "-c",
                          "import json,sys\n"
                          "a=json.load(open(sys.argv[1]))['alerts']\n"
                          "print([(x['id'], x['alert_parameters'], x['resolved']) for x in a])",
                          home.home() + "/.local/share/com.Kavro.kavroapp/services/alert/state.json"});
        return r.out;
    };
    EXPECT_EQ(pairs(), "[('" + important.toStdString() + "', {'n': '3'}, True)]\n");

    // A restarted service still has it, until the page deletes them all.
    service.reset();
    service = std::make_unique<ServiceProcess>(ALERT_SERVICE, broker.port());
    EXPECT_EQ(list(), important.toStdString() + ":r- ");
    view.eval("KavroAlertService.DeleteAllAlerts()");
    ASSERT_TRUE(pagetest::waitFor([&] { return list() == ""; }, 10000));
    EXPECT_EQ(pairs(), "[]\n");
    // Text that no alert class reads changes nothing.
    obs.publish("kavro/alert/command/alertrequest", bustest::text("{\"msgGUID\":\"AlertService::Other\"}"));
    obs.publish("kavro/alert/command/alertrequest", bustest::text("not json"));
    EXPECT_EQ(list(), "");
}

}  // namespace
