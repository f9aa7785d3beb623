#include "kavro/quicktime/UserDataAtoms.h"

#include <cstring>

#include "QuickTimeAtom/LeafAtomSupport.h"

namespace SorvexQuickTime64Atom {

using detail::CloneChild;
using detail::DumpSink;

namespace {

// Reads the header of the given type and the payload after it. A size below
// the header, or a payload beyond the buffer, is refused with 4.
uint32_t ReadHeaderAndPayload(QuickTimeAtom& atom, FileBuffer& buffer, std::vector<uint8_t>& payload) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (atom.QuickTimeAtom::Read(buffer, atom.type) != 0)
        return fail();
    const uint64_t headerLength = static_cast<uint64_t>(buffer.position - start);
    if (atom.size < headerLength)
        return fail();
    const uint64_t length = atom.size - headerLength;
    if (length > detail::BytesLeftInAtom(buffer, start, atom.size))
        return fail();
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length != 0 && buffer.ReadBytes(bytes.data(), length) != 0)
        return fail();
    if (detail::FinishAtom(buffer, start, atom.size, buffer.position) != 0)
        return fail();
    payload = std::move(bytes);
    return kQTAtomNoError;
}

// A label at `level` followed by the bytes as "%02x " in rows of 25, the
// first row on the label's line.
void HexBytesAfterLabel(DumpSink& sink, uint32_t level, const char* label, const uint8_t* bytes, size_t count) {
    Dump::Indent(sink.Out(), level);
    sink.Out() += label;
    detail::DumpRows(sink, level + 1, count, 25, [&](size_t i) { sink.Format("%02x ", bytes[i]); });
}

}  // namespace

// ---------------------------------------------------------------- camera payload atoms

KavroCameraPayloadAtom::KavroCameraPayloadAtom(uint32_t atomType, const char* dumpName, bool payloadRequired)
    : QuickTimeAtom(atomType), dumpName_(dumpName), payloadRequired_(payloadRequired) {}

uint32_t KavroCameraPayloadAtom::Read(FileBuffer& buffer) {
    std::vector<uint8_t> payload;
    const uint32_t result = ReadHeaderAndPayload(*this, buffer, payload);
    if (result == 0)
        SetPayload(std::move(payload));
    return result;
}

uint32_t KavroCameraPayloadAtom::Write(FileBuffer& buffer) {
    const std::vector<uint8_t> payload = PayloadBytes();
    if (payload.empty() && payloadRequired_)
        return kQTAtomWriteFailure;
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return detail::FieldWriter(buffer).Raw(payload.data(), payload.size()).result();
}

uint64_t KavroCameraPayloadAtom::Size() const {
    return HeaderSize() + PayloadBytes().size();
}

const char* KavroCameraPayloadAtom::BeginName(bool) const {
    return dumpName_;
}

SX_ATOM_PRINT_AND_CAT(KavroCameraPayloadAtom)

void KavroCameraPayloadAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, BeginName(sink.ToText()));
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    DumpFields(sink, indent + 1);
    Dump::End(sink.Out(), indent, dumpName_);
}

KavroFirmwareAtom::KavroFirmwareAtom() : KavroCameraPayloadAtom(kFIRM, "FIRMAtom", false) {}

void KavroFirmwareAtom::SetPayload(std::vector<uint8_t>&& bytes) {
    data = std::move(bytes);
    if (!data.empty())
        data.push_back(0);
}

std::vector<uint8_t> KavroFirmwareAtom::PayloadBytes() const {
    if (data.empty())
        return {};
    return std::vector<uint8_t>(data.begin(), data.begin() + strlen(FirmwareVersion()));
}

void KavroFirmwareAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    const char* version = FirmwareVersion();
    Dump::Line(sink.Out(), level, "FirmwareVersion: %s", version ? version : "");
}

KavroCameraIDAtom::KavroCameraIDAtom() : KavroCameraPayloadAtom(kCAME, "CAMEAtom", true) {}

void KavroCameraIDAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    HexBytesAfterLabel(sink, level, "Camera ID: ", data.data(), data.size());
}

KavroCameraSettingsAtom::KavroCameraSettingsAtom() : KavroCameraPayloadAtom(kSETT, "SETTAtom", true) {}

