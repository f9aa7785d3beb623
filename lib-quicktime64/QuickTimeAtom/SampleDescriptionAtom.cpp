/*
 * Holds the sample description table of a QuickTime stsd atom and reads, writes, sizes, copies and
 * dumps it. The handler type given at construction picks the class that entries are made as, and
 * the switches below turn it into new or copied objects. The table owns its entries through raw
 * pointers; entryCount is kept beside it and has to match before Write will run. Read fills the
 * table from a buffer, while the Prepare methods and FirstMade add new entries by way of Append.
 * The typed getters and setters work on the first entry, reached through First.
 */
#include "kavro/quicktime/SampleDescriptionAtom.h"

#include <algorithm>
#include <cstring>

#include "QuickTimeAtom/ChildAtomSupport.h"

namespace SorvexQuickTime64Atom {

using namespace detail;

namespace {

// Read and CopyTable ask this before they use the two switches below, which list the same five
// types. A type added here but not in NewDescription would give Read a null entry to call.
bool KnownHandler(uint32_t handlerType) {
    return handlerType == kVide || handlerType == kSoun || handlerType == kTmcd || handlerType == kText ||
           handlerType == kMeta;
}

// A new description of the class that serves the handler type, or null.
SampleDescriptionSX* NewDescription(uint32_t handlerType) {
    switch (handlerType) {
        case kVide:
            return new VideoSampleDescription();
        case kSoun:
            return new SoundSampleDescription();
        case kTmcd:
            return new TimeCodeSampleDescription();
        case kText:
            return new TextSampleDescription();
        case kMeta:
            return new KavroMetadataSampleDescription();
        default:
            return nullptr;
    }
}

// A deep copy when the entry is of the handler type's class, else null.
SampleDescriptionSX* CopyDescription(uint32_t handlerType, const SampleDescriptionSX* entry) {
    // The entry's class has to fit as well as the handler type. CopyTable pushes a null result
    // too, so Write, Size and Dump test each entry for null.
    switch (handlerType) {
        case kVide:
            return NewCopyAs<VideoSampleDescription>(entry);
        case kSoun:
            return NewCopyAs<SoundSampleDescription>(entry);
        case kTmcd:
            return NewCopyAs<TimeCodeSampleDescription>(entry);
        case kText:
            return NewCopyAs<TextSampleDescription>(entry);
        case kMeta:
            return NewCopyAs<KavroMetadataSampleDescription>(entry);
        default:
            return nullptr;
    }
}

// A field of a description: 2 without the description, else 0 with the
// field stored where asked.
template <typename Description, typename T>
uint32_t FieldIfAsked(const Description* description, T Description::*field, T* out) {
    if (description == nullptr)
        return kQTAtomMissing;
    if (out)
        *out = description->*field;
    return kQTAtomNoError;
}

// The same for an output that must be given: 1 for a null one.
template <typename Description, typename T>
uint32_t RequiredField(const Description* description, T Description::*field, T* out) {
    if (description == nullptr)
        return kQTAtomMissing;
    // The description is tested first, so a call with both missing gets kQTAtomMissing.
    if (out == nullptr)
        return kQTAtomBadArgument;
    *out = description->*field;
    return kQTAtomNoError;
}

}  // namespace

// Gives the first entry as the wanted class, or null when the atom has another handler type, the
// table is empty or the cast fails. The atom keeps ownership, and the pointer is dead after the
// next ClearSampleDescriptionTable.
template <typename Description>
Description* SampleDescriptionAtom::First(uint32_t wantedHandler) const {
    if (handlerType != wantedHandler || table.empty())
        return nullptr;
    return dynamic_cast<Description*>(table.front());
}

// Works like First, but an empty table of the right type gets one default entry, so a setter can
// be used on an atom that was not prepared. A filled table is left as it is.
template <typename Description>
Description* SampleDescriptionAtom::FirstMade(uint32_t wantedHandler) {
    if (handlerType != wantedHandler)
        return nullptr;
    if (table.empty())
        Append(new Description());
    return First<Description>(wantedHandler);
}

// Takes ownership of the entry and counts it. Read and CopyTable push directly instead, because
// their count is already set: copying two entries through here would turn a count of 2 into 4.
void SampleDescriptionAtom::Append(SampleDescriptionSX* entry) {
    table.push_back(entry);
    ++entryCount;
}

// Read does not set the handler type, so it has to be right beforehand: it decides which class
// parses the entries.
SampleDescriptionAtom::SampleDescriptionAtom(uint32_t handler)
    : QuickTimeAtomStandardToFlags(kStsd), handlerType(handler) {}

SampleDescriptionAtom::SampleDescriptionAtom(const SampleDescriptionAtom& other)
    : QuickTimeAtomStandardToFlags(other), entryCount(other.entryCount), handlerType(other.handlerType) {
    CopyTable(other);
}

SampleDescriptionAtom::~SampleDescriptionAtom() {
    ClearSampleDescriptionTable();
}

SampleDescriptionAtom& SampleDescriptionAtom::operator=(const SampleDescriptionAtom& other) {
    if (this != &other) {
        QuickTimeAtomStandardToFlags::operator=(other);
        // The old entries are freed before CopyTable adds to the table. The handler type must also
        // be assigned before that call, since CopyTable picks the class by this atom's own member.
        ClearSampleDescriptionTable();
        entryCount = other.entryCount;
        handlerType = other.handlerType;
        CopyTable(other);
    }
    return *this;
}

void SampleDescriptionAtom::CopyTable(const SampleDescriptionAtom& other) {
    if (KnownHandler(handlerType))
        for (const SampleDescriptionSX* entry : other.table)
            table.push_back(CopyDescription(handlerType, entry));
}

// Frees the entries but leaves entryCount alone; operator= and Read set the count themselves.
void SampleDescriptionAtom::ClearSampleDescriptionTable() {
    for (SampleDescriptionSX* entry : table)
        delete entry;
    table.clear();
}

// Replaces the table with the entries in the buffer. If one fails, the position goes back to the
// start and the entries read before it stay in the table; the count is then higher than the
// table's size, so Write refuses.
uint32_t SampleDescriptionAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToFlags::Read(buffer, kStsd) != 0 || buffer.remaining < 4) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    buffer.ReadUInt32(&entryCount);
    ClearSampleDescriptionTable();
    if (!KnownHandler(handlerType))
        return kQTAtomReadFailure;
    // The descriptions must lie inside the list.
    const int64_t end = start + int64_t(std::min<uint64_t>(size, uint64_t(buffer.length - start)));
    // With the atom at 100, a size of 120 and enough data behind it, end is 220, so an entry at
    // 116 may claim at most 104 bytes. A count that is too high fails at the first entry that does
    // not fit.
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint32_t entrySize = 0;
        const int64_t at = buffer.position;
        // The size is only peeked at here. The common header alone takes 16 bytes, so a claim of 0
        // or 8 fails before an object is made.
        if (buffer.ReadUInt32(&entrySize) != 0 || entrySize < 16 || int64_t(entrySize) > end - at) {
            Restore(buffer, start);
            return kQTAtomReadFailure;
        }
        // Goes back over the size field, because the entry's own Read starts with it.
        Restore(buffer, at);
        SampleDescriptionSX* entry = NewDescription(handlerType);
        // The entry is not null, as KnownHandler has passed the type. It is not in the table yet
        // either, so a failure has to delete it by hand.
        if (entry->Read(buffer) != 0) {
            delete entry;
            Restore(buffer, start);
            return kQTAtomReadFailure;
        }
        table.push_back(entry);
    }
    SeekToAtomEnd(buffer, start, size);
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::Write(FileBuffer& buffer) {
    // The count goes out as it stands, so a mismatch with the table is refused before the first
    // byte is written.
    if (entryCount != table.size())
        return kQTAtomWriteFailure;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0 || buffer.WriteUInt32(entryCount) != 0)
        return kQTAtomWriteFailure;
    for (SampleDescriptionSX* entry : table)
        if (entry != nullptr && entry->Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

// The 4 bytes are the entry count. This method is const but the entries are not: a video entry's
// Size may drop a raw avcC atom from its map.
uint64_t SampleDescriptionAtom::Size() const {
    uint64_t total = QuickTimeAtomStandardToFlags::Size() + 4;
    for (SampleDescriptionSX* entry : table)
        if (entry != nullptr)
            total += entry->Size();
    return total;
}

// Print and Cat share this walk. The forCat flag is handed down to the entries, where it changes
// how a video entry shows its compressor name.
void SampleDescriptionAtom::Dump(std::string& out, uint32_t level, bool forCat) const {
    Line(out, level, "***** SampleDescriptionAtom Begin");
    QuickTimeAtomStandardToFlags::Cat(&out, level + 1);
    Line(out, level + 1, "NumberOfEntries: %d", int(entryCount));
    Line(out, level + 1, "SampleDescriptionTable: ");
    for (SampleDescriptionSX* entry : table)
        if (entry != nullptr)
            DumpChild(*entry, out, level + 2, forCat);
    Line(out, level, "***** SampleDescriptionAtom End");
}

void SampleDescriptionAtom::Print(uint32_t level) const {
    std::string out;
    Dump(out, level, false);
    Emit(out);
}

void SampleDescriptionAtom::Cat(std::string* text, uint32_t level) const {
    if (text != nullptr)
        Dump(*text, level, true);
}

uint32_t SampleDescriptionAtom::GetDataFormat(uint32_t* format) const {
    SampleDescriptionSX* first = FirstEntry();
    if (first == nullptr)
        return kQTAtomMissing;
    if (format == nullptr)
        return kQTAtomBadArgument;
    *format = first->dataFormat;
    return kQTAtomNoError;
}

// --------------------------------------------------------------------- video

uint32_t SampleDescriptionAtom::GetFrameDimensions(uint32_t* width, uint32_t* height) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    if (width)
        *width = video->width;
    if (height)
        *height = video->height;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::GetVideoBitDepth(uint16_t* depth) const {
    return FieldIfAsked(First<VideoSampleDescription>(kVide), &VideoSampleDescription::depth, depth);
}

uint32_t SampleDescriptionAtom::GetVideoCodecVendorType(uint32_t* vendor) const {
    return FieldIfAsked(First<VideoSampleDescription>(kVide), &VideoSampleDescription::vendor, vendor);
}

uint32_t SampleDescriptionAtom::GetVideoCodecVersion(uint16_t* version) const {
    return FieldIfAsked(First<VideoSampleDescription>(kVide), &VideoSampleDescription::version, version);
}

// The caller's buffer must hold 32 bytes, since all of them are cleared. The stored name is a
// length byte and then the text: with a length of 9, nine characters are copied and the other 23
// bytes stay zero. The cap of 31 keeps a larger length byte from reading past the array and leaves
// room for the closing zero.
uint32_t SampleDescriptionAtom::GetVideoCodecName(char* name) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    if (name != nullptr) {
        std::memset(name, 0, 32);
        size_t n = std::min<size_t>(video->compressorName[0], 31);
        std::memcpy(name, video->compressorName + 1, n);
    }
    return kQTAtomNoError;
}

