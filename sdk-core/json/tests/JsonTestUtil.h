// Small helpers shared by the JSON layer's tests.
#pragma once

#include <string>

#include "kavro/json/cJSON.h"

namespace jsontest {

// Owns a tree and deletes it at the end of the scope.
struct Tree {
    explicit Tree(cJSON* r) : root(r) {}
    ~Tree() { cJSON_Delete(root); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    cJSON* root;
};

// Takes a printed text, frees it, and returns it ("<null>" for none).
inline std::string take(char* text) {
    std::string out = text ? text : "<null>";
    cJSON_free(text);
    return out;
}

inline std::string compact(const cJSON* item) {
    return take(cJSON_PrintUnformatted(item));
}

}  // namespace jsontest
