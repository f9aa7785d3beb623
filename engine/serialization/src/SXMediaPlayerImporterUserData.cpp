/*
 * Implements an owned byte blob, two classes derived from it, and their storage as nested nodes.
 * Each Serialize wraps the node written by the class below it, so the outermost node leads step by
 * step to the bytes. Deserialize unwraps the same chain, with SelectiveDeserialize choosing the
 * level from the stored tag. The Alloc functions manage one malloc buffer and keep size_ within
 * capacity_. The last two functions walk the blob as a sequence of tagged tuples.
 */
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerSerializationObject;
using Data = SXMediaPlayerData;
using UserData = SXMediaPlayerImporterUserData;
using SXHD = SXMediaPlayerImporterUserDataSXHD;

namespace {

constexpr unsigned int kVersion = 1;
const char kDataKey[] = "Data";
// Version 0 nodes key their member by number instead of by name; this is the number OneChild looks
// up for the bytes.
constexpr unsigned long long kDataNumber = 1025;

// Writes `fill`'s child under `key` as the node's only member, with the
// class's tag at version 1; on failure the node is cleared.
template <typename Fill>
SXMediaPlayerError::Type WriteOneChild(Node* node, const char* key, const char* tag, Fill fill) {
    if (!node)
        return ERROR_INVALID_ARG;
    // The child stays owned here until fill succeeds. Only then is it released into the map, so a
    // failing fill frees it.
    std::unique_ptr<Node> child(Node::Create());
    if (!child)
        return ERROR_MEM_ALLOC;
    if (SXMediaPlayerError::Type status = fill(child.get()); status != ERROR_OKAY) {
        node->Clear();
        return status;
    }
    Node::PropertyMap map{{key, child.release()}};
    node->SetMap(map);
    node->SetSerializedClassName(tag);
    node->SetVersion(kVersion);
    return ERROR_OKAY;
}

// The one member of a stored node: by name at version 1, by number at
// version 0; null otherwise.
Node* OneChild(Node* node, const char* key, unsigned long long number) {
    // A node of any other version gives null, which the callers treat like a member that is not
    // there.
    if (node->GetVersion() == kVersion) {
        Node::PropertyMap map;
        if (node->GetMap(&map) != ERROR_OKAY)
            return nullptr;
        auto it = map.find(key);
        return it == map.end() ? nullptr : it->second;
    }
    if (node->GetVersion() == 0) {
        Node::IndexMap map;
        if (node->GetMap(&map) != ERROR_OKAY)
            return nullptr;
        auto it = map.find(number);
        return it == map.end() ? nullptr : it->second;
    }
    return nullptr;
}

// The offset of the tuple after the one at `offset`, or false when this
// tuple does not lie within the blob or its tag ends the sequence.
bool TupleAt(const uint8_t* bytes, uint64_t size, uint64_t offset, uint32_t* tag, uint32_t* payload, uint64_t* next) {
    // The first comparison must come first: it keeps size - offset from wrapping below zero. A
    // tuple needs 12 bytes here, so a lone 8-byte header at the end of the blob ends the walk.
    if (offset > size || size - offset < 12)
        return false;
    // The payload length is the low 24 bits of the second word, bytes 4 to 6; byte 7 is not read.
    // The step rounds the length up to 4 bytes: payload 5 at offset 16 gives 16 + 8 + 8 = 32. Only
    // the first 12 bytes are known to lie in the blob, so a caller that reads the payload must
    // check its end itself.
    const uint8_t* p = bytes + offset;
    *tag = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
    // The test is on the whole little-endian word, not on each character, so zero bytes after the
    // last tuple end the walk.
    if (*tag < 0x41414141u || *tag > 0x5A5A5A5Au)
        return false;
    *payload = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 | static_cast<uint32_t>(p[6]) << 16;
    *next = offset + 8 + ((static_cast<uint64_t>(*payload) + 3) & ~static_cast<uint64_t>(3));
    return true;
}

// Reads a user data class's node: its "BaseClass" member goes to the part
// that member's tag names. Returns 2 for null or a foreign tag, else 0.
SXMediaPlayerError::Type ReadBaseClassPart(SXMediaPlayerData* self, Node* node, const char* tag) {
    if (!node || node->GetSerializedClassName() != tag)
        return ERROR_INVALID_ARG;
    const char* key =
        SXMediaPlayerSerializable::SerializationKeyStrings[SXMediaPlayerSerializable::SerializationKeyBaseClass];
    // The result speaks for the outer node only: without the member, the object is left as it was
    // and the call still reports success.
    if (Node* child = OneChild(node, key, SXMediaPlayerSerializable::SerializationKeyBaseClass))
        SXMediaPlayerData::SelectiveDeserialize(self, child);
    return ERROR_OKAY;
}

}  // namespace