// Without a color atom this still succeeds and gives 1 for each value, whereas SetColorMatrix and
// the parameter type methods return kQTAtomConflict.
uint32_t SampleDescriptionAtom::GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    return video->GetColorMatrix(primaries, transfer, matrix);
}

uint32_t SampleDescriptionAtom::GetColorParameterType(
    VideoSampleDescription::ColorAtom::ColorParameterType* type) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    if (video->colorAtom == nullptr)
        return kQTAtomConflict;
    if (type == nullptr)
        return kQTAtomBadArgument;
    *type = VideoSampleDescription::ColorAtom::ColorParameterType(video->colorAtom->parameterType);
    return kQTAtomNoError;
}

// The type also decides whether the entry's Size and Write include the pixel aspect and fields
// atoms, so a size taken before this call may no longer hold.
uint32_t SampleDescriptionAtom::SetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType type) {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    if (video->colorAtom == nullptr)
        return kQTAtomConflict;
    video->colorAtom->parameterType = type;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    if (video->colorAtom == nullptr)
        return kQTAtomConflict;
    video->colorAtom->primaries = primaries;
    video->colorAtom->transferFunction = transfer;
    video->colorAtom->matrix = matrix;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    // An entry without this atom is reported as 1 to 1.
    const auto* aspect = video->pixelAspectAtom;
    if (horizontal)
        *horizontal = aspect ? aspect->horizontalSpacing : 1;
    if (vertical)
        *vertical = aspect ? aspect->verticalSpacing : 1;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* destination,
                                                                   uint64_t capacity, uint64_t* length) const {
    auto* video = First<VideoSampleDescription>(kVide);
    if (video == nullptr)
        return kQTAtomMissing;
    return CopyUnparsedExtension(video->unparsedAtoms, type, destination, capacity, length);
}

