#include "kavro/playerplugin/KavroEditQtMediaMetadata.h"

#include <memory>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/entries/SXMediaPlayerFileInfoAudio.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerFileUtilities.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/json/cJSON.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"

using namespace SXMediaPlayerError;
using SXMediaPlayerFileUtilities::MediaFiles;
namespace E = SXMediaPlayerEnums;

KavroEditQtMediaMetadata::KavroEditQtMediaMetadata(QWebFrame* frame)
    : KavroJSInteropQt(frame, "KavroEditMediaMetadata") {}

void KavroEditQtMediaMetadata::ReadOrientation(const std::string& path) {
    E::Orientation value = E::ORIENTATION_NORMAL;
    if (MediaFiles::GetOrientation(path, &value) == ERROR_OKAY)
        orientation_ = static_cast<int>(value);
}

QObject* KavroEditQtMediaMetadata::Metadata(QString path) {
    const std::string file = path.toStdString();
    SXMediaPlayerFileInfoVideoEx video;
    videoValid_ = SXMediaPlayerImporterManager::GetFileInfoEx(file, &video) == ERROR_OKAY;
    if (!videoValid_)
        video = SXMediaPlayerFileInfoVideoEx();
    numFrames_ = videoValid_ ? int(video.numFrames) : 0;
    frameScale_ = videoValid_ ? int(video.frameScale) : 0;
    frameRate_ = videoValid_ ? int(video.frameRate) : 0;
    frameWidth_ = videoValid_ ? int(video.frameWidth) : 0;
    frameHeight_ = videoValid_ ? int(video.frameHeight) : 0;
    codecFourCC_ = videoValid_ ? int(video.codecFourCC) : 0;
    numStreams_ = videoValid_ ? int(video.numStreams) : 0;
    startingUniqueFrameNumber_ = videoValid_ ? int(video.startingUniqueFrameNumber) : 0;
    startingTimeCodeBase_ = videoValid_ ? int(video.timeCodeBase) : 0;
    startingTimeCode_ = videoValid_ ? QString::fromStdString(video.startingTimeCode) : QString();
    dropFrame_ = videoValid_ && video.dropFrame != 0;
    videoEncodeFormat_ = videoValid_ ? int(video.videoEncodeFormat) : 0;
    fileExists_ = fileFormatSupported_ = videoValid_;

    SXMediaPlayerFileInfoAudio audio;
    audioValid_ = SXMediaPlayerImporterAudibleManager::GetFileInfo(file, &audio) == ERROR_OKAY && !audio.tracks.empty();
    audioSampleRate_ = audioValid_ ? int(audio.tracks[0].sampleRate) : 0;
    audioDuration_ = audioValid_ ? int(audio.tracks[0].duration) : 0;
    audioDataFormat_ = audioValid_ ? int(audio.tracks[0].dataFormat) : 0;
    if (audioValid_)
        fileExists_ = fileFormatSupported_ = true;
    if (!videoValid_ && !audioValid_) {
        fileExists_ = SXMediaPlayerOSUtilities::DiskItemExists(file, nullptr);
        fileFormatSupported_ = false;
    }

    // Each file starts upright and without the camera's metadata: a file
    // whose orientation is not read does not show the previous file's.
    orientation_ = E::ORIENTATION_NORMAL;
    hasKavroMetadata_ = false;
    E::FileType type = E::FILETYPE_NONE;
    if (SXMediaPlayerImporterManager::GetFileType(file, &type) == ERROR_OKAY && type != E::FILETYPE_NONE) {
        if (type == E::FILETYPE_MOV || type == E::FILETYPE_MP4) {
            SXMediaPlayerMOVFileReader reader;
            if (reader.Open(file) == ERROR_OKAY) {
                hasKavroMetadata_ = reader.HasKavroMetadata();
                ReadOrientation(file);
                reader.Close();
            }
        } else {
            ReadOrientation(file);
        }
    }

    cJSON* json = cJSON_CreateObject();
    cJSON_AddStringToObject(json, "path", file.c_str());
    cJSON_AddNumberToObject(json, "num_frames", numFrames_);
    cJSON_AddNumberToObject(json, "frame_scale", frameScale_);
    cJSON_AddNumberToObject(json, "frame_rate", frameRate_);
    cJSON_AddNumberToObject(json, "audio_sample_rate", audioSampleRate_);
    char* text = cJSON_PrintUnformatted(json);
    const QString result = text ? QString::fromUtf8(text) : QStringLiteral("{}");
    cJSON_free(text);
    cJSON_Delete(json);
    emit MediaMetadataReady(result);
    return this;
}

int KavroEditQtMediaMetadata::SetOrientation(QString path, int orientation) {
    if (orientation < 1 || orientation > 8)
        return ERROR_INVALID_ARG;
    const Type status = MediaFiles::SetOrientation(path.toStdString(), static_cast<E::Orientation>(orientation));
    if (status == ERROR_OKAY)
        orientation_ = orientation;
    return status;
}

int KavroEditQtMediaMetadata::IncreaseOrientation90CW(QString path) {
    const std::string file = path.toStdString();
    const Type status = MediaFiles::IncreaseOrientation90CW(file);
    if (status == ERROR_OKAY)
        ReadOrientation(file);
    return status;
}

int KavroEditQtMediaMetadata::IncreaseOrientation90CCW(QString path) {
    const std::string file = path.toStdString();
    const Type status = MediaFiles::IncreaseOrientation90CCW(file);
    if (status == ERROR_OKAY)
        ReadOrientation(file);
    return status;
}
