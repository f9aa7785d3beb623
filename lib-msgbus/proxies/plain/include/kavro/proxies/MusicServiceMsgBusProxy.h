// MusicServiceMsgBusProxy: the storyteller's plain bus client of the music
// service, named after the bus's client id. It publishes the requests of
// the music messages (QoS 2, each with its own topic as header "id"; the
// catalog and outro-catalog requests retained, so that a service started
// later still finds them) and hands each answer that reads as its class to
// the callback. The song-database operations of PVMusicServiceInterface do
// nothing here.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the requests may be called from any thread; onConnect runs on the
// bus's network thread, onMessageReceipt and the callback on the proxy's
// event thread.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/PVMusicServiceInterface.h"

class MusicServiceMsgBusProxy : public PVMsgBusClient, public PVMusicServiceInterface {
public:
    MusicServiceMsgBusProxy(PVMsgBus* bus, PVMusicServiceCallback& callback);
    ~MusicServiceMsgBusProxy() override;
    MusicServiceMsgBusProxy(const MusicServiceMsgBusProxy&) = delete;
    MusicServiceMsgBusProxy& operator=(const MusicServiceMsgBusProxy&) = delete;

    // Each returns the publish result: 0, 1 when it failed.
    virtual int MusicCatalogRequest();
    virtual int SongTemplateRequest(int songId);
    virtual int DefaultSongRequest();
    // The four texts are read as decimal integers; one that is not a whole
    // number from 0 to INT_MAX is sent as 0.
    virtual int WaveformDataRequest(int songId, const std::string& durationSecs, const std::string& numSamples,
                                    const std::string& offsetStart, const std::string& offsetDuration);
    virtual int VideoCatalogRequest();

    void UpdateCatalog(const std::string&) override {}
    void ValidateCatalogComplete(const std::string&) override {}
    int GetSongCount() override { return 0; }
    void GetSongList(std::string&, bool) override {}
    void RemoveSongsFromDatabaseByVersion(int) override {}
    bool IsSongInTable(int) override { return false; }
    void GetSongInfo(int, std::string&) override {}
    int GetSongVersionNum(int) override { return -1; }
    void RemoveSongFromDatabase(int) override {}
    void GetDefaultSongInfo(std::string&) override {}
    void GetDefaultSongInfo(int&, std::string&) override {}
    bool HasDefaultSong() override { return false; }
    void GetSongTrackData(int&, std::string&, std::string&, bool) override {}
    void AddSongTrackData(int, const std::string&) override {}
    void GetGenreList(std::string&) override {}
    void GetVibeList(std::string&) override {}
    void GetDurationList(std::string&) override {}
    void CreateSongWaveformDatFiles(int, const std::string&) override {}
    void GetSongWaveformData(int, unsigned, unsigned, unsigned, unsigned, std::string&) override {}

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

    // A request text read as a decimal integer from 0 to INT_MAX, else 0.
    static int DecimalOrZero(const std::string& text);

private:
    PVMusicServiceCallback& mCallback;
};
