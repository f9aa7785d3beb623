// Arbitrary page text wrapped and read as the page-facing alert object's
// NewAlert, UpdateAlert and AlertResponse do: as an alert and as a call to
// action; what was read is copied both ways, written and looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/proxies/AlertPageText.h"

using namespace PVMessageBus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PVSerializableAlertData alert;
    kavro::proxies::ReadWrappedAlert(kavro::proxies::WrapAlertPageText(text), alert);
    alert.AlertUUID();
    alert.AlertStyle();
    alert.SerializedAsJSONString();
    PVSerializableAlertData rebuilt(&alert);
    rebuilt.SerializedAsJSONString();
    rebuilt.CallToActionArray().FindCTAWithTopic("kavro/zevidazaraz/command/openbatch");

    PVSerializableCallToAction cta;
    kavro::proxies::ReadWrappedCallToAction(kavro::proxies::WrapCallToActionPageText(text), cta);
    PVSerializableCallToActionArray list;
    list.AddCTAToArray(cta);
    alert.SetCallToActionArray(list);
    alert.SerializedAsJSONString();
    return 0;
}
