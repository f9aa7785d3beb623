// The single-JPEG writer: stores one rendered frame as a JPEG still,
// compressed with libjpeg-turbo at quality 100, with an EXIF block of its
// own (size, sRGB, orientation 1, make) in place of the JFIF header. With
// the discontiguous cadence an export writes one still per node. The
// format is fixed (BGRA, 8 bits); the writer takes no audio, pushes
// (the exporter hands it each frame) and never raises the running flag.
//
// The same class carries the EXIF services of photos: reading a photo's
// orientation and GPS position, and turning a photo by rewriting its EXIF
// orientation in place, never by re-encoding the picture. EXIF blocks are
// read and made with libexif; the in-place edit walks the JPEG markers and
// the TIFF directories itself. A file without an orientation reads as
// orientation 1; writing one inserts an EXIF block (or the orientation tag
// into the block the file has).
//
// Diagnostics of the EXIF services go to standard output. Threading:
// EncodeAndWrite runs on the exporter's thread, one frame at a time; the
// static services keep no state, one call works on one file.
#pragma once

#include <libexif/exif-data.h>

#include <cstdint>
#include <string>

#include "kavro/export/SXMediaPlayerExporterEncoderFileWriter.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG
    : public SXMediaPlayerExporterEncoderFileWriterAbstractedChain {
public:
    SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG() = default;

    // Nothing to start or stop. Return: 0.
    Type Start() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type Stop() override { return SXMediaPlayerError::ERROR_OKAY; }
    // Stop's result.
    Type Cancel() override { return Stop(); }
    Type ErrorOut(Type /*code*/) override { return Stop(); }
    bool SupportsAudio() override { return false; }
    bool IsValid() override { return ownValid_; }

    // Writes the image the render requirements name (1 the stereo display
    // type, 4 the image type 0x8000, a single bit of 8..0x20000 that type)
    // as a JPEG still to the file name: a temporary file beside it, renamed
    // over it once the still is whole. On success the linked exporter takes
    // the images and the chunk back and the set is deleted; on failure the
    // caller keeps both and no file is left behind. The third argument is
    // not used. Returns: 0; 1 when invalid, without an exporter link or for
    // a requirement that names no image type; 2 for a null set or no image
    // of that type; 5 for an image of another size or format, failed image
    // queries, no compressed data or a short write; 6 when the EXIF block
    // cannot be made; 7 when the file cannot be made; the copy's or the
    // conversion's failure.
    Type EncodeAndWrite(SXMediaPlayerImageSetAsyncPipeline* imageSet, SXMediaPlayerAudioChunk* audioChunk,
                        unsigned int value) override;

    // A photo's orientation (EXIF tag 274) and GPS position.
    class EXIFData {
    public:
        // The eight orientations of the EXIF standard.
        enum EXIFOrientaton : int {
            kNormal = 1,
            kMirrorHorizontal = 2,
            kRotate180 = 3,
            kMirrorVertical = 4,
            kMirrorHorizontalRotate270CW = 5,
            kRotate90CW = 6,
            kMirrorHorizontalRotate90CW = 7,
            kRotate270CW = 8,
        };

        // Stores the value. Returns 0.
        SXMediaPlayerError::Type SetOrientation(EXIFOrientaton value) {
            orientation_ = value;
            return SXMediaPlayerError::ERROR_OKAY;
        }
        EXIFOrientaton Orientation() const { return orientation_; }

        double latitude = 0;   // degrees, south negative
        double longitude = 0;  // degrees, west negative
        bool gpsValid = false;

    private:
        EXIFOrientaton orientation_ = kNormal;
    };

    // Reads the orientation (kept when it cannot be read) and the GPS
    // position. Returns 0; 2 for null; 5 when the orientation cannot be read.
    static SXMediaPlayerError::Type ReadEXIFData(const std::string& path, EXIFData* data);
    // Writes the record's orientation into the file in place (GPS is not
    // written). Returns 0; 2 for null; 5 when the write fails.
    static SXMediaPlayerError::Type WriteEXIFData(const std::string& path, const EXIFData* data);
    // Turns the photo a quarter clockwise or counter-clockwise by its
    // orientation. Returns 0; 5 when the orientation cannot be read or
    // written.
    static SXMediaPlayerError::Type RotateJPEGClockwise(const std::string& path);
    static SXMediaPlayerError::Type RotateJPEGCounterClockwise(const std::string& path);

private:
    bool ownValid_ = true;
};

using EXIFOrientaton = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG::EXIFData::EXIFOrientaton;

// Orientation steps; a value outside 1..8 prints a message and gives 1.
EXIFOrientaton FlipHorizontal(EXIFOrientaton orientation);
EXIFOrientaton FlipVertical(EXIFOrientaton orientation);
EXIFOrientaton NextOrientationCW(EXIFOrientaton orientation);
EXIFOrientaton NextOrientationCCW(EXIFOrientaton orientation);

// Reads (write false) or sets (write true) the orientation of the JPEG file
// in place. Reading stores the value found; writing takes the new value
// from *orientation and, when the file held one, leaves the old value there.
// Returns whether it succeeded.
bool ParseExifOrientationData(const std::string& path, EXIFOrientaton* orientation, bool write);
// The GPS position of the file's EXIF block; (0, 0) and false when it has
// none or it is incomplete.
bool GetExifLatitudeAndLongitude(const std::string& path, double& latitude, double& longitude);
// Degrees + minutes ÷ 60 + seconds ÷ 3600 from the entry's three unsigned
// rationals; 0 for an entry that does not hold three (a zero denominator
// counts as 0).
double LatLonDMSToDouble(ExifEntry* entry, ExifByteOrder byteOrder);
// The entry of the tag in the directory, made with libexif's defaults when
// there is none (the directory keeps the only reference); null when it
// cannot be made.
ExifEntry* init_tag(ExifData* exifData, ExifIfd ifd, ExifTag tag);
// Truncates the file to the size. Returns true on success.
bool TruncateFile(const std::string& path, uint64_t size);
