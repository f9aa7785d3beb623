// The entry of larkview.kavro. A plug-in whose page could never reach its
// channel (its web-socket server does not listen) is not handed to the host.
#include <QtCore/QDebug>

#include <memory>

#include "LarkviewPlugin.h"

extern "C" KavroPlugin* makePluginWidget(KavroHost* host) {
    auto plugin = std::make_unique<LarkviewPlugin>(host, nullptr);
    if (!plugin->isListening()) {
        qCritical("The HLS player plug-in is not made: its page would have no web socket server.");
        return nullptr;
    }
    return plugin.release();
}
