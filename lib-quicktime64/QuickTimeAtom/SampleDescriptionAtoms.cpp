/*
 * Parses, holds and writes the sample descriptions themselves: a common 16-byte header and, for
 * video, 70 bytes of fixed fields followed by child atoms. Read checks the claimed size, parses
 * the known children into owned members and keeps others raw in unparsedAtoms. Write starts with
 * WriteHeader, which calls Size, so Size and Write must agree on which children go out. An avcC
 * atom set by a caller has its own member and takes the place of a raw one. The small atom classes
 * follow one pattern: the atom header, then their own data, with Size counting both.
 */
#include "kavro/quicktime/SampleDescriptionAtoms.h"

#include <algorithm>
#include <cstring>

#include "QuickTimeAtom/ChildAtomSupport.h"

namespace SorvexQuickTime64Atom {

using namespace detail;

namespace {

// Fixed part of a video description: header, 70 bytes of fields.
constexpr uint32_t kVideoFixedSize = 86;

// The caller frees the result with delete[]. Null or empty input gives null, so the pointer also
// tells whether there is a payload.
uint8_t* Duplicate(const uint8_t* bytes, uint64_t length) {
    if (bytes == nullptr || length == 0)
        return nullptr;
    uint8_t* copy = new uint8_t[length];
    std::memcpy(copy, bytes, length);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// SampleDescriptionSX

SampleDescriptionSX::SampleDescriptionSX() : dataFormat(kSXHD) {}

SampleDescriptionSX::SampleDescriptionSX(const SampleDescriptionSX& other)
    : descriptionSize(other.descriptionSize),
      dataFormat(other.dataFormat),
      dataReferenceIndex(other.dataReferenceIndex) {
    std::memcpy(reserved, other.reserved, sizeof reserved);
}

SampleDescriptionSX::~SampleDescriptionSX() = default;

SampleDescriptionSX& SampleDescriptionSX::operator=(const SampleDescriptionSX& other) {
    if (this != &other) {
        descriptionSize = other.descriptionSize;
        dataFormat = other.dataFormat;
        std::memcpy(reserved, other.reserved, sizeof reserved);
        dataReferenceIndex = other.dataReferenceIndex;
    }
    return *this;
}

// Reads 4 bytes of size, 4 of format, 6 reserved and 2 of reference index, 16 in all. The start
// argument must be where the size field begins, and a failure puts the position back there. With
// minimumSize a class can ask for its own fixed part, as video does with 86.
uint32_t SampleDescriptionSX::ReadHeader(FileBuffer& buffer, int64_t start, uint32_t minimumSize) {
    FieldReader read(buffer);
    read(descriptionSize)(dataFormat).Raw(reserved, sizeof reserved)(dataReferenceIndex);
    // The size means nothing after a short read, so ok() is tested first. The claim may not run
    // past the buffer: with start at 100 and a length of 180, a size of 80 passes and 86 fails.
    if (!read.ok() || descriptionSize < minimumSize || uint64_t(descriptionSize) > uint64_t(buffer.length - start)) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    return kQTAtomNoError;
}

uint32_t SampleDescriptionSX::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (ReadHeader(buffer, start, 16) != 0)
        return kQTAtomReadFailure;
    return kQTAtomNoError;
}

// The size is computed anew for each write, so the value from an earlier Read is not what goes out
// after a change.
uint32_t SampleDescriptionSX::WriteHeader(FileBuffer& buffer) {
    descriptionSize = uint32_t(Size());
    return FieldWriter(buffer)(descriptionSize)(dataFormat).Raw(reserved, sizeof reserved)(dataReferenceIndex).result();
}

uint32_t SampleDescriptionSX::Write(FileBuffer& buffer) {
    return WriteHeader(buffer);
}

// Sets the position by the claimed size, not by what was parsed, so unread bytes at the end are
// stepped over. ReadHeader must have accepted descriptionSize before this is used.
void SampleDescriptionSX::SkipToEnd(FileBuffer& buffer, int64_t start) const {
    Restore(buffer, start + int64_t(descriptionSize));
}

void SampleDescriptionSX::DumpHeader(std::string& out, unsigned level) const {
    Line(out, level, "***** SampleDescriptionSX Begin");
    Line(out, level + 1, "Size: %d", int(descriptionSize));
    CodeLine(out, level + 1, "DataFormat: ", dataFormat);
    Line(out, level + 1, "Reserved: %d%d%d%d%d%d", reserved[0], reserved[1], reserved[2], reserved[3], reserved[4],
         reserved[5]);
    Line(out, level + 1, "DataReferenceIndex: %d", dataReferenceIndex);
    Line(out, level, "***** SampleDescriptionSX End");
}

void SampleDescriptionSX::Dump(std::string& out, unsigned level, bool) {
    DumpHeader(out, level);
}

void SampleDescriptionSX::Print(unsigned level) {
    std::string out;
    Dump(out, level, false);
    Emit(out);
}

void SampleDescriptionSX::Cat(std::string* text, unsigned level) {
    if (text != nullptr)
        Dump(*text, level, true);
}

void DumpUnparsedAtoms(std::string& out, const UnparsedAtomMap& atoms, unsigned level, bool forCat) {
    for (const auto& entry : atoms)
        DumpChild(entry.second, out, level, forCat);
}

void CatDumpedAtom::Print(uint32_t level) const {
    PrintThroughCat(*this, level);
}

// Counts the header alone. A class with more fields returns a total that includes these 16 bytes,
// as VideoSampleDescription does.
uint64_t SampleDescriptionSX::Size() {
    return 16;
}

uint32_t CopyUnparsedExtension(const UnparsedAtomMap& atoms, uint32_t type, uint8_t* destination, uint64_t capacity,
                               uint64_t* length) {
    // With a null destination or a capacity of 0 this only reports the length, so a caller can ask
    // first and then come back with a buffer. For an atom of 24 bytes, a capacity of 10 gives
    // kQTAtomBadArgument and leaves length unset, while 24 or more copies all 24.
    auto it = atoms.find(type);
    if (it == atoms.end() || length == nullptr)
        return kQTAtomBadArgument;
    const UnparsedAtom& atom = it->second;
    if (destination != nullptr && capacity != 0) {
        if (capacity < atom.dataSize)
            return kQTAtomBadArgument;
        // An empty atom skips the copy, because memcpy must not be given a null pointer even for 0
        // bytes.
        if (atom.dataSize != 0)
            std::memcpy(destination, atom.data, atom.dataSize);
    }
    *length = atom.dataSize;
    return kQTAtomNoError;
}

// ---------------------------------------------------------------------------
// PayloadAtom, AVCCAtom

PayloadAtom::PayloadAtom(uint32_t code, const char* dumpName) : code_(code), dumpName_(dumpName) {
    type = code;
}

PayloadAtom::PayloadAtom(const PayloadAtom& other)
    : CatDumpedAtom(other), code_(other.code_), dumpName_(other.dumpName_) {
    type = code_;
    SetPayload(other.payload_, other.payloadLength_);
}

PayloadAtom::~PayloadAtom() {
    delete[] payload_;
}

PayloadAtom& PayloadAtom::operator=(const PayloadAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        // The code_ and dumpName_ members are not assigned. The atom keeps its own code and puts
        // it back into type after the base assignment.
        type = code_;
        SetPayload(other.payload_, other.payloadLength_);
    }
    return *this;
}

// Copies first and frees second, so the payload may be the atom's own, and a failed allocation
// leaves the old one in place. A null payload stores a length of 0 whatever length was passed,
// which keeps Size and Write from counting bytes that are not there.
void PayloadAtom::SetPayload(const uint8_t* payload, uint64_t length) {
    uint8_t* copy = Duplicate(payload, length);
    delete[] payload_;
    payload_ = copy;
    payloadLength_ = copy != nullptr ? length : 0;
}

uint32_t PayloadAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, code_, [] { return kQTAtomNoError; });
}

