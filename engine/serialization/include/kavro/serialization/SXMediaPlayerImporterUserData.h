// Per-clip data handed to an importer: SXMediaPlayerData is a serializable
// byte blob, SXMediaPlayerImporterUserData the abstract base of all importer
// user data, and SXMediaPlayerImporterUserDataSXHD the intermediate codec's
// kind, whose blob is a sequence of metadata tuples (a four-character tag,
// a 24-bit payload size, a type character, the payload padded to 4 bytes).
//
// Ownership: whoever holds an object owns it and destroys it through the
// virtual destructor; Copy and Create hand new objects to the caller.
// Threading: none; the entries that hold one guard it with their own lock.
#pragma once

#include <cstdint>
#include <memory>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"
#include "kavro/serialization/SXMetaData2.h"

class SXMediaPlayerData : public SXMediaPlayerSerializable {
public:
    static constexpr const char* kClassName = "SXMediaPlayerData";

    SXMediaPlayerData() = default;
    SXMediaPlayerData(const SXMediaPlayerData& other);
    virtual SXMediaPlayerData& operator=(const SXMediaPlayerData& other);
    // Same type, subtype, size and bytes.
    virtual bool operator==(const SXMediaPlayerData& other) const;
    ~SXMediaPlayerData() override;

    // Writes "Data" at version 1. Returns 0; 2 for null or an empty blob
    // (node cleared); 6 when a node cannot be made.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag; else 0, also when nothing could
    // be read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    virtual unsigned int GetType() const = 0;
    virtual unsigned int GetSubtype() const = 0;

    // Size 0 releases; a buffer large enough is kept. Returns 0, 6 when
    // memory runs out (the blob is then empty).
    virtual SXMediaPlayerError::Type Alloc(uint64_t size);
    // The same, then copies the bytes (null bytes or size 0 release).
    virtual SXMediaPlayerError::Type Alloc(const void* bytes, uint64_t size);
    // Release, then an allocation of exactly the size.
    virtual SXMediaPlayerError::Type AllocToDefinitiveSize(uint64_t size);
    virtual SXMediaPlayerError::Type AllocToDefinitiveSize(const void* bytes, uint64_t size);
    // Returns 0.
    virtual SXMediaPlayerError::Type Release();
    virtual uint8_t* Buffer() { return buffer_; }
    virtual uint64_t Size() const { return size_; }
    uint64_t Capacity() const { return capacity_; }

    // Returns 2 for null data, else the data's Alloc(bytes, size).
    static SXMediaPlayerError::Type Init(SXMediaPlayerData* data, const void* bytes, uint64_t size);
    // The object a stored node describes (only the intermediate codec's
    // kind is known), or null for null, another tag or a failed read. The
    // caller owns it.
    static SXMediaPlayerData* Create(SXMediaPlayerSerializationObject* node);
    // Reads the node into the part its tag names. Returns that part's
    // status; 2 for null or an unknown tag; 5 for an object of another class.
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerData* data,
                                                         SXMediaPlayerSerializationObject* node);

private:
    uint8_t* buffer_ = nullptr;  // owned, from the C allocator
    uint64_t capacity_ = 0;
    uint64_t size_ = 0;
};

class SXMediaPlayerImporterUserData : public SXMediaPlayerData {
public:
    static constexpr const char* kClassName = "SXMediaPlayerImporterUserData";

    SXMediaPlayerImporterUserData() = default;
    SXMediaPlayerImporterUserData(const SXMediaPlayerImporterUserData& other) = default;
    virtual SXMediaPlayerImporterUserData& operator=(const SXMediaPlayerImporterUserData& other);
    virtual bool operator==(const SXMediaPlayerImporterUserData& other) const;
    bool operator==(const SXMediaPlayerData& other) const override;
    ~SXMediaPlayerImporterUserData() override = default;

    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetType() const override { return 1; }

    // Replaces this blob by a copy of the source's. Returns Alloc's status.
    virtual SXMediaPlayerError::Type performCopy(SXMediaPlayerImporterUserData* source);

    // A new, empty object for the codec's code (the intermediate codec's
    // only); null for any other code.
    static SXMediaPlayerImporterUserData* Create(unsigned int code);
    // A copy of the intermediate codec's kind; null otherwise.
    static SXMediaPlayerImporterUserData* Copy(SXMediaPlayerImporterUserData* source);
};

class SXMediaPlayerImporterUserDataSXHD : public SXMediaPlayerImporterUserData {
public:
    static constexpr const char* kClassName = "SXMediaPlayerImporterUserDataSXHD";
    static constexpr unsigned int kCode = 0x53584844;  // "SXHD"

    SXMediaPlayerImporterUserDataSXHD() = default;
    // The blob, and a deep copy of the look when the source has one.
    SXMediaPlayerImporterUserDataSXHD(const SXMediaPlayerImporterUserDataSXHD& other);
    // The blob only; this object's look stays.
    SXMediaPlayerImporterUserDataSXHD& operator=(const SXMediaPlayerImporterUserDataSXHD& other);
    // Identity: an object equals only itself.
    bool operator==(const SXMediaPlayerData& other) const override;
    bool operator==(const SXMediaPlayerImporterUserData& other) const override;
    ~SXMediaPlayerImporterUserDataSXHD() override = default;

    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    unsigned int GetSubtype() const override { return kCode; }
    // The blob as the base copies it; then, when the source is of this kind
    // and holds a look, a deep copy of that look replaces this one's.
    SXMediaPlayerError::Type performCopy(SXMediaPlayerImporterUserData* source) override;

    // Destroys the look held so far and keeps the given one (null allowed),
    // which the object owns from then on.
    void setMetaData2(SXMetaData2* look) { look_.reset(look); }
    // The held look or null; it stays owned by this object.
    SXMetaData2* getMetaData2() const { return look_.get(); }

    // Never null; an empty blob when the bytes are none or cannot be copied.
    static SXMediaPlayerImporterUserDataSXHD* Create();
    static SXMediaPlayerImporterUserDataSXHD* Create(const void* bytes, uint64_t size);

    // The first tuple of the range whose tag (little-endian) is `tag`, or
    // null; the walk ends at the range's end or at a tag outside "AAAA" to
    // "ZZZZ".
    static const uint8_t* FindMetaDataTagMatch(uint32_t tag, const uint8_t* bytes, uint64_t size);
    // True when the tuples of the two blobs differ in at least two places.
    bool DeltaSufficientForNewUndoState(SXMediaPlayerImporterUserDataSXHD* other);

private:
    std::unique_ptr<SXMetaData2> look_;
};
