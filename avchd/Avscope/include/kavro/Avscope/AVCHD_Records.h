// The records that sum up an analysis: AVCHD_IndexTable for an index file,
// AVCHD_PlayList for a movie playlist and AVCHD_ClipInfo for one play item
// with its clip. Readers fill them with setObject() like a map; each record
// keeps only its own keys and ignores every other one.
//
// Ownership: records share the values they are given (see AvscopeValue.h),
// and playlist records can share what they drew from one analysed playlist.
// Threading: plain objects without locks; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavro/Avscope/AvscopeValue.h"

namespace kavro::avscope {

class AVCHD_Record {
public:
    virtual ~AVCHD_Record() = default;
    // Stores what the record takes of `value`; other keys are ignored.
    virtual void setObject(const Value& value, const std::string& key) = 0;
    // Returns: a multi-line text for logs.
    virtual std::string description() const = 0;
};

// A value's text for logs (maps and lists in braces and parentheses,
// "(null)" for none).
std::string Describe(const Value& value);

class AVCHD_ClipInfo : public AVCHD_Record {
public:
    // Takes "ClipInfo", "ClipInfoFileName", "blkSTNTable" and "TimeAndDate".
    void setObject(const Value& value, const std::string& key) override;
    std::string description() const override;

    double frameRate() const { return frameRate_; }
    const std::optional<std::string>& aspectRatio() const { return aspectRatio_; }
    const std::optional<std::string>& videoFormat() const { return videoFormat_; }
    int32_t width() const { return videoWidth_; }
    int32_t height() const { return videoHeight_; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    // Returns: "<folder two levels above the file>/STREAM/<file name less
    // its extension>.MTS", or nothing without a file path.
    std::optional<std::string> streamPath() const;
    const std::optional<std::string>& timecode() const { return startTimecode_; }
    bool lastSection() const { return lastSection_; }
    const std::optional<std::string>& nextClip() const { return nextClip_; }
    const std::optional<std::string>& clipGUID() const { return clipUUID_; }
    const std::optional<int64_t>& recordDate() const { return recordDate_; }
    const Value& clipInfo() const { return clipInfo_; }
    // Returns: "TIMC"/"TIMB" with a start timecode, "SDAT"/"STIM" with a
    // record date.
    Value clipMetadata() const;

private:
    std::optional<std::string> filePath_;
    double frameRate_ = 24000.0 / 1001.0;
    std::optional<std::string> aspectRatio_;
    std::optional<std::string> videoFormat_;
    int32_t videoWidth_ = 1920;
    int32_t videoHeight_ = 1080;
    Value clipInfo_;
    Value streamDescriptions_;
    std::optional<std::string> startTimecode_;
    bool lastSection_ = true;
    std::optional<std::string> nextClip_;
    std::optional<std::string> clipUUID_;
    std::optional<int64_t> recordDate_;
};

class AVCHD_PlayList : public AVCHD_Record {
public:
    // Takes "FileName", "PlayList", "PlaylistAttribute" and "RefToTitleID".
    void setObject(const Value& value, const std::string& key) override;
    std::string description() const override;
    // Takes what `other` drew from its "PlayList" (maker, names, play items
    // ...), shared rather than copied: the entries of an index that name one
    // playlist file share one analysis of it.
    void sharePlayList(const AVCHD_PlayList& other) { analysed_ = other.analysed_; }

    size_t clipCount() const { return analysed_->playlistItems.size(); }
    // Returns: the first play item's rate, or 24000/1001 without one.
    double frameRate() const;
    std::optional<std::string> aspectRatio() const;
    std::optional<std::string> videoFormat() const;
    int32_t maker() const { return analysed_->makerID; }
    int32_t modelID() const { return analysed_->makerModel; }
    const std::optional<std::string>& serialNumber() const { return analysed_->serialNumber; }
    const std::optional<std::string>& cameraOperator() const { return analysed_->cameraman; }
    const std::optional<int64_t>& recordDate() const { return analysed_->recordDate; }
    const std::optional<std::string>& startTimecode() const { return analysed_->startTimecode; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    const std::optional<std::string>& name() const { return analysed_->name; }
    const std::optional<std::string>& playListAttribute() const { return playListAttribute_; }
    int32_t titleRef() const { return playListTitleRef_; }
    // Returns: the play item's stream path, or nothing out of range.
    std::optional<std::string> streamPathAtIndex(size_t index) const;
    // Returns: the play item, or null out of range.
    std::shared_ptr<AVCHD_ClipInfo> clipInfoAtIndex(size_t index) const;
    // Returns: "TIMC"/"TIMB", "SDAT"/"STIM", "CMId" as they exist, and "CMDL".
    Value clipMetadata() const;

private:
    // What the record draws from the playlist's analysis ("PlayList"); never
    // changed once made, so that records can share it.
    struct Analysed {
        int32_t makerID = 0;
        int32_t makerModel = 0;
        std::optional<std::string> serialNumber;
        std::optional<std::string> startTimecode;
        std::optional<int64_t> recordDate;
        std::optional<std::string> cameraman;
        std::optional<std::string> name;
        std::vector<std::shared_ptr<AVCHD_ClipInfo>> playlistItems;
        Value playListDict;
    };
    static std::shared_ptr<const Analysed> nothingAnalysed();

    std::optional<std::string> filePath_;
    std::optional<std::string> playListAttribute_;
    int32_t playListTitleRef_ = 0;
    std::shared_ptr<const Analysed> analysed_ = nothingAnalysed();
};

class AVCHD_IndexTable : public AVCHD_Record {
public:
    // Takes "Indicator" and "blkExtensionData".
    void setObject(const Value& value, const std::string& key) override;
    std::string description() const override;

    uint32_t indicator() const { return indicator_; }
    size_t playlistCount() const { return playLists_.size(); }
    // Returns: the playlist, or null out of range.
    std::shared_ptr<AVCHD_PlayList> playlistAtIndex(size_t index) const;
    // Returns: 'R', 'L' or ' '.
    int32_t videoChannel() const { return videoChannel_; }
    const std::string& cardUUID() const { return cardUUID_; }
    bool writeProtect() const { return writeProtect_; }
    bool is24() const { return is24_; }
    bool is50() const { return is50_; }
    bool is60() const { return is60_; }
    int32_t makerID() const { return makerID_; }
    int32_t modelID() const { return modelID_; }
    const std::optional<int64_t>& timeAndDate() const { return timeAndDate_; }
    const std::vector<uint8_t>& makersPrivateData() const { return makersPrivateData_; }
    const std::optional<std::string>& lastTimeCode() const { return lastTimeCode_; }
    const Value& privateDataBlock() const { return privateDataBlock_; }

private:
    uint32_t indicator_ = 0x494E4458;
    int32_t videoChannel_ = ' ';
    std::string cardUUID_;
    bool writeProtect_ = false;
    bool is24_ = false;
    bool is50_ = false;
    bool is60_ = false;
    int32_t makerID_ = 0;
    int32_t modelID_ = 0;
    std::optional<int64_t> timeAndDate_;
    std::vector<uint8_t> makersPrivateData_;
    std::optional<std::string> lastTimeCode_;
    std::vector<std::shared_ptr<AVCHD_PlayList>> playLists_;
    Value privateDataBlock_;
};

}  // namespace kavro::avscope