uint32_t PayloadAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    // The payload pointer is null when the length is 0, so an empty payload writes just the
    // header.
    if (payloadLength_ != 0 && buffer.WriteBytes(payload_, payloadLength_) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t PayloadAtom::Size() const {
    return QuickTimeAtom::Size() + payloadLength_;
}

void PayloadAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    Line(*text, level, "***** %s Begin", dumpName_);
    AtomHeaderLines(*this, *text, level);
    Line(*text, level, "***** %s End", dumpName_);
}

AVCCAtom::AVCCAtom() : PayloadAtom(kAvcC, "AVCCAtom") {}

AVCCAtom::AVCCAtom(const uint8_t* payload, uint64_t length) : AVCCAtom() {
    SetPayload(payload, length);
}

// ---------------------------------------------------------------------------
// Extension atoms

VideoSampleDescription::PixelAspectAtom::PixelAspectAtom() {
    type = kPasp;
}

uint32_t VideoSampleDescription::PixelAspectAtom::Read(FileBuffer& buffer) {
    // The callback has to return 0 for success, hence the negated ok(). The other atoms here
    // follow the same rule.
    return ReadSmallAtom(*this, buffer, kPasp,
                         [&] { return !FieldReader(buffer)(horizontalSpacing)(verticalSpacing).ok(); });
}

