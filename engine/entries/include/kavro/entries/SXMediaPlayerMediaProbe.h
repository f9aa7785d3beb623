// What the model asks about a media file: before an entry takes it, the
// file's kind, its video and audio information, and whether the importers
// read its codec and sample format; then a video entry's thumbnail. The model reads no media itself: the
// importers answer through the probe they install
// (SXMediaPlayerImporterManager::InstallMediaProbe, which every program that
// links the engine calls before main). Without a probe every question fails
// with ERROR_INVALID_OP and nothing is supported.
//
// Threading: the probe is installed before any entry is made and lives for
// the process; its questions may be asked from any thread.
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/entries/SXMediaPlayerFileInfoAudio.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;

class SXMediaPlayerMediaProbe {
public:
    using Status = SXMediaPlayerError::Type;

    virtual ~SXMediaPlayerMediaProbe() = default;

    // The answers, as SXMediaPlayerImporterManager's GetFileType,
    // GetFileInfoEx, SupportsFourcc and GetThumbnail (with the clip's user
    // data) and SXMediaPlayerImporterAudibleManager's GetFileInfo and
    // SupportsDataFormat give them.
    virtual Status FileType(const std::string& path, SXMediaPlayerEnums::FileType* type) = 0;
    virtual Status VideoFileInfo(const std::string& path, SXMediaPlayerFileInfoVideoEx* info) = 0;
    virtual bool VideoFourccSupported(unsigned int code) = 0;
    virtual Status AudioFileInfo(const std::string& path, SXMediaPlayerFileInfoAudio* info) = 0;
    virtual bool AudioDataFormatSupported(unsigned int format) = 0;
    virtual Status Thumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                             unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                             SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData,
                             SXMediaPlayerImage* image) = 0;

    // Installs the probe (lent; it must outlive every question), replacing
    // any before it; null uninstalls.
    static void Install(SXMediaPlayerMediaProbe* probe);

    // The questions asked of the installed probe; without one: ERROR_INVALID_OP
    // and false.
    static Status GetFileType(const std::string& path, SXMediaPlayerEnums::FileType* type);
    static Status GetVideoFileInfo(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);
    static bool SupportsVideoFourcc(unsigned int code);
    static Status GetAudioFileInfo(const std::string& path, SXMediaPlayerFileInfoAudio* info);
    static bool SupportsAudioDataFormat(unsigned int format);
    static Status GetThumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                               unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData,
                               SXMediaPlayerImage* image);
};