// ---------------------------------------------------------------------------
// Blob

Data::SXMediaPlayerData(const SXMediaPlayerData& other) : SXMediaPlayerSerializable(other) {
    if (other.size_ != 0)
        Alloc(other.buffer_, other.size_);
}

// Assignment goes through AllocToDefinitiveSize, so the capacity afterwards equals the new size;
// an empty source releases the buffer.
Data& Data::operator=(const SXMediaPlayerData& other) {
    if (this != &other)
        AllocToDefinitiveSize(other.buffer_, other.size_);
    return *this;
}

bool Data::operator==(const SXMediaPlayerData& other) const {
    if (this == &other)
        return true;
    // Size is compared before the bytes, and an empty pair skips memcmp, whose pointers would be
    // null.
    return GetType() == other.GetType() && GetSubtype() == other.GetSubtype() && size_ == other.size_ &&
           (size_ == 0 || std::memcmp(buffer_, other.buffer_, size_) == 0);
}

Data::~SXMediaPlayerData() {
    std::free(buffer_);
}

// Sizes the blob without keeping its contents: a larger request gets fresh, uninitialised memory.
// A smaller one reuses the buffer, so with capacity 100 a request for 40 sets size_ to 40 and
// leaves capacity_ at 100.
SXMediaPlayerError::Type Data::Alloc(uint64_t size) {
    if (size == 0)
        return Release();
    if (buffer_ && capacity_ >= size) {
        size_ = size;
        return ERROR_OKAY;
    }
    // The old buffer goes first, so a failed allocation leaves an empty blob rather than a stale
    // size.
    Release();
    if (size > SIZE_MAX)
        return ERROR_MEM_ALLOC;
    buffer_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer_)
        return ERROR_MEM_ALLOC;
    capacity_ = size_ = size;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Data::Alloc(const void* bytes, uint64_t size) {
    if (!bytes || size == 0)
        return Release();
    // The bytes may be this blob's own: copy before reallocating.
    if (bytes == buffer_ && size <= size_) {
        size_ = size;
        return ERROR_OKAY;
    }
    // This call may free the old buffer, so from here on the bytes must lie outside it.
    SXMediaPlayerError::Type status = Alloc(size);
    if (status == ERROR_OKAY)
        std::memcpy(buffer_, bytes, static_cast<size_t>(size));
    return status;
}

// Releasing first keeps Alloc from reusing a larger buffer, which is what makes the capacity match
// the size.
SXMediaPlayerError::Type Data::AllocToDefinitiveSize(uint64_t size) {
    if (SXMediaPlayerError::Type status = Release(); status != ERROR_OKAY)
        return status;
    return size == 0 ? ERROR_OKAY : Alloc(size);
}

SXMediaPlayerError::Type Data::AllocToDefinitiveSize(const void* bytes, uint64_t size) {
    if (bytes == buffer_ && bytes) {
        // Keep the bytes while the buffer is replaced.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        std::memcpy(copy.get(), bytes, static_cast<size_t>(size));
        Release();
        return size == 0 ? ERROR_OKAY : Alloc(copy.get(), size);
    }
    if (SXMediaPlayerError::Type status = Release(); status != ERROR_OKAY)
        return status;
    return size == 0 ? ERROR_OKAY : Alloc(bytes, size);
}

