// The importer manager's file-level questions: a file's type by its name,
// the information of its video, and the codecs the engine imports.
//
// The functions hold no state and take no lock; any thread.
#pragma once

#include <string>

#include "kavro/importers/SXMediaPlayerFileInfo.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;

class SXMediaPlayerImporterManager {
public:
    // Four-character codes, the first character in the most significant byte.
    static constexpr unsigned int kFourCCSXHD = SXMediaPlayerFourCC::kSXHD;
    static constexpr unsigned int kFourCCSXHDSwapped = SXMediaPlayerFourCC::kSXHDSwapped;
    static constexpr unsigned int kFourCCsxhdSwapped = SXMediaPlayerFourCC::kSxhdSwapped;
    static constexpr unsigned int kFourCCAVC1 = SXMediaPlayerFourCC::kAVC1;
    static constexpr unsigned int kFourCCJPEG = SXMediaPlayerFourCC::kJPEG;
    static constexpr unsigned int kFourCCPNG = SXMediaPlayerFourCC::kPNG;

    // The type from the first of ".mov", ".avi", ".mp4", ".mxf", ".mts",
    // ".m2ts", ".m2t", ".jpg", ".jpeg", ".png" found anywhere in the name
    // (without regard to case). Returns 0; 2 for a null output or no match
    // (type 0 then).
    static SXMediaPlayerError::Type GetFileType(const std::string& path, SXMediaPlayerEnums::FileType* type);

    // Codec, frame count, size, rate and scale of a MOV or MP4 file (JPEG
    // and PNG stills: only the codec). Returns 0; 2 for a null record or
    // another type; the movie reader's failure (with 0x10000) or the first
    // failing query.
    static SXMediaPlayerError::Type GetFileInfo(const std::string& path, SXMediaPlayerFileInfoVideo* info);
    // The plain information, then what the codec adds: the number of
    // streams (1) and, from a time-code track, the starting time code. A
    // still is one frame with its size from the file's header (no time
    // base; no embedded preview is read yet, so its size is 0 x 0). Returns
    // 0, GetFileInfo's failure, or 7 for a still whose header cannot be
    // read.
    static SXMediaPlayerError::Type GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);

    // Decodes source frame `sourceFrame` (in presentation order) of a movie
    // file into the image at the requested size, as 8-bit RGBA (colour space
    // 3) or BGRA (6). The user data (the clip's metadata tuples and look) may
    // be null; H.264 frames are decoded without it, as the platform's asset
    // reader does. Returns 0; 2 for a null image, a zero size, another
    // format, a file that does not open or has no video; 7 when the frame
    // cannot be read or decoded; the image's allocation failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                 SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image);

    // True when a video importer takes the code: the intermediate codec's
    // three forms of "SXHD", or "avc1".
    static bool SupportsFourcc(unsigned int code);
};
