// KavroEditQtMediaMetadata: the page object "KavroEditMediaMetadata", through
// which the player page learns a media file's properties (frames, rate, size,
// codec, time code, audio format, orientation) and turns a clip or photo in
// place.
//
// Ownership: made and deleted by the plug-in view. Threading: GUI thread.
#pragma once

#include <QtCore/QString>

#include "kavro/pluginshell/KavroJSInteropQt.h"

class KavroEditQtMediaMetadata : public KavroJSInteropQt {
    Q_OBJECT
    Q_PROPERTY(int num_frames READ num_frames)
    Q_PROPERTY(int frame_scale READ frame_scale)
    Q_PROPERTY(int frame_rate READ frame_rate)
    Q_PROPERTY(int frame_width READ frame_width)
    Q_PROPERTY(int frame_height READ frame_height)
    Q_PROPERTY(int codec_fourcc READ codec_fourcc)
    Q_PROPERTY(int num_streams READ num_streams)
    Q_PROPERTY(int starting_unique_frame_number READ starting_unique_frame_number)
    Q_PROPERTY(int starting_time_code_base READ starting_time_code_base)
    Q_PROPERTY(QString starting_time_code READ starting_time_code)
    Q_PROPERTY(bool starting_time_code_drop_frame READ starting_time_code_drop_frame)
    Q_PROPERTY(int video_encode_format READ video_encode_format)
    Q_PROPERTY(int audio_sample_rate READ audio_sample_rate)
    Q_PROPERTY(int audio_duration READ audio_duration)
    Q_PROPERTY(int audio_data_format READ audio_data_format)
    Q_PROPERTY(bool file_exists READ file_exists)
    Q_PROPERTY(bool file_format_supported READ file_format_supported)
    Q_PROPERTY(bool video_properties_valid READ video_properties_valid)
    Q_PROPERTY(bool audio_properties_valid READ audio_properties_valid)
    Q_PROPERTY(bool has_kavro_metadata READ has_kavro_metadata)
    Q_PROPERTY(int orientation READ orientation)
public:
    explicit KavroEditQtMediaMetadata(QWebFrame* frame);

    int num_frames() const { return numFrames_; }
    int frame_scale() const { return frameScale_; }
    int frame_rate() const { return frameRate_; }
    int frame_width() const { return frameWidth_; }
    int frame_height() const { return frameHeight_; }
    int codec_fourcc() const { return codecFourCC_; }
    int num_streams() const { return numStreams_; }
    int starting_unique_frame_number() const { return startingUniqueFrameNumber_; }
    int starting_time_code_base() const { return startingTimeCodeBase_; }
    QString starting_time_code() const { return startingTimeCode_; }
    bool starting_time_code_drop_frame() const { return dropFrame_; }
    int video_encode_format() const { return videoEncodeFormat_; }
    int audio_sample_rate() const { return audioSampleRate_; }
    int audio_duration() const { return audioDuration_; }
    int audio_data_format() const { return audioDataFormat_; }
    bool file_exists() const { return fileExists_; }
    bool file_format_supported() const { return fileFormatSupported_; }
    bool video_properties_valid() const { return videoValid_; }
    bool audio_properties_valid() const { return audioValid_; }
    bool has_kavro_metadata() const { return hasKavroMetadata_; }
    int orientation() const { return orientation_; }

signals:
    // {"path", "num_frames", "frame_scale", "frame_rate", "audio_sample_rate"},
    // unformatted, at the end of every Metadata call.
    void MediaMetadataReady(QString jsonResult);

public slots:
    // Fills the properties from the file and emits MediaMetadataReady.
    // Returns: this object.
    QObject* Metadata(QString path);
    // Returns: the write's status code; on 0 `orientation` takes the value.
    int SetOrientation(QString path, int orientation);
    // Returns: the turn's status code; on 0 `orientation` is read back.
    int IncreaseOrientation90CW(QString path);
    int IncreaseOrientation90CCW(QString path);

private:
    void ReadOrientation(const std::string& path);

    int numFrames_ = 0;
    int frameScale_ = 0;
    int frameRate_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int codecFourCC_ = 0;
    int numStreams_ = 0;
    int startingUniqueFrameNumber_ = 0;
    int startingTimeCodeBase_ = 0;
    QString startingTimeCode_;
    bool dropFrame_ = false;
    int videoEncodeFormat_ = 0;
    int audioSampleRate_ = 0;
    int audioDuration_ = 0;
    int audioDataFormat_ = 0;
    bool fileExists_ = false;
    bool fileFormatSupported_ = false;
    bool videoValid_ = false;
    bool audioValid_ = false;
    bool hasKavroMetadata_ = false;
    int orientation_ = 0;
};
