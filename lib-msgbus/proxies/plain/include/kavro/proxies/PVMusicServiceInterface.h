// The music service as the storyteller sees it: the song-database
// operations of PVMusicServiceInterface (the plain proxy implements them
// with nothing: the database lives in the service) and the callback
// PVMusicServiceCallback through which the proxy hands on the service's
// answers.
//
// Threads: the callback runs on the plain proxy's bus event thread.
// Neither interface is deleted through.
#pragma once

#include <string>

class PVMusicServiceInterface {
public:
    virtual void UpdateCatalog(const std::string& catalog) = 0;
    virtual void ValidateCatalogComplete(const std::string& catalog) = 0;
    virtual int GetSongCount() = 0;
    virtual void GetSongList(std::string& out, bool all) = 0;
    virtual void RemoveSongsFromDatabaseByVersion(int version) = 0;
    virtual bool IsSongInTable(int songId) = 0;
    virtual void GetSongInfo(int songId, std::string& out) = 0;
    virtual int GetSongVersionNum(int songId) = 0;
    virtual void RemoveSongFromDatabase(int songId) = 0;
    virtual void GetDefaultSongInfo(std::string& out) = 0;
    virtual void GetDefaultSongInfo(int& songId, std::string& out) = 0;
    virtual bool HasDefaultSong() = 0;
    virtual void GetSongTrackData(int& songId, std::string& path, std::string& data, bool local) = 0;
    virtual void AddSongTrackData(int songId, const std::string& data) = 0;
    virtual void GetGenreList(std::string& out) = 0;
    virtual void GetVibeList(std::string& out) = 0;
    virtual void GetDurationList(std::string& out) = 0;
    virtual void CreateSongWaveformDatFiles(int songId, const std::string& path) = 0;
    virtual void GetSongWaveformData(int songId, unsigned durationSecs, unsigned numSamples, unsigned offsetStart,
                                     unsigned offsetDuration, std::string& out) = 0;

protected:
    ~PVMusicServiceInterface() = default;
};

class PVMusicServiceCallback {
public:
    // Not called by the proxy.
    virtual bool FetchTrackData(int songId, const std::string& url, int version, const std::string& path,
                                const std::string& data) = 0;
    // "kavro/music/command/ready".
    virtual void MusicServiceReady() = 0;
    virtual void MusicServiceCatalogResponse(const std::string& catalog) = 0;
    // The song id as decimal text.
    virtual void SongTemplateResponse(const std::string& songId, const std::string& filePath,
                                      const std::string& songTemplate) = 0;
    virtual void DefaultSongResponse(const std::string& songId, const std::string& filePath,
                                     const std::string& defaultSong) = 0;
    virtual void WaveformDataResponse(const std::string& songId, unsigned durationSecs, unsigned numSamples,
                                      unsigned offsetStart, unsigned offsetDuration,
                                      const std::string& waveformData) = 0;
    virtual void UpdateSongInfo(int songId, std::string& songInfo) = 0;
    virtual void SendDownloadingSong(int songId) = 0;
    // Not called by the proxy.
    virtual std::string StartDownloadAnalyticsSession() = 0;
    virtual void FinishDownloadAnalyticsSession(const std::string& session) = 0;
    virtual void MusicServiceVideoCatalogResponse(const std::string& catalog) = 0;

protected:
    ~PVMusicServiceCallback() = default;
};
