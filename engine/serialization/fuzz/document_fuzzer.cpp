// Reads arbitrary bytes with the JSON layer and hands the "playlist" object
// (or the whole value) to the playlist document reader with a file cache and
// the verbose lines on, twice with the same cache so that cached entries are
// read too. Nothing may crash, hang or read out of bounds.
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return 0;
    cJSON* playlist = cJSON_GetObjectItem(root, "playlist");
    const char* method = "reinterpret";
    if (cJSON* m = cJSON_GetObjectItem(root, "playlist_interpretation_method"))
        if ((m->type & 0xFF) == cJSON_String)
            method = m->valuestring;
    SXMediaPlayerPlayListJSONSerialization::FileCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
            playlist ? playlist : root, &cache, method, 320, 240, 1001, 30000, 48000, 1.0, true));
    }
    cJSON_Delete(root);
    return 0;
}