void KavroCameraSettingsAtom::SetPayload(std::vector<uint8_t>&& bytes) {
    payloadLength = static_cast<uint32_t>(bytes.size());
    settings.assign((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        settings[i / 4] |= static_cast<uint32_t>(bytes[i]) << (24 - 8 * (i % 4));
    data.clear();
}

std::vector<uint8_t> KavroCameraSettingsAtom::PayloadBytes() const {
    std::vector<uint8_t> bytes;
    const size_t length = payloadLength < settings.size() * 4 ? payloadLength : settings.size() * 4;
    for (size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<uint8_t>(settings[i / 4] >> (24 - 8 * (i % 4))));
    return bytes;
}

void KavroCameraSettingsAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    // The words' bytes as they lie in memory.
    HexBytesAfterLabel(sink, level, "Camera Settings: ", reinterpret_cast<const uint8_t*>(settings.data()),
                       settings.size() * 4);
}

KavroCameraLensAtom::KavroCameraLensAtom() : KavroCameraLensAtom(kLens) {}
KavroCameraLensAtom::KavroCameraLensAtom(uint32_t atomType) : KavroCameraPayloadAtom(atomType, "LENSAtom", false) {}

void KavroCameraLensAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    if (data.empty())
        Dump::Line(sink.Out(), level, "Lens Vendor: ");
    else
        Dump::Line(sink.Out(), level, "Lens Vendor: %c", data[0]);
}

KavroCameraLENSAtom::KavroCameraLENSAtom() : KavroCameraLensAtom(kLENS) {}

KavroCameraTextAtom::KavroCameraTextAtom(uint32_t atomType, const char* dumpName, const char* label)
    : KavroCameraPayloadAtom(atomType, dumpName, false), label_(label) {}

void KavroCameraTextAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    size_t n = 0;
    while (n < data.size() && data[n] != 0)
        ++n;
    Dump::Line(sink.Out(), level, "%s: %.*s", label_, static_cast<int>(n), reinterpret_cast<const char*>(data.data()));
}

KavroCameraFOVAtom::KavroCameraFOVAtom() : KavroCameraTextAtom(MakeFourCC('F', 'O', 'V', '\0'), "FOVAtom", "FOV") {}

KavroCameraKORIAtom::KavroCameraKORIAtom() : KavroCameraTextAtom(kKORI, "KORIAtom", "KORI") {}

const char* KavroCameraKORIAtom::BeginName(bool forCat) const {
    return forCat ? "KORIAtom" : "KORItom";
}

KavroCameraKUSIAtom::KavroCameraKUSIAtom() : KavroCameraTextAtom(kKUSI, "KUSIAtom", "KUSI") {}

KavroMediaUniqueIdAtom::KavroMediaUniqueIdAtom() : KavroCameraPayloadAtom(kMUID, "MUIDAtom", true) {}

void KavroMediaUniqueIdAtom::DumpFields(DumpSink& sink, uint32_t level) const {
    HexBytesAfterLabel(sink, level, "MUID: ", data.data(), data.size());
}

// ---------------------------------------------------------------- SMMT

KavroSpotmarkTagAtom::KavroSpotmarkTagAtom() : QuickTimeAtom(kSMMT) {}

uint32_t KavroSpotmarkTagAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    std::vector<uint8_t> payload;
    if (ReadHeaderAndPayload(*this, buffer, payload) != 0)
        return kQTAtomReadFailure;
    if (payload.size() < 4) {
        // Too short to hold the count.
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    auto word = [&](size_t at) {
        return (static_cast<uint32_t>(payload[at]) << 24) | (static_cast<uint32_t>(payload[at + 1]) << 16) |
               (static_cast<uint32_t>(payload[at + 2]) << 8) | payload[at + 3];
    };
    // Only the slots the atom holds are read; the buffer is already after it.
    size_t slots = (payload.size() - 4) / 4;
    if (slots > kMaximumTags)
        slots = kMaximumTags;
    memset(tagTimes, 0, sizeof tagTimes);
    for (size_t i = 0; i < slots; ++i)
        tagTimes[i] = word(4 + 4 * i);
    const uint32_t stored = word(0);
    tagCount = stored < slots ? stored : static_cast<uint32_t>(slots);
    return kQTAtomNoError;
}

