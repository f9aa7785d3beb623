// KavroEditQtPlayer: the page object "KavroEditPlayer" through which the
// player and storyteller pages drive the media engine. It owns one engine
// player, turns the pages' playlist documents into engine playlists, keeps
// them in a cache under a key, plays, pauses and seeks, reports the play
// head, and computes the frame properties that export and frame extraction
// need. While paused the engine shows a frame-extraction copy of the
// playlist, while playing the playback playlist; the two swap on every change
// between pause and play, at the same normalized play head.
//
// Status results are the engine's codes (SXMediaPlayerError): 0 success, 1
// no engine player or nothing loaded, 2 a null or wrong argument, 5 a failed
// step; the engine's own codes pass through.
//
// Gauges: the telemetry gauges of the video entry under the play head are
// hit-tested, selected, moved, resized, faded and hidden in page window
// coordinates (converted through the engine's output window to the video's
// pixels). Reads use the playlist the engine shows (playback while playing,
// frame extraction while paused); edits go to the playback playlist and
// then the frame-extraction playlist, each at its own play head, so paused
// and playing frames agree.
//
// Ownership: the cache entries own both of their playlists; the engine
// player is owned; visualizer and audio output objects stay the page
// objects' (the facade lends their engine outputs to its player).
// Threading: slots run on the GUI thread, and so do the cache and the
// playlist pointers. The engine calls the two notification objects on its
// notifier thread; they post their signals to this object's thread, so the
// signals are emitted, and reach the page, on the GUI thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"

class QImage;
class SXMediaPlayer;
class SXMediaPlayerPlayList;
class SXMediaPlayerPlayListEntryVisualVideo;
class KavroEditQtAudiblizer;
class KavroEditQtVisualizer;
namespace Kavro {
namespace Analytics {
namespace Desktop {
class AnalyticsMsgBusProxy;
}
}  // namespace Analytics
}  // namespace Kavro

// The two playlists built for one key; the entry owns both.
struct PlayListCacheEntry {
    std::unique_ptr<SXMediaPlayerPlayList> playback;
    std::unique_ptr<SXMediaPlayerPlayList> frameExtraction;
    PlayListCacheEntry();
    ~PlayListCacheEntry();
};

class KavroEditQtPlayer : public KavroJSInteropQt {
    Q_OBJECT
    Q_PROPERTY(QString m_playlistSrc READ getPlayListSrc)
    Q_PROPERTY(uint exportPropertyFrameRate READ ExportPropertyFrameRate)
    Q_PROPERTY(uint exportPropertyFrameScale READ ExportPropertyFrameScale)
    Q_PROPERTY(uint exportPropertyFrameWidth READ ExportPropertyFrameWidth)
    Q_PROPERTY(uint exportPropertyFrameHeight READ ExportPropertyFrameHeight)
    Q_PROPERTY(uint exportPropertyAudioSampleRate READ ExportPropertyAudioSampleRate)
    Q_PROPERTY(uint frameExtractionPropertyFrameRate READ FrameExtractionPropertyFrameRate)
    Q_PROPERTY(uint frameExtractionPropertyFrameScale READ FrameExtractionPropertyFrameScale)
    Q_PROPERTY(uint frameExtractionPropertyWidth READ FrameExtractionPropertyWidth)
    Q_PROPERTY(uint frameExtractionPropertyHeight READ FrameExtractionPropertyHeight)
    Q_PROPERTY(uint frameExtractionPropertyAudioSampleRate READ FrameExtractionPropertyAudioSampleRate)
    Q_PROPERTY(uint highestResVisualPropertyFrameRate READ HighestResVisualPropertyFrameRate)
    Q_PROPERTY(uint highestResVisualPropertyFrameScale READ HighestResVisualPropertyFrameScale)
    Q_PROPERTY(uint highestResVisualPropertyFrameWidth READ HighestResVisualPropertyFrameWidth)
    Q_PROPERTY(uint highestResVisualPropertyFrameHeight READ HighestResVisualPropertyFrameHeight)
    Q_PROPERTY(uint highestResVisualPropertyAudioSampleRate READ HighestResVisualPropertyAudioSampleRate)
public:
    using Status = SXMediaPlayerError::Type;

