// The storyteller plug-in file's entry. The plug-in sets up no log. Its page
// bundle, when built in, is registered with the first plug-in made.
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/zevidazaraz/ZevidazarazPlugin.h"

#ifdef KAVRO_ZEVIDAZARAZ_BUNDLE
// Outside any namespace, as the resource functions are.
static void initStorytellerResources() {
    Q_INIT_RESOURCE(zevidazaraz_ui);
}
#endif

extern "C" __attribute__((visibility("default"))) KavroPlugin* makePluginWidget(KavroHost* host) {
#ifdef KAVRO_ZEVIDAZARAZ_BUNDLE
    static const bool registered = (initStorytellerResources(), true);
    (void)registered;
#endif
    return new ZevidazarazPlugin(host, nullptr);
}