uint32_t VideoSampleDescription::PixelAspectAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return FieldWriter(buffer)(horizontalSpacing)(verticalSpacing).result();
}

uint64_t VideoSampleDescription::PixelAspectAtom::Size() const {
    // Two 32-bit values. This number has to change together with Read and Write, because the
    // description's size is summed from it.
    return QuickTimeAtom::Size() + 8;
}

void VideoSampleDescription::PixelAspectAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "PixelAspectAtom", [&] {
        Line(*text, level + 1, "Width: %d", int(horizontalSpacing));
        Line(*text, level + 1, "Height: %d", int(verticalSpacing));
    });
}

VideoSampleDescription::GammaAtom::GammaAtom() {
    type = kGama;
}

uint32_t VideoSampleDescription::GammaAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kGama, [&] { return buffer.ReadUInt32(&gamma); });
}

uint32_t VideoSampleDescription::GammaAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || buffer.WriteUInt32(gamma) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t VideoSampleDescription::GammaAtom::Size() const {
    return QuickTimeAtom::Size() + 4;
}

void VideoSampleDescription::GammaAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    // Gamma is a 16.16 fixed-point number: a stored 144179 prints as 2.200.
    DumpSmallAtom(*this, *text, level, "GammaAtom",
                  [&] { Line(*text, level + 1, "Gamma: %0.3f", double(float(gamma) / 65536.0f)); });
}

VideoSampleDescription::ColorAtom::ColorAtom() {
    type = kColr;
}

uint32_t VideoSampleDescription::ColorAtom::Read(FileBuffer& buffer) {
    // Kept for AtAtomEnd, which needs the place where the atom begins; the position is already
    // past the header when the callback runs.
    const int64_t start = buffer.position;
    return ReadSmallAtom(*this, buffer, kColr, [&] {
        // With an 8-byte header these four fields end at byte 18. An nclx atom of size 18 is
        // therefore marked as trimmed, and one of size 19 has its last byte read into
        // nclxReserved. For other types that byte is not looked for.
        FieldReader read(buffer);
        read(parameterType)(primaries)(transferFunction)(matrix);
        // Some writers end an "nclx" atom before its last byte.
        trimmed = read.ok() && parameterType == nclx && AtAtomEnd(buffer, start, size);
        // Cleared first, so a trimmed atom does not keep the byte from an earlier read.
        nclxReserved = 0;
        if (read.ok() && parameterType == nclx && !trimmed)
            read(nclxReserved);
        return !read.ok();
    });
}

uint32_t VideoSampleDescription::ColorAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(parameterType)(primaries)(transferFunction)(matrix);
    // Size asks the same question, so the byte is either counted and written or neither.
    if (HasRangeByte())
        write(nclxReserved);
    return write.result();
}

