// Reads arbitrary bytes as a serialization tree, writes the tree back as JSON
// and reads that text again: the second tree must print as the first, once the
// first has taken the one documented loss (64-bit integers beyond 2^53 are
// written as doubles).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using Node = SXMediaPlayerSerializationObject;

std::string Printed(const Node& node) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out)
        std::abort();
    node.Print(0, out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// What a 64-bit integer reads back as once written through a double.
void RoundWideIntegers(Node* node) {
    const double twoTo63 = 9223372036854775808.0;
    switch (node->GetLowLevelRepresentationType()) {
        case Node::LowLevelRepresentationTypeInt64: {
            long long v = 0;
            node->GetInt64(&v);
            double d = static_cast<double>(v);
            node->SetInt64(d >= twoTo63 ? INT64_MAX : static_cast<long long>(d));
            break;
        }
        case Node::LowLevelRepresentationTypeUInt64: {
            unsigned long long v = 0;
            node->GetUInt64(&v);
            double d = static_cast<double>(v);
            node->SetUInt64(d >= 2 * twoTo63 ? UINT64_MAX : static_cast<unsigned long long>(d));
            break;
        }
        case Node::LowLevelRepresentationTypeEnumIndexMap: {
            Node::IndexMap children;
            node->GetMap(&children);
            for (auto& [key, child] : children)
                RoundWideIntegers(child);
            break;
        }
        case Node::LowLevelRepresentationTypeProperties: {
            Node::PropertyMap children;
            node->GetMap(&children);
            for (auto& [key, child] : children)
                RoundWideIntegers(child);
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Node> first(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    if (!first)
        return 0;
    char* written = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(first.get());
    if (!written)
        return 0;  // empty nodes, NaN, infinities: refused, not written
    std::unique_ptr<Node> second(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(written));
    if (!second) {
        std::fprintf(stderr, "written text does not read back:\n%s\n", written);
        std::abort();
    }
    char* rewritten = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(second.get());
    if (!rewritten || std::strcmp(written, rewritten) != 0) {
        std::fprintf(stderr, "second write differs:\n%s\n---\n%s\n", written, rewritten ? rewritten : "(null)");
        std::abort();
    }
    cJSON_free(rewritten);
    cJSON_free(written);
    RoundWideIntegers(first.get());
    if (Printed(*first) != Printed(*second)) {
        std::fprintf(stderr, "trees differ:\n%s\n---\n%s\n", Printed(*first).c_str(), Printed(*second).c_str());
        std::abort();
    }
    return 0;
}
