// Fuzzes the cloud calls' readers of their answers: a back end that answers
// every request 200 with the input as its body, and the notification list,
// refresh-token flow or device authentication chosen by the first byte.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/merovia/pvsdk_http.h"
#include "kavro/merovia/pvsdk_merovia_api.h"

namespace {

struct FakeRequest {
    pvsdk_http_write_callback write = nullptr;
    void* sink = nullptr;
};

const std::string* gBody = nullptr;

void* create() {
    return new FakeRequest;
}
int destroy(void* request) {
    delete static_cast<FakeRequest*>(request);
    return 0;
}
int setopt(void* request, int option, ...) {
    auto* r = static_cast<FakeRequest*>(request);
    va_list args;
    va_start(args, option);
    if (option == PVSDK_HTTP_OPT_WRITE_FUNCTION)
        r->write = va_arg(args, pvsdk_http_write_callback);
    else if (option == PVSDK_HTTP_OPT_WRITE_DATA)
        r->sink = va_arg(args, void*);
    va_end(args);
    return 0;
}
int getinfo(void*, int info, ...) {
    va_list args;
    va_start(args, info);
    if (info == PVSDK_HTTP_INFO_RESPONSE_CODE)
        *va_arg(args, long*) = 200;
    else if (info == PVSDK_HTTP_INFO_EFFECTIVE_URL)
        *va_arg(args, const char**) = "https://127.0.0.1/";
    va_end(args);
    return 0;
}
int perform(void* request) {
    auto* r = static_cast<FakeRequest*>(request);
    if (r->write && !gBody->empty())
        r->write(gBody->data(), 1, gBody->size(), r->sink);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static pvsdk_merovia_settings* settings = [] {
        static const pvsdk_merovia_http_ifc table = {create, destroy, setopt, getinfo, nullptr, nullptr, perform};
        pvsdk_merovia_settings* s =
            pvsdk_merovia_settings_create_direct("https://127.0.0.1", "client", "secret", "fuzz");
        pvsdk_merovia_settings_set_http_ifc(s, &table);
        pvsdk_merovia_settings_set_oauth2_tokens(s, "access", "refresh", 0);
        return s;
    }();
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    gBody = &body;
    switch (data[0] % 3) {
        case 0: {
            const pvsdk_merovia_notifications_user_get_request request{1, 50, 2, "media", nullptr, 0, 5};
            pvsdk_merovia_notifications_user_get_response* response = nullptr;
            pvsdk_merovia_notifications_user_get_v2(settings, &request, &response);
            pvsdk_merovia_notifications_user_get_response_destroy(response);
            break;
        }
        case 1: {
            const pvsdk_merovia_oauth2_refresh_request request{"client", "secret", "refresh"};
            pvsdk_merovia_oauth2_refresh_response* response = nullptr;
            pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(settings, &request, &response);
            pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);
            break;
        }
        default: {
            const pvsdk_merovia_device_authenticate_request request{"device 1", "token"};
            pvsdk_merovia_device_authenticate_response* response = nullptr;
            pvsdk_merovia_device_manager_authenticate_v2_private(settings, &request, &response, 0);
            pvsdk_merovia_device_manager_authenticate_response_destroy(response);
            char* fields[6] = {};
            if (json_parse_mediasync_record(body.c_str(), &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                                            &fields[5]) == 0)
                for (char* field : fields)
                    pvsdk_merovia_free(field);
        }
    }
    gBody = nullptr;
    return 0;
}
