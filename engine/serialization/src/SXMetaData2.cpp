#include "kavro/serialization/SXMetaData2.h"

#include <cstdio>
#include <cstdlib>

#include "kavro/json/cJSON.h"

namespace {

bool IsKind(const cJSON* item, int kind) {
    return item && (item->type & 0xFF) == kind;
}

}  // namespace

bool parseMetaData2(SXMetaData2* metaData, cJSON* effects, bool verbose) {
    auto fail = [verbose](const char* why) {
        if (verbose)
            std::fprintf(stderr, "parseMetaData2: %s\n", why);
        return true;
    };
    if (!metaData || !effects)
        return fail("no look or no effects");
    if (!IsKind(effects, cJSON_Object))
        return fail("effects is not an object");
    const cJSON* order = cJSON_GetObjectItem(effects, "fxorder");
    if (!IsKind(order, cJSON_Array))
        return fail("no fxorder array");
    char* text = cJSON_PrintUnformatted(effects);
    if (!text)
        return fail("effects cannot be printed");
    metaData->effects_ = text;
    cJSON_free(text);
    return false;
}