uint64_t VideoSampleDescription::ColorAtom::Size() const {
    return QuickTimeAtom::Size() + 10 + (HasRangeByte() ? 1 : 0);
}

void VideoSampleDescription::ColorAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "ColorAtom", [&] {
        CodeLine(*text, level + 1, "ColorParamType: ", parameterType);
        Line(*text, level + 1, "Primaries: %d", primaries);
        Line(*text, level + 1, "TransferFunction: %d", transferFunction);
        Line(*text, level + 1, "Matrix: %d", matrix);
        if (parameterType == nclx)
            Line(*text, level + 1, "nclx reserved byte: %d", nclxReserved);
    });
}

VideoSampleDescription::FieldsAtom::FieldsAtom() {
    type = kFiel;
}

uint32_t VideoSampleDescription::FieldsAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kFiel, [&] { return !FieldReader(buffer)(fieldCount)(detail).ok(); });
}

uint32_t VideoSampleDescription::FieldsAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return FieldWriter(buffer)(fieldCount)(detail).result();
}

uint64_t VideoSampleDescription::FieldsAtom::Size() const {
    return QuickTimeAtom::Size() + 2;
}

void VideoSampleDescription::FieldsAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "FieldsAtom", [&] {
        Line(*text, level + 1, "Fields: %d", fieldCount);
        Line(*text, level + 1, "Detail: %d", detail);
    });
}

VideoSampleDescription::ClearApertureAtom::ClearApertureAtom() {
    type = kClap;
}

uint32_t VideoSampleDescription::ClearApertureAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kClap, [&] {
        return !FieldReader(buffer)(widthN)(widthD)(heightN)(heightD)(horizOffN)(horizOffD)(vertOffN)(vertOffD).ok();
    });
}

uint32_t VideoSampleDescription::ClearApertureAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return FieldWriter(buffer)(widthN)(widthD)(heightN)(heightD)(horizOffN)(horizOffD)(vertOffN)(vertOffD).result();
}

uint64_t VideoSampleDescription::ClearApertureAtom::Size() const {
    return QuickTimeAtom::Size() + 32;
}

void VideoSampleDescription::ClearApertureAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "ClearApertureAtom", [&] {
        Line(*text, level + 1, "Width N: %d / D: %d", int(widthN), int(widthD));
        Line(*text, level + 1, "Height N: %d / D: %d", int(heightN), int(heightD));
        // The cast shows a negative offset as such: 0xFFFFFFF8 prints as -8.
        Line(*text, level + 1, "HorizOff N: %d / D: %d", int(horizOffN), int(horizOffD));
        Line(*text, level + 1, "VertOff N: %d / D: %d", int(vertOffN), int(vertOffD));
    });
}

// ---------------------------------------------------------------------------
// VideoSampleDescription

VideoSampleDescription::VideoSampleDescription() : vendor(kSorv) {
    std::memset(compressorName, 0, sizeof compressorName);
    static const char kName[] = "Sorvex HD";
    // The name is stored as a length byte and then the text. The closing zero is not counted:
    // sizeof kName is 10, so the length is 9.
    compressorName[0] = uint8_t(sizeof kName - 1);
    std::memcpy(compressorName + 1, kName, sizeof kName - 1);
}

VideoSampleDescription::VideoSampleDescription(const VideoSampleDescription& other) : SampleDescriptionSX(other) {
    CopyFrom(other);
}

VideoSampleDescription::~VideoSampleDescription() {
    ClearExtensionAtoms();
    delete avccAtom;
}

VideoSampleDescription& VideoSampleDescription::operator=(const SampleDescriptionSX& other) {
    return AssignDescription(*this, other);
}

