/* Parses arbitrary bytes, prints what parsed and parses that again, and
 * moves a parsed item into a built tree. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/json/cJSON.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = (char*)malloc(size + 1);
    cJSON *root, *copy, *detached;
    char* printed;
    if (!text)
        return 0;
    memcpy(text, data, size);
    text[size] = 0;

    root = cJSON_ParseWithOpts(text, 0, size > 0 && (data[0] & 1));
    if (root) {
        printed = cJSON_Print(root);
        if (printed) {
            cJSON_Delete(cJSON_Parse(printed));
            cJSON_free(printed);
        }
        copy = cJSON_Duplicate(root, 1);
        printed = cJSON_PrintUnformatted(copy);
        cJSON_free(printed);
        /* An item detached from the parsed document outlives it, in a
         * built tree. */
        detached = cJSON_DetachItemFromArray(root, size > 1 ? data[1] % 4 : 0);
        cJSON_Delete(root);
        if (detached && copy) {
            cJSON_AddItemToArray(copy, detached);
            printed = cJSON_PrintUnformatted(copy);
            cJSON_free(printed);
        } else {
            cJSON_Delete(detached);
        }
        cJSON_Delete(copy);
    }
    cJSON_Minify(text);
    free(text);
    return 0;
}
