// The orientation of media files: read, set and turned in place, in the
// movie's video track matrix (MOV and MP4) or the photo's EXIF orientation
// (JPEG), never by re-encoding.
//
// Static functions without state; one call works on one file. The movie
// library serialises its own file edits.
#pragma once

#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerOrientation.h"
#include "kavro/quicktime/QuickTime64FileUtilities.h"

namespace SXMediaPlayerFileUtilities {

class MediaFiles {
public:
    // The file's orientation. Returns 0; 2 for null, for a file type other
    // than MOV, MP4 and JPEG, or a name of no known type; 5 when a movie's
    // rotation cannot be read; the EXIF read's failure for a JPEG.
    static SXMediaPlayerError::Type GetOrientation(const std::string& file,
                                                   SXMediaPlayerEnums::Orientation* orientation);
    // Writes the orientation in place (a movie keeps only the turn).
    // Returns 0; 4 for another file type; 5 when a movie cannot be
    // rewritten; the EXIF write's result for a JPEG.
    static SXMediaPlayerError::Type SetOrientation(const std::string& file,
                                                   SXMediaPlayerEnums::Orientation orientation);
    // Turns the file's picture a quarter clockwise or counter-clockwise.
    // Returns 0; 4 for another file type; 5 when a movie cannot be
    // rewritten; the EXIF turn's result for a JPEG.
    static SXMediaPlayerError::Type IncreaseOrientation90CW(const std::string& file);
    static SXMediaPlayerError::Type IncreaseOrientation90CCW(const std::string& file);

    // The movie track's clockwise turn for an orientation (mirrored
    // orientations turn nothing), and the orientation of a turn.
    static QuickTime64FileUtilities::CardinalRotation TranslateToQuickTime64FileUtilitiesCardinalRotationCW(
        SXMediaPlayerEnums::Orientation orientation);
    static SXMediaPlayerEnums::Orientation TranslateToSXMediaPlayerEnumsOrientationCW(
        QuickTime64FileUtilities::CardinalRotation rotation);
};

}  // namespace SXMediaPlayerFileUtilities