    // What is swapped into the engine: nothing, the frame-extraction
    // playlist (paused) or the playback playlist.
    enum LoadedPlayList : int { LOADED_NONE = 0, LOADED_FRAME_EXTRACTION = 1, LOADED_PLAYBACK = 3 };

    // Told by the engine that playback stopped by itself.
    class PlaybackStoppedInternallyCallback : public GlobalCallerCallTypeProcedure {
    public:
        explicit PlaybackStoppedInternallyCallback(KavroEditQtPlayer* player) : player_(player) {}
        void Call() override;
        bool Equivalent(GlobalCallerCallTypeBase* other) override;
        PlaybackStoppedInternallyCallback* Duplicate() override {
            return new PlaybackStoppedInternallyCallback(player_);
        }

    private:
        KavroEditQtPlayer* player_;
    };
    // Told by the engine where the play head is (0..1).
    class NormalizedPlayHeadLocation : public GlobalCallerCallType_double_Procedure {
    public:
        explicit NormalizedPlayHeadLocation(KavroEditQtPlayer* player) : player_(player) {}
        void Call() override;
        bool Equivalent(GlobalCallerCallTypeBase* other) override;
        NormalizedPlayHeadLocation* Duplicate() override { return new NormalizedPlayHeadLocation(player_); }

    private:
        KavroEditQtPlayer* player_;
    };

    // Added to the frame's window as `name`: "KavroEditPlayer" on the
    // player page, "KavroEditQtPlayer" on the overlay page. Without a frame,
    // suggested playback sizes are an eighth.
    explicit KavroEditQtPlayer(QWebFrame* frame, const char* name = "KavroEditPlayer");
    // Stops and destroys the engine player, then the cache.
    ~KavroEditQtPlayer() override;

    // The "-json-player" file: read by the one-argument SetPlayList.
    void setJSONCommandArg(const QString& path);
    void setAnalyticsProxy(Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* client);

    // The engine player (for the plug-in's drawing surface and frame grabs);
    // null only when it could not be made.
    SXMediaPlayer* enginePlayer() const { return player_.get(); }
    LoadedPlayList loadedPlayList() const { return loaded_; }
    // The playlists swapped into the engine (null when none is loaded).
    SXMediaPlayerPlayList* playbackPlayList() const { return playback_; }
    SXMediaPlayerPlayList* frameExtractionPlayList() const { return frameExtraction_; }
    // The cache entry of a key; null when absent.
    std::shared_ptr<PlayListCacheEntry> cacheEntry(const QString& key) const;

    // A page window point (of a window windowWidth x windowHeight) as a
    // point of the current video entry's frame. Returns: false, with both
    // 0, when the window has no size or a step fails.
    bool ConvertMouseCoordinates(int x, int y, int windowWidth, int windowHeight, int* imageX, int* imageY);
    // The gauge's selection box in the current video entry's pixels.
    // Returns: false when there is no such gauge or entry.
    bool GetGaugeDimensions(int index, float* x, float* y, float* width, float* height);
    // The engine's rendering of a frame of what is loaded, as a 32-bit RGB
    // image of the frame's size. Returns: false when nothing is rendered or
    // the image cannot be copied.
    bool getImageFrame(unsigned int frameIndex, QImage* image);

    // Stops and takes the audio output out of the engine when it is the one
    // set; the audio output object calls it before it destroys its output.
    void releaseAudiblizer(KavroEditQtAudiblizer* audiblizer);

signals:
    void PlaybackStoppedInternally(QString jsonArg);
    void NormalizedPlayheadLocation(double value);
    void FrameIndexPlayheadLocation(uint value);
    void PlayablePlayListFrameCount(uint value);
    void TelemetryEntryUpdated(QString json);
    void OnGetGaugeTemplatesResponse(QString json);
    void OnGetGaugeNamesFromTemplateResponse(QString json);

public slots:
    int AddVisualizer(QObject* visualizer);
    int RemoveVisualizer(QObject* visualizer);
    int SetAudiblizer(QObject* audiblizer);
    int RemoveAudiblizer();
    int SetAsyncRenderPipelineQueueDepth(uint depth);
    int SetAsyncRenderPipelinePrerollTimeoutMilliseconds(uint timeoutMS);

