#include "kavro/quicktime/SoundDescriptionAtoms.h"

#include <cmath>
#include <cstring>

#include "QuickTimeAtom/ChildAtomSupport.h"

namespace SorvexQuickTime64Atom {

using namespace detail;

namespace {

constexpr uint32_t kSoundV0Size = 36;
constexpr uint32_t kSoundV1Size = 52;
constexpr uint32_t kSoundV2Size = 72;
constexpr uint32_t kTimeCodeFixedSize = 34;
constexpr uint32_t kTextFixedSize = 59;
constexpr uint32_t kNameAtomMinimum = 12;
constexpr uint64_t kLongestName = 65535;
// The highest whole rate a 16.16 sample rate field holds.
constexpr uint32_t kLargestFixedRate = 65535;
// 32-bit integer sound, "in32".
constexpr uint32_t kIn32 = 0x696E3332;

char* CopyText(const char* text, size_t n) {
    char* copy = new char[n + 1];
    if (n != 0)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// GenericSoundCompressionAtom

GenericSoundCompressionAtom::GenericSoundCompressionAtom() : PayloadAtom(kEsds, "GenericSoundCompressionAtom") {}

GenericSoundCompressionAtom::GenericSoundCompressionAtom(const uint8_t* payload, uint64_t length)
    : GenericSoundCompressionAtom() {
    SetPayload(payload, length);
}

// ---------------------------------------------------------------------------
// Wave atom and its children

SoundSampleDescription::WaveAtom::FormatAtom::FormatAtom() {
    type = kFrma;
}

uint32_t SoundSampleDescription::WaveAtom::FormatAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kAnyType, [&] { return buffer.ReadUInt32(&dataFormat) != 0; });
}

uint32_t SoundSampleDescription::WaveAtom::FormatAtom::Write(FileBuffer& buffer) {
    return QuickTimeAtom::Write(buffer) != 0 || buffer.WriteUInt32(dataFormat) != 0 ? kQTAtomWriteFailure
                                                                                    : kQTAtomNoError;
}

uint64_t SoundSampleDescription::WaveAtom::FormatAtom::Size() const {
    return QuickTimeAtom::Size() + 4;
}

void SoundSampleDescription::WaveAtom::FormatAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "FormatAtom", [&] { CodeLine(*text, level + 1, "DataFormat: ", dataFormat); });
}

SoundSampleDescription::WaveAtom::EndianAtom::EndianAtom() {
    type = kEnda;
}

uint32_t SoundSampleDescription::WaveAtom::EndianAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kAnyType, [&] { return buffer.ReadUInt16(&endian) != 0; });
}

uint32_t SoundSampleDescription::WaveAtom::EndianAtom::Write(FileBuffer& buffer) {
    return QuickTimeAtom::Write(buffer) != 0 || buffer.WriteUInt16(endian) != 0 ? kQTAtomWriteFailure : kQTAtomNoError;
}

uint64_t SoundSampleDescription::WaveAtom::EndianAtom::Size() const {
    return QuickTimeAtom::Size() + 2;
}

void SoundSampleDescription::WaveAtom::EndianAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "EndianAtom", [&] { Line(*text, level + 1, "Endian: %d", endian); });
}

SoundSampleDescription::WaveAtom::WaveAtom() {
    type = kWave;
}

uint32_t SoundSampleDescription::WaveAtom::Read(FileBuffer& buffer) {
    return ReadSmallAtom(*this, buffer, kAnyType,
                         [&] { return formatAtom.Read(buffer) != 0 || endianAtom.Read(buffer) != 0; });
}

uint32_t SoundSampleDescription::WaveAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || formatAtom.Write(buffer) != 0 || endianAtom.Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t SoundSampleDescription::WaveAtom::Size() const {
    return QuickTimeAtom::Size() + formatAtom.Size() + endianAtom.Size();
}

void SoundSampleDescription::WaveAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "WaveAtom", [&] {
        formatAtom.Cat(text, level + 1);
        endianAtom.Cat(text, level + 1);
    });
}

// ---------------------------------------------------------------------------
// SoundSampleDescription

SoundSampleDescription::SoundSampleDescription() = default;

