// The entry of devices.kavro.
#include "kavro/devices/DevicesPlugin.h"

extern "C" KavroPlugin* makePluginWidget(KavroHost* host) {
    return new DevicesPlugin(host, nullptr);
}
