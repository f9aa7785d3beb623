// The audible entries that carry sound: the audio of a video clip's own file
// (clip audio), the audio of an audio file (standalone audio), both reading
// one audio track of their file, and silence of a set length, which the
// playlist also makes by itself to fill gaps (a system-owned placeholder).
//
// Clip audio keeps the video time base of its file; standalone audio and
// silence follow the playlist's (SetVideoFrameRateAndScale).
//
// Ownership: the factories hand new entries (or a list of them) to the
// caller, who destroys them through the virtual destructor.
// Threading: as the audible base.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"

class SXMediaPlayerPlayListEntryAudibleFileBasedAudio : public SXMediaPlayerPlayListEntryAudibleFixedLengthSource {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleFileBasedAudio";
    static constexpr int kKeyCount = 5;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "FileName", "DataFormat", "TrackIndex", "NormalizedMasterGain", "PitchCorrectRetimedAudio",
    };

    SXMediaPlayerPlayListEntryAudibleFileBasedAudio() = default;
    SXMediaPlayerPlayListEntryAudibleFileBasedAudio(const SXMediaPlayerPlayListEntryAudibleFileBasedAudio&) = default;
    SXMediaPlayerPlayListEntryAudibleFileBasedAudio& operator=(const SXMediaPlayerPlayListEntryAudibleFileBasedAudio&) =
        default;
    // The audible equality, then file name (byte for byte), data format,
    // track index and the pitch-correction flag.
    bool operator==(const SXMediaPlayerPlayListEntryAudibleFileBasedAudio& other) const;
    ~SXMediaPlayerPlayListEntryAudibleFileBasedAudio() override = 0;

    // Writes "BaseClass" (the audible node) and the own keys at version 1.
    // Returns 0; 2 for null; 6 when a node cannot be made; a child's failure.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag, else 0 with the validity flag set.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    // The base's record, then the file name, no image, one stream, user
    // content. Returns 0; 1 when invalid; 2 for a null asset.
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;

    // Getters return 1 when invalid, 2 for a null output.
    virtual SXMediaPlayerError::Type GetFileName(std::string* name);
    virtual SXMediaPlayerError::Type GetDataFormat(unsigned int* format);
    virtual SXMediaPlayerError::Type GetTrackIndex(unsigned int* index);
    // Stored without a check. Returns 0; 1 when invalid.
    virtual SXMediaPlayerError::Type SetDataFormat(unsigned int format);
    virtual SXMediaPlayerError::Type SetPitchCorrectRetimedAudio(bool correct);
    virtual SXMediaPlayerError::Type GetPitchCorrectRetimedAudio(bool* correct);
    // True when the audible importer manager can read the file's track list
    // (whatever the validity flag).
    virtual bool FileExistsOnDisk();
    // Keeps only the part of the file name after the last '/' or '\'.
    // Returns that step's status; 1 when invalid.
    SXMediaPlayerError::Type TruncateFileNameToShortName();

protected:
    // Writes this level's node (the kinds store it under "BaseClass").
    SXMediaPlayerError::Type SerializeFileBased(SXMediaPlayerSerializationObject* node);
    // A kind's node (this level under "BaseClass", no keys of its own), its
    // reading, and its visualization asset of entry type `type`.
    SXMediaPlayerError::Type SerializeKind(SXMediaPlayerSerializationObject* node, const char* tag);
    SXMediaPlayerError::Type DeserializeKind(SXMediaPlayerSerializationObject* node, const char* tag);
    SXMediaPlayerError::Type AssetOfKind(unsigned int width, unsigned int height,
                                         SXMediaPlayerEnums::ColorSpace colorSpace,
                                         SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                         bool imageWanted, SXMediaPlayerPlayListEntryVisualizationAsset* asset,
                                         Type type);
    // Names the file's track and its properties (a factory's new entry).
    void SetSource(const std::string& path, unsigned int trackIndex, unsigned int sampleRate, unsigned int dataFormat,
                   unsigned int duration, unsigned int videoFrameRate, unsigned int videoFrameScale);
    // Takes the template's edits when the entry re-creates it from a moved
    // file: gains, points, identity, speed, fades, template properties,
    // muting and a copy of its transition.
    void TakeTemplateEdits(SXMediaPlayerPlayListEntryAudibleFileBasedAudio& t);

    std::string fileName_;
    unsigned int dataFormat_ = 0;
    unsigned int trackIndex_ = 0;
    bool pitchCorrectRetimedAudio_ = true;
};

class SXMediaPlayerPlayListEntryAudibleClipAudio : public SXMediaPlayerPlayListEntryAudibleFileBasedAudio {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleClipAudio";
    using Ptr = std::unique_ptr<SXMediaPlayerPlayListEntryAudibleClipAudio>;

    SXMediaPlayerPlayListEntryAudibleClipAudio() = default;
    SXMediaPlayerPlayListEntryAudibleClipAudio(const SXMediaPlayerPlayListEntryAudibleClipAudio&) = default;
    SXMediaPlayerPlayListEntryAudibleClipAudio& operator=(const SXMediaPlayerPlayListEntryAudibleClipAudio&) = default;
    ~SXMediaPlayerPlayListEntryAudibleClipAudio() override = default;

