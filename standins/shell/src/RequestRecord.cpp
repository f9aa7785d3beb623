/*
 * Builds one cJSON object per call, prints it and appends it to the record file, which is opened
 * and closed again each time.
 */
#include "kavro/services/RequestRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include "kavro/compat/FileIO.h"
#include "kavro/json/cJSON.h"

namespace kavro::services {

void RequestRecord::add(const char* kind, const std::map<std::string, std::string>& texts,
                        const std::map<std::string, bool>& flags) const {
    if (mPath.empty()) {
        return;
    }
    cJSON* line = cJSON_CreateObject();
    cJSON_AddItemToObject(line, "request", cJSON_CreateString(kind));
    for (const auto& [key, value] : texts) {
        cJSON_AddItemToObject(line, key.c_str(), cJSON_CreateString(value.c_str()));
    }
    for (const auto& [key, value] : flags) {
        cJSON_AddItemToObject(line, key.c_str(), cJSON_CreateBool(value));
    }
    // Unformatted printing adds no line breaks and escapes those inside strings, so a record stays
    // on one line.
    char* text = cJSON_PrintUnformatted(line);
    cJSON_Delete(line);
    // The mode counts only when the file is created; an existing file keeps its own.
    const int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0 && text != nullptr) {
        std::string out(text);
        out += '\n';
        kavro::compat::WriteAll(fd, out.data(), out.size());
    }
    if (fd >= 0) {
        ::close(fd);
    }
    cJSON_free(text);
}

}  // namespace kavro::services