VideoSampleDescription& VideoSampleDescription::operator=(const VideoSampleDescription& other) {
    if (this != &other) {
        SampleDescriptionSX::operator=(other);
        // Everything owned is freed before CopyFrom, which overwrites the pointers without looking
        // at them. The avccAtom pointer is also set to null, so that if an allocation in CopyFrom
        // throws, the destructor does not free it a second time.
        ClearExtensionAtoms();
        delete avccAtom;
        avccAtom = nullptr;
        CopyFrom(other);
    }
    return *this;
}

void VideoSampleDescription::CopyFrom(const VideoSampleDescription& other) {
    version = other.version;
    revisionLevel = other.revisionLevel;
    vendor = other.vendor;
    temporalQuality = other.temporalQuality;
    spatialQuality = other.spatialQuality;
    width = other.width;
    height = other.height;
    horizontalResolution = other.horizontalResolution;
    verticalResolution = other.verticalResolution;
    dataSize = other.dataSize;
    frameCount = other.frameCount;
    std::memcpy(compressorName, other.compressorName, sizeof compressorName);
    depth = other.depth;
    colorTableID = other.colorTableID;
    trailer = 0;
    // Each atom is cloned, because both descriptions delete their own.
    pixelAspectAtom = other.pixelAspectAtom ? new PixelAspectAtom(*other.pixelAspectAtom) : nullptr;
    gammaAtom = other.gammaAtom ? new GammaAtom(*other.gammaAtom) : nullptr;
    colorAtom = other.colorAtom ? new ColorAtom(*other.colorAtom) : nullptr;
    fieldsAtom = other.fieldsAtom ? new FieldsAtom(*other.fieldsAtom) : nullptr;
    clearApertureAtom = other.clearApertureAtom ? new ClearApertureAtom(*other.clearApertureAtom) : nullptr;
    avccAtom = other.avccAtom ? new AVCCAtom(*other.avccAtom) : nullptr;
    unparsedAtoms = other.unparsedAtoms;
}

// Drops the child atoms that Read can fill, but not avccAtom, which SetAVCCAtom sets and which
// thus survives a new Read. The pointers are set to null because Size, Write and the next clear go
// by them.
void VideoSampleDescription::ClearExtensionAtoms() {
    delete pixelAspectAtom;
    delete gammaAtom;
    delete colorAtom;
    delete fieldsAtom;
    delete clearApertureAtom;
    pixelAspectAtom = nullptr;
    gammaAtom = nullptr;
    colorAtom = nullptr;
    fieldsAtom = nullptr;
    clearApertureAtom = nullptr;
    unparsedAtoms.clear();
}

uint32_t VideoSampleDescription::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    // The claimed size must cover the fixed part, or the fields below would be taken from whatever
    // follows a short description.
    if (ReadHeader(buffer, start, kVideoFixedSize) != 0)
        return kQTAtomReadFailure;
    // Signed fields are read as unsigned and cast afterwards, which keeps their bits: a color
    // table value of 0xFFFF becomes -1.
    uint32_t hres = 0, vres = 0;
    uint16_t colorTable = 0;
    FieldReader read(buffer);
    read(version)(revisionLevel)(
        vendor)(temporalQuality)(spatialQuality)(width)(height)(hres)(vres)(dataSize)(frameCount)
        .Raw(compressorName, sizeof compressorName)(depth)(colorTable);
    if (!read.ok()) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    horizontalResolution = int32_t(hres);
    verticalResolution = int32_t(vres);
    colorTableID = int16_t(colorTable);

    // Runs only once the fixed fields are in, so a failure before this point keeps the earlier
    // child atoms.
    ClearExtensionAtoms();
    // Returns true for a code it handles, with the outcome in result. False leaves the child to be
    // kept raw in unparsedAtoms; that includes avcC, which has no case here.
    auto readKnown = [&](uint32_t code, uint32_t* result) {
        switch (code) {
            case kClap:
                *result = ReadHeld(clearApertureAtom, buffer);
                return true;
            case kColr:
                *result = ReadHeld(colorAtom, buffer);
                return true;
            case kFiel:
                *result = ReadHeld(fieldsAtom, buffer);
                return true;
            case kGama:
                *result = ReadHeld(gammaAtom, buffer);
                return true;
            case kPasp:
                *result = ReadHeld(pixelAspectAtom, buffer);
                return true;
            default:
                return false;
        }
    };
    if (ReadDescriptionChildren(buffer, start, descriptionSize, unparsedAtoms, readKnown) != 0)
        return kQTAtomReadFailure;
    SkipToEnd(buffer, start);
    return kQTAtomNoError;
}

