// The music service's bus messages: the storyteller asks for the song
// catalog, a song's template, the default song, a stretch of a song's
// waveform and the outro-video catalog; the service answers each and
// announces songs it downloads and their changed information.
//
// Every class writes the header members of PVMsgBase and then its own
// members (each only when set) in the order its comment gives; reading takes
// them by name in any order. A text whose "msgGUID" is another class's is
// refused. The catalogs, templates, song information and waveforms are JSON
// texts of the service carried inside string members; only the page reads
// them.
//
// Topics are "kavro/music/command/<name>", identities "Music::<class name>".
// Threads: a message is built, published and destroyed by one thread; a
// received one is read on the receiving client's event thread.
#pragma once

#include <initializer_list>
#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace MusicService {

// "kavro/music/command/", the stem of every topic here.
extern const char* const kMusicTopicPrefix;
// "kavro/music/command/ready": the service's ready notice (no class).
extern const char* const kMusicReadyTopic;

// The member keys on the wire.
extern const char* const kMusicCatalogKey;    // "MusicCatalog"
extern const char* const kSongTemplateKey;    // "SongTemplate"
extern const char* const kSongIdKey;          // "SongId"
extern const char* const kSongFilePathKey;    // "SongFilePath"
extern const char* const kDefaultSongKey;     // "DefaultSong"
extern const char* const kDurationSecsKey;    // "DurationSecs"
extern const char* const kSongInfoJSONKey;    // "SongInfoJSON"
extern const char* const kNumSamplesKey;      // "NumSamples"
extern const char* const kWaveformDataKey;    // "WaveformDataKey"
extern const char* const kOffsetStartKey;     // "OffsetStartKey"
extern const char* const kOffsetDurationKey;  // "OffsetDurationKey"
extern const char* const kVideoCatalogKey;    // "VideoCatalogKey"

// What every class here shares: its identity and topic from the class's
// kClassName and kTopicName, and its own members written in a fixed order.
template <class Derived>
class PVMusicMsg : public PVMsgBase {
public:
    std::string GetMsgGuid() override { return std::string("Music::") + Derived::kClassName; }
    std::string Topic() override { return std::string(kMusicTopicPrefix) + Derived::kTopicName; }

protected:
    static void writeMembers(void* jsonObject, std::initializer_list<SerializableObj*> members) {
        for (SerializableObj* m : members)
            m->serialize(jsonObject);
    }
    static void readMembers(void* jsonObject, std::initializer_list<SerializableObj*> members) {
        for (SerializableObj* m : members)
            m->deserialize(jsonObject);
    }
};

// Catalog request and answer: {"MusicCatalog"}. The storyteller's request
// sets nothing; the answer carries the catalog text.
template <class Derived>
class PVMusicCatalogMsg : public PVMusicMsg<Derived> {
public:
    void SerializeUniqueFields(void* jsonObject) override { this->writeMembers(jsonObject, {&mMusicCatalog}); }
    void DeserializeUniqueFields(void* jsonObject) override { this->readMembers(jsonObject, {&mMusicCatalog}); }

    std::string GetMusicCatalog() const { return mMusicCatalog.getVal(); }
    void SetMusicCatalog(std::string catalog) { mMusicCatalog.setVal(std::move(catalog)); }

private:
    StringValueObj mMusicCatalog{kMusicCatalogKey};
};

class PVMusicCatalogRequestMsg : public PVMusicCatalogMsg<PVMusicCatalogRequestMsg> {
public:
    static constexpr const char* kClassName = "PVMusicCatalogRequestMsg";
    static constexpr const char* kTopicName = "catalogrequest";
};

class PVMusicCatalogResponseMsg : public PVMusicCatalogMsg<PVMusicCatalogResponseMsg> {
public:
    static constexpr const char* kClassName = "PVMusicCatalogResponseMsg";
    static constexpr const char* kTopicName = "catalogresponse";
};

// A song's template asked for: {"SongTemplate", "SongId"}.
class PVSongTemplateRequestMsg : public PVMusicMsg<PVSongTemplateRequestMsg> {
public:
    static constexpr const char* kClassName = "PVSongTemplateRequestMsg";
    static constexpr const char* kTopicName = "songtemplaterequest";

    void SerializeUniqueFields(void* jsonObject) override { writeMembers(jsonObject, {&mSongTemplate, &mSongId}); }
    void DeserializeUniqueFields(void* jsonObject) override { readMembers(jsonObject, {&mSongTemplate, &mSongId}); }

    std::string GetSongTemplate() const { return mSongTemplate.getVal(); }
    void SetSongTemplate(std::string text) { mSongTemplate.setVal(std::move(text)); }
    int GetSongId() const { return mSongId.getVal(); }
    void SetSongId(int id) { mSongId.setVal(id); }

private:
    StringValueObj mSongTemplate{kSongTemplateKey};
    IntValueObj mSongId{kSongIdKey};
};