SoundSampleDescription::SoundSampleDescription(const SoundSampleDescription& other) : SampleDescriptionSX(other) {
    CopyFrom(other);
}

SoundSampleDescription::~SoundSampleDescription() {
    ClearChildren();
}

SoundSampleDescription& SoundSampleDescription::operator=(const SampleDescriptionSX& other) {
    return AssignDescription(*this, other);
}

SoundSampleDescription& SoundSampleDescription::operator=(const SoundSampleDescription& other) {
    if (this != &other) {
        SampleDescriptionSX::operator=(other);
        ClearChildren();
        CopyFrom(other);
    }
    return *this;
}

void SoundSampleDescription::ClearChildren() {
    delete waveAtom;
    delete compressionAtom;
    waveAtom = nullptr;
    compressionAtom = nullptr;
    unparsedAtoms.clear();
}

void SoundSampleDescription::CopyFrom(const SoundSampleDescription& o) {
    version = o.version;
    revisionLevel = o.revisionLevel;
    vendor = o.vendor;
    numberOfChannels = o.numberOfChannels;
    sampleSize = o.sampleSize;
    compressionID = o.compressionID;
    packetSize = o.packetSize;
    sampleRate = o.sampleRate;
    samplesPerPacket = o.samplesPerPacket;
    bytesPerPacket = o.bytesPerPacket;
    bytesPerFrame = o.bytesPerFrame;
    bytesPerSample = o.bytesPerSample;
    sizeOfStructOnly = o.sizeOfStructOnly;
    audioSampleRate = o.audioSampleRate;
    numAudioChannels = o.numAudioChannels;
    always7F000000 = o.always7F000000;
    constBitsPerChannel = o.constBitsPerChannel;
    formatSpecificFlags = o.formatSpecificFlags;
    constBytesPerAudioPacket = o.constBytesPerAudioPacket;
    constLPCMFramesPerAudioPacket = o.constLPCMFramesPerAudioPacket;
    waveAtom = o.waveAtom ? new WaveAtom(*o.waveAtom) : nullptr;
    compressionAtom = o.compressionAtom ? new GenericSoundCompressionAtom(*o.compressionAtom) : nullptr;
    unparsedAtoms = o.unparsedAtoms;
}

uint32_t SoundSampleDescription::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (ReadHeader(buffer, start, kSoundV0Size) != 0)
        return kQTAtomReadFailure;
    uint16_t compression = 0;
    FieldReader read(buffer);
    read(version)(revisionLevel)(vendor)(numberOfChannels)(sampleSize)(compression)(packetSize)(sampleRate);
    compressionID = int16_t(compression);
    bool bad = !read.ok();
    if (!bad && version == 1) {
        bad = descriptionSize < kSoundV1Size ||
              !read(samplesPerPacket)(bytesPerPacket)(bytesPerFrame)(bytesPerSample).ok();
    } else if (!bad && version == 2) {
        uint64_t rateBits = 0;
        bad =
            descriptionSize < kSoundV2Size ||
            !read(sizeOfStructOnly)(rateBits)(
                 numAudioChannels)(always7F000000)(constBitsPerChannel)(formatSpecificFlags)(constBytesPerAudioPacket)(constLPCMFramesPerAudioPacket)
                 .ok();
        std::memcpy(&audioSampleRate, &rateBits, sizeof audioSampleRate);
    } else if (version > 2) {
        bad = true;
    }
    if (bad) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }

    ClearChildren();
    auto readKnown = [&](uint32_t code, uint32_t* result) {
        if (code != kWave)
            return false;
        *result = ReadHeld(waveAtom, buffer);
        return true;
    };
    if (ReadDescriptionChildren(buffer, start, descriptionSize, unparsedAtoms, readKnown) != 0)
        return kQTAtomReadFailure;
    SkipToEnd(buffer, start);
    return kQTAtomNoError;
}

uint64_t SoundSampleDescription::Size() {
    uint64_t total = version == 0 ? kSoundV0Size : version == 2 ? kSoundV2Size : kSoundV1Size;
    if (waveAtom)
        total += waveAtom->Size();
    if (compressionAtom)
        total += compressionAtom->Size();
    return total;
}