// Size and Write both go by this. With an nclx color atom the pixel aspect and fields atoms stay
// in memory, and Dump shows them, but they are neither counted nor written.
bool VideoSampleDescription::WritesAspectAndFields() const {
    return colorAtom == nullptr || colorAtom->parameterType == ColorAtom::nclc;
}

uint64_t VideoSampleDescription::Size() {
    // The avcC atom set by a caller replaces the raw one, which is removed here so that the two
    // are not both counted and written.
    if (avccAtom != nullptr)
        unparsedAtoms.erase(kAvcC);
    // The 86 fixed bytes plus the 4-byte trailer that Write puts at the end. With a gamma atom
    // whose Size is 12 and no other children, the total is 102.
    uint64_t total = 90;
    if (gammaAtom)
        total += gammaAtom->Size();
    if (colorAtom)
        total += colorAtom->Size();
    if (clearApertureAtom)
        total += clearApertureAtom->Size();
    if (avccAtom)
        total += avccAtom->Size();
    total += GetDiskSizeOfUnparsedAtoms();
    if (WritesAspectAndFields()) {
        if (pixelAspectAtom)
            total += pixelAspectAtom->Size();
        if (fieldsAtom)
            total += fieldsAtom->Size();
    }
    return total;
}

uint64_t VideoSampleDescription::GetDiskSizeOfUnparsedAtoms() const {
    return UnparsedAtomsSize(unparsedAtoms);
}

