// Movie, track and media headers, handler references, the media
// information headers with the time-code handler, and data references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {

// The identity matrix of movie and track headers: a, b, u, c, d, v, x, y, w.
extern const int32_t kIdentityMatrix[9];

// "mvhd"
class MovieHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    MovieHeaderAtom();

    using QuickTimeAtomStandardToModificationTime::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t timeScale = 0;
    uint32_t duration = 0;
    int32_t preferredRate = 0x00010000;
    int16_t preferredVolume = 0x0100;
    uint8_t reserved[10] = {};
    int32_t matrix[9];
    uint32_t previewTime = 0;
    uint32_t previewDuration = 0;
    uint32_t posterTime = 0;
    uint32_t selectionTime = 0;
    uint32_t selectionDuration = 0;
    uint32_t currentTime = 0;
    uint32_t nextTrackID = 1;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "tkhd"
class TrackHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    explicit TrackHeaderAtom(uint32_t trackID = 0);

    using QuickTimeAtomStandardToModificationTime::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t trackID = 0;
    uint32_t reserved1 = 0;  // the stored bytes, unconverted
    uint32_t duration = 0;
    uint64_t reserved2 = 0;  // the stored bytes, unconverted
    uint16_t layer = 0;
    uint16_t alternateGroup = 0;
    uint16_t volume = 0x0100;
    uint16_t reserved3 = 0;  // the stored bytes, unconverted
    int32_t matrix[9];
    uint32_t width = 0;   // fixed 16.16
    uint32_t height = 0;  // fixed 16.16

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "mdhd"
class MediaHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    MediaHeaderAtom();

    using QuickTimeAtomStandardToModificationTime::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t timeScale = 0;
    uint32_t duration = 0;
    uint16_t language = 0;
    uint16_t quality = 0;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "hdlr": the media kind and the handler name.
// How a handler's component name is written: a QuickTime movie ("qt  ")
// counts it (a length byte, then the characters), an MP4-branded file ends
// it with a zero byte. Both take the same room.
enum class HandlerNameStyle { kCounted, kZeroTerminated };

class HandlerReferenceAtom : public QuickTimeAtomStandardToFlags {
public:
    HandlerReferenceAtom();
    HandlerReferenceAtom(const HandlerReferenceAtom& other);
    HandlerReferenceAtom& operator=(const HandlerReferenceAtom& other);

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Replaces the name by a copy of the text (none for null); 0.
    uint32_t SetComponentName(const char* name);
    // The name as held, or null when there is none.
    const char* ComponentName() const { return componentName.get(); }
    // A held name as text: without the leading length byte of a counted
    // name (one that gives the length of the rest), else as held; empty for
    // null.
    static std::string NameText(const char* held);

    uint32_t componentType;
    uint32_t componentSubtype;
    uint32_t componentManufacturer;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
    HandlerNameStyle nameStyle = HandlerNameStyle::kCounted;
    // Every byte after the flags mask as read (a leading length byte for
    // QuickTime-style names), NUL-terminated; null when there is none.
    std::unique_ptr<char[]> componentName;

private:
    size_t NameLengthOnDisk() const;
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "vmhd"
class VideoMediaInformationHeaderAtom : public QuickTimeAtomStandardToFlags {
public:
    VideoMediaInformationHeaderAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint16_t graphicsMode = 0x0040;
    uint16_t opColor[3] = {0x8000, 0x8000, 0x8000};

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "smhd"
class SoundMediaInformationHeaderAtom : public QuickTimeAtomStandardToFlags {
public:
    SoundMediaInformationHeaderAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    int16_t balance = 0;  // fixed 8.8
    uint16_t reserved = 0;
    // True when the atom was read without its trailing reserved word (14
    // bytes); it is then written back without it.
    bool trimmed = false;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "gmin": its version and flags stay private to it.
class BaseMediaInfoAtom : protected QuickTimeAtomStandardToFlags {
public:
    BaseMediaInfoAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;
    using QuickTimeAtomStandardToFlags::Type;

    uint16_t graphicsMode = 0x0040;
    uint16_t opColor[3] = {0x8000, 0x8000, 0x8000};
    int16_t balance = 0;
    uint16_t reserved = 0;
    // True when the atom was read without its trailing reserved word (22
    // bytes, as some muxers write it); it is then written back without it.
    bool trimmed = false;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "tcmi": the text style of a time-code track.
class TimeCodeMediaInformationAtom : public QuickTimeAtomStandardToFlags {
public:
    TimeCodeMediaInformationAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint16_t textFont = 21;
    uint16_t textFace = 0;
    uint16_t textSize = 10;
    uint16_t reserved = 0;
    uint16_t textColor[3] = {0, 0, 0};
    uint16_t backgroundColor[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    // The name bytes as stored (a length byte, then the characters),
    // followed by a zero byte; empty when the atom has no name.
    std::vector<uint8_t> fontName;

private:
    size_t NameBytes() const;
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "tmcd" inside "gmhd": holds the time-code information atom.
class TimeCodeMediaHandlerAtom : public QuickTimeAtom {
public:
    TimeCodeMediaHandlerAtom();

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    TimeCodeMediaInformationAtom timeCodeMediaInformation;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "gmhd": the base media info and, for time-code tracks, the handler.
class BaseMediaInformationHeaderAtom : public QuickTimeAtom {
public:
    BaseMediaInformationHeaderAtom();
    BaseMediaInformationHeaderAtom(const BaseMediaInformationHeaderAtom& other);
    BaseMediaInformationHeaderAtom& operator=(const BaseMediaInformationHeaderAtom& other);

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Adds a default time-code handler: 0, or 8 when there is one already.
    uint32_t PrepareForTimeCode();

    BaseMediaInfoAtom baseMediaInfo;
    std::unique_ptr<TimeCodeMediaHandlerAtom> timeCodeMediaHandler;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "dref": the list of data references of a media.
class DataReferenceAtom : public QuickTimeAtomStandardToFlags {
public:
    enum DataReferenceTypeIndex : uint32_t {
        DataReferenceTypeAlias = 0,     // "alis"
        DataReferenceTypeResource = 1,  // "rsrc"
        DataReferenceTypeURL = 2,       // "url "
        DataReferenceTypeCIOS = 3,      // "cios"
    };

    // One entry: an "alis", "rsrc", "url " or "cios" atom with its data.
    class DataReference : public QuickTimeAtomStandardToFlags {
    public:
        static const uint32_t fourccs[4];

        DataReference();

        using QuickTimeAtomStandardToFlags::Read;
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Print(uint32_t indent) const override;
        void Cat(std::string* text, uint32_t indent) const override;
        uint64_t Size() const override;

        std::vector<uint8_t> data;  // as stored; empty when there is none

    private:
        // The dump behind Print and Cat.
        void Dump(detail::DumpSink& sink, uint32_t indent) const;
    };

    DataReferenceAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Appends an entry of the indexed type (version 0, flags 1) with a copy
    // of the data: 0, or 1 for an index above 3.
    uint32_t SetDataReference(DataReferenceTypeIndex index, const unsigned char* bytes, uint64_t length);

    uint32_t numberOfEntries = 0;
    std::vector<DataReference> dataReferences;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "dinf": holds the data reference list.
class DataInformationAtom : public QuickTimeAtom {
public:
    DataInformationAtom();

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    DataReferenceAtom dataReference;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

}  // namespace SorvexQuickTime64Atom
