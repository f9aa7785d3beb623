// Sample descriptions: the common entry header, the video description with
// its extension atoms, and the codec configuration atom handed to it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {

// Root of the entries of a sample description list. Not an atom itself: the
// 16-byte header (size, data format, reserved bytes, data reference index).
class SampleDescriptionSX {
public:
    SampleDescriptionSX();
    SampleDescriptionSX(const SampleDescriptionSX& other);
    virtual ~SampleDescriptionSX();
    virtual SampleDescriptionSX& operator=(const SampleDescriptionSX& other);
    virtual uint32_t Read(FileBuffer& buffer);
    virtual uint32_t Write(FileBuffer& buffer);
    virtual void Print(unsigned level);
    virtual void Cat(std::string* text, unsigned level);
    virtual uint64_t Size();

    uint32_t descriptionSize = 0;
    uint32_t dataFormat;
    uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
    uint16_t dataReferenceIndex = 1;

protected:
    // Reads the header at `start`; refuses a size below `minimumSize` or one
    // that runs past the buffer. Restores `start` on failure.
    uint32_t ReadHeader(FileBuffer& buffer, int64_t start, uint32_t minimumSize);
    uint32_t WriteHeader(FileBuffer& buffer);
    void DumpHeader(std::string& out, unsigned level) const;
    // The dump behind Print (forCat false) and Cat (forCat true).
    virtual void Dump(std::string& out, unsigned level, bool forCat);
    // Moves to start + size when that lies inside the buffer.
    void SkipToEnd(FileBuffer& buffer, int64_t start) const;
};

// Dumps unparsed atoms: Cat appends them, Print writes out what `out` holds
// so far and prints them.
void DumpUnparsedAtoms(std::string& out, const UnparsedAtomMap& atoms, unsigned level, bool forCat);
// Copies the payload of a kept extension atom out of `atoms` (see
// GetVideoSampleDescriptionExtension).
uint32_t CopyUnparsedExtension(const UnparsedAtomMap& atoms, uint32_t type, uint8_t* destination, uint64_t capacity,
                               uint64_t* length);

// An atom whose Print writes to standard output what its Cat appends.
class CatDumpedAtom : public QuickTimeAtom {
public:
    using QuickTimeAtom::QuickTimeAtom;
    using QuickTimeAtom::operator=;
    void Print(uint32_t level) const override;
};

// An atom that keeps its payload as given by a writer. Reading one takes only
// its header and skips the payload; writing puts the header and the payload.
class PayloadAtom : public CatDumpedAtom {
public:
    PayloadAtom(uint32_t code, const char* dumpName);
    PayloadAtom(const PayloadAtom& other);
    ~PayloadAtom() override;
    PayloadAtom& operator=(const PayloadAtom& other);
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Cat(std::string* text, uint32_t level) const override;
    uint64_t Size() const override;

    void SetPayload(const uint8_t* payload, uint64_t length);
    const uint8_t* Payload() const { return payload_; }
    uint64_t PayloadLength() const { return payloadLength_; }

private:
    uint32_t code_;
    const char* dumpName_;
    uint8_t* payload_ = nullptr;
    uint64_t payloadLength_ = 0;
};

// The codec configuration atom ("avcC") that a writer hands to a video
// description.
class AVCCAtom : public PayloadAtom {
public:
    AVCCAtom();
    AVCCAtom(const uint8_t* payload, uint64_t length);
};

class VideoSampleDescription : public SampleDescriptionSX {
public:
    class PixelAspectAtom : public CatDumpedAtom {
    public:
        PixelAspectAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint32_t horizontalSpacing = 1;
        uint32_t verticalSpacing = 1;
    };

    class GammaAtom : public CatDumpedAtom {
    public:
        GammaAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint32_t gamma = 144179;  // 2.2 in 16.16
    };

    class ColorAtom : public CatDumpedAtom {
    public:
        enum ColorParameterType : uint32_t {
            nclc = 0x6E636C63,
            nclx = 0x6E636C78,
        };
        ColorAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint32_t parameterType = nclc;
        uint16_t primaries = 1;
        uint16_t transferFunction = 1;
        uint16_t matrix = 1;
        uint8_t nclxReserved = 0;
        // True when an "nclx" atom was read without its last byte (18
        // bytes); it is then written back without it.
        bool trimmed = false;

    private:
        // Whether the atom carries the byte after the matrix.
        bool HasRangeByte() const { return parameterType == nclx && !trimmed; }
    };

    class FieldsAtom : public CatDumpedAtom {
    public:
        FieldsAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint8_t fieldCount = 1;
        uint8_t detail = 0;
    };

    class ClearApertureAtom : public CatDumpedAtom {
    public:
        ClearApertureAtom();
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Cat(std::string* text, uint32_t level) const override;
        uint64_t Size() const override;
        uint32_t widthN = 0, widthD = 1;
        uint32_t heightN = 0, heightD = 1;
        uint32_t horizOffN = 0, horizOffD = 1;
        uint32_t vertOffN = 0, vertOffD = 1;
    };

    VideoSampleDescription();
    VideoSampleDescription(const VideoSampleDescription& other);
    ~VideoSampleDescription() override;
    VideoSampleDescription& operator=(const SampleDescriptionSX& other) override;
    VideoSampleDescription& operator=(const VideoSampleDescription& other);
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() override;

    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName);
    uint32_t SetAVCCAtom(const AVCCAtom& atom);
    uint32_t GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) const;
    uint64_t GetDiskSizeOfUnparsedAtoms() const;

    uint16_t version = 1;
    uint16_t revisionLevel = 0;
    uint32_t vendor;
    uint32_t temporalQuality = 0;
    uint32_t spatialQuality = 1023;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t horizontalResolution = 0x00480000;
    int32_t verticalResolution = 0x00480000;
    uint32_t dataSize = 0;
    uint16_t frameCount = 1;
    uint8_t compressorName[32];
    uint16_t depth = 24;
    int16_t colorTableID = -1;
    uint32_t trailer = 0;

    PixelAspectAtom* pixelAspectAtom = nullptr;
    GammaAtom* gammaAtom = nullptr;
    ColorAtom* colorAtom = nullptr;
    FieldsAtom* fieldsAtom = nullptr;
    ClearApertureAtom* clearApertureAtom = nullptr;
    AVCCAtom* avccAtom = nullptr;
    UnparsedAtomMap unparsedAtoms;

private:
    void ClearExtensionAtoms();
    void CopyFrom(const VideoSampleDescription& other);
    void Dump(std::string& out, unsigned level, bool forCat) override;
    // Pixel aspect and fields atoms go with an "nclc" colour atom, or with
    // none at all.
    bool WritesAspectAndFields() const;
};

}  // namespace SorvexQuickTime64Atom