    int SetPlayList(QString playlist);
    int SetPlayList(QString playlist, bool swapAspectRatioDimensions);
    int SetPlayList(QString playlist, bool swapAspectRatioDimensions, uint frameAspectWidth, uint frameAspectHeight);
    int SetPlayList(QString key, QString playlist, bool swapAspectRatioDimensions, uint frameAspectWidth,
                    uint frameAspectHeight);
    int FreePlayListCache();
    int SetVideoEntryFilePath(QString videoEntryFilePath);
    int SetVideoEntryFilePath(QString videoEntryFilePath, bool swapAspectRatioDimensions);
    int SetVideoEntryFilePath(QString videoEntryFilePath, bool swapAspectRatioDimensions, uint width, uint height);

    int SetPlaySpeed(int speed);
    int GetPlaySpeed();
    int SetNormalizedPlayheadLocation(double value);
    double GetNormalizedPlayheadLocation();
    int SetFrameIndexPlayheadLocation(uint value);
    uint GetFrameIndexPlayheadLocation();
    // Steps the play head `frames` frames on (back when negative) from
    // where the player is, within the playable frames, on the engine's
    // command thread; the player stays stopped there with the picture
    // and sound refreshed. Returns: the frame reached (also told by
    // FrameIndexPlayheadLocation); -1 without a player.
    int StepFrames(int frames);
    // The engine's step of `frames` frames through one source of
    // `frameCount` frames (0: no last frame) of `rate` / `scale` seconds
    // each, from the frame that shows at `seconds`, for pages that nudge
    // a point through a clip (SXMediaPlayer::StepSourceFrames; needs no
    // playlist). Returns: {"from": that frame, "frame": the frame reached
    // within the source, "seconds": the time it starts at}; an empty map
    // for a rate or scale that is not a positive number or a time that is
    // no number.
    QVariantMap StepSourceFrames(double seconds, int frames, double rate, double scale, uint frameCount);
    int GetTotalNumberOfPlayablePlayListFrames();
    int GetPlayListFrameRate();
    int GetPlayListFrameScale();
    int SetResolution(int value);
    int SetJPEGImportResolution(int value);
    int RefreshVideo();
    int RefreshAudio();
    int SetPlayHeadLocationNotificationPeriodMilliseconds(int periodMS);
    int ClearVideo();
    int CloseAllFiles();
    int RemoveAllNormalizedPlayheadLocationListeners();
    int RemoveAllPlaybackStoppedInternallyListeners();
    int VerboseErrors(bool value);
    int SetMetaData(int trackIndex, int entryIndex, QString metaData);

    void AnalyticsReportAddSpotmark(QString mediaID);
    void AnalyticsReportViewStart();
    void AnalyticsReportViewStop();
    void AnalyticsReportClipStart();
    void AnalyticsReportClipStop();

    QString getPlayListSrc();
    QString GetMPlaylistSrc();
    QString getMetaData();
    QString GetNormalizedAudioWaveformJSONString(QString pathName, quint32 granularity);
    int getNumDroppedFrames();

    // Gauges (see the class comment); indices -1 and alpha 1.0 on failure.
    int GetSelectedGaugeIndex(int x, int y, int windowWidth, int windowHeight);
    void SetGaugeSelected(int index, bool selected);
    void SetGaugeHighlighted(int index, bool highlighted);
    // Drags the gauge so that the press point keeps its place on it; a new
    // press (either coordinate new) starts a new drag. At least a third of
    // the gauge stays inside the frame.
    void MoveGauge(int index, int x, int y, int initialX, int initialY, int windowWidth, int windowHeight);
    // Multiplies the gauge's scale.
    void SetGaugeScale(int index, double scalar);
    // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, -1 none.
    int GetSelectedResizeHandleIndex(int index, int x, int y, int windowWidth, int windowHeight);
    QString GetTelemetryEntryJSON();
    void EmitTelemetryEntryUpdated();
    int GetGaugeIndexByName(QString name);
    void SetGaugeVisible(int index, bool visible);
    double GetGaugeAlpha(int index);
    void SetGaugeAlpha(int index, double alpha);
    // Resizes the gauge by a corner handle to the mouse point, keeping the
    // opposite corner; a gauge stays above 50 pixels and below two thirds of
    // the frame each way.
    void CalculateNewGaugeScale(int gaugeIndex, int handleIndex, int mouseX, int mouseY, int windowWidth,
                                int windowHeight);
    double GetTelemetryEntryMaxSpeed();
    void GetGaugeTemplates(QString language);
    void GetGaugeNamesFromTemplate(QString language, QString templateName);

