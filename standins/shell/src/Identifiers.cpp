/*
 * Wraps libuuid to give a freshly drawn or a name-derived UUID as upper-case text.
 */
#include "kavro/services/Identifiers.h"

#include <uuid/uuid.h>

namespace kavro::services {

std::string NewUuidText() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // 32 hex digits, 4 hyphens and the final NUL make 37.
    char text[37];
    uuid_unparse_upper(bytes, text);
    return text;
}

std::string NameUuidText(const std::string& name) {
    // A random UUID drawn once for the stand-ins' names.
    static const uuid_t kNamespace = {0x5b, 0x0e, 0x3c, 0x71, 0x9d, 0x24, 0x4f, 0x0a,
                                      0xa6, 0x52, 0x1e, 0x8d, 0x37, 0xc4, 0x90, 0x6b};
    uuid_t bytes;
    // The namespace bytes are hashed too, so changing one changes the UUID of every name.
    uuid_generate_sha1(bytes, kNamespace, name.data(), name.size());
    char text[37];
    uuid_unparse_upper(bytes, text);
    return text;
}

}  // namespace kavro::services