// The inner PrepareForVideo has kQTAtomNoError as its only result, so its return value is not
// looked at and the entry is appended at once.
uint32_t SampleDescriptionAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing,
                                                uint32_t verticalSpacing, uint16_t depth, uint32_t dataFormat,
                                                uint32_t vendor, uint16_t version, const char* compressorName) {
    if (!Preparable(kVide))
        return kQTAtomPreparation;
    auto* video = new VideoSampleDescription();
    video->PrepareForVideo(width, height, horizontalSpacing, verticalSpacing, depth, dataFormat, vendor, version,
                           compressorName);
    Append(video);
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::SetAVCCAtom(const AVCCAtom& atom) {
    // An empty table gets a default video entry first, so a result of 2 does not mean that the
    // table was empty.
    auto* video = FirstMade<VideoSampleDescription>(kVide);
    return video ? video->SetAVCCAtom(atom) : 2;
}

// --------------------------------------------------------------------- sound

uint32_t SampleDescriptionAtom::GetNumAudioChannels(uint32_t* channels) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetNumAudioChannels(channels) : 2;
}

uint32_t SampleDescriptionAtom::GetAudioSampleRate(uint32_t* rate) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetAudioSampleRate(rate) : 2;
}

uint32_t SampleDescriptionAtom::GetAudioBytesPerSample(uint32_t* bytes) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetAudioBytesPerSample(bytes) : 2;
}