uint32_t VideoSampleDescription::Write(FileBuffer& buffer) {
    // This has to come first for more than the byte order: it calls Size, which removes a replaced
    // avcC from the map written below.
    if (WriteHeader(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(version)(revisionLevel)(
        vendor)(temporalQuality)(spatialQuality)(width)(height)(horizontalResolution)(verticalResolution)(dataSize)(frameCount)
        .Raw(compressorName, sizeof compressorName)(depth)(colorTableID);
    if (!write.ok())
        return kQTAtomWriteFailure;
    // The array order is the order in the output, and null places are skipped by the loop.
    QuickTimeAtom* ordered[] = {colorAtom,
                                WritesAspectAndFields() ? pixelAspectAtom : nullptr,
                                WritesAspectAndFields() ? fieldsAtom : nullptr,
                                gammaAtom,
                                clearApertureAtom,
                                avccAtom};
    for (QuickTimeAtom* atom : ordered)
        if (atom != nullptr && atom->Write(buffer) != 0)
            return kQTAtomWriteFailure;
    // Raw atoms follow the parsed ones wherever they stood in the source, and the trailer closes
    // the description.
    if (WriteUnparsedAtoms(buffer, unparsedAtoms) != 0 || buffer.WriteUInt32(trailer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

void VideoSampleDescription::Dump(std::string& out, unsigned level, bool forCat) {
    Line(out, level, "***** VideoSampleDescription Begin");
    DumpHeader(out, level);
    unsigned f = level + 1;
    Line(out, f, "Version: %d", version);
    Line(out, f, "RevisionLevel: %d", revisionLevel);
    CodeLine(out, f, "Vendor: ", vendor);
    Line(out, f, "TemporalQuality: %d", int(temporalQuality));
    Line(out, f, "SpatialQuality: %d", int(spatialQuality));
    Line(out, f, "Width: %d", width);
    Line(out, f, "Height: %d", height);
    // Resolutions are 16.16 fixed-point numbers: 4718592 prints as 72.000000.
    Line(out, f, "HorizontalResolution: %f", double(float(horizontalResolution) / 65536.0f));
    Line(out, f, "VerticalResolution: %f", double(float(verticalResolution) / 65536.0f));
    Line(out, f, "DataSize: %d", int(dataSize));
    Line(out, f, "FrameCount: %d", frameCount);
    // The length byte is stepped over and not used. Cat stops at the first zero byte, while Print
    // passes on all 31 characters, zeros included.
    const char* name = reinterpret_cast<const char*>(compressorName + 1);
    size_t nameLength = forCat ? strnlen(name, 31) : 31;
    RawLine(out, f, "CompressorName: ", name, nameLength);
    Line(out, f, "Depth: %d", depth);
    Line(out, f, "ColorTableID: %d", colorTableID);
    QuickTimeAtom* children[] = {pixelAspectAtom, gammaAtom, colorAtom, fieldsAtom, clearApertureAtom, avccAtom};
    for (QuickTimeAtom* child : children)
        if (child != nullptr)
            child->Cat(&out, f);
    DumpUnparsedAtoms(out, unparsedAtoms, f, forCat);
    Line(out, level, "***** VideoSampleDescription End");
}

uint32_t VideoSampleDescription::PrepareForVideo(uint32_t widthArg, uint32_t heightArg, uint32_t horizontalSpacing,
                                                 uint32_t verticalSpacing, uint16_t depthArg, uint32_t dataFormatArg,
                                                 uint32_t vendorArg, uint16_t versionArg, const char* name) {
    // Atoms already present are reused, and their fields that are not set below keep their values.
    if (!gammaAtom)
        gammaAtom = new GammaAtom();
    if (!pixelAspectAtom)
        pixelAspectAtom = new PixelAspectAtom();
    if (!colorAtom)
        colorAtom = new ColorAtom();
    if (!fieldsAtom)
        fieldsAtom = new FieldsAtom();
    if (!clearApertureAtom)
        clearApertureAtom = new ClearApertureAtom();
    // The description's width and height have 16 bits, and the clear aperture is masked to the
    // same 16, so the two agree: 70000 becomes 4464 in both.
    width = uint16_t(widthArg);
    height = uint16_t(heightArg);
    depth = depthArg;
    clearApertureAtom->widthN = widthArg & 0xFFFF;
    clearApertureAtom->widthD = 1;
    clearApertureAtom->heightN = heightArg & 0xFFFF;
    clearApertureAtom->heightD = 1;
    dataFormat = dataFormatArg;
    vendor = vendorArg;
    version = versionArg;
    // Clears the old name first, as a shorter one would leave its tail behind. At most 31
    // characters fit after the length byte, so a name of 40 is cut to 31, and a null name gives a
    // length of 0.
    std::memset(compressorName, 0, sizeof compressorName);
    size_t length = name != nullptr ? strnlen(name, 31) : 0;
    if (length != 0)
        std::memcpy(compressorName + 1, name, length);
    compressorName[0] = uint8_t(length);
    pixelAspectAtom->horizontalSpacing = horizontalSpacing;
    pixelAspectAtom->verticalSpacing = verticalSpacing;
    return kQTAtomNoError;
}

uint32_t VideoSampleDescription::SetAVCCAtom(const AVCCAtom& atom) {
    delete avccAtom;
    avccAtom = new AVCCAtom(atom);
    // Removes a raw avcC left by an earlier Read. One that a later Read brings in is removed by
    // Size.
    unparsedAtoms.erase(kAvcC);
    return kQTAtomNoError;
}

uint32_t VideoSampleDescription::GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrixOut) const {
    // These values stand when there is no color atom, and the call still succeeds. Each output may
    // be null.
    uint16_t p = 1, t = 1, m = 1;
    if (colorAtom != nullptr) {
        p = colorAtom->primaries;
        t = colorAtom->transferFunction;
        m = colorAtom->matrix;
    }
    if (primaries)
        *primaries = p;
    if (transfer)
        *transfer = t;
    if (matrixOut)
        *matrixOut = m;
    return kQTAtomNoError;
}

}  // namespace SorvexQuickTime64Atom
