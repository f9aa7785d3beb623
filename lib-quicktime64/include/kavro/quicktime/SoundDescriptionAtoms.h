// Sound (versions 0, 1 and 2), time-code, text and camera telemetry sample
// descriptions.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/quicktime/SampleDescriptionAtoms.h"

namespace SorvexQuickTime64Atom {

// The compression atom ("esds") that a writer hands to a sound description.
class GenericSoundCompressionAtom : public PayloadAtom {
public:
    GenericSoundCompressionAtom();
    GenericSoundCompressionAtom(const uint8_t* payload, uint64_t length);
};

// Carries the fields of versions 0, 1 and 2 side by side, so which ones count depends on
// `version`. A query such as GetAudioSampleRate has to choose between the 16.16 field and the
// version-2 double. The two child atoms hang on raw pointers, which is why copying, assignment and
// destruction are all declared by hand.
class SoundSampleDescription : public SampleDescriptionSX {
public:
    // Each value is the format's four characters packed with the first in the top byte: 0x66,
    // 0x6C, 0x33, 0x32 are 'f', 'l', '3', '2'.
    enum SupportedCodecFormats : uint32_t {
        fl32 = 0x666C3332,
        in24 = 0x696E3234,
        lpcm = 0x6C70636D,
        sowt = 0x736F7774,
        twos = 0x74776F73,
        mp4a = 0x6D703461,
    };
    // The underlying type is fixed at 16 bits to match EndianAtom::endian, so a value fits the
    // stored field without narrowing.
    enum Endian : uint16_t {
        LittleEndian = 1,
        BigEndian = 2,
    };

    // The format and endian atoms are held by value, so they exist whenever a WaveAtom does and
    // are copied along with it.
    class WaveAtom : public CatDumpedAtom {
    public:
        class FormatAtom : public CatDumpedAtom {
        public:
            FormatAtom();
            uint32_t Read(FileBuffer& buffer) override;
            uint32_t Write(FileBuffer& buffer) override;
            void Cat(std::string* text, uint32_t level) const override;
            uint64_t Size() const override;
            uint32_t dataFormat = twos;
        };
        class EndianAtom : public CatDumpedAtom {
        public:
            EndianAtom();
            uint32_t Read(FileBuffer& buffer) override;
            uint32_t Write(FileBuffer& buffer) override;
            void Cat(std::string* text, uint32_t level) const override;
            uint64_t Size() const override;
            uint16_t endian = LittleEndian;
        };

        WaveAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;

        FormatAtom formatAtom;
        EndianAtom endianAtom;
    };

    SoundSampleDescription();
    SoundSampleDescription(const SoundSampleDescription& other);
    ~SoundSampleDescription() override;
    // Virtual, so that assigning through a SampleDescriptionSX reference reaches the derived class
    // instead of copying the base part alone.
    SoundSampleDescription& operator=(const SampleDescriptionSX& other) override;
    // The overload above takes the base type and so does not count as copy assignment. Without
    // this one the compiler would generate its own, which would copy waveAtom and compressionAtom
    // as bare pointers and leave two descriptions sharing the same children.
    SoundSampleDescription& operator=(const SoundSampleDescription& other);
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() override;

    // Fills a fresh description for writing. Returns 0; 10 when it already
    // holds a wave atom; 1 for an unknown format or a rate of 65,536 Hz or
    // more, which the 16.16 rate field cannot hold.
    uint32_t PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize, uint32_t sampleRate,
                             SupportedCodecFormats format, Endian endian);
    uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom);
    uint32_t GetAudioEndian(uint16_t* endian) const;

    // Queries answered by the sample description list for its first entry.
    uint32_t GetNumAudioChannels(uint32_t* channels) const;
    // Whole hertz for every version; 2 for a version-2 rate that is not a
    // number or negative; rates beyond 32 bits saturate.
    uint32_t GetAudioSampleRate(uint32_t* rate) const;
    // The answer goes out through the pointer and the return value is a status, so the two must
    // not be mixed up.
    uint32_t GetAudioBytesPerSample(uint32_t* bytes) const;
    uint32_t GetAudioBitsPerSample(uint16_t* bits) const;
    uint32_t GetAudioFrameSize(uint32_t* bytes) const;

    uint16_t version = 1;
    uint16_t revisionLevel = 0;
    uint32_t vendor = 0;
    uint16_t numberOfChannels = 2;
    uint16_t sampleSize = 16;
    int16_t compressionID = 0;
    uint16_t packetSize = 0;
    // The upper 16 bits hold whole hertz: 48,000 Hz is 0xBB80 and is stored as 0xBB800000. The
    // largest whole rate is 65,535.
    uint32_t sampleRate = 0;  // 16.16

    // Version-1 block.
    uint32_t samplesPerPacket = 1;
    uint32_t bytesPerPacket = 0;
    // For uncompressed sound a frame is one sample for every channel, so 16-bit stereo takes 2 * 2
    // = 4 bytes.
    uint32_t bytesPerFrame = 0;
    uint32_t bytesPerSample = 2;

    // Version-2 block.
    uint32_t sizeOfStructOnly = 0;
    // Plain hertz, not 16.16. It can hold rates the older field cannot, such as 96,000 Hz, which
    // is 0x17700 and needs 17 bits.
    double audioSampleRate = 0.0;
    // 32 bits wide, unlike the 16-bit numberOfChannels, which is why GetNumAudioChannels reports
    // through a 32-bit pointer.
    uint32_t numAudioChannels = 2;
    uint32_t always7F000000 = 0x7F000000;
    uint32_t constBitsPerChannel = 0;
    uint32_t formatSpecificFlags = 0;
    uint32_t constBytesPerAudioPacket = 0;
    uint32_t constLPCMFramesPerAudioPacket = 0;

    // Null means there is no wave atom. PrepareForAudio refuses a description where this is
    // already set, so it cannot be called twice to change a format once a wave atom is in place.
    WaveAtom* waveAtom = nullptr;
    GenericSoundCompressionAtom* compressionAtom = nullptr;
    // Keyed by atom type, so it holds at most one child of each type. Copying the map copies the
    // payloads too.
    UnparsedAtomMap unparsedAtoms;

