// Tidewell: the push service, which relays the cloud's notifications to the
// local bus.
#include <memory>

#include "kavro/tidewell/PVProcessPushNotification.h"

int main(int argc, char** argv) {
    auto process = std::make_unique<PVProcessPushNotification>();
    process->setName("Tidewell");
    return process->main(argc, argv);
}
