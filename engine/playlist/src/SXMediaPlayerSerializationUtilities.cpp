#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kavro/json/cJSON.h"

using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_INVALID_OBJECT;
using SXMediaPlayerError::ERROR_MEM_ALLOC;
using SXMediaPlayerError::ERROR_OKAY;
using SXMediaPlayerError::ERROR_OP_FAILED;
using SXMediaPlayerError::ERROR_UNIMPLEMENTED;
using Node = SXMediaPlayerSerializationObject;

namespace {

const char* KeyName(int position) {
    return Node::SerializationKeyStrings[position];
}

bool IsTagMember(const char* name) {
    return name &&
           (std::strcmp(name, KeyName(Node::kClassNameKey)) == 0 || std::strcmp(name, KeyName(Node::kVersionKey)) == 0);
}

// Adds `item` to `object` under `name`. Returns false (and frees the item)
// when the item or its copy of the name could not be made.
bool AddMember(cJSON* object, const char* name, cJSON* item) {
    if (!item)
        return false;
    cJSON_AddItemToObject(object, name, item);
    if (!item->string) {
        cJSON_Delete(item);
        return false;
    }
    return true;
}

// Owns a JSON value until it is handed on.
struct JsonOwner {
    explicit JsonOwner(cJSON* v) : value(v) {}
    ~JsonOwner() { cJSON_Delete(value); }
    JsonOwner(const JsonOwner&) = delete;
    JsonOwner& operator=(const JsonOwner&) = delete;
    cJSON* release() {
        cJSON* v = value;
        value = nullptr;
        return v;
    }
    cJSON* value;
};

std::string KeyText(unsigned long long key) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", key);
    return text;
}

const std::string& KeyText(const std::string& key) {
    return key;
}

// Puts `item` first among the members of `object`, under `name`, in constant
// time (appending walks the whole member list). Returns false (and frees the
// item) when the item or its copy of the name could not be made.
bool PrependMember(cJSON* object, const char* name, cJSON* item) {
    JsonOwner scratch(cJSON_CreateObject());
    if (!scratch.value) {
        cJSON_Delete(item);
        return false;
    }
    if (!AddMember(scratch.value, name, item))
        return false;
    cJSON_InsertItemInArray(object, 0, cJSON_DetachItemFromArray(scratch.value, 0));
    return true;
}

// Writes every child of a map as a member of a new JSON object, which is
// added to `object` under the map's kind name. Members are put in front from
// the last key back, so the object holds them in ascending key order.
template <typename Map>
SXMediaPlayerError::Type WriteMap(const Map& children, const char* kindName, cJSON* object) {
    JsonOwner members(cJSON_CreateObject());
    if (!members.value)
        return ERROR_MEM_ALLOC;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!it->second)
            return ERROR_INVALID_ARG;
        JsonOwner childObject(cJSON_CreateObject());
        if (!childObject.value)
            return ERROR_MEM_ALLOC;
        SXMediaPlayerError::Type status =
            SXMediaPlayerSerializationUtilities::SerializationObjectToCJSONObject(it->second, childObject.value);
        if (status != ERROR_OKAY)
            return status;
        if (!PrependMember(members.value, KeyText(it->first).c_str(), childObject.release()))
            return ERROR_MEM_ALLOC;
    }
    return AddMember(object, kindName, members.release()) ? ERROR_OKAY : ERROR_MEM_ALLOC;
}

SXMediaPlayerError::Type WriteData(Node* node, cJSON* object) {
    unsigned long long size = 0;
    SXMediaPlayerError::Type status = node->GetData(nullptr, &size);
    if (status != ERROR_OKAY)
        return status;
    if (size > static_cast<unsigned long long>(INT_MAX))
        return ERROR_MEM_ALLOC;
    std::vector<unsigned char> bytes;
    std::vector<int> values;
    try {
        bytes.resize(static_cast<size_t>(size));
        values.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return ERROR_MEM_ALLOC;
    }
    node->GetData(bytes.data(), nullptr);
    for (size_t i = 0; i < bytes.size(); ++i)
        values[i] = static_cast<int8_t>(bytes[i]);
    cJSON* array = cJSON_CreateIntArray(values.data(), static_cast<int>(values.size()));
    return AddMember(object, KeyName(Node::LowLevelRepresentationTypeData), array) ? ERROR_OKAY : ERROR_MEM_ALLOC;
}

// An index-map key: a decimal number as the member's name spells it (leading
// blanks and one sign allowed, as "%llu" reads), 0 when it has no digits,
// the largest key when it does not fit; a minus sign counts back from 2^64.
unsigned long long ParseIndexKey(const char* name) {
    while (*name == ' ' || (*name >= '\t' && *name <= '\r'))
        ++name;
    bool negative = *name == '-';
    if (*name == '-' || *name == '+')
        ++name;
    unsigned long long key = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        unsigned digit = static_cast<unsigned>(*name - '0');
        if (key > (ULLONG_MAX - digit) / 10) {
            key = ULLONG_MAX;
            negative = false;
            break;
        }
        key = key * 10 + digit;
    }
    return negative ? 0 - key : key;
}

