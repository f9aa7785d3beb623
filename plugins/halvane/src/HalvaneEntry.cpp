// The media-library plug-in file's entry, and its built-in page bundle,
// registered while the file is loaded.
#include <QtCore/QtGlobal>

#include "kavro/halvane/HalvanePlugin.h"
#include "kavro/pluginshell/KavroPlugin.h"

#ifdef KAVRO_HALVANE_BUNDLE
// Outside any namespace, as the resource functions are.
static void registerBundle() {
    Q_INIT_RESOURCE(halvane_ui);
}

static void unregisterBundle() {
    Q_CLEANUP_RESOURCE(halvane_ui);
}

namespace {

// Registered when the file is loaded, unregistered when it is unloaded.
struct BuiltInBundle {
    BuiltInBundle() { registerBundle(); }
    ~BuiltInBundle() { unregisterBundle(); }
} gBuiltInBundle;

}  // namespace
#endif

extern "C" __attribute__((visibility("default"))) KavroPlugin* makePluginWidget(KavroHost* host) {
    return new HalvanePlugin(host, nullptr);
}
