// Reading an alert and a call to action from the JSON texts a page hands
// over: the text is wrapped as {"alert": TEXT} or {"ctaData": TEXT}, parsed,
// and the record reads its member from the result. Any text is safe to pass.
#pragma once

#include <string>

#include "kavro/messages/alert/PVSerializableAlertData.h"

namespace kavro {
namespace proxies {

// The page text wrapped under the record's default key.
std::string WrapAlertPageText(const std::string& text);
std::string WrapCallToActionPageText(const std::string& text);

// Reads the record from the wrapped text. Returns: whether the wrapped text
// is a JSON object (the record is left as it was when not).
bool ReadWrappedAlert(const std::string& wrapped, PVMessageBus::PVSerializableAlertData& alert);
bool ReadWrappedCallToAction(const std::string& wrapped, PVMessageBus::PVSerializableCallToAction& cta);

}  // namespace proxies
}  // namespace kavro
