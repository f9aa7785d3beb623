// A plug-in file whose entry declines: the host skips it.
class KavroHost;
class KavroPlugin;

extern "C" KavroPlugin* makePluginWidget(KavroHost*) {
    return nullptr;
}
