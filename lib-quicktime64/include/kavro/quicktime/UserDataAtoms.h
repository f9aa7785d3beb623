// The user-data atom and the camera's own atoms inside it: firmware,
// camera identity, settings, lens, field of view, orientation texts,
// Spotmark tags and the media unique id. Everything else in the user data is
// kept unparsed and written back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {

// Shared shape of the camera atoms: a header and a payload without version
// or flags.
class KavroCameraPayloadAtom : public QuickTimeAtom {
public:
    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    std::vector<uint8_t> data;  // the payload as stored; empty when there is none

protected:
    // `payloadRequired`: writing without payload fails with 5 instead of
    // writing the header alone.
    KavroCameraPayloadAtom(uint32_t atomType, const char* dumpName, bool payloadRequired);

    // Takes the payload just read (the header has been read already).
    virtual void SetPayload(std::vector<uint8_t>&& bytes) { data = std::move(bytes); }
    // The payload bytes to write; empty when there is none.
    virtual std::vector<uint8_t> PayloadBytes() const { return data; }
    virtual void DumpFields(detail::DumpSink& sink, uint32_t level) const = 0;
    virtual const char* BeginName(bool forCat) const;

    const char* dumpName_;
    bool payloadRequired_;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "FIRM": the firmware version text.
class KavroFirmwareAtom : public KavroCameraPayloadAtom {
public:
    KavroFirmwareAtom();
    // The version text, or null when the atom has no payload.
    const char* FirmwareVersion() const { return data.empty() ? nullptr : reinterpret_cast<const char*>(data.data()); }

protected:
    // Held NUL-terminated; written up to its first zero byte.
    void SetPayload(std::vector<uint8_t>&& bytes) override;
    std::vector<uint8_t> PayloadBytes() const override;
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
};

// "CAME": camera identification bytes.
class KavroCameraIDAtom : public KavroCameraPayloadAtom {
public:
    KavroCameraIDAtom();

protected:
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
};

// "SETT": camera settings as big-endian 32-bit words.
class KavroCameraSettingsAtom : public KavroCameraPayloadAtom {
public:
    KavroCameraSettingsAtom();

    std::vector<uint32_t> settings;  // payload rounded up to whole words, zero-padded
    uint32_t payloadLength = 0;      // bytes

protected:
    void SetPayload(std::vector<uint8_t>&& bytes) override;
    std::vector<uint8_t> PayloadBytes() const override;
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
};

// "Lens" and "LENS": the first payload byte names the lens vendor.
class KavroCameraLensAtom : public KavroCameraPayloadAtom {
public:
    KavroCameraLensAtom();

protected:
    explicit KavroCameraLensAtom(uint32_t atomType);
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
};

class KavroCameraLENSAtom : public KavroCameraLensAtom {
public:
    KavroCameraLENSAtom();
};

// Payloads shown as text: "FOV\0", "KORI" and "KUSI".
class KavroCameraTextAtom : public KavroCameraPayloadAtom {
protected:
    KavroCameraTextAtom(uint32_t atomType, const char* dumpName, const char* label);
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
    const char* label_;
};

class KavroCameraFOVAtom : public KavroCameraTextAtom {
public:
    KavroCameraFOVAtom();
};

class KavroCameraKORIAtom : public KavroCameraTextAtom {
public:
    KavroCameraKORIAtom();

protected:
    const char* BeginName(bool forCat) const override;
};

class KavroCameraKUSIAtom : public KavroCameraTextAtom {
public:
    KavroCameraKUSIAtom();
};

// "MUID": the media unique id bytes.
class KavroMediaUniqueIdAtom : public KavroCameraPayloadAtom {
public:
    KavroMediaUniqueIdAtom();

protected:
    void DumpFields(detail::DumpSink& sink, uint32_t level) const override;
};

// "SMMT": up to 100 Spotmark tag times in milliseconds.
class KavroSpotmarkTagAtom : public QuickTimeAtom {
public:
    static constexpr uint32_t kMaximumTags = 100;

    KavroSpotmarkTagAtom();

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Adds the tags in use to the set (not cleared first): 0, or 1 for null.
    uint32_t GetTags(std::set<uint32_t>* tags) const;
    // Replaces the tags by the smallest 100 of the set, ascending; 0.
    uint32_t SetTags(const std::set<uint32_t>& tags);

    uint32_t tagCount = 0;                 // never above kMaximumTags
    uint32_t tagTimes[kMaximumTags] = {};  // the first tagCount in use

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "udta": the camera's atoms by kind and every other child unparsed.
class UserDataAtom : public QuickTimeAtom {
public:
    UserDataAtom();
    UserDataAtom(const UserDataAtom& other);
    UserDataAtom& operator=(const UserDataAtom& other);
    ~UserDataAtom() override;

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Copies the payload of the unparsed child of that type, or with no
    // destination (or capacity 0) only reports its length. 0, or 1 for a
    // null length, an absent child or a destination too small.
    uint32_t GetUnparsedAtom(uint32_t atomType, unsigned char* destination, uint64_t capacity, uint64_t* length) const;
    uint64_t GetDiskSizeOfUnparsedAtoms() const;

    UnparsedAtomMap unparsedAtoms;
    std::unique_ptr<KavroFirmwareAtom> firmwareAtom;
    std::unique_ptr<KavroCameraIDAtom> cameraIDAtom;
    std::unique_ptr<KavroCameraSettingsAtom> cameraSettingsAtom;
    std::unique_ptr<KavroCameraLensAtom> cameraLensAtom;
    std::unique_ptr<KavroCameraLENSAtom> cameraLENSAtom;
    std::unique_ptr<KavroCameraFOVAtom> cameraFOVAtom;
    std::unique_ptr<KavroCameraKORIAtom> cameraKORIAtom;
    std::unique_ptr<KavroCameraKUSIAtom> cameraKUSIAtom;
    std::unique_ptr<KavroSpotmarkTagAtom> spotmarkTagAtom;
    std::unique_ptr<KavroMediaUniqueIdAtom> mediaUniqueIdAtom;

private:
    void Clear();
    void CopyChildren(const UserDataAtom& other);
    // The present children in writing order.
    std::vector<QuickTimeAtom*> Children() const;
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

}  // namespace SorvexQuickTime64Atom
