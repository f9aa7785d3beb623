// Arbitrary provider answers into the reading of the device-login and
// polling answers, the code exchange's tokens and the channel status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kavro/proxies/qt/ShareProviderAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string answer;
    if (ShareProviderAnswers::WithDestination(body, "youtube", answer) &&
        answer.find("\"dest\":\"youtube\"") == std::string::npos)
        std::abort();
    std::string access, refresh;
    ShareProviderAnswers::ReadTokens(body, access, refresh);
    ShareProviderAnswers::ChannelLinked(body);
    return 0;
}