    int SetExportPropertyMaxFrameRate(uint rate, uint scale);
    int SetExportPropertyMinFrameRate(uint rate, uint scale);
    int SetExportPropertyMaxFrameDimensions(uint width, uint height);
    int SetExportPropertyMinFrameDimensions(uint width, uint height);
    int SetExportPropertyFrameAspectRatio(uint width, uint height);

    uint ExportPropertyFrameRate() { return exportProperties_.rate; }
    uint ExportPropertyFrameScale() { return exportProperties_.scale; }
    uint ExportPropertyFrameWidth() { return exportProperties_.width; }
    uint ExportPropertyFrameHeight() { return exportProperties_.height; }
    uint ExportPropertyAudioSampleRate() { return exportProperties_.audioSampleRate; }
    uint FrameExtractionPropertyFrameRate() { return frameExtractionProperties_.rate; }
    uint FrameExtractionPropertyFrameScale() { return frameExtractionProperties_.scale; }
    uint FrameExtractionPropertyWidth() { return frameExtractionProperties_.width; }
    uint FrameExtractionPropertyHeight() { return frameExtractionProperties_.height; }
    uint FrameExtractionPropertyAudioSampleRate() { return frameExtractionProperties_.audioSampleRate; }
    uint HighestResVisualPropertyFrameRate() { return highestResProperties_.rate; }
    uint HighestResVisualPropertyFrameScale() { return highestResProperties_.scale; }
    uint HighestResVisualPropertyFrameWidth() { return highestResProperties_.width; }
    uint HighestResVisualPropertyFrameHeight() { return highestResProperties_.height; }
    uint HighestResVisualPropertyAudioSampleRate() { return highestResProperties_.audioSampleRate; }

    quint32 GetFrameExtractionPropertyFrameRate() { return frameExtractionProperties_.rate; }
    quint32 GetFrameExtractionPropertyFrameScale() { return frameExtractionProperties_.scale; }
    quint32 GetFrameExtractionPropertyWidth() { return frameExtractionProperties_.width; }
    quint32 GetFrameExtractionPropertyHeight() { return frameExtractionProperties_.height; }
    quint32 GetFrameExtractionPropertyAudioSampleRate() { return frameExtractionProperties_.audioSampleRate; }
    quint32 GetHighestResVisualPropertyFrameRate() { return highestResProperties_.rate; }
    quint32 GetHighestResVisualPropertyFrameScale() { return highestResProperties_.scale; }
    quint32 GetHighestResVisualPropertyFrameWidth() { return highestResProperties_.width; }
    quint32 GetHighestResVisualPropertyFrameHeight() { return highestResProperties_.height; }
    quint32 GetHighestResVisualPropertyAudioSampleRate() { return highestResProperties_.audioSampleRate; }
    quint32 GetExportPropertyFrameRate() { return exportProperties_.rate; }
    quint32 GetExportPropertyFrameScale() { return exportProperties_.scale; }
    quint32 GetExportPropertyFrameWidth() { return exportProperties_.width; }
    quint32 GetExportPropertyFrameHeight() { return exportProperties_.height; }
    quint32 GetExportPropertyAudioSampleRate() { return exportProperties_.audioSampleRate; }

private slots:
    // The notification objects' signals, posted to the GUI thread.
    void emitPlaybackStopped();
    void emitPlayHead(double value, bool frameKnown, uint frame);

private:
    // Rate, scale, width, height and audio sample rate of one group.
    struct FrameProperties {
        uint32_t rate = 1001;
        uint32_t scale = 30000;
        uint32_t width = 1920;
        uint32_t height = 1080;
        uint32_t audioSampleRate = 48000;
    };
    using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;

