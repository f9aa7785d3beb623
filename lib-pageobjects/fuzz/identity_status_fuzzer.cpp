// Arbitrary payloads through the identity proxy's dispatch into the page
// object's callbacks, which decipher, build the page's JSON and drive the
// sign-in state. The first byte picks the topic, and whether a sign-in or an
// account creation is started first (so that the pending sign-in and the
// remembered account are reached); the rest is the payload. No bus: what the
// object sends fails and is reported as such.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kavro/msgbus/PVMsgBusMessage.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

namespace {

const char* const kTopics[] = {
    "kavro/identity/status/authentication", "kavro/identity/status/socialLink",
    "kavro/identity/status/createUser",     "kavro/identity/status/isCredentialsStored",
    "kavro/launcher/command/servicesRequired", "kavro/launcher/command/ready",
    "kavro/system/status/internet",         "kavro/identity/status/other",
};

struct Target {
    QtIdentityMsgBusProxy object{nullptr, nullptr};
    IdentityMsgBusProxy dispatch{nullptr, object};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Key tables of fixed bytes in a private file, so that deciphering runs.
    char folder[] = "/tmp/identity-fuzz-XXXXXX";
    if (!mkdtemp(folder))
        return 0;
    const std::string file = std::string(folder) + "/tables.bin";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        for (int i = 0; i < 80; ++i)
            std::fputc((i * 29 + 3) & 0xFF, f);
        std::fclose(f);
    }
    setenv("KAVRO_SECRET_TABLES_FILE", file.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Target* target = new Target;
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    if (choice & 0x10)
        target->object.Login("user@example.com", "password");
    if (choice & 0x20)
        target->object.CreateUser("F", "L", "user@example.com", "password", true);
    if (choice & 0x40)
        target->object.Logout();
    PVMsgBusMessage message(payload, 2, 0);
    target->dispatch.onMessageReceipt(kTopics[choice % 8], message, 0);
    return 0;
}
