#include "kavro/services/Identifiers.h"

#include <uuid/uuid.h>

namespace kavro::services {

std::string NewUuidText() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return text;
}

}  // namespace kavro::services
