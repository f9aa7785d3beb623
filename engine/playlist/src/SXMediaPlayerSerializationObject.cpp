#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

#include <charconv>
#include <cstring>
#include <new>

using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_INVALID_OBJECT;
using SXMediaPlayerError::ERROR_INVALID_OP;
using SXMediaPlayerError::ERROR_MEM_ALLOC;
using SXMediaPlayerError::ERROR_OKAY;
using SXMediaPlayerError::ERROR_OP_FAILED;

const std::map<std::string, int> SXMediaPlayerSerializationObject::SerializationObjectKeyStringsMap =
    InitSXMediaPlayerSerializationObjectKeyMap();

std::map<std::string, int> InitSXMediaPlayerSerializationObjectKeyMap() {
    std::map<std::string, int> keys;
    for (int i = 0; i < SXMediaPlayerSerializationObject::kKeyCount; ++i) {
        keys.emplace(SXMediaPlayerSerializationObject::SerializationKeyStrings[i], i);
    }
    return keys;
}

SXMediaPlayerSerializationObject::SXMediaPlayerSerializationObject() = default;

SXMediaPlayerSerializationObject* SXMediaPlayerSerializationObject::Create() {
    return new (std::nothrow) SXMediaPlayerSerializationObject();
}

SXMediaPlayerSerializationObject::~SXMediaPlayerSerializationObject() {
    Clear();
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::Clear() {
    for (auto& [key, child] : indexMap_)
        delete child;
    indexMap_.clear();
    for (auto& [key, child] : propertyMap_)
        delete child;
    propertyMap_.clear();
    data_.reset();
    dataLength_ = 0;
    kind_ = LowLevelRepresentationTypeEmpty;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetVersion(unsigned int version) {
    version_ = version;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetSerializedClassName(const std::string& name) {
    className_ = name;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::ClearSerializedClassName() {
    className_.clear();
    return ERROR_OKAY;
}

void SXMediaPlayerSerializationObject::ReplaceWith(LowLevelRepresentationType kind) {
    Clear();
    kind_ = kind;
}

template <typename Member, typename Value>
SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetScalar(LowLevelRepresentationType kind, Member* member,
                                                                     Value value) {
    ReplaceWith(kind);
    *member = value;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetEnum(int value) {
    return SetScalar(LowLevelRepresentationTypeEnum, &signed_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetInt32(int value) {
    return SetScalar(LowLevelRepresentationTypeInt32, &signed_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetInt64(long long value) {
    return SetScalar(LowLevelRepresentationTypeInt64, &signed_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetUInt32(unsigned int value) {
    return SetScalar(LowLevelRepresentationTypeUInt32, &unsigned_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetUInt64(unsigned long long value) {
    return SetScalar(LowLevelRepresentationTypeUInt64, &unsigned_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetDouble(double value) {
    return SetScalar(LowLevelRepresentationTypeDouble, &double_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetGUID(SXMediaPlayerCrossPlatformGUID value) {
    return SetScalar(LowLevelRepresentationTypeGUID, &guid_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetString(const std::string& value) {
    return SetScalar(LowLevelRepresentationTypeString, &string_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetBOOL(bool value) {
    return SetScalar(LowLevelRepresentationTypeBOOL, &unsigned_, value ? 1ULL : 0ULL);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetMap(IndexMap& children) {
    ReplaceWith(LowLevelRepresentationTypeEnumIndexMap);
    indexMap_.swap(children);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetMap(PropertyMap& children) {
    ReplaceWith(LowLevelRepresentationTypeProperties);
    propertyMap_.swap(children);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetData(const void* bytes, unsigned long long size) {
    if (!bytes || size == 0)
        return ERROR_INVALID_ARG;
    Clear();
    if (size > SIZE_MAX)
        return ERROR_MEM_ALLOC;
    data_.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!data_)
        return ERROR_MEM_ALLOC;
    std::memcpy(data_.get(), bytes, static_cast<size_t>(size));
    dataLength_ = size;
    kind_ = LowLevelRepresentationTypeData;
    return ERROR_OKAY;
}

template <typename T>
SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetScalar(LowLevelRepresentationType kind, const T& stored,
                                                                     T* value) const {
    if (!value)
        return ERROR_INVALID_ARG;
    if (kind_ != kind)
        return ERROR_INVALID_OP;
    *value = stored;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetEnum(int* value) const {
    const int stored = static_cast<int>(signed_);
    return GetScalar(LowLevelRepresentationTypeEnum, stored, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetInt32(int* value) const {
    const int stored = static_cast<int>(signed_);
    return GetScalar(LowLevelRepresentationTypeInt32, stored, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetInt64(long long* value) const {
    return GetScalar(LowLevelRepresentationTypeInt64, signed_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetUInt32(unsigned int* value) const {
    const unsigned int stored = static_cast<unsigned int>(unsigned_);
    return GetScalar(LowLevelRepresentationTypeUInt32, stored, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetUInt64(unsigned long long* value) const {
    return GetScalar(LowLevelRepresentationTypeUInt64, unsigned_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetDouble(double* value) const {
    return GetScalar(LowLevelRepresentationTypeDouble, double_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetGUID(SXMediaPlayerCrossPlatformGUID* value) const {
    return GetScalar(LowLevelRepresentationTypeGUID, guid_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetString(std::string* value) const {
    return GetScalar(LowLevelRepresentationTypeString, string_, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetBOOL(bool* value) const {
    const bool stored = unsigned_ == 1;
    return GetScalar(LowLevelRepresentationTypeBOOL, stored, value);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetMap(IndexMap* children) const {
    return GetScalar(LowLevelRepresentationTypeEnumIndexMap, indexMap_, children);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetMap(PropertyMap* children) const {
    return GetScalar(LowLevelRepresentationTypeProperties, propertyMap_, children);
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::GetData(void* dest, unsigned long long* size) const {
    if (!dest && !size)
        return ERROR_INVALID_ARG;
    if (kind_ != LowLevelRepresentationTypeData)
        return ERROR_INVALID_OP;
    if (!data_)
        return ERROR_INVALID_OBJECT;
    if (size)
        *size = dataLength_;
    if (dest)
        std::memcpy(dest, data_.get(), static_cast<size_t>(dataLength_));
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::ClearData() {
    data_.reset();
    dataLength_ = 0;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::SetLowLevelRepresentationOfEmptyAggregateType(
    LowLevelRepresentationType kind) {
    Clear();
    if (kind != LowLevelRepresentationTypeEnumIndexMap && kind != LowLevelRepresentationTypeProperties) {
        return ERROR_INVALID_ARG;
    }
    kind_ = kind;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::AssumeIdentity(SXMediaPlayerSerializationObject* source) {
    if (!source)
        return ERROR_INVALID_ARG;
    if (source == this)
        return ERROR_OKAY;
    Clear();
    version_ = source->version_;
    className_ = source->className_;
    kind_ = source->kind_;
    signed_ = source->signed_;
    unsigned_ = source->unsigned_;
    double_ = source->double_;
    guid_ = source->guid_;
    indexMap_.swap(source->indexMap_);
    propertyMap_.swap(source->propertyMap_);
    string_ = source->string_;
    data_ = std::move(source->data_);
    dataLength_ = source->dataLength_;
    source->dataLength_ = 0;
    return ERROR_OKAY;
}

namespace {

void Indent(std::FILE* out, unsigned int depth) {
    for (unsigned int i = 0; i < depth; ++i)
        std::fputs("|\t", out);
}

// "%f" in the C locale, whatever locale the process runs in.
std::string FixedSix(double value) {
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

template <typename Map>
SXMediaPlayerError::Type PrintChildren(const Map& children, unsigned int depth, std::FILE* out) {
    for (const auto& [key, child] : children) {
        if (!child)
            return ERROR_INVALID_OBJECT;
        SXMediaPlayerError::Type status = child->Print(depth + 1, out);
        if (status != ERROR_OKAY)
            return status;
    }
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerSerializationObject::Print(unsigned int depth, std::FILE* out) const {
    if (!out)
        return ERROR_INVALID_ARG;
    if (!className_.empty()) {
        Indent(out, depth);
        std::fprintf(out, "SerializedClassName:%s\n", className_.c_str());
        Indent(out, depth);
        std::fprintf(out, "Version:%d\n", static_cast<int>(version_));
    }
    switch (kind_) {
        case LowLevelRepresentationTypeEmpty:
            return ERROR_OKAY;
        case LowLevelRepresentationTypeEnum:
            Indent(out, depth);
            std::fprintf(out, "Enum Value:%d\n", static_cast<int>(signed_));
            return ERROR_OKAY;
        case LowLevelRepresentationTypeInt32:
            Indent(out, depth);
            std::fprintf(out, "Int32 Value:%d\n", static_cast<int>(signed_));
            return ERROR_OKAY;
        case LowLevelRepresentationTypeInt64:
            Indent(out, depth);
            std::fprintf(out, "Int64 Value:%lld\n", signed_);
            return ERROR_OKAY;
        case LowLevelRepresentationTypeUInt32:
            Indent(out, depth);
            std::fprintf(out, "UInt32 Value:%d\n", static_cast<int>(static_cast<unsigned int>(unsigned_)));
            return ERROR_OKAY;
        case LowLevelRepresentationTypeUInt64:
            Indent(out, depth);
            std::fprintf(out, "UInt64 Value:%llu\n", unsigned_);
            return ERROR_OKAY;
        case LowLevelRepresentationTypeDouble:
            Indent(out, depth);
            std::fprintf(out, "Double Value:%s\n", FixedSix(double_).c_str());
            return ERROR_OKAY;
        case LowLevelRepresentationTypeGUID:
            Indent(out, depth);
            std::fprintf(out, "GUID Value:%s\n", guid_.Get().c_str());
            return ERROR_OKAY;
        case LowLevelRepresentationTypeString:
            Indent(out, depth);
            std::fprintf(out, "String Value:%s\n", string_.c_str());
            return ERROR_OKAY;
        case LowLevelRepresentationTypeBOOL:
            Indent(out, depth);
            std::fprintf(out, "BOOL Value:%s\n", unsigned_ == 1 ? "true" : "false");
            return ERROR_OKAY;
        case LowLevelRepresentationTypeData:
            if (!data_)
                return ERROR_OP_FAILED;
            Indent(out, depth);
            std::fwrite(data_.get(), 1, static_cast<size_t>(dataLength_), out);
            std::fputc('\n', out);
            return ERROR_OKAY;
        case LowLevelRepresentationTypeEnumIndexMap:
            return PrintChildren(indexMap_, depth, out);
        case LowLevelRepresentationTypeProperties:
            return PrintChildren(propertyMap_, depth, out);
    }
    return ERROR_OKAY;
}