uint32_t SoundSampleDescription::Write(FileBuffer& buffer) {
    if (WriteHeader(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(version)(revisionLevel)(vendor)(numberOfChannels)(sampleSize)(compressionID)(packetSize)(sampleRate);
    if (version == 2) {
        uint64_t rateBits;
        std::memcpy(&rateBits, &audioSampleRate, sizeof rateBits);
        write(sizeOfStructOnly)(rateBits)(
            numAudioChannels)(always7F000000)(constBitsPerChannel)(formatSpecificFlags)(constBytesPerAudioPacket)(constLPCMFramesPerAudioPacket);
    } else if (version != 0) {
        write(samplesPerPacket)(bytesPerPacket)(bytesPerFrame)(bytesPerSample);
    }
    if (!write.ok() || (waveAtom && waveAtom->Write(buffer) != 0) ||
        (compressionAtom && compressionAtom->Write(buffer) != 0))
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

void SoundSampleDescription::Dump(std::string& out, unsigned level, bool forCat) {
    Line(out, level, "***** SoundSampleDescription Begin");
    DumpHeader(out, level);
    unsigned f = level + 1;
    Line(out, f, "Version: %d", version);
    Line(out, f, "RevisionLevel: %d", revisionLevel);
    CodeLine(out, f, "Vendor: ", vendor);
    Line(out, f, "NumberOfChannels: %d", numberOfChannels);
    Line(out, f, "SampleSize: %d", sampleSize);
    Line(out, f, "CompressionID: %d", compressionID);
    Line(out, f, "PacketSize: %d", packetSize);
    Line(out, f, "SampleRate: %f", double(float(sampleRate) / 65536.0f));
    Line(out, f, "SamplePerPacket: %d", int(samplesPerPacket));
    Line(out, f, "BytesPerPacket: %d", int(bytesPerPacket));
    Line(out, f, "BytesPerFrame: %d", int(bytesPerFrame));
    Line(out, f, "BytesPerSample: %d", int(bytesPerSample));
    Line(out, f, "SizeOfStructOnly: %d", int(sizeOfStructOnly));
    Line(out, f, "AudioSampleRate: %f", audioSampleRate);
    Line(out, f, "NumAudioChannels: %d", int(numAudioChannels));
    Line(out, f, "ConstBitsPerChannel: %d", int(constBitsPerChannel));
    Line(out, f, "FormatSpecificFlags: %d", int(formatSpecificFlags));
    Line(out, f, "ConstBytesPerAudioPacket: %d", int(constBytesPerAudioPacket));
    Line(out, f, "ConstLPCMFramesPerAudioPacket: %d", int(constLPCMFramesPerAudioPacket));
    if (waveAtom)
        waveAtom->Cat(&out, f);
    if (compressionAtom)
        compressionAtom->Cat(&out, f);
    DumpUnparsedAtoms(out, unparsedAtoms, f, forCat);
    Line(out, level, "***** SoundSampleDescription End");
}

uint32_t SoundSampleDescription::PrepareForAudio(uint16_t channels, uint32_t bytesPerPacketArg, uint16_t sampleSizeArg,
                                                 uint32_t rate, SupportedCodecFormats format, Endian endian) {
    if (waveAtom != nullptr)
        return kQTAtomPreparation;
    // The 16.16 rate of a version 0 or 1 description holds rates below
    // 65,536 Hz; a higher one would be stored wrong, so it is refused.
    if (rate > kLargestFixedRate)
        return kQTAtomBadArgument;
    switch (format) {
        case fl32:
        case in24:
        case lpcm:
        case sowt:
        case twos:
            compressionID = 0;
            waveAtom = new WaveAtom();
            waveAtom->formatAtom.dataFormat = format;
            waveAtom->endianAtom.endian = endian;
            break;
        case mp4a:
            version = 0;
            compressionID = -2;
            break;
        default:
            return kQTAtomBadArgument;
    }
    dataFormat = format;
    numberOfChannels = channels;
    bytesPerPacket = bytesPerPacketArg;
    bytesPerFrame = bytesPerPacketArg * channels;
    sampleSize = format == fl32 ? 16 : sampleSizeArg;
    sampleRate = uint32_t(float(rate) * 65536.0f);
    return kQTAtomNoError;
}

uint32_t SoundSampleDescription::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom) {
    delete compressionAtom;
    compressionAtom = new GenericSoundCompressionAtom(atom);
    unparsedAtoms.erase(kEsds);
    return kQTAtomNoError;
}

uint32_t SoundSampleDescription::GetAudioEndian(uint16_t* endian) const {
    if (endian == nullptr)
        return kQTAtomBadArgument;
    switch (dataFormat) {
        case in24:
            if (waveAtom == nullptr)
                return kQTAtomMissing;
            *endian = waveAtom->endianAtom.endian;
            return kQTAtomNoError;
        case lpcm:
            *endian = waveAtom ? waveAtom->endianAtom.endian : uint16_t(LittleEndian);
            return kQTAtomNoError;
        case fl32:
        case kIn32:
            // Big-endian unless the wave atom says otherwise.
            *endian = waveAtom ? waveAtom->endianAtom.endian : uint16_t(BigEndian);
            return kQTAtomNoError;
        case sowt:
            *endian = LittleEndian;
            return kQTAtomNoError;
        case twos:
        case mp4a:
            *endian = BigEndian;
            return kQTAtomNoError;
        default:
            return kQTAtomMissing;
    }
}

uint32_t SoundSampleDescription::GetNumAudioChannels(uint32_t* channels) const {
    if (channels == nullptr)
        return kQTAtomBadArgument;
    *channels = version == 2 ? numAudioChannels : numberOfChannels;
    return kQTAtomNoError;
}

uint32_t SoundSampleDescription::GetAudioSampleRate(uint32_t* rate) const {
    if (rate == nullptr)
        return kQTAtomBadArgument;
    if (version != 2) {
        *rate = sampleRate >> 16;
        return kQTAtomNoError;
    }
    if (std::isnan(audioSampleRate) || audioSampleRate < 0.0)
        return kQTAtomMissing;
    *rate = audioSampleRate >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(audioSampleRate);
    return kQTAtomNoError;
}

uint32_t SoundSampleDescription::GetAudioBytesPerSample(uint32_t* bytes) const {
    if (bytes == nullptr)
        return kQTAtomNoError;
    if (version == 2)
        *bytes = constBytesPerAudioPacket;
    else
        *bytes = bytesPerPacket != 0 ? bytesPerPacket : uint32_t(numberOfChannels) * bytesPerSample;
    return kQTAtomNoError;
}

uint32_t SoundSampleDescription::GetAudioBitsPerSample(uint16_t* bits) const {
    if (bits == nullptr)
        return kQTAtomNoError;
    // The 32-bit formats carry 16 in the sample size field.
    if (dataFormat == in24)
        *bits = 24;
    else if (dataFormat == fl32 || dataFormat == kIn32)
        *bits = 32;
    else
        *bits = version == 2 ? uint16_t(constBitsPerChannel) : sampleSize;
    return kQTAtomNoError;
}

// Bytes of one frame (one sample of every channel) of uncompressed sound.
// Version 1 states it; version 2 states the bytes of a packet, which is one
// frame when a packet holds one frame; otherwise, and in version 0, the frame
// is the channels' samples of the sample size rounded up to whole bytes
// ("in24" always holds 3-byte samples, whatever the size field says).
// A description that yields no size, or one beyond 32 bits, gives 0.
uint32_t SoundSampleDescription::GetAudioFrameSize(uint32_t* bytes) const {
    if (bytes == nullptr)
        return kQTAtomNoError;
    if (version == 1 && bytesPerFrame != 0) {
        *bytes = bytesPerFrame;
        return kQTAtomNoError;
    }
    if (version == 2 && constLPCMFramesPerAudioPacket == 1 && constBytesPerAudioPacket != 0) {
        *bytes = constBytesPerAudioPacket;
        return kQTAtomNoError;
    }
    uint32_t channels = 0;
    uint16_t bits = 0;
    GetNumAudioChannels(&channels);
    GetAudioBitsPerSample(&bits);
    const uint64_t frame = uint64_t(channels) * ((uint64_t(bits) + 7) / 8);
    *bytes = frame > 0xFFFFFFFFu ? 0 : uint32_t(frame);
    return kQTAtomNoError;
}

// ---------------------------------------------------------------------------
// Time-code description and its name atom

TimeCodeSampleDescription::NameAtom::NameAtom() {
    type = kName;
}

TimeCodeSampleDescription::NameAtom::NameAtom(const NameAtom& other) : CatDumpedAtom(other), language(other.language) {
    type = kName;
    if (other.name_ != nullptr)
        SetText(other.name_, std::strlen(other.name_));
}

TimeCodeSampleDescription::NameAtom::~NameAtom() {
    delete[] name_;
}

TimeCodeSampleDescription::NameAtom& TimeCodeSampleDescription::NameAtom::operator=(const NameAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        type = kName;
        language = other.language;
        delete[] name_;
        name_ = nullptr;
        length = 0;
        if (other.name_ != nullptr)
            SetText(other.name_, std::strlen(other.name_));
    }
    return *this;
}

void TimeCodeSampleDescription::NameAtom::SetText(const char* text, size_t n) {
    delete[] name_;
    name_ = CopyText(text, n);
    length = uint16_t(n);
}

uint32_t TimeCodeSampleDescription::NameAtom::SetName(const char* text) {
    delete[] name_;
    name_ = nullptr;
    length = 0;
    if (text != nullptr)
        SetText(text, strnlen(text, kLongestName));
    return kQTAtomNoError;
}

uint32_t TimeCodeSampleDescription::NameAtom::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (QuickTimeAtom::Read(buffer) != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    uint64_t headerLength = uint64_t(buffer.position - start);
    if (size < headerLength + 4 || size < kNameAtomMinimum || size - headerLength - 4 > kLongestName ||
        size > uint64_t(buffer.length - start) || buffer.ReadUInt16(&length) != 0 ||
        buffer.ReadUInt16(&language) != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    delete[] name_;
    name_ = nullptr;
    size_t textLength = size_t(start + int64_t(size) - buffer.position);
    if (textLength != 0)
        name_ = CopyText(reinterpret_cast<const char*>(buffer.Current()), textLength);
    Restore(buffer, start + int64_t(size));
    return kQTAtomNoError;
}

uint32_t TimeCodeSampleDescription::NameAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(length)(language);
    if (name_ != nullptr)
        write.Raw(name_, std::strlen(name_));
    return write.result();
}

uint64_t TimeCodeSampleDescription::NameAtom::Size() const {
    return QuickTimeAtom::Size() + 4 + (name_ ? std::strlen(name_) : 0);
}

void TimeCodeSampleDescription::NameAtom::Cat(std::string* text, uint32_t level) const {
    if (text == nullptr)
        return;
    DumpSmallAtom(*this, *text, level, "NameAtom", [&] {
        if (name_ != nullptr)
            Line(*text, level + 1, "Name: %s", name_);
        else
            Line(*text, level + 1, "No Name Supplied");
    });
}

TimeCodeSampleDescription::TimeCodeSampleDescription() {
    dataFormat = kTmcd;
}

TimeCodeSampleDescription::TimeCodeSampleDescription(const TimeCodeSampleDescription& other)
    : SampleDescriptionSX(other),
      reserved2(other.reserved2),
      flags(other.flags),
      timeScale(other.timeScale),
      frameDuration(other.frameDuration),
      numberOfFrames(other.numberOfFrames),
      reserved3(other.reserved3),
      trimmed(other.trimmed),
      nameAtom(other.nameAtom ? new NameAtom(*other.nameAtom) : nullptr) {}

TimeCodeSampleDescription::~TimeCodeSampleDescription() {
    delete nameAtom;
}

TimeCodeSampleDescription& TimeCodeSampleDescription::operator=(const SampleDescriptionSX& other) {
    return AssignDescription(*this, other);
}

TimeCodeSampleDescription& TimeCodeSampleDescription::operator=(const TimeCodeSampleDescription& other) {
    if (this != &other) {
        SampleDescriptionSX::operator=(other);
        reserved2 = other.reserved2;
        flags = other.flags;
        timeScale = other.timeScale;
        frameDuration = other.frameDuration;
        numberOfFrames = other.numberOfFrames;
        reserved3 = other.reserved3;
        trimmed = other.trimmed;
        delete nameAtom;
        nameAtom = other.nameAtom ? new NameAtom(*other.nameAtom) : nullptr;
    }
    return *this;
}

uint32_t TimeCodeSampleDescription::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (ReadHeader(buffer, start, kTimeCodeFixedSize - 1) != 0)
        return kQTAtomReadFailure;
    FieldReader read(buffer);
    read(reserved2)(flags)(timeScale)(frameDuration)(numberOfFrames);
    trimmed = descriptionSize == kTimeCodeFixedSize - 1;
    reserved3 = 0;
    if (!trimmed)
        read(reserved3);
    if (!read.ok()) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    delete nameAtom;
    nameAtom = nullptr;
    int64_t rest = start + int64_t(descriptionSize) - buffer.position;
    if (rest > 0 && QuickTimeAtom::Find(buffer, kName, uint64_t(rest)) == 0 && ReadHeld(nameAtom, buffer) != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    SkipToEnd(buffer, start);
    return kQTAtomNoError;
}

uint32_t TimeCodeSampleDescription::Write(FileBuffer& buffer) {
    if (WriteHeader(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(reserved2)(flags)(timeScale)(frameDuration)(numberOfFrames);
    if (!trimmed)
        write(reserved3);
    if (!write.ok())
        return kQTAtomWriteFailure;
    if (nameAtom && nameAtom->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t TimeCodeSampleDescription::Size() {
    return kTimeCodeFixedSize - (trimmed ? 1 : 0) + (nameAtom ? nameAtom->Size() : 0);
}

uint32_t TimeCodeSampleDescription::SetName(const char* text) {
    delete nameAtom;
    nameAtom = new NameAtom();
    // The name follows the reserved byte, which is written again.
    trimmed = false;
    return nameAtom->SetName(text);
}

void TimeCodeSampleDescription::Dump(std::string& out, unsigned level, bool) {
    Line(out, level, "***** TimeCodeSampleDescription Begin");
    DumpHeader(out, level);
    unsigned f = level + 1;
    Line(out, f, "Reserved2: %d", int(reserved2));
    Line(out, f, "Flags: %d", int(flags));
    Line(out, f, "TimeScale: %d", int(timeScale));
    Line(out, f, "FrameDuration: %d", int(frameDuration));
    Line(out, f, "NumberOfFrames: %d", numberOfFrames);
    Line(out, f, "Reserved3: %d", reserved3);
    if (nameAtom)
        nameAtom->Cat(&out, f);
    Line(out, level, "***** TimeCodeSampleDescription End");
}

// ---------------------------------------------------------------------------
// Text description

TextSampleDescription::TextSampleDescription() = default;

TextSampleDescription::TextSampleDescription(const TextSampleDescription& other) : SampleDescriptionSX(other) {
    CopyFields(other);
}

TextSampleDescription::~TextSampleDescription() {
    delete[] textName_;
}

TextSampleDescription& TextSampleDescription::operator=(const SampleDescriptionSX& other) {
    return AssignDescription(*this, other);
}

TextSampleDescription& TextSampleDescription::operator=(const TextSampleDescription& other) {
    if (this != &other) {
        SampleDescriptionSX::operator=(other);
        CopyFields(other);
    }
    return *this;
}

void TextSampleDescription::CopyFields(const TextSampleDescription& o) {
    displayFlags = o.displayFlags;
    textJustification = o.textJustification;
    std::memcpy(backgroundColor, o.backgroundColor, sizeof backgroundColor);
    std::memcpy(defaultTextBox, o.defaultTextBox, sizeof defaultTextBox);
    reserved0 = o.reserved0;
    fontNumber = o.fontNumber;
    fontFace = o.fontFace;
    reserved1 = o.reserved1;
    reserved2 = o.reserved2;
    std::memcpy(foregroundColor, o.foregroundColor, sizeof foregroundColor);
    unparsedAtoms = o.unparsedAtoms;
    SetTextName(o.textName_);
}

void TextSampleDescription::SetTextName(const char* text) {
    char* copy = text ? CopyText(text, std::strlen(text)) : nullptr;
    delete[] textName_;
    textName_ = copy;
}

uint32_t TextSampleDescription::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (ReadHeader(buffer, start, kTextFixedSize) != 0)
        return kQTAtomReadFailure;
    FieldReader read(buffer);
    read(displayFlags)(textJustification)(
        backgroundColor)(defaultTextBox)(reserved0)(fontNumber)(fontFace)(reserved1)(reserved2)(foregroundColor);
    if (!read.ok()) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    delete[] textName_;
    textName_ = nullptr;
    size_t rest = size_t(start + int64_t(descriptionSize) - buffer.position);
    if (rest != 0)
        textName_ = CopyText(reinterpret_cast<const char*>(buffer.Current()), rest);
    SkipToEnd(buffer, start);
    return kQTAtomNoError;
}

uint32_t TextSampleDescription::Write(FileBuffer& buffer) {
    if (WriteHeader(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter write(buffer);
    write(displayFlags)(textJustification)(
        backgroundColor)(defaultTextBox)(reserved0)(fontNumber)(fontFace)(reserved1)(reserved2)(foregroundColor);
    if (textName_ != nullptr)
        write.Raw(textName_, std::strlen(textName_));
    return write.result();
}

uint64_t TextSampleDescription::Size() {
    return kTextFixedSize + (textName_ ? std::strlen(textName_) : 0) + UnparsedAtomsSize(unparsedAtoms);
}

void TextSampleDescription::Dump(std::string& out, unsigned level, bool) {
    Line(out, level, "***** TextSampleDescription Begin");
    DumpHeader(out, level);
    unsigned f = level + 1;
    Line(out, f, "DisplayFlags: %d", int(displayFlags));
    Line(out, f, "TextJustificiation: %d", int(textJustification));
    Line(out, f, "BackgroundColor: %d  %d  %d", backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    Line(out, f, "DefaultTextBox Rect: %d  %d  %d  %d", defaultTextBox[0], defaultTextBox[1], defaultTextBox[2],
         defaultTextBox[3]);
    Line(out, f, "Reserved0: %llud", static_cast<unsigned long long>(reserved0));
    Line(out, f, "FontNumber: %d", fontNumber);
    Line(out, f, "FontFace: %d", fontFace);
    Line(out, f, "Reserved1: %d", reserved1);
    Line(out, f, "Reserved2: %d", reserved2);
    Line(out, f, "ForegroundColor: %d  %d  %d", foregroundColor[0], foregroundColor[1], foregroundColor[2]);
    if (textName_ != nullptr)
        Line(out, f, "TextName: %s", textName_);
    else
        Line(out, f, "No Textname Supplied");
    Line(out, level, "***** TextSampleDescription End");
}

// ---------------------------------------------------------------------------
// Camera telemetry description

KavroMetadataSampleDescription& KavroMetadataSampleDescription::operator=(const SampleDescriptionSX& other) {
    return AssignDescription(*this, other);
}

uint32_t KavroMetadataSampleDescription::Read(FileBuffer& buffer) {
    int64_t start = buffer.position;
    if (ReadHeader(buffer, start, 16) != 0)
        return kQTAtomReadFailure;
    SkipToEnd(buffer, start);
    return kQTAtomNoError;
}

uint32_t KavroMetadataSampleDescription::Write(FileBuffer& buffer) {
    return WriteHeader(buffer);
}

uint64_t KavroMetadataSampleDescription::Size() {
    return 16 + UnparsedAtomsSize(unparsedAtoms);
}

void KavroMetadataSampleDescription::Dump(std::string& out, unsigned level, bool) {
    Line(out, level, "***** KavroMetadataSampleDescription Begin");
    DumpHeader(out, level);
    Line(out, level, "***** KavroMetadataSampleDescription End");
}

}  // namespace SorvexQuickTime64Atom
