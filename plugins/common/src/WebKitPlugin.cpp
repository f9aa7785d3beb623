#include "kavro/pluginbase/WebKitPlugin.h"

#include "kavro/host/KavroHost.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/PluginOptions.h"

namespace {

constexpr int kApostrophe = 39;

}  // namespace

WebKitPlugin::WebKitPlugin(KavroHost* host, QWidget* parent, const Description& description)
    : KavroWebView(host, parent, QString::fromUtf8(description.name)),
      mDescription(description),
      mBus(description.busClientId) {}

WebKitPlugin::~WebKitPlugin() = default;

QString WebKitPlugin::readOptions(int argc, char** argv) {
    return ResourceRootFromArguments(argc, argv, mDescription.option);
}

void WebKitPlugin::setApplicationArguments(int argc, char** argv) {
    const QString root = readOptions(argc, argv);
    if (KavroHost* host = getKavroHost())
        host->addResourceRoot(getResourceKey(), root);
}

void WebKitPlugin::showPlugin(const QString& json) {
    deliverShow(json);
}

void WebKitPlugin::getConfigurationJSONSchema(QString& out) {
    if (!mDescription.schema) {
        out = QStringLiteral("{}");
        return;
    }
    if (KavroHost* host = getKavroHost())
        host->normalizeJsonQuotes(QString::fromUtf8(mDescription.schema), out, kApostrophe);
}

void WebKitPlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int WebKitPlugin::setPreferences(const QString&) {
    return 0;
}

void WebKitPlugin::uiReady() {
    if (mBus.connectOnce(busPort))
        busConnected();
}

void WebKitPlugin::cleanup() {
    mBus.disconnect();
}

void WebKitPlugin::leaveBus() {
    // A bus that cleanup left already is not left again.
    if (PVMsgBus* bus = mBus.get(); bus && bus->connected())
        mBus.disconnect();
}