uint32_t SampleDescriptionAtom::GetAudioBitsPerSample(uint16_t* bits) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetAudioBitsPerSample(bits) : 2;
}

uint32_t SampleDescriptionAtom::GetAudioFrameSize(uint32_t* bytes) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetAudioFrameSize(bytes) : 2;
}

uint32_t SampleDescriptionAtom::GetAudioEndian(uint16_t* endian) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    return sound ? sound->GetAudioEndian(endian) : 2;
}

uint32_t SampleDescriptionAtom::GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination,
                                                                   uint64_t capacity, uint64_t* length) const {
    auto* sound = First<SoundSampleDescription>(kSoun);
    if (sound == nullptr)
        return kQTAtomMissing;
    return CopyUnparsedExtension(sound->unparsedAtoms, type, destination, capacity, length);
}

uint32_t SampleDescriptionAtom::PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize,
                                                uint32_t sampleRate,
                                                SoundSampleDescription::SupportedCodecFormats format,
                                                SoundSampleDescription::Endian endian) {
    if (!Preparable(kSoun))
        return kQTAtomPreparation;
    auto* sound = new SoundSampleDescription();
    // Unlike the video case this can refuse its arguments, so the entry joins the table only after
    // success. On failure the entry is deleted, its code is returned, and table and count are
    // unchanged.
    uint32_t r = sound->PrepareForAudio(channels, bytesPerPacket, sampleSize, sampleRate, format, endian);
    if (r != 0) {
        delete sound;
        return r;
    }
    Append(sound);
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom) {
    // A default entry made here stays in the table even if its setter then fails.
    auto* sound = FirstMade<SoundSampleDescription>(kSoun);
    return sound ? sound->SetGenericSoundCompressionAtom(atom) : 2;
}