// The nodes read from one map member, deleted unless handed to their node.
template <typename Map>
struct Collected {
    Collected() = default;
    ~Collected() {
        for (auto& [key, child] : children)
            delete child;
    }
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;
    Map children;
};

template <typename Map, typename KeyOf>
SXMediaPlayerError::Type ReadMap(cJSON* members, Node* node, KeyOf keyOf) {
    if ((members->type & 0xFF) != cJSON_Object)
        return ERROR_INVALID_ARG;
    Collected<Map> collected;
    for (cJSON* member = members->child; member; member = member->next) {
        if (!member->string)
            return ERROR_INVALID_ARG;
        if (IsTagMember(member->string))
            continue;
        std::unique_ptr<Node> child(Node::Create());
        if (!child)
            return ERROR_MEM_ALLOC;
        SXMediaPlayerError::Type status =
            SXMediaPlayerSerializationUtilities::CJSONObjectToSerializationObject(member, child.get());
        if (status != ERROR_OKAY)
            return status;
        if (!collected.children.emplace(keyOf(member->string), child.get()).second)
            return ERROR_OP_FAILED;
        child.release();
    }
    return node->SetMap(collected.children);
}

SXMediaPlayerError::Type ReadData(cJSON* array, Node* node) {
    size_t count = 0;
    for (cJSON* e = array->child; e; e = e->next)
        ++count;
    if (count == 0)
        return ERROR_INVALID_ARG;
    std::vector<unsigned char> bytes;
    try {
        bytes.reserve(count);
    } catch (const std::bad_alloc&) {
        return ERROR_MEM_ALLOC;
    }
    for (cJSON* e = array->child; e; e = e->next)
        bytes.push_back(static_cast<unsigned char>(e->valueint & 0xFF));
    return node->SetData(bytes.data(), bytes.size());
}

// The member's text, or null when it holds no JSON text.
const char* TextOf(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_String ? item->valuestring : nullptr;
}

