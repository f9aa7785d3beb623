// QtMusicServiceMsgBusProxy: the page object "KavroMusicService" of the
// storyteller page. It owns one MusicServiceMsgBusProxy on the plug-in's
// bus, passes the page's requests to it and emits each answer of the music
// service as a signal carrying compact JSON text. Every object it emits is
// written member by member through the JSON layer, so a quote, backslash or
// control character in a template, path or song information arrives in the
// page as the same text; the two catalogs are emitted as received.
//
// Ownership: made by the plug-in (createServices) and deleted by it; the
// plain proxy is made in the constructor with this object as its callback
// and deleted first in the destructor. The bus is the plug-in's and must
// outlive the object.
// Threads: the slots run on the GUI thread and publish directly. The
// callbacks run on the plain proxy's event thread; the signals they emit
// reach the page queued on the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <string>

#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/MusicServiceMsgBusProxy.h"

class QWebFrame;

class QtMusicServiceMsgBusProxy : public KavroJSInteropQt, public PVMusicServiceCallback {
    Q_OBJECT
public:
    // Added to the frame's window as "KavroMusicService" (a null frame is
    // never added); the plain proxy joins the bus at once.
    QtMusicServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtMusicServiceMsgBusProxy() override;

    // Answers true and does nothing.
    bool FetchTrackData(int, const std::string&, int, const std::string&, const std::string&) override { return true; }
    void MusicServiceReady() override;
    // The catalog text as received.
    void MusicServiceCatalogResponse(const std::string& catalog) override;
    // {"song_id", "song_file_path", "song_data"}, all strings.
    void SongTemplateResponse(const std::string& songId, const std::string& filePath,
                              const std::string& songTemplate) override;
    // {"song_id", "song_file_path", "song_data"}, all strings.
    void DefaultSongResponse(const std::string& songId, const std::string& filePath,
                             const std::string& defaultSong) override;
    // {"song_id" (string), "duration_secs", "num_samples", "offset_start",
    // "offset_duration" (numbers), "waveform_data" (string)}.
    void WaveformDataResponse(const std::string& songId, unsigned durationSecs, unsigned numSamples,
                              unsigned offsetStart, unsigned offsetDuration, const std::string& waveformData) override;
    // {"song_id" (decimal text), "song_info" (string)}.
    void UpdateSongInfo(int songId, std::string& songInfo) override;
    // {"song_id" (decimal text)}.
    void SendDownloadingSong(int songId) override;
    std::string StartDownloadAnalyticsSession() override { return std::string(); }
    void FinishDownloadAnalyticsSession(const std::string&) override {}
    // The catalog text as received.
    void MusicServiceVideoCatalogResponse(const std::string& catalog) override;

signals:
    void ServiceReady();
    void MusicCatalogResponse(QString jsonResult);
    void SongTemplateResponse(QString jsonResult);
    void DefaultSongResponse(QString jsonResult);
    void WaveformDataResponse(QString jsonResult);
    void UpdateSongInfo(QString jsonResult);
    void DownloadingSong(QString jsonResult);
    void VideoCatalogResponse(QString jsonResult);

public slots:
    void MusicCatalogRequest();
    // songId read as a decimal integer, 0 when it is not one.
    void SongTemplateRequest(QString songId);
    void DefaultSongRequest();
    // An empty offsetStart or offsetDuration is sent as 0.
    void WaveformDataRequest(QString songId, QString durationSecs, QString numSamples, QString offsetStart,
                             QString offsetDuration);
    void VideoCatalogRequest();

private:
    std::unique_ptr<MusicServiceMsgBusProxy> mProxy;
};