// ----------------------------------------------------------------- time code

uint32_t SampleDescriptionAtom::GetTimeCodeTimeScale(uint32_t* scale) const {
    // The time code number getters use RequiredField, so a null output is an error, not a way to
    // ask whether the entry exists as with the video fields.
    return RequiredField(First<TimeCodeSampleDescription>(kTmcd), &TimeCodeSampleDescription::timeScale, scale);
}

uint32_t SampleDescriptionAtom::GetTimeCodeFrameDuration(uint32_t* duration) const {
    return RequiredField(First<TimeCodeSampleDescription>(kTmcd), &TimeCodeSampleDescription::frameDuration, duration);
}

uint32_t SampleDescriptionAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) const {
    return RequiredField(First<TimeCodeSampleDescription>(kTmcd), &TimeCodeSampleDescription::numberOfFrames, frames);
}

uint32_t SampleDescriptionAtom::GetTimeCodeFlags(uint32_t* flags) const {
    return RequiredField(First<TimeCodeSampleDescription>(kTmcd), &TimeCodeSampleDescription::flags, flags);
}

// Null stands for two cases: no time code entry, and an entry without a name atom.
const char* SampleDescriptionAtom::GetTimeCodeReelName() const {
    auto* tc = First<TimeCodeSampleDescription>(kTmcd);
    if (tc == nullptr || tc->nameAtom == nullptr)
        return nullptr;
    return tc->nameAtom->Name();
}

uint32_t SampleDescriptionAtom::SetTimeCodeReelName(const char* name) {
    auto* tc = First<TimeCodeSampleDescription>(kTmcd);
    // No entry is created here, so PrepareForTimeCode or Read has to come first.
    return tc ? tc->SetName(name) : 10;
}

uint32_t SampleDescriptionAtom::SetDropFrameTimeCode() {
    auto* tc = First<TimeCodeSampleDescription>(kTmcd);
    if (tc == nullptr)
        return kQTAtomPreparation;
    // Drop frame is bit 0 and the other flags are kept: 6 becomes 7, and ClearDropFrameTimeCode
    // turns 7 back into 6.
    tc->flags |= 1u;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::ClearDropFrameTimeCode() {
    auto* tc = First<TimeCodeSampleDescription>(kTmcd);
    if (tc == nullptr)
        return kQTAtomPreparation;
    tc->flags &= ~1u;
    return kQTAtomNoError;
}

uint32_t SampleDescriptionAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration,
                                                   uint8_t framesPerSecond) {
    if (!Preparable(kTmcd))
        return kQTAtomPreparation;
    // The flags keep the value the constructor gave them. SetDropFrameTimeCode can change them
    // afterwards, as it needs the entry appended here.
    auto* tc = new TimeCodeSampleDescription();
    tc->timeScale = timeScale;
    tc->frameDuration = frameDuration;
    tc->numberOfFrames = framesPerSecond;
    Append(tc);
    return kQTAtomNoError;
}

// ----------------------------------------------------------------- telemetry

uint32_t SampleDescriptionAtom::PrepareForKavroMetadata() {
    if (!Preparable(kMeta))
        return kQTAtomPreparation;
    auto* meta = new KavroMetadataSampleDescription();
    meta->dataFormat = kPvmd;
    Append(meta);
    return kQTAtomNoError;
}

}  // namespace SorvexQuickTime64Atom