    // Builds a playback playlist from a document. Returns: 0, or the code
    // of the failing step.
    Status CreatePlayList(const QString& text, bool swap, unsigned int aspectWidth, unsigned int aspectHeight,
                          PlayListPtr* playList);
    // The frame-extraction copy of a playback playlist; null on failure.
    PlayListPtr CreatePlayListCopy(SXMediaPlayerPlayList* playList);
    // Stops playback, closes files and flushes images. Returns: the stop's
    // code.
    Status StopAndFlush();
    // Detaches the engine when anything is loaded, forgetting both
    // playlists (state 0). Returns: 0, or the engine's code.
    Status DetachLoaded();
    // Stops, detaches and swaps in a pair, the engine showing the playback
    // playlist (state 3). Returns: 0, or the engine's code.
    Status SetPlayLists(SXMediaPlayerPlayList* playback, SXMediaPlayerPlayList* frameExtraction);
    // The suggested playback size for a playlist (swap exchanges the
    // aspect), an eighth without a page frame. Returns: the suggestion's code.
    Status SuggestPlayback(SXMediaPlayerPlayList* playList, bool swap, unsigned int aspectWidth,
                           unsigned int aspectHeight, FrameProperties* out, double* pixelAspect, bool* changed);
    // The export, highest-resolution and frame-extraction properties of the
    // loaded pair. Returns: 0, or the frame-extraction query's code.
    Status UpdateProperties();
    SXMediaPlayerPlayList* CurrentPlayList() const;
    // Stops and runs `change` with a visualizer object and its engine
    // visualizer. Returns: its code; 1 without engine; 2 for another object
    // or one without an engine visualizer.
    template <typename Change>
    int WithVisualizer(QObject* visualizer, Change change);
    // The playlist the engine shows: playback while the speed is not 0,
    // frame extraction while it is.
    SXMediaPlayerPlayList* GaugePlayList() const;
    // Runs `op` on the video entry under the list's play head with its
    // visual tracks locked. Returns: op's code; 1 without such an entry.
    template <typename Op>
    Status WithVideoEntry(SXMediaPlayerPlayList* list, Op op);
    // `op` on the current video entry, or on the playback and then the
    // frame-extraction playlist (a missing one skipped, a failure ending
    // the run).
    template <typename Op>
    Status WithCurrentVideo(Op op);
    template <typename Op>
    Status EditBoth(Op op);

    std::unique_ptr<SXMediaPlayer> player_;
    SXMediaPlayerPlayList* playback_ = nullptr;         // owned by a cache entry
    SXMediaPlayerPlayList* frameExtraction_ = nullptr;  // owned by a cache entry
    int resolution_ = 1;
    int jpegImportResolution_ = 6;
    bool defaultPlayListOwned_ = false;
    bool verbose_ = false;
    QString playListSource_;
    QString metaData_;
    Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* analytics_ = nullptr;  // lent
    struct ExportLimits {
        uint32_t maxRate = 1001, maxScale = 30000;
        uint32_t maxWidth = 1920, maxHeight = 1080;
        uint32_t minRate = 1001, minScale = 24000;
        uint32_t minWidth = 0, minHeight = 0;
        uint32_t aspectWidth = 0, aspectHeight = 0;
    } exportLimits_;
    FrameProperties exportProperties_;
    FrameProperties frameExtractionProperties_;
    FrameProperties highestResProperties_;
    LoadedPlayList loaded_ = LOADED_NONE;
    const std::string defaultKey_ = "DEFAULT";
    std::map<std::string, std::shared_ptr<PlayListCacheEntry>> cache_;
    std::string playListFileArgument_;
    QPointer<KavroEditQtAudiblizer> audiblizer_;
    // The gauge drag: the press point and the press point's offset from the
    // gauge's corner, in frame pixels.
    static constexpr double kGaugeOverhangDivisor = 3.0;
    bool dragPressKnown_ = false;
    int dragPressX_ = 0, dragPressY_ = 0;
    float dragOffsetX_ = 0, dragOffsetY_ = 0;  // the object whose output the engine holds
};