// The template of a song and its file: {"SongId", "SongFilePath",
// "SongTemplate"}.
class PVSongTemplateResponseMsg : public PVMusicMsg<PVSongTemplateResponseMsg> {
public:
    static constexpr const char* kClassName = "PVSongTemplateResponseMsg";
    static constexpr const char* kTopicName = "songtemplateresponse";

    void SerializeUniqueFields(void* jsonObject) override {
        writeMembers(jsonObject, {&mSongId, &mSongFilePath, &mSongTemplate});
    }
    void DeserializeUniqueFields(void* jsonObject) override {
        readMembers(jsonObject, {&mSongTemplate, &mSongId, &mSongFilePath});
    }

    std::string GetSongTemplate() const { return mSongTemplate.getVal(); }
    void SetSongTemplate(std::string text) { mSongTemplate.setVal(std::move(text)); }
    int GetSongId() const { return mSongId.getVal(); }
    void SetSongId(int id) { mSongId.setVal(id); }
    std::string GetSongFilePath() const { return mSongFilePath.getVal(); }
    void SetSongFilePath(std::string path) { mSongFilePath.setVal(std::move(path)); }

private:
    StringValueObj mSongTemplate{kSongTemplateKey};
    IntValueObj mSongId{kSongIdKey};
    StringValueObj mSongFilePath{kSongFilePathKey};
};

// The default song asked for: {"SongId", "DefaultSong"}.
class PVDefaultSongRequestMsg : public PVMusicMsg<PVDefaultSongRequestMsg> {
public:
    static constexpr const char* kClassName = "PVDefaultSongRequestMsg";
    static constexpr const char* kTopicName = "defaultsongrequest";

    void SerializeUniqueFields(void* jsonObject) override { writeMembers(jsonObject, {&mSongId, &mDefaultSong}); }
    void DeserializeUniqueFields(void* jsonObject) override { readMembers(jsonObject, {&mDefaultSong, &mSongId}); }

    std::string GetDefaultSong() const { return mDefaultSong.getVal(); }
    void SetDefaultSong(std::string text) { mDefaultSong.setVal(std::move(text)); }
    int GetSongId() const { return mSongId.getVal(); }
    void SetSongId(int id) { mSongId.setVal(id); }

private:
    StringValueObj mDefaultSong{kDefaultSongKey};
    IntValueObj mSongId{kSongIdKey};
};

// The default song: {"SongId", "SongFilePath", "DefaultSong"}.
class PVDefaultSongResponseMsg : public PVMusicMsg<PVDefaultSongResponseMsg> {
public:
    static constexpr const char* kClassName = "PVDefaultSongResponseMsg";
    static constexpr const char* kTopicName = "defaultsongresponse";

    void SerializeUniqueFields(void* jsonObject) override {
        writeMembers(jsonObject, {&mSongId, &mSongFilePath, &mDefaultSong});
    }
    void DeserializeUniqueFields(void* jsonObject) override {
        readMembers(jsonObject, {&mDefaultSong, &mSongId, &mSongFilePath});
    }

    std::string GetDefaultSong() const { return mDefaultSong.getVal(); }
    void SetDefaultSong(std::string text) { mDefaultSong.setVal(std::move(text)); }
    int GetSongId() const { return mSongId.getVal(); }
    void SetSongId(int id) { mSongId.setVal(id); }
    std::string GetSongFilePath() const { return mSongFilePath.getVal(); }
    void SetSongFilePath(std::string path) { mSongFilePath.setVal(std::move(path)); }

private:
    StringValueObj mDefaultSong{kDefaultSongKey};
    IntValueObj mSongId{kSongIdKey};
    StringValueObj mSongFilePath{kSongFilePathKey};
};

// A song's changed information: {"SongId", "SongInfoJSON"}.
class PVSongUpdateMsg : public PVMusicMsg<PVSongUpdateMsg> {
public:
    static constexpr const char* kClassName = "PVSongUpdateMsg";
    static constexpr const char* kTopicName = "songinfoupdate";

    void SerializeUniqueFields(void* jsonObject) override { writeMembers(jsonObject, {&mSongId, &mSongInfo}); }
    void DeserializeUniqueFields(void* jsonObject) override { readMembers(jsonObject, {&mSongInfo, &mSongId}); }

    int GetSongID() const { return mSongId.getVal(); }
    void SetSongID(int id) { mSongId.setVal(id); }
    std::string GetSongInfoJSON() const { return mSongInfo.getVal(); }
    void SetSongInfoJSON(std::string info) { mSongInfo.setVal(std::move(info)); }

private:
    StringValueObj mSongInfo{kSongInfoJSONKey};
    IntValueObj mSongId{kSongIdKey};
};

// A song the service has begun to download: {"SongId"}.
class PVSongDownloadingMsg : public PVMusicMsg<PVSongDownloadingMsg> {
public:
    static constexpr const char* kClassName = "PVSongDownloadingMsg";
    static constexpr const char* kTopicName = "songdownloading";