SXMediaPlayerError::Type Data::Release() {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = size_ = 0;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Data::Init(SXMediaPlayerData* data, const void* bytes, uint64_t size) {
    return data ? data->Alloc(bytes, size) : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type Data::Serialize(Node* node) {
    return WriteOneChild(node, kDataKey, kClassName, [&](Node* child) {
        // An empty blob cannot be stored. The error makes WriteOneChild clear its node, and as the
        // derived classes serialize inside each other's fill, it reaches the outermost caller.
        if (!buffer_ || size_ == 0)
            return ERROR_INVALID_ARG;
        return child->SetData(buffer_, size_);
    });
}

SXMediaPlayerError::Type Data::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    Node* child = OneChild(node, kDataKey, kDataNumber);
    unsigned long long count = 0;
    // The first GetData asks only for the count. Alloc runs before the test for zero, so a stored
    // empty blob drops the bytes held so far.
    if (!child || child->GetData(nullptr, &count) != ERROR_OKAY || Alloc(count) != ERROR_OKAY || count == 0)
        return ERROR_OKAY;
    child->GetData(buffer_, nullptr);
    return ERROR_OKAY;
}

Data* Data::Create(Node* node) {
    if (!node || node->GetSerializedClassName() != SXHD::kClassName)
        return nullptr;
    std::unique_ptr<SXHD> made(SXHD::Create());
    if (made->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return made.release();
}

// The calls are qualified by class so that the level named by the tag runs. Left to the object's
// own class, an SXHD would refuse the inner nodes, whose tags are not its own.
SXMediaPlayerError::Type Data::SelectiveDeserialize(SXMediaPlayerData* data, Node* node) {
    if (!data || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == Data::kClassName)
        return data->Data::Deserialize(node);
    if (tag == UserData::kClassName) {
        auto* user = dynamic_cast<UserData*>(data);
        return user ? user->UserData::Deserialize(node) : ERROR_OP_FAILED;
    }
    if (tag == SXHD::kClassName) {
        auto* sxhd = dynamic_cast<SXHD*>(data);
        return sxhd ? sxhd->SXHD::Deserialize(node) : ERROR_OP_FAILED;
    }
    return ERROR_INVALID_ARG;
}

// ---------------------------------------------------------------------------
// Importer user data

UserData& UserData::operator=(const SXMediaPlayerImporterUserData& other) {
    Data::operator=(other);
    return *this;
}

bool UserData::operator==(const SXMediaPlayerImporterUserData& other) const {
    return this == &other || Data::operator==(other);
}

bool UserData::operator==(const SXMediaPlayerData& other) const {
    const auto* user = dynamic_cast<const UserData*>(&other);
    return user && operator==(*user);
}

SXMediaPlayerError::Type UserData::Serialize(Node* node) {
    return WriteOneChild(node, SerializationKeyStrings[SerializationKeyBaseClass], kClassName,
                         [&](Node* child) { return Data::Serialize(child); });
}

SXMediaPlayerError::Type UserData::Deserialize(Node* node) {
    return ReadBaseClassPart(this, node, kClassName);
}

SXMediaPlayerError::Type UserData::performCopy(SXMediaPlayerImporterUserData* source) {
    if (!source)
        return ERROR_INVALID_ARG;
    return Alloc(source->Buffer(), source->Size());
}

UserData* UserData::Create(unsigned int code) {
    return code == SXHD::kCode ? SXHD::Create() : nullptr;
}

UserData* UserData::Copy(SXMediaPlayerImporterUserData* source) {
    // Both the subtype and the actual class must agree before the copy is made.
    if (!source || source->GetSubtype() != SXHD::kCode)
        return nullptr;
    auto* sxhd = dynamic_cast<SXHD*>(source);
    return sxhd ? new SXHD(*sxhd) : nullptr;
}

// ---------------------------------------------------------------------------
// The intermediate codec's kind

SXHD::SXMediaPlayerImporterUserDataSXHD(const SXMediaPlayerImporterUserDataSXHD& other)
    : SXMediaPlayerImporterUserData(other),
      look_(other.look_ ? std::make_unique<SXMetaData2>(*other.look_) : nullptr) {}

SXMediaPlayerError::Type SXHD::performCopy(SXMediaPlayerImporterUserData* source) {
    const SXMediaPlayerError::Type status = UserData::performCopy(source);
    const auto* sxhd = dynamic_cast<const SXHD*>(source);
    // The look is replaced only when the source has one, and never from itself. The returned
    // status is that of the byte copy alone.
    if (sxhd && sxhd->look_ && sxhd != this)
        setMetaData2(new SXMetaData2(*sxhd->look_));
    return status;
}

SXHD& SXHD::operator=(const SXMediaPlayerImporterUserDataSXHD& other) {
    UserData::operator=(other);
    return *this;
}

bool SXHD::operator==(const SXMediaPlayerData& other) const {
    return this == &other;
}

bool SXHD::operator==(const SXMediaPlayerImporterUserData& other) const {
    return this == &other;
}

SXMediaPlayerError::Type SXHD::Serialize(Node* node) {
    return WriteOneChild(node, SerializationKeyStrings[SerializationKeyBaseClass], kClassName,
                         [&](Node* child) { return UserData::Serialize(child); });
}

SXMediaPlayerError::Type SXHD::Deserialize(Node* node) {
    return ReadBaseClassPart(this, node, kClassName);
}

SXHD* SXHD::Create() {
    return Create(nullptr, 0);
}

SXHD* SXHD::Create(const void* bytes, uint64_t size) {
    auto* made = new SXHD;
    Init(made, bytes, size);
    return made;
}

// Returns the start of the first tuple with the tag, header included, inside the caller's bytes.
// The pointer lasts only as long as that buffer.
const uint8_t* SXHD::FindMetaDataTagMatch(uint32_t tag, const uint8_t* bytes, uint64_t size) {
    if (!bytes || size == 0)
        return nullptr;
    uint64_t offset = 0, next = 0;
    uint32_t found = 0, payload = 0;
    while (TupleAt(bytes, size, offset, &found, &payload, &next)) {
        if (found == tag)
            return bytes + offset;
        offset = next;
    }
    return nullptr;
}

// Walks the other blob's tuples and counts those that are absent here or have another payload; the
// second one gives true. One changed and one added tuple are enough, a single change is not.
// Tuples found only in this blob are not counted.
bool SXHD::DeltaSufficientForNewUndoState(SXMediaPlayerImporterUserDataSXHD* other) {
    if (!other || other == this || !Buffer() || Size() == 0 || !other->Buffer() || other->Size() == 0)
        return false;
    int differences = 0;
    uint64_t offset = 0, next = 0;
    uint32_t tag = 0, payload = 0;
    while (TupleAt(other->Buffer(), other->Size(), offset, &tag, &payload, &next)) {
        const uint8_t* mine = FindMetaDataTagMatch(tag, Buffer(), Size());
        bool differs = true;
        if (mine) {
            const uint32_t minePayload = static_cast<uint32_t>(mine[4]) | static_cast<uint32_t>(mine[5]) << 8 |
                                         static_cast<uint32_t>(mine[6]) << 16;
            // Both payload ends are worked out in 64 bits and tested before memcmp, which would
            // otherwise read past a blob whose last tuple is cut short.
            const uint64_t mineEnd = static_cast<uint64_t>(mine - Buffer()) + 8 + minePayload;
            const uint64_t otherEnd = offset + 8 + payload;
            // Payloads that reach past their blob count as different.
            differs = minePayload != payload || mineEnd > Size() || otherEnd > other->Size() ||
                      std::memcmp(mine + 8, other->Buffer() + offset + 8, payload) != 0;
        }
        if (differs && ++differences == 2)
            return true;
        offset = next;
    }
    return false;
}