    // One entry per usable audio track of a movie file (possibly none), all
    // of the duration that matches the video's length as measured by the
    // shortest track, at the video's time base.
    static std::vector<Ptr> Create(const std::string& path);
    // The entry of one track; null for a track that is not there or not
    // usable, or a file that cannot be read.
    static SXMediaPlayerPlayListEntryAudibleClipAudio* Create(const std::string& path, unsigned int trackIndex);
    // The entry of one track carrying the template's edits (a file that has
    // moved); null for an invalid template or when the plain form fails.
    static SXMediaPlayerPlayListEntryAudibleClipAudio* Create(const std::string& path, unsigned int trackIndex,
                                                              SXMediaPlayerPlayListEntryAudibleClipAudio* t);
    // From the numbers alone, without opening the file: track 0, data format
    // 0, duration sample rate x (rate / scale x frames). Null when the scale
    // is 0.
    static SXMediaPlayerPlayListEntryAudibleClipAudio* Create(const std::string& path, unsigned int sampleRate,
                                                              unsigned int videoFrameRate, unsigned int videoFrameScale,
                                                              unsigned int videoFrames);

    Type GetType() const override { return TypeAudibleClipAudio; }
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;

private:
    // The entries of every usable track, or of the one track asked for.
    static std::vector<Ptr> Make(const std::string& path, const unsigned int* trackIndex);
};

class SXMediaPlayerPlayListEntryAudibleStandaloneAudio : public SXMediaPlayerPlayListEntryAudibleFileBasedAudio {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleStandaloneAudio";
    using Ptr = std::unique_ptr<SXMediaPlayerPlayListEntryAudibleStandaloneAudio>;

    SXMediaPlayerPlayListEntryAudibleStandaloneAudio() = default;
    SXMediaPlayerPlayListEntryAudibleStandaloneAudio(const SXMediaPlayerPlayListEntryAudibleStandaloneAudio&) = default;
    SXMediaPlayerPlayListEntryAudibleStandaloneAudio& operator=(
        const SXMediaPlayerPlayListEntryAudibleStandaloneAudio&) = default;
    ~SXMediaPlayerPlayListEntryAudibleStandaloneAudio() override = default;

    // One entry per usable audio track, each ending with the shortest
    // non-empty track, at 29.97 frames per second.
    static std::vector<Ptr> Create(const std::string& path);
    static SXMediaPlayerPlayListEntryAudibleStandaloneAudio* Create(const std::string& path, unsigned int trackIndex);
    static SXMediaPlayerPlayListEntryAudibleStandaloneAudio* Create(
        const std::string& path, unsigned int trackIndex, SXMediaPlayerPlayListEntryAudibleStandaloneAudio* t);

    Type GetType() const override { return TypeAudibleStandaloneAudio; }
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    // Both non-zero values replace the time base; otherwise nothing
    // changes. Returns 0; 1 when invalid.
    virtual SXMediaPlayerError::Type SetVideoFrameRateAndScale(unsigned int rate, unsigned int scale);

private:
    static std::vector<Ptr> Make(const std::string& path, const unsigned int* trackIndex);
};

class SXMediaPlayerPlayListEntryAudibleSilence : public SXMediaPlayerPlayListEntryAudibleVariableLengthSource {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleSilence";
    static constexpr int kKeyCount = 1;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {"SystemOwnedPlaceHolder"};

    // Duration, sample rate and video time base 0; points 0 and 1.
    SXMediaPlayerPlayListEntryAudibleSilence();
    // The duration of `videoFrames` video frames at the sample rate; not
    // valid when that cannot be computed.
    SXMediaPlayerPlayListEntryAudibleSilence(unsigned int videoFrameRate, unsigned int videoFrameScale,
                                             unsigned int videoFrames, unsigned int sampleRate);
    SXMediaPlayerPlayListEntryAudibleSilence(const SXMediaPlayerPlayListEntryAudibleSilence&) = default;
    SXMediaPlayerPlayListEntryAudibleSilence& operator=(const SXMediaPlayerPlayListEntryAudibleSilence&) = default;
    bool operator==(const SXMediaPlayerPlayListEntryAudibleSilence& other) const;
    ~SXMediaPlayerPlayListEntryAudibleSilence() override = default;

    // A valid silence of that many sample frames; video time base 0.
    static SXMediaPlayerPlayListEntryAudibleSilence* Create(unsigned int duration, unsigned int sampleRate);
    // Null when the conversion fails (a zero rate or scale).
    static SXMediaPlayerPlayListEntryAudibleSilence* CreateUsingNumberOfVideoFrames(unsigned int videoFrameRate,
                                                                                    unsigned int videoFrameScale,
                                                                                    unsigned int videoFrames,
                                                                                    unsigned int sampleRate);

    Type GetType() const override { return TypeAudibleSilence; }
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    // A cleared record of type 9, no file, one stream; user content unless
    // a placeholder. Returns 0; 1 when invalid; 2 for a null asset.
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;

    // True for a silence the playlist made by itself to fill a gap, or that
    // a document marked as such.
    bool IsSystemOwnedPlaceHolder() const { return systemOwnedPlaceHolder_; }
    // The document reader marks the silences its documents call placeholders.
    void SetSystemOwnedPlaceHolder(bool placeholder) { systemOwnedPlaceHolder_ = placeholder; }

private:
    // The playlist marks the silences it makes.
    friend class SXMediaPlayerPlayList;

    bool systemOwnedPlaceHolder_ = false;
};