uint32_t KavroSpotmarkTagAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    detail::FieldWriter w(buffer);
    w(tagCount)(tagTimes);
    return w.result();
}

uint64_t KavroSpotmarkTagAtom::Size() const {
    return HeaderSize() + 4 + 4 * kMaximumTags;
}

uint32_t KavroSpotmarkTagAtom::GetTags(std::set<uint32_t>* tags) const {
    if (tags == nullptr)
        return kQTAtomBadArgument;
    for (uint32_t i = 0; i < tagCount && i < kMaximumTags; ++i)
        tags->insert(tagTimes[i]);
    return kQTAtomNoError;
}

uint32_t KavroSpotmarkTagAtom::SetTags(const std::set<uint32_t>& tags) {
    memset(tagTimes, 0, sizeof tagTimes);
    tagCount = 0;
    for (uint32_t t : tags) {
        if (tagCount == kMaximumTags)
            break;
        tagTimes[tagCount++] = t;
    }
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(KavroSpotmarkTagAtom)

void KavroSpotmarkTagAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "Spotmark Tags");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "COUNT: %u", tagCount);
    for (uint32_t i = 0; i < tagCount && i < kMaximumTags; ++i) {
        const uint32_t t = tagTimes[i];
        // Print writes the tag lines flush left with a blank at the end; Cat
        // indents them and leaves the blank out.
        if (sink.ToText())
            Dump::Line(sink.Out(), indent + 2, "TAG: %u.%03u sec", t / 1000, t % 1000);
        else
            sink.Format("TAG: %u.%03u sec \n", t / 1000, t % 1000);
    }
    Dump::End(sink.Out(), indent, "Spotmark Tags");
}

// ---------------------------------------------------------------- udta

UserDataAtom::UserDataAtom() : QuickTimeAtom(kUdta) {}

UserDataAtom::UserDataAtom(const UserDataAtom& other) : QuickTimeAtom(other) {
    CopyChildren(other);
}

UserDataAtom& UserDataAtom::operator=(const UserDataAtom& other) {
    if (this == &other)
        return *this;
    QuickTimeAtom::operator=(other);
    CopyChildren(other);
    return *this;
}

UserDataAtom::~UserDataAtom() = default;

void UserDataAtom::CopyChildren(const UserDataAtom& other) {
    unparsedAtoms = other.unparsedAtoms;
    firmwareAtom = CloneChild(other.firmwareAtom);
    cameraIDAtom = CloneChild(other.cameraIDAtom);
    cameraSettingsAtom = CloneChild(other.cameraSettingsAtom);
    cameraLensAtom = CloneChild(other.cameraLensAtom);
    cameraLENSAtom = CloneChild(other.cameraLENSAtom);
    cameraFOVAtom = CloneChild(other.cameraFOVAtom);
    cameraKORIAtom = CloneChild(other.cameraKORIAtom);
    cameraKUSIAtom = CloneChild(other.cameraKUSIAtom);
    spotmarkTagAtom = CloneChild(other.spotmarkTagAtom);
    mediaUniqueIdAtom = CloneChild(other.mediaUniqueIdAtom);
}

void UserDataAtom::Clear() {
    unparsedAtoms.clear();
    firmwareAtom.reset();
    cameraIDAtom.reset();
    cameraSettingsAtom.reset();
    cameraLensAtom.reset();
    cameraLENSAtom.reset();
    cameraFOVAtom.reset();
    cameraKORIAtom.reset();
    cameraKUSIAtom.reset();
    spotmarkTagAtom.reset();
    mediaUniqueIdAtom.reset();
}

std::vector<QuickTimeAtom*> UserDataAtom::Children() const {
    std::vector<QuickTimeAtom*> present;
    QuickTimeAtom* all[] = {firmwareAtom.get(),     cameraIDAtom.get(),   cameraSettingsAtom.get(),
                            cameraLensAtom.get(),   cameraLENSAtom.get(), cameraFOVAtom.get(),
                            cameraKORIAtom.get(),   cameraKUSIAtom.get(), spotmarkTagAtom.get(),
                            mediaUniqueIdAtom.get()};
    for (QuickTimeAtom* child : all)
        if (child)
            present.push_back(child);
    return present;
}

