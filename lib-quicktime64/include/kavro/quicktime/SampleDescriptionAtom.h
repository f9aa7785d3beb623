// The sample description list ("stsd") of a sample table: one entry per
// description, every entry of the class that the track's handler type
// selects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/quicktime/SampleDescriptionAtoms.h"
#include "kavro/quicktime/SoundDescriptionAtoms.h"

namespace SorvexQuickTime64Atom {

class SampleDescriptionAtom : public QuickTimeAtomStandardToFlags {
public:
    explicit SampleDescriptionAtom(uint32_t handlerType);
    SampleDescriptionAtom(const SampleDescriptionAtom& other);
    ~SampleDescriptionAtom() override;
    using QuickTimeAtomStandardToFlags::operator=;
    SampleDescriptionAtom& operator=(const SampleDescriptionAtom& other);

    uint32_t Read(FileBuffer& buffer) override;
    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t level) const override;
    void Cat(std::string* text, uint32_t level) const override;
    uint64_t Size() const override;

    void ClearSampleDescriptionTable();
    uint32_t HandlerType() const { return handlerType; }
    // The first entry, or null when the table is empty.
    SampleDescriptionSX* FirstEntry() const { return table.empty() ? nullptr : table.front(); }
    // Data format of the first entry: 2 without one, 1 for a null output.
    uint32_t GetDataFormat(uint32_t* format) const;

    // Video (first entry; 2 unless it is a video description of a "vide"
    // track).
    uint32_t GetFrameDimensions(uint32_t* width, uint32_t* height) const;
    uint32_t GetVideoBitDepth(uint16_t* depth) const;
    uint32_t GetVideoCodecVendorType(uint32_t* vendor) const;
    uint32_t GetVideoCodecVersion(uint16_t* version) const;
    uint32_t GetVideoCodecName(char* name) const;  // name: 32 bytes
    uint32_t GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) const;
    uint32_t GetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType* type) const;
    uint32_t SetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType type);
    // The colour atom's three values; as SetColorParameterType, it needs the
    // video description's colour atom.
    uint32_t SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix);
    uint32_t GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) const;
    uint32_t GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                uint64_t* length) const;
    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName);
    uint32_t SetAVCCAtom(const AVCCAtom& atom);

    // Sound (first entry; 2 unless it is a sound description of a "soun"
    // track).
    uint32_t GetNumAudioChannels(uint32_t* channels) const;
    uint32_t GetAudioSampleRate(uint32_t* rate) const;  // whole hertz
    uint32_t GetAudioBytesPerSample(uint32_t* bytes) const;
    uint32_t GetAudioBitsPerSample(uint16_t* bits) const;
    uint32_t GetAudioFrameSize(uint32_t* bytes) const;
    uint32_t GetAudioEndian(uint16_t* endian) const;
    uint32_t GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                uint64_t* length) const;
    uint32_t PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize, uint32_t sampleRate,
                             SoundSampleDescription::SupportedCodecFormats format,
                             SoundSampleDescription::Endian endian);
    uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom);

    // Time code (first entry; queries 2, setters 10 unless it is a time-code
    // description of a "tmcd" track).
    uint32_t GetTimeCodeTimeScale(uint32_t* scale) const;
    uint32_t GetTimeCodeFrameDuration(uint32_t* duration) const;
    uint32_t GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) const;
    // The description's flags; bit 0 marks a drop-frame time code.
    uint32_t GetTimeCodeFlags(uint32_t* flags) const;
    const char* GetTimeCodeReelName() const;
    uint32_t SetTimeCodeReelName(const char* name);
    uint32_t SetDropFrameTimeCode();
    uint32_t ClearDropFrameTimeCode();
    uint32_t PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond);

    // Camera telemetry.
    uint32_t PrepareForKavroMetadata();

    uint32_t entryCount = 0;
    std::vector<SampleDescriptionSX*> table;  // owned; a slot may be null after a copy
    uint32_t handlerType;

private:
    template <typename Description>
    Description* First(uint32_t wantedHandler) const;
    // The first entry, made when the table is empty; null unless the track's
    // handler type is `wantedHandler`.
    template <typename Description>
    Description* FirstMade(uint32_t wantedHandler);
    void Append(SampleDescriptionSX* entry);
    void CopyTable(const SampleDescriptionAtom& other);
    void Dump(std::string& out, uint32_t level, bool forCat) const;
    bool Preparable(uint32_t wantedHandler) const { return handlerType == wantedHandler && table.empty(); }
};

}  // namespace SorvexQuickTime64Atom