// A "UInt64" member: its exact integer when the layer kept one, else its
// double rounded into the unsigned range (a written UInt64 beyond 2^63 comes
// back as the double it was written as, not clamped to the signed range).
unsigned long long UnsignedOf(const cJSON* item) {
    const double twoTo63 = 9223372036854775808.0;
    if ((item->type & 0xFF) == cJSON_Number && item->valuedouble >= twoTo63) {
        if (!(item->valuedouble < 2 * twoTo63))
            return ULLONG_MAX;
        return static_cast<unsigned long long>(item->valuedouble);
    }
    return static_cast<unsigned long long>(item->valueint);
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerSerializationUtilities::SerializationObjectToCJSONObject(Node* node,
                                                                                               cJSON* object) {
    if (!node || !object)
        return ERROR_INVALID_ARG;
    const std::string className = node->GetSerializedClassName();
    if (!className.empty()) {
        if (!AddMember(object, KeyName(Node::kClassNameKey), cJSON_CreateString(className.c_str())) ||
            !AddMember(object, KeyName(Node::kVersionKey), cJSON_CreateNumber(node->GetVersion()))) {
            return ERROR_MEM_ALLOC;
        }
    }
    const Node::LowLevelRepresentationType kind = node->GetLowLevelRepresentationType();
    cJSON* value = nullptr;
    switch (kind) {
        case Node::LowLevelRepresentationTypeEnum: {
            int v = 0;
            node->GetEnum(&v);
            value = cJSON_CreateNumber(v);
            break;
        }
        case Node::LowLevelRepresentationTypeInt32: {
            int v = 0;
            node->GetInt32(&v);
            value = cJSON_CreateNumber(v);
            break;
        }
        case Node::LowLevelRepresentationTypeInt64: {
            long long v = 0;
            node->GetInt64(&v);
            value = cJSON_CreateNumber(static_cast<double>(v));
            break;
        }
        case Node::LowLevelRepresentationTypeUInt32: {
            unsigned int v = 0;
            node->GetUInt32(&v);
            value = cJSON_CreateNumber(v);
            break;
        }
        case Node::LowLevelRepresentationTypeUInt64: {
            unsigned long long v = 0;
            node->GetUInt64(&v);
            value = cJSON_CreateNumber(static_cast<double>(v));
            break;
        }
        case Node::LowLevelRepresentationTypeDouble: {
            double v = 0;
            node->GetDouble(&v);
            // No JSON reader accepts the text of a NaN or an infinity.
            if (!std::isfinite(v))
                return ERROR_INVALID_ARG;
            value = cJSON_CreateNumber(v);
            break;
        }
        case Node::LowLevelRepresentationTypeGUID: {
            SXMediaPlayerCrossPlatformGUID v = SXMediaPlayerCrossPlatformGUID::NULLGUID;
            node->GetGUID(&v);
            // An invalid GUID has no text form that reads back.
            if (!v.IsValid())
                return ERROR_INVALID_ARG;
            value = cJSON_CreateString(v.Get().c_str());
            break;
        }
        case Node::LowLevelRepresentationTypeString: {
            std::string v;
            node->GetString(&v);
            value = cJSON_CreateString(v.c_str());
            break;
        }
        case Node::LowLevelRepresentationTypeBOOL: {
            bool v = false;
            node->GetBOOL(&v);
            value = cJSON_CreateBool(v);
            break;
        }
        case Node::LowLevelRepresentationTypeData:
            return WriteData(node, object);
        case Node::LowLevelRepresentationTypeEnumIndexMap: {
            Node::IndexMap children;
            node->GetMap(&children);
            return WriteMap(children, KeyName(kind), object);
        }
        case Node::LowLevelRepresentationTypeProperties: {
            Node::PropertyMap children;
            node->GetMap(&children);
            return WriteMap(children, KeyName(kind), object);
        }
        default:
            return ERROR_UNIMPLEMENTED;
    }
    return AddMember(object, KeyName(kind), value) ? ERROR_OKAY : ERROR_MEM_ALLOC;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationUtilities::CJSONObjectToSerializationObject(cJSON* object,
                                                                                               Node* node) {
    if (!object || !node)
        return ERROR_INVALID_ARG;
    node->Clear();

    cJSON* className = cJSON_GetObjectItem(object, KeyName(Node::kClassNameKey));
    if (className) {
        const char* tag = TextOf(className);
        cJSON* version = cJSON_GetObjectItem(object, KeyName(Node::kVersionKey));
        if (!tag || !version)
            return ERROR_INVALID_ARG;
        node->SetSerializedClassName(tag);
        node->SetVersion(static_cast<unsigned int>(static_cast<uint64_t>(version->valueint)));
    }

    for (cJSON* member = object->child; member; member = member->next) {
        if (IsTagMember(member->string))
            continue;
        if (!member->string)
            return ERROR_OP_FAILED;
        auto found = Node::SerializationObjectKeyStringsMap.find(member->string);
        if (found == Node::SerializationObjectKeyStringsMap.end())
            return ERROR_OP_FAILED;
        const uint64_t integer = static_cast<uint64_t>(member->valueint);
        switch (found->second) {
            case Node::LowLevelRepresentationTypeEnum:
                return node->SetEnum(static_cast<int>(static_cast<uint32_t>(integer)));
            case Node::LowLevelRepresentationTypeInt32:
                return node->SetInt32(static_cast<int>(static_cast<uint32_t>(integer)));
            case Node::LowLevelRepresentationTypeUInt32:
                return node->SetUInt32(static_cast<uint32_t>(integer));
            case Node::LowLevelRepresentationTypeInt64:
                return node->SetInt64(member->valueint);
            case Node::LowLevelRepresentationTypeUInt64:
                return node->SetUInt64(UnsignedOf(member));
            case Node::LowLevelRepresentationTypeDouble:
                return node->SetDouble(member->valuedouble);
            case Node::LowLevelRepresentationTypeBOOL:
                return node->SetBOOL(member->valueint == 1);
            case Node::LowLevelRepresentationTypeString: {
                const char* text = TextOf(member);
                return text ? node->SetString(text) : ERROR_INVALID_ARG;
            }
            case Node::LowLevelRepresentationTypeGUID: {
                const char* text = TextOf(member);
                if (!text)
                    return ERROR_INVALID_ARG;
                SXMediaPlayerCrossPlatformGUID guid{std::string(text)};
                return guid.IsValid() ? node->SetGUID(guid) : ERROR_INVALID_ARG;
            }
            case Node::LowLevelRepresentationTypeEnumIndexMap:
                return ReadMap<Node::IndexMap>(member, node, ParseIndexKey);
            case Node::LowLevelRepresentationTypeProperties:
                return ReadMap<Node::PropertyMap>(member, node, [](const char* name) { return std::string(name); });
            case Node::LowLevelRepresentationTypeData:
                return ReadData(member, node);
            case 0:  // "BaseClass" names a key, never a value
                return ERROR_UNIMPLEMENTED;
            default:
                return ERROR_OP_FAILED;
        }
    }
    return ERROR_OKAY;
}

char* SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(Node* node) {
    if (!node)
        return nullptr;
    JsonOwner object(cJSON_CreateObject());
    if (!object.value)
        return nullptr;
    if (SerializationObjectToCJSONObject(node, object.value) != ERROR_OKAY)
        return nullptr;
    return cJSON_Print(object.value);
}

Node* SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(const char* text) {
    if (!text)
        return nullptr;
    JsonOwner root(cJSON_Parse(text));
    if (!root.value)
        return nullptr;
    std::unique_ptr<Node> node(Node::Create());
    if (!node)
        return nullptr;
    if (CJSONObjectToSerializationObject(root.value, node.get()) != ERROR_OKAY)
        return nullptr;
    return node.release();
}
