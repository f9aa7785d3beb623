/*
 * Answers questions about media files by handing each one to the probe last installed, held in an
 * atomic pointer. Each call loads the pointer once and uses that copy, so the null test and the
 * call after it see the same probe. With no probe, the status-returning calls give
 * ERROR_INVALID_OP and leave their outputs alone.
 */
#include "kavro/entries/SXMediaPlayerMediaProbe.h"

#include <atomic>

namespace {

std::atomic<SXMediaPlayerMediaProbe*> installed{nullptr};

}  // namespace

using Status = SXMediaPlayerMediaProbe::Status;

void SXMediaPlayerMediaProbe::Install(SXMediaPlayerMediaProbe* probe) {
    // Nothing here deletes the probe, so its owner has to keep it alive until no call can still be
    // using it.
    installed.store(probe);
}

Status SXMediaPlayerMediaProbe::GetFileType(const std::string& path, SXMediaPlayerEnums::FileType* type) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe ? probe->FileType(path, type) : SXMediaPlayerError::ERROR_INVALID_OP;
}

Status SXMediaPlayerMediaProbe::GetVideoFileInfo(const std::string& path, SXMediaPlayerFileInfoVideoEx* info) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe ? probe->VideoFileInfo(path, info) : SXMediaPlayerError::ERROR_INVALID_OP;
}

// No probe reads as an unsupported code, so a false answer does not tell a missing probe from a
// refused code.
bool SXMediaPlayerMediaProbe::SupportsVideoFourcc(unsigned int code) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe && probe->VideoFourccSupported(code);
}

Status SXMediaPlayerMediaProbe::GetAudioFileInfo(const std::string& path, SXMediaPlayerFileInfoAudio* info) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe ? probe->AudioFileInfo(path, info) : SXMediaPlayerError::ERROR_INVALID_OP;
}

bool SXMediaPlayerMediaProbe::SupportsAudioDataFormat(unsigned int format) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe && probe->AudioDataFormatSupported(format);
}

Status SXMediaPlayerMediaProbe::GetThumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                                             unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                             SXMediaPlayerEnums::BitDepth bitDepth,
                                             SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image) {
    SXMediaPlayerMediaProbe* probe = installed.load();
    return probe ? probe->Thumbnail(path, sourceFrame, width, height, colorSpace, bitDepth, userData, image)
                 : SXMediaPlayerError::ERROR_INVALID_OP;
}
