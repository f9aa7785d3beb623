// The entry of settings.kavro.
#include "kavro/settings/SettingsPlugin.h"

extern "C" KavroPlugin* makePluginWidget(KavroHost* host) {
    return new SettingsPlugin(host, nullptr);
}
