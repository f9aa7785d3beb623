// Reads arbitrary bytes as a playlist document like the reader's target, then
// writes every storyboard it gets back as a document (verbose lines on),
// prints it, parses the text and reads it again. Nothing may crash, hang or
// read out of bounds, and a written document must parse.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using Serialization = SXMediaPlayerPlayListJSONSerialization;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonPtr root(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!root)
        return 0;
    cJSON* playlist = cJSON_GetObjectItem(root.get(), "playlist");
    PlayListPtr list(Serialization::CreatePlayList_CJSON(playlist ? playlist : root.get(), nullptr, "reinterpret", 320,
                                                         240, 1001, 30000, 48000, 1.0, true));
    if (!list)
        return 0;
    JsonPtr written(Serialization::CreateJSON_CJSON(list.get(), "reinterpret", "", true), cJSON_Delete);
    if (!written)
        return 0;
    char* printed = cJSON_PrintUnformatted(written.get());
    if (!printed)
        return 0;
    JsonPtr again(cJSON_Parse(printed), cJSON_Delete);
    cJSON_free(printed);
    if (!again)
        std::abort();  // the writer produced text that does not parse
    PlayListPtr back(Serialization::CreatePlayList_CJSON(again.get(), nullptr, "reinterpret", 320, 240, 1001, 30000,
                                                         48000, 1.0, true));
    return 0;
}