private:
    void ClearChildren();
    void CopyFrom(const SoundSampleDescription& other);
    void Dump(std::string& out, unsigned level, bool forCat) override;
};

class TimeCodeSampleDescription : public SampleDescriptionSX {
public:
    class NameAtom : public CatDumpedAtom {
    public:
        NameAtom();
        NameAtom(const NameAtom& other);
        ~NameAtom() override;
        NameAtom& operator=(const NameAtom& other);
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint32_t SetName(const char* text);
        // Hands out the internal buffer, not a copy, so the pointer must not be kept once the atom
        // is gone or its text replaced. The member starts as null, so test it before use.
        const char* Name() const { return name_; }

        uint16_t length = 0;
        uint16_t language = 0;

    private:
        void SetText(const char* text, size_t n);
        char* name_ = nullptr;
    };

    TimeCodeSampleDescription();
    TimeCodeSampleDescription(const TimeCodeSampleDescription& other);
    ~TimeCodeSampleDescription() override;
    TimeCodeSampleDescription& operator=(const SampleDescriptionSX& other) override;
    TimeCodeSampleDescription& operator=(const TimeCodeSampleDescription& other);
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() override;

    uint32_t SetName(const char* text);

    uint32_t reserved2 = 0;
    // The default 2 sets bit 1 and leaves bit 0 clear, so a new description is not drop frame.
    uint32_t flags = 2;  // bit 0: drop frame
    // Units per second; divided by frameDuration it gives the frame rate. For example 30000 and
    // 1001 give about 29.97, with numberOfFrames at 30. Both start at zero, so check frameDuration
    // before dividing.
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t numberOfFrames = 0;
    uint8_t reserved3 = 0;
    // True when the description was read without its trailing reserved byte
    // (33 bytes, no name); it is then written back without it.
    bool trimmed = false;
    NameAtom* nameAtom = nullptr;

private:
    void Dump(std::string& out, unsigned level, bool forCat) override;
};

class TextSampleDescription : public SampleDescriptionSX {
public:
    TextSampleDescription();
    TextSampleDescription(const TextSampleDescription& other);
    ~TextSampleDescription() override;
    TextSampleDescription& operator=(const SampleDescriptionSX& other) override;
    TextSampleDescription& operator=(const TextSampleDescription& other);
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() override;

    const char* TextName() const { return textName_; }
    void SetTextName(const char* text);

    uint32_t displayFlags = 0;
    uint32_t textJustification = 0;
    uint16_t backgroundColor[3] = {0, 0, 0};
    uint16_t defaultTextBox[4] = {0, 0, 0, 0};
    uint64_t reserved0 = 0;
    uint16_t fontNumber = 0;
    uint16_t fontFace = 0;
    // A single byte between 16-bit fields. The compiler pads after it, so the object in memory
    // does not match the packed layout in the file, and the fields have to be transferred one by
    // one.
    uint8_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint16_t foregroundColor[3] = {0, 0, 0};
    UnparsedAtomMap unparsedAtoms;

private:
    void CopyFields(const TextSampleDescription& other);
    void Dump(std::string& out, unsigned level, bool forCat) override;
    char* textName_ = nullptr;
};

class KavroMetadataSampleDescription : public SampleDescriptionSX {
public:
    // Has to be spelled out, because declaring the copy constructor below stops the compiler from
    // supplying a default constructor.
    KavroMetadataSampleDescription() = default;
    KavroMetadataSampleDescription(const KavroMetadataSampleDescription& other) = default;
    KavroMetadataSampleDescription& operator=(const SampleDescriptionSX& other) override;
    // Memberwise copying is enough here: the class adds no raw pointers, only the map, which
    // copies its own payloads.
    KavroMetadataSampleDescription& operator=(const KavroMetadataSampleDescription& other) = default;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() override;

    UnparsedAtomMap unparsedAtoms;

private:
    void Dump(std::string& out, unsigned level, bool forCat) override;
};

}  // namespace SorvexQuickTime64Atom
