// A loadable file without the plug-in entry: the host skips it.
extern "C" int hosttestNotAPlugin() {
    return 1;
}
