#include "kavro/importers/SXMediaPlayerFileUtilities.h"

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"

using namespace SXMediaPlayerError;
using QuickTime64FileUtilities::CardinalRotation;
using SXMediaPlayerEnums::FileType;
using SXMediaPlayerEnums::Orientation;
using Jpeg = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG;

namespace SXMediaPlayerFileUtilities {

namespace {

enum class Kind { Movie, Jpeg, Other };

// The kind of the file by its name; the name's type failure when it has none.
SXMediaPlayerError::Type KindOf(const std::string& file, Kind* kind) {
    FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    if (SXMediaPlayerError::Type status = SXMediaPlayerImporterManager::GetFileType(file, &type); status != ERROR_OKAY)
        return status;
    if (type == SXMediaPlayerEnums::FILETYPE_MOV || type == SXMediaPlayerEnums::FILETYPE_MP4)
        *kind = Kind::Movie;
    else if (type == SXMediaPlayerEnums::FILETYPE_JPEG)
        *kind = Kind::Jpeg;
    else
        *kind = Kind::Other;
    return ERROR_OKAY;
}

// Runs the movie or the JPEG form by the file's kind; 4 for any other kind
// or a name of no type.
template <typename MovieFn, typename JpegFn>
SXMediaPlayerError::Type ByKind(const std::string& file, MovieFn movie, JpegFn jpeg) {
    Kind kind = Kind::Other;
    if (KindOf(file, &kind) != ERROR_OKAY)
        return ERROR_INVALID_OP;
    switch (kind) {
        case Kind::Movie:
            return movie() == 0 ? ERROR_OKAY : ERROR_OP_FAILED;
        case Kind::Jpeg:
            return jpeg();
        case Kind::Other:
            break;
    }
    return ERROR_INVALID_OP;
}

}  // namespace

CardinalRotation MediaFiles::TranslateToQuickTime64FileUtilitiesCardinalRotationCW(Orientation orientation) {
    switch (orientation) {
        case SXMediaPlayerEnums::ORIENTATION_ROTATE_180:
            return QuickTime64FileUtilities::Cardinal180;
        case SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW:
            return QuickTime64FileUtilities::Cardinal90CW;
        case SXMediaPlayerEnums::ORIENTATION_ROTATE_270_CW:
            return QuickTime64FileUtilities::Cardinal270CW;
        default:
            return QuickTime64FileUtilities::Cardinal0;
    }
}

Orientation MediaFiles::TranslateToSXMediaPlayerEnumsOrientationCW(CardinalRotation rotation) {
    switch (rotation) {
        case QuickTime64FileUtilities::Cardinal90CCW:
        case QuickTime64FileUtilities::Cardinal270CW:
            return SXMediaPlayerEnums::ORIENTATION_ROTATE_270_CW;
        case QuickTime64FileUtilities::Cardinal90CW:
        case QuickTime64FileUtilities::Cardinal270CCW:
            return SXMediaPlayerEnums::ORIENTATION_ROTATE_90_CW;
        case QuickTime64FileUtilities::Cardinal180:
            return SXMediaPlayerEnums::ORIENTATION_ROTATE_180;
        default:
            return SXMediaPlayerEnums::ORIENTATION_NORMAL;
    }
}

SXMediaPlayerError::Type MediaFiles::GetOrientation(const std::string& file, Orientation* orientation) {
    if (orientation == nullptr)
        return ERROR_INVALID_ARG;
    Kind kind = Kind::Other;
    if (SXMediaPlayerError::Type status = KindOf(file, &kind); status != ERROR_OKAY)
        return status;
    if (kind == Kind::Movie) {
        CardinalRotation rotation = QuickTime64FileUtilities::Cardinal0;
        if (QuickTime64FileUtilities::ReadVideoCardinalRotationCW(file, &rotation) != 0)
            return ERROR_OP_FAILED;
        *orientation = TranslateToSXMediaPlayerEnumsOrientationCW(rotation);
        return ERROR_OKAY;
    }
    if (kind == Kind::Jpeg) {
        Jpeg::EXIFData data;
        if (SXMediaPlayerError::Type status = Jpeg::ReadEXIFData(file, &data); status != ERROR_OKAY)
            return status;
        *orientation = static_cast<Orientation>(data.Orientation());
        return ERROR_OKAY;
    }
    return ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type MediaFiles::SetOrientation(const std::string& file, Orientation orientation) {
    return ByKind(
        file,
        [&] {
            return QuickTime64FileUtilities::UpdateVideoCardinalRotation(
                file, TranslateToQuickTime64FileUtilitiesCardinalRotationCW(orientation));
        },
        [&] {
            Jpeg::EXIFData data;
            data.SetOrientation(static_cast<EXIFOrientaton>(orientation));
            return Jpeg::WriteEXIFData(file, &data);
        });
}

SXMediaPlayerError::Type MediaFiles::IncreaseOrientation90CW(const std::string& file) {
    return ByKind(
        file, [&] { return QuickTime64FileUtilities::Rotate90CW(file); },
        [&] { return Jpeg::RotateJPEGClockwise(file); });
}

SXMediaPlayerError::Type MediaFiles::IncreaseOrientation90CCW(const std::string& file) {
    return ByKind(
        file, [&] { return QuickTime64FileUtilities::Rotate90CCW(file); },
        [&] { return Jpeg::RotateJPEGCounterClockwise(file); });
}

}  // namespace SXMediaPlayerFileUtilities
