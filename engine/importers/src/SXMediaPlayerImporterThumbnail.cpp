// Thumbnails of movie files, by the codec the file's video track names: the
// intermediate codec's and the H.264 importer's own paths.
#include <memory>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

// The codec of the file's video track: 0 for a file the engine's readers do
// not open by type. Returns: 0; the open or codec query's failure.
SXMediaPlayerError::Type ReadCodec(const std::string& path, unsigned int* codec) {
    *codec = 0;
    std::unique_ptr<SXMediaPlayerFileReader> reader = SXMediaPlayerImporterManager::MakeVideoFileReader(path);
    // No reader for this path is not an error here: the codec stays 0 and the caller decides what
    // that means.
    if (!reader)
        return ERROR_OKAY;
    SXMediaPlayerError::Type status = reader->Open(path);
    if (status != ERROR_OKAY)
        return status;
    // The status is kept instead of returned directly, so the reader is closed even when the query
    // fails.
    status = reader->GetVideoCodecType(codec);
    reader->Close();
    return status;
}

}  // namespace

// Opens the file briefly to learn its codec, then passes the request to the importer that supports
// it, which gets the path and not the reader. The importers are asked in a fixed order and the
// first to accept the codec wins.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                    unsigned int width, unsigned int height,
                                                                    E::ColorSpace colorSpace, E::BitDepth bitDepth,
                                                                    SXMediaPlayerImage* image) {
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    unsigned int codec = 0;
    // A file that has a reader but fails to open or to name its codec ends here with that error,
    // and no importer is tried.
    if (const SXMediaPlayerError::Type status = ReadCodec(path, &codec); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(codec))
        return SXMediaPlayerImporterSXHD::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth, image);
    if (SXMediaPlayerImporterH264MacVTB::SupportsFourcc(codec))
        return SXMediaPlayerImporterH264MacVTB::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth,
                                                             image);
    // Reached with 0 when ReadCodec found no reader for the path, so the streaming importer takes
    // such files. A nonzero codec that neither importer supports falls through to
    // ERROR_INVALID_ARG.
    if (codec == 0)
        return SXMediaPlayerImporterAVCStreaming::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth);
    return ERROR_INVALID_ARG;
}

// Chooses by codec as the overload above does, but also hands userData on to the importer. It has
// no streaming route, so a path without a reader, whose codec is 0, ends in ERROR_INVALID_ARG
// unless one of the two importers accepts 0.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetThumbnail(const std::string& path, unsigned int frameIndex,
                                                                    unsigned int width, unsigned int height,
                                                                    E::ColorSpace colorSpace, E::BitDepth bitDepth,
                                                                    SXMediaPlayerImporterUserData* userData,
                                                                    SXMediaPlayerImage* image) {
    // Checked before the file is touched, so a call without a target image costs no file access.
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    unsigned int codec = 0;
    if (const SXMediaPlayerError::Type status = ReadCodec(path, &codec); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(codec))
        return SXMediaPlayerImporterSXHD::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth, userData,
                                                       image);
    if (SXMediaPlayerImporterH264MacVTB::SupportsFourcc(codec))
        return SXMediaPlayerImporterH264MacVTB::GetThumbnail(path, frameIndex, width, height, colorSpace, bitDepth,
                                                             userData, image);
    return ERROR_INVALID_ARG;
}
