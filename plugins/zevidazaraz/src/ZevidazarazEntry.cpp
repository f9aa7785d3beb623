// The storyteller plug-in file's entry. The plug-in sets up no log.
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/zevidazaraz/ZevidazarazPlugin.h"

extern "C" __attribute__((visibility("default"))) KavroPlugin* makePluginWidget(KavroHost* host) {
    return new ZevidazarazPlugin(host, nullptr);
}