    void SerializeUniqueFields(void* jsonObject) override { writeMembers(jsonObject, {&mSongId}); }
    void DeserializeUniqueFields(void* jsonObject) override { readMembers(jsonObject, {&mSongId}); }

    int GetSongID() const { return mSongId.getVal(); }
    void SetSongID(int id) { mSongId.setVal(id); }

private:
    IntValueObj mSongId{kSongIdKey};
};

// A stretch of a song's waveform: {"SongId", "DurationSecs", "NumSamples",
// "OffsetStartKey", "OffsetDurationKey"}, the answer adding
// "WaveformDataKey". The unsigned setters store into the integer members;
// the getters read them back as unsigned.
template <class Derived>
class PVWaveformDataMsg : public PVMusicMsg<Derived> {
public:
    void SerializeUniqueFields(void* jsonObject) override {
        this->writeMembers(jsonObject, {&mSongId, &mDurationSecs, &mNumSamples, &mOffsetStart, &mOffsetDuration});
    }
    void DeserializeUniqueFields(void* jsonObject) override {
        this->readMembers(jsonObject, {&mSongId, &mDurationSecs, &mNumSamples, &mOffsetStart, &mOffsetDuration});
    }

    int GetSongId() const { return mSongId.getVal(); }
    void SetSongId(int id) { mSongId.setVal(id); }
    unsigned GetDurationSecs() const { return static_cast<unsigned>(mDurationSecs.getVal()); }
    void SetDurationSecs(unsigned secs) { mDurationSecs.setVal(static_cast<int>(secs)); }
    unsigned GetNumSamples() const { return static_cast<unsigned>(mNumSamples.getVal()); }
    void SetNumSamples(unsigned count) { mNumSamples.setVal(static_cast<int>(count)); }
    unsigned GetOffsetStart() const { return static_cast<unsigned>(mOffsetStart.getVal()); }
    void SetOffsetStart(unsigned start) { mOffsetStart.setVal(static_cast<int>(start)); }
    unsigned GetOffsetDuration() const { return static_cast<unsigned>(mOffsetDuration.getVal()); }
    void SetOffsetDuration(unsigned length) { mOffsetDuration.setVal(static_cast<int>(length)); }

private:
    IntValueObj mSongId{kSongIdKey};
    IntValueObj mDurationSecs{kDurationSecsKey};
    IntValueObj mNumSamples{kNumSamplesKey};
    IntValueObj mOffsetStart{kOffsetStartKey};
    IntValueObj mOffsetDuration{kOffsetDurationKey};
};

class PVWaveformDataRequestMsg : public PVWaveformDataMsg<PVWaveformDataRequestMsg> {
public:
    static constexpr const char* kClassName = "PVWaveformDataRequestMsg";
    static constexpr const char* kTopicName = "waveformdatarequest";
};

class PVWaveformDataResponseMsg : public PVWaveformDataMsg<PVWaveformDataResponseMsg> {
public:
    static constexpr const char* kClassName = "PVWaveformDataResponseMsg";
    static constexpr const char* kTopicName = "waveformdataresponse";

    void SerializeUniqueFields(void* jsonObject) override {
        PVWaveformDataMsg::SerializeUniqueFields(jsonObject);
        mWaveformData.serialize(jsonObject);
    }
    void DeserializeUniqueFields(void* jsonObject) override {
        PVWaveformDataMsg::DeserializeUniqueFields(jsonObject);
        mWaveformData.deserialize(jsonObject);
    }

    std::string GetWaveformData() const { return mWaveformData.getVal(); }
    void SetWaveformData(std::string data) { mWaveformData.setVal(std::move(data)); }

private:
    StringValueObj mWaveformData{kWaveformDataKey};
};

// The outro-video catalog asked for: the header only.
class PVMusicVideoCatalogRequestMsg : public PVMusicMsg<PVMusicVideoCatalogRequestMsg> {
public:
    static constexpr const char* kClassName = "PVMusicVideoCatalogRequestMsg";
    static constexpr const char* kTopicName = "videocatalogrequest";
};

// The outro-video catalog: {"VideoCatalogKey"}.
class PVMusicVideoCatalogResponseMsg : public PVMusicMsg<PVMusicVideoCatalogResponseMsg> {
public:
    static constexpr const char* kClassName = "PVMusicVideoCatalogResponseMsg";
    static constexpr const char* kTopicName = "videocatalogresponse";

    void SerializeUniqueFields(void* jsonObject) override { writeMembers(jsonObject, {&mVideoCatalog}); }
    void DeserializeUniqueFields(void* jsonObject) override { readMembers(jsonObject, {&mVideoCatalog}); }

    std::string GetVideoCatalog() const { return mVideoCatalog.getVal(); }
    void SetVideoCatalog(std::string catalog) { mVideoCatalog.setVal(std::move(catalog)); }

private:
    StringValueObj mVideoCatalog{kVideoCatalogKey};
};

}  // namespace MusicService
}  // namespace PVMessageBus
