#include "kavro/proxies/qt/QtMusicServiceMsgBusProxy.h"

#include "kavro/proxies/qt/PageJson.h"

using kavro::proxies::AddPageNumber;
using kavro::proxies::AddPageString;
using kavro::proxies::CompactPageJson;

namespace {

int DecimalOrZero(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// {"song_id", "song_file_path", "song_data"}: the answer about one song.
QString SongJson(const std::string& songId, const std::string& filePath, const std::string& data) {
    return CompactPageJson([&](cJSON* o) {
        AddPageString(o, "song_id", songId);
        AddPageString(o, "song_file_path", filePath);
        AddPageString(o, "song_data", data);
    });
}

}  // namespace

QtMusicServiceMsgBusProxy::QtMusicServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroMusicService"), mProxy(std::make_unique<MusicServiceMsgBusProxy>(bus, *this)) {}

QtMusicServiceMsgBusProxy::~QtMusicServiceMsgBusProxy() {
    // The proxy's event thread stops here, before anything of this object
    // goes away.
    mProxy.reset();
}

void QtMusicServiceMsgBusProxy::MusicServiceReady() {
    emit ServiceReady();
}

void QtMusicServiceMsgBusProxy::MusicServiceCatalogResponse(const std::string& catalog) {
    emit MusicCatalogResponse(QString::fromStdString(catalog));
}

void QtMusicServiceMsgBusProxy::SongTemplateResponse(const std::string& songId, const std::string& filePath,
                                                     const std::string& songTemplate) {
    emit SongTemplateResponse(SongJson(songId, filePath, songTemplate));
}

void QtMusicServiceMsgBusProxy::DefaultSongResponse(const std::string& songId, const std::string& filePath,
                                                    const std::string& defaultSong) {
    emit DefaultSongResponse(SongJson(songId, filePath, defaultSong));
}

void QtMusicServiceMsgBusProxy::WaveformDataResponse(const std::string& songId, unsigned durationSecs,
                                                     unsigned numSamples, unsigned offsetStart, unsigned offsetDuration,
                                                     const std::string& waveformData) {
    emit WaveformDataResponse(CompactPageJson([&](cJSON* o) {
        AddPageString(o, "song_id", songId);
        AddPageNumber(o, "duration_secs", durationSecs);
        AddPageNumber(o, "num_samples", numSamples);
        AddPageNumber(o, "offset_start", offsetStart);
        AddPageNumber(o, "offset_duration", offsetDuration);
        AddPageString(o, "waveform_data", waveformData);
    }));
}

void QtMusicServiceMsgBusProxy::UpdateSongInfo(int songId, std::string& songInfo) {
    emit UpdateSongInfo(CompactPageJson([&](cJSON* o) {
        AddPageString(o, "song_id", std::to_string(songId));
        AddPageString(o, "song_info", songInfo);
    }));
}

void QtMusicServiceMsgBusProxy::SendDownloadingSong(int songId) {
    emit DownloadingSong(CompactPageJson([&](cJSON* o) { AddPageString(o, "song_id", std::to_string(songId)); }));
}

void QtMusicServiceMsgBusProxy::MusicServiceVideoCatalogResponse(const std::string& catalog) {
    emit VideoCatalogResponse(QString::fromStdString(catalog));
}

void QtMusicServiceMsgBusProxy::MusicCatalogRequest() {
    mProxy->MusicCatalogRequest();
}

void QtMusicServiceMsgBusProxy::SongTemplateRequest(QString songId) {
    mProxy->SongTemplateRequest(DecimalOrZero(songId));
}

void QtMusicServiceMsgBusProxy::DefaultSongRequest() {
    mProxy->DefaultSongRequest();
}

void QtMusicServiceMsgBusProxy::WaveformDataRequest(QString songId, QString durationSecs, QString numSamples,
                                                    QString offsetStart, QString offsetDuration) {
    const QString zero = QStringLiteral("0");
    mProxy->WaveformDataRequest(DecimalOrZero(songId), durationSecs.toUtf8().toStdString(),
                                numSamples.toUtf8().toStdString(),
                                (offsetStart.isEmpty() ? zero : offsetStart).toUtf8().toStdString(),
                                (offsetDuration.isEmpty() ? zero : offsetDuration).toUtf8().toStdString());
}

void QtMusicServiceMsgBusProxy::VideoCatalogRequest() {
    mProxy->VideoCatalogRequest();
}
