// The entry of login.kavro.
#include "kavro/login/LoginPlugin.h"

extern "C" KavroPlugin* makePluginWidget(KavroHost* host) {
    return new LoginPlugin(host, nullptr);
}
