#include "kavro/smallplugins/SmallWebKitPlugin.h"

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/PluginOptions.h"

SmallWebKitPlugin::SmallWebKitPlugin(KavroHost* host, QWidget* parent, const Description& description)
    : KavroWebView(host, parent, QString::fromUtf8(description.name)),
      mDescription(description),
      mBus(description.busClientId) {}

SmallWebKitPlugin::~SmallWebKitPlugin() = default;

void SmallWebKitPlugin::setApplicationArguments(int argc, char** argv) {
    getKavroHost()->addResourceRoot(getResourceKey(), ResourceRootFromArguments(argc, argv, mDescription.option));
}

void SmallWebKitPlugin::showPlugin(const QString& json) {
    emit onPluginShow(json);
}

void SmallWebKitPlugin::getConfigurationJSONSchema(QString& out) {
    out = QStringLiteral("{}");
}

void SmallWebKitPlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int SmallWebKitPlugin::setPreferences(const QString&) {
    return 0;
}

void SmallWebKitPlugin::uiReady() {
    if (mBus.connectOnce(busPort))
        busConnected();
}

void SmallWebKitPlugin::cleanup() {
    mBus.disconnect();
}