namespace {

// Creates the child for a camera code, stored in its slot (replacing an
// earlier one); null for any other code.
template <class T>
QuickTimeAtom* Fresh(std::unique_ptr<T>& slot) {
    slot.reset(new T);
    return slot.get();
}

}  // namespace

uint32_t UserDataAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    // Once reading the children began, a failure also drops what was read.
    auto clearAndFail = [&] {
        Clear();
        return fail();
    };
    if (QuickTimeAtom::Read(buffer, kUdta) != 0)
        return fail();
    Clear();
    const uint64_t atomSize = size;
    while (static_cast<uint64_t>(buffer.position - start) < atomSize) {
        const uint32_t code = GetFourccOfCurrentAtom(buffer);
        QuickTimeAtom* child = nullptr;
        switch (code) {
            case kFIRM:
                child = Fresh(firmwareAtom);
                break;
            case kCAME:
                child = Fresh(cameraIDAtom);
                break;
            case kSETT:
                child = Fresh(cameraSettingsAtom);
                break;
            case kLens:
                child = Fresh(cameraLensAtom);
                break;
            case kLENS:
                child = Fresh(cameraLENSAtom);
                break;
            case MakeFourCC('F', 'O', 'V', '\0'):
                child = Fresh(cameraFOVAtom);
                break;
            case kKORI:
                child = Fresh(cameraKORIAtom);
                break;
            case kKUSI:
                child = Fresh(cameraKUSIAtom);
                break;
            case kSMMT:
                child = Fresh(spotmarkTagAtom);
                break;
            case kMUID:
                child = Fresh(mediaUniqueIdAtom);
                break;
            default:
                break;
        }
        if (child != nullptr) {
            if (child->Read(buffer) != 0)
                return clearAndFail();
        } else {
            const uint32_t result = ReadUnparsedChild(buffer, unparsedAtoms);
            if (result == 11)
                break;  // a child of size 0 ends the children
            if (result != 0)
                return clearAndFail();
        }
        // A child that runs past the end of the user data is malformed.
        if (static_cast<uint64_t>(buffer.position - start) > atomSize)
            return clearAndFail();
    }
    if (detail::FinishAtom(buffer, start, atomSize, buffer.position) != 0)
        return clearAndFail();
    return kQTAtomNoError;
}

uint32_t UserDataAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    for (QuickTimeAtom* child : Children())
        if (child->Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return WriteUnparsedAtoms(buffer, unparsedAtoms) == 0 ? kQTAtomNoError : kQTAtomWriteFailure;
}

uint64_t UserDataAtom::Size() const {
    uint64_t total = HeaderSize();
    for (QuickTimeAtom* child : Children())
        total += child->Size();
    return total + UnparsedAtomsSize(unparsedAtoms);
}

uint32_t UserDataAtom::GetUnparsedAtom(uint32_t atomType, unsigned char* destination, uint64_t capacity,
                                       uint64_t* length) const {
    if (length == nullptr)
        return kQTAtomBadArgument;
    const auto it = unparsedAtoms.find(atomType);
    if (it == unparsedAtoms.end())
        return kQTAtomBadArgument;
    const UnparsedAtom& child = it->second;
    if (destination != nullptr && capacity != 0) {
        if (capacity < child.dataSize)
            return kQTAtomBadArgument;
        if (child.dataSize != 0)
            memcpy(destination, child.data, child.dataSize);
    }
    *length = child.dataSize;
    return kQTAtomNoError;
}

uint64_t UserDataAtom::GetDiskSizeOfUnparsedAtoms() const {
    return UnparsedAtomsSize(unparsedAtoms);
}

SX_ATOM_PRINT_AND_CAT(UserDataAtom)

void UserDataAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "UserData");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    for (QuickTimeAtom* child : Children())
        sink.Child(*child, indent + 1);
    for (const auto& entry : unparsedAtoms)
        sink.Child(entry.second, indent + 1);
    Dump::End(sink.Out(), indent, "UserData");
}

}  // namespace SorvexQuickTime64Atom
