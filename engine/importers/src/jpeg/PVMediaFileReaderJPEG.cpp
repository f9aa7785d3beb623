/*
 * Walks a JPEG's markers once and keeps the frame size, the EXIF values and the place of the scan
 * data for later queries. Open creates the file object and hands it to Parse, which passes an Exif
 * segment to ReadExifSegment and calls DecodeMakerNote after the walk, when the camera's
 * generation is known. The screennail is fetched on first demand: FindScreennail loads it from the
 * APP2 place noted by the walk, and ParseScreennail walks those bytes in memory. The file, its
 * buffer and the results are shared members without a lock, so one reader serves one thread at a
 * time.
 */
#include "kavro/importers/PVMediaFileReaderJPEG.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "KavroCameraTables.h"
#include "TIFFBlock.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

namespace R = PVMediaFileReaderResult;
using namespace PVMediaFileReaderJPEGHelpers;

namespace {

// Markers are compared as the two file bytes read big-endian, so the 0xFF byte is part of each
// value.
constexpr uint16_t kSOI = 0xFFD8;
constexpr uint16_t kEOI = 0xFFD9;
constexpr uint16_t kSOS = 0xFFDA;
constexpr uint16_t kAPP1 = 0xFFE1;
constexpr uint16_t kAPP2 = 0xFFE2;
// Cannot collide with a real segment length, which has 16 bits.
constexpr int64_t kInvalidMarker = std::numeric_limits<int64_t>::max();

// EXIF tags read here.
enum Tag : uint16_t {
    // Tag numbers are only unique within a directory: 1 to 4 are looked for in the GPS directory
    // alone.
    kImageWidth = 256,
    kImageLength = 257,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kSoftware = 305,
    kDateTime = 306,
    kExifIFDPointer = 34665,
    kGPSIFDPointer = 34853,
    kGPSLatitudeRef = 1,
    kGPSLatitude = 2,
    kGPSLongitudeRef = 3,
    kGPSLongitude = 4,
    kMakerNote = 37500,
    kPixelXDimension = 40962,
    kPixelYDimension = 40963,
    kFocalLengthIn35mmFilm = 41989,
};

// Interval codes by settings word 1, bits 0-3.
constexpr int32_t kBurstInterval[16] = {26, 26, 26, 26, 26, 26, 26, 26, 0, 0, 0, 0, 0, 0, 0, 0};
// Each table has 16 entries because the index is a four-bit field, which is why no bounds check is
// needed where it is read.
constexpr int32_t kTimeLapseInterval[16] = {4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t kNightLapseInterval[16] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 0, 0, 0, 0, 0};

// Whether a marker starts a frame header of a coding process the decoder
// reads: baseline, extended and progressive Huffman coding, sequential and
// progressive arithmetic coding. The lossless and hierarchical processes
// (C3, C5-C7, CB, CD-CF) are refused by the decoder; their sizes are not
// taken. C4 and CC hold tables; C8 is reserved.
bool IsDecodableFrameHeader(uint16_t marker) {
    switch (marker) {
        case 0xFFC0:
        case 0xFFC1:
        case 0xFFC2:
        case 0xFFC9:
        case 0xFFCA:
            return true;
        default:
            return false;
    }
}

// Markers that stand alone, without a segment length.
bool HasLength(uint16_t marker) {
    // 0x0000 and 0xFFFF count as standing alone too, so a walk steps over such bytes two at a time
    // instead of stopping.
    return !(marker == 0x0000 || (marker >= 0xFFD0 && marker <= 0xFFD9) || marker == 0xFFFF);
}

int ReadError(int place) {
    std::fprintf(stderr, "File Read error @ line:%d\n", place);
    return R::kReadError;
}

int InvalidMarker(uint16_t marker, int64_t offset) {
    std::fprintf(stderr, "Invlaid Marker: 0x%04x at file offset:%lld!\n", marker, static_cast<long long>(offset));
    return R::kReadError;
}

int SOINotFirst() {
    std::fprintf(stderr, "SOI not the first marker Found!\n");
    return R::kSOINotFirst;
}

// The marker at the start of `available` bytes, with its length when it
// has one. Returns 0, or 7 for an invalid marker or a bad segment (length
// bytes missing, or a length below 2).
int MarkerAt(const uint8_t* bytes, uint64_t available, int64_t offset, uint16_t* marker, int64_t* length) {
    // Missing length bytes are replaced by zeros so that four bytes can always be read. The caller
    // has to provide at least two.
    const uint8_t head[4] = {bytes[0], bytes[1], available > 2 ? bytes[2] : uint8_t{0},
                             available > 3 ? bytes[3] : uint8_t{0}};
    *length = get_marker_and_length(marker, head);
    if (*length == kInvalidMarker)
        return InvalidMarker(*marker, offset);
    // The length field counts its own two bytes but not the marker, so 2 is the least possible
    // value and a whole segment takes length + 2 bytes.
    if (HasLength(*marker) && (available < 4 || *length < 2))
        return ReadError(__LINE__);
    return R::kOkay;
}

// Field of view from the focal length in 35 mm film; 0 means unknown.
int32_t FieldOfView(uint32_t focal) {
    if (focal == 0)
        return 0;
    // A focal length of 15 gives about 110 degrees and code 1, 24 gives about 84 and code 2, and
    // 35 gives about 63 and code 3.
    const float angle = 2.0f * std::atan(21.635f / static_cast<float>(focal)) * 180.0f / 3.14159f;
    if (angle > 100.0f)
        return 1;
    if (angle > 70.0f)
        return 2;
    return angle > 0.0f ? 3 : 0;
}

// Degrees from three rationals; false when one cannot be read.
bool Degrees(const TIFFBlock& tiff, const TIFFBlock::Entry& entry, double* degrees) {
    // Read into locals first, so the caller's value stays untouched when one part fails. Parts 51,
    // 30 and 36 give 51 + 0.5 + 0.01 = 51.51.
    double d = 0, m = 0, s = 0;
    if (!tiff.Rational(entry, 0, &d) || !tiff.Rational(entry, 1, &m) || !tiff.Rational(entry, 2, &s))
        return false;
    *degrees = d + m / 60.0 + s / 3600.0;
    return true;
}

// The frame size of a frame header segment (at least 9 bytes), each where not
// known yet.
void TakeFrameSize(const uint8_t* sof, int32_t* width, int32_t* height) {
    // A frame header holds the marker, the length and one precision byte before the height at 5
    // and the width at 7. The bytes 02 D0 give 720. A size that is already known, from EXIF or an
    // earlier header, is kept.
    if (*height < 1)
        *height = sof[5] << 8 | sof[6];
    if (*width < 1)
        *width = sof[7] << 8 | sof[8];
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    return get_integer32(bytes, 0, 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers

namespace PVMediaFileReaderJPEGHelpers {

// Needs four readable bytes. The result is the length as stored, 0 for a marker that stands alone,
// or kInvalidMarker.
int64_t get_marker_and_length(uint16_t* marker, const uint8_t* bytes) {
    *marker = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    // Has to come before the 0xFF test, which would otherwise refuse 0x0000.
    if (!HasLength(*marker))
        return 0;
    // FF 00 is how scan data writes a plain FF byte, so it is not a marker.
    if ((*marker >> 8) != 0xFF || *marker == 0xFF00)
        return kInvalidMarker;
    return bytes[2] << 8 | bytes[3];
}

// Returns 0 when all bytes came, -2 when the range passes the end of the file, and -1 for any
// other failure. In a file of 100 bytes, 8 bytes asked for at 96 deliver 4 and give -2, and a
// caller may still use those 4.
int read_file_bytes(FileIO* file, int64_t offset, uint32_t count, uint8_t* buffer, uint32_t* read) {
    *read = 0;
    if (file == nullptr || offset < 0)
        return -1;
    uint64_t delivered = 0;
    const uint32_t status = file->read(buffer, count, &delivered, offset);
    *read = static_cast<uint32_t>(delivered);
    if (delivered == count)
        return status == 0 ? 0 : -1;
    const int64_t size = get_file_size(file);
    if (size < 0)
        return -1;
    return offset + int64_t{count} <= size ? -1 : -2;
}

// Finds the size by seeking to the end and back, so it moves the shared file pointer for a moment.
// Failing to restore the position also gives -1.
int64_t get_file_size(FileIO* file) {
    if (file == nullptr || !file->isOpen())
        return -1;
    const int64_t here = file->getFilePointerOffset();
    if (here < 0 || file->setFilePointerOffset(0, FIO_SetFPosFromEnd) != 0)
        return -1;
    const int64_t size = file->getFilePointerOffset();
    if (file->setFilePointerOffset(here, FIO_SetFPosFromStart) != 0)
        return -1;
    return size;
}

// Order 1 is big-endian and any other value little-endian: the bytes 12 34 give 0x1234 or 0x3412.
// The caller makes sure that the bytes exist.
uint16_t get_integer16(const uint8_t* bytes, uint32_t offset, int order) {
    const uint8_t* p = bytes + offset;
    return order == 1 ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t get_integer32(const uint8_t* bytes, uint32_t offset, int order) {
    const uint8_t* p = bytes + offset;
    if (order == 1)
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

}  // namespace PVMediaFileReaderJPEGHelpers

// The texts are literals that must not be freed, and an unlisted code gives a text too, not null.
const char* PVMediaFileReaderResult::ResultText(int code) {
    switch (code) {
        case kOkay:
            return "kOkay";
        case kNotParsedOrNoData:
            return "kNotParsedOrNoData";
        case kReadError:
            return "kReadError";
        case kNotAvailable:
            return "kNotAvailable";
        case kAlreadyOpen:
            return "kAlreadyOpen";
        case kScreennailNotParsed:
            return "kScreennailNotParsed";
        case kNoFirmwareVersion:
            return "kNoFirmwareVersion";
        case kSOINotFirst:
            return "kSOINotFirst";
        case kBadTIFFMagic:
            return "kBadTIFFMagic";
        case kBadTIFFByteOrder:
            return "kBadTIFFByteOrder";
        case kNoScreennail:
            return "kNoScreennail";
        default:
            return "unknown";
    }
}

// ---------------------------------------------------------------------------
// Opening and closing

PVMediaFileReaderJPEG::~PVMediaFileReaderJPEG() {
    Close();
}

int PVMediaFileReaderJPEG::Open(const std::string& path) {
    // Parse sets parsed_ even when the walk fails, so after a bad file Close has to be called
    // before Open is accepted again.
    if ((file_ != nullptr && file_->isOpen()) || parsed_)
        return R::kAlreadyOpen;
    if (file_ != nullptr && ownsFile_)
        delete file_;
    ownsFile_ = true;
    file_ = new FileIO();
    // A file that does not open is found by the walk's first read.
    file_->openRead(path.c_str());
    return Parse(file_);
}

int PVMediaFileReaderJPEG::Close() {
    // A file object passed to Parse by a caller who owns it is neither closed nor deleted here,
    // only forgotten.
    if (file_ != nullptr && ownsFile_) {
        file_->close();
        delete file_;
    }
    file_ = nullptr;
    ownsFile_ = false;
    CleanupMemory();
    // What the walk read goes with the file; the screennail flags stay.
    width_ = height_ = -1;
    statusFlag1_ = statusFlag2_ = makerCamera_ = gpsValid_ = false;
    dateTime_.clear();
    modelName_.clear();
    shortModelName_.clear();
    firmwareVersion_.clear();
    series_ = product_ = modelNumber_ = -1;
    deviceType_ = fieldOfView_ = 0;
    settings_ = KavroCameraSettings{};
    compressedOffset_ = compressedLength_ = 0;
    firstAPP2Offset_ = 0;
    latitude_ = longitude_ = 0.0;
    parsed_ = false;
    return R::kOkay;
}

// A ScreennailRef handed out earlier points into screennail_ and must not be used after this.
void PVMediaFileReaderJPEG::CleanupMemory() {
    description_.clear();
    description_.shrink_to_fit();
    makerNote_.clear();
    makerNote_.shrink_to_fit();
    settingsWords_.clear();
    screennail_.clear();
    screennail_.shrink_to_fit();
    segment_.clear();
    segment_.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// The marker walk

int PVMediaFileReaderJPEG::Parse(FileIO* file) {
    // A reader that already holds a file refuses a different one until Close lets go of it.
    if (file_ != nullptr && file_ != file)
        return R::kReadError;
    file_ = file;
    // One buffer serves all segments, so each read overwrites the one before. It has to hold the
    // largest segment, 65535 + 2 bytes.
    segment_.assign(kSegmentBufferSize, 0);
    uint8_t* buffer = segment_.data();
    int result = R::kOkay;
    int64_t offset = 0;
    for (bool first = true;; first = false) {
        uint32_t got = 0;
        // Eight bytes cover the marker, the length and the four letters that identify an Exif
        // segment. A status of -2 is normal near the end, where an EOI has just two bytes left.
        const int status = read_file_bytes(file_, offset, 8, buffer, &got);
        if (status == -1) {
            result = ReadError(__LINE__);
            break;
        }
        if (got < 2) {
            std::fprintf(stderr, "File Read EOF error @ line:%d\n", __LINE__);
            result = R::kReadError;
            break;
        }
        uint16_t marker = 0;
        int64_t length = 0;
        if ((result = MarkerAt(buffer, got, offset, &marker, &length)) != R::kOkay)
            break;
        // A marker that stands alone has length 0 and moves the walk by 2. An SOI at 0 leads to 2,
        // and a segment of length 16 there leads to 20.
        int64_t next = offset + length + 2;
        if (IsDecodableFrameHeader(marker)) {
            uint32_t n = 0;
            if (read_file_bytes(file_, offset, static_cast<uint32_t>(length + 2), buffer, &n) == -1) {
                result = ReadError(__LINE__);
                break;
            }
            // A segment cut off by the end of the file is let through above, so the byte count has
            // to show that the size fields were really read.
            if (n >= 9)
                TakeFrameSize(buffer, &width_, &height_);
        } else if (marker == kSOI) {
            if (!first) {
                result = SOINotFirst();
                break;
            }
        } else if (marker == kEOI) {
            result = R::kOkay;
            break;
        } else if (marker == kSOS) {
            const int64_t size = get_file_size(file_);
            if (size < 0) {
                result = ReadError(__LINE__);
                break;
            }
            // The coded data begins after the scan header and stops before the two EOI bytes. With
            // 1000 bytes and the marker at 600 with length 12, it starts at 614 and has 384 bytes,
            // up to 998, where the walk goes on.
            compressedOffset_ = offset + length + 2;
            compressedLength_ = size - offset - length - 4 > 0 ? size - offset - length - 4 : 0;
            // The scan runs to the EOI expected at the end of the file; the
            // walk never steps back, even when the scan marker is that close
            // to the end.
            if (size - 2 > offset)
                next = size - 2;
        } else if (marker == kAPP1 && got >= 8 && std::memcmp(buffer + 4, "Exif", 4) == 0) {
            // An EXIF error ends the walk and becomes the result of Parse; the segments behind it
            // are not visited.
            if ((result = ReadExifSegment(offset, static_cast<uint32_t>(length))) != R::kOkay)
                break;
        } else if (marker == kAPP2 && firstAPP2Offset_ == 0 && offset <= std::numeric_limits<uint32_t>::max()) {
            // The value 0 means that none was seen, so just the first APP2 is noted.
            // FindScreennail starts from here.
            firstAPP2Offset_ = static_cast<uint32_t>(offset);
        }
        offset = next;
    }
    // Runs on each way out of the loop, failed ones included, because a maker note may have been
    // read before the failure. It has to wait for the texts, which decide how the note is decoded.
    DecodeMakerNote();
    parsed_ = true;
    return result;
}

int PVMediaFileReaderJPEG::ReadExifSegment(int64_t offset, uint32_t length) {
    uint8_t* buffer = segment_.data();
    uint32_t n = 0;
    // A segment cut short is still examined; n then tells the TIFF reader how many bytes there
    // are.
    if (read_file_bytes(file_, offset, length + 2, buffer, &n) == -1)
        return ReadError(__LINE__);
    // The block reads from the shared buffer and its entry positions index into it, so nothing may
    // be read into segment_ until this method is done.
    TIFFBlock tiff(buffer, n);
    if (const int header = tiff.ReadHeader(); header != R::kOkay)
        return header;

    // The first directory only collects the pointers and texts. They are used after its walk, so
    // the result does not depend on the order of the tags.
    uint32_t exifIFD = 0, gpsIFD = 0;
    bool haveExifIFD = false, haveGPSIFD = false;
    std::string make, model, software;
    bool haveMake = false, haveModel = false, haveSoftware = false, modelTerminated = false;
    tiff.ForEachEntry(tiff.FirstDirectory(), [&](const TIFFBlock::Entry& e) {
        uint32_t at = 0;
        switch (e.tag) {
            case kImageWidth:
                // Replaces a size already taken from a frame header, while the pixel dimensions of
                // the Exif directory below only fill a gap.
                width_ = static_cast<int32_t>(tiff.ValueByType(e));
                break;
            case kImageLength:
                height_ = static_cast<int32_t>(tiff.ValueByType(e));
                break;
            case kImageDescription:
                // The bytes are kept as they are, without treating them as text; a value that
                // cannot be located empties the description.
                if (tiff.ValueAt(e, e.count, &at))
                    description_.assign(buffer + at, buffer + at + e.count);
                else
                    description_.clear();
                break;
            case kMake:
                haveMake = tiff.Text(e, &make);
                break;
            case kModel:
                haveModel = tiff.Text(e, &model, &modelTerminated);
                break;
            case kSoftware:
                haveSoftware = tiff.Text(e, &software);
                break;
            case kDateTime: {
                std::string text;
                bool whole = false;
                // A date that Text does not report as whole is ignored, and dateTime_ keeps its
                // value.
                if (tiff.Text(e, &text, &whole) && whole)
                    dateTime_ = text;
                break;
            }
            case kExifIFDPointer:
                exifIFD = tiff.Value32(e);
                haveExifIFD = true;
                break;
            case kGPSIFDPointer:
                gpsIFD = tiff.Value32(e);
                haveGPSIFD = true;
                break;
            default:
                break;
        }
        return true;
    });

    if (haveGPSIFD) {
        double latitude = 0, longitude = 0, latitudeSign = 1, longitudeSign = 1;
        unsigned int met = 0;  // one bit per tag 1..4
        tiff.ForEachEntry(gpsIFD, [&](const TIFFBlock::Entry& e) {
            // A reference is a letter with a terminator, short enough to stand in the entry's
            // value field itself. For other tags this byte is read but not used.
            const char reference = static_cast<char>(buffer[e.field]);
            switch (e.tag) {
                case kGPSLatitudeRef:
                    if (reference == 'S')
                        latitudeSign = -1;
                    else if (reference == 'N')
                        latitudeSign = 1;
                    else
                        std::fprintf(stderr, "Error, only North/South compass directions allowed.\n");
                    met |= 1;
                    break;
                case kGPSLongitudeRef:
                    if (reference == 'W')
                        longitudeSign = -1;
                    else if (reference == 'E')
                        longitudeSign = 1;
                    else
                        std::fprintf(stderr, "Error, only East/West compass directions allowed.\n");
                    met |= 4;
                    break;
                // A rational with denominator 0 leaves its tag unmet.
                case kGPSLatitude:
                    if (Degrees(tiff, e, &latitude))
                        met |= 2;
                    break;
                case kGPSLongitude:
                    if (Degrees(tiff, e, &longitude))
                        met |= 8;
                    break;
                default:
                    break;
            }
            return true;
        });
        latitude_ = latitude;
        longitude_ = longitude;
        // 15 is 1 + 2 + 4 + 8, all four tags. With fewer, the unsigned numbers are stored but
        // gpsValid_ is not set, so readers have to test it. A latitude of 33.5 with S becomes
        // -33.5.
        if (met == 15) {
            gpsValid_ = true;
            latitude_ *= latitudeSign;
            longitude_ *= longitudeSign;
        }
    }

    if (haveExifIFD) {
        tiff.ForEachEntry(exifIFD, [&](const TIFFBlock::Entry& e) {
            uint32_t at = 0;
            switch (e.tag) {
                case kMakerNote:
                    // Copied out because the walk reuses the buffer for the next segments and the
                    // note is decoded after the walk. The limit on count bounds the copy.
                    if (e.count <= kSegmentBufferSize && tiff.ValueAt(e, e.count, &at))
                        makerNote_.assign(buffer + at, buffer + at + e.count);
                    else
                        makerNote_.clear();
                    break;
                case kPixelXDimension:
                    if (width_ < 1)
                        width_ = static_cast<int32_t>(tiff.ValueByType(e));
                    break;
                case kPixelYDimension:
                    if (height_ < 1)
                        height_ = static_cast<int32_t>(tiff.ValueByType(e));
                    break;
                case kFocalLengthIn35mmFilm:
                    fieldOfView_ = FieldOfView(tiff.U16(e.field));
                    break;
                default:
                    break;
            }
            return true;
        });
    }

    // Compares just the first five letters, without regard to case, so a longer company text
    // passes too. The camera tables apply to this maker alone; for others the model names are not
    // set.
    if (haveMake && make.size() >= 5 && strncasecmp(make.c_str(), "Kavro", 5) == 0) {
        makerCamera_ = true;
        ApplyCameraTexts(haveModel ? model : std::string(), haveModel && modelTerminated,
                         haveSoftware ? software : std::string());
    }
    // Both flags start from false here; DecodeSettingsWords gives statusFlag2_ its value later,
    // after the walk.
    statusFlag1_ = false;
    statusFlag2_ = false;
    return R::kOkay;
}

void PVMediaFileReaderJPEG::ApplyCameraTexts(const std::string& model, bool modelTerminated,
                                             const std::string& software) {
    const KavroFirmwareEntry* firmware = nullptr;
    if (!software.empty()) {
        // Trailing blanks and line ends are cut, as the version is later compared as text. A text
        // of nothing else gives an empty version, which matches no firmware entry.
        const size_t end = software.find_last_not_of(" \r\n\t");
        firmwareVersion_ = end == std::string::npos ? std::string() : software.substr(0, end + 1);
        firmware = FindKavroFirmware(firmwareVersion_);
        if (firmware != nullptr) {
            series_ = firmware->series;
            product_ = firmware->product;
            modelNumber_ = firmware->model;
            deviceType_ = firmware->deviceType;
        }
    }
    if (!model.empty()) {
        // Cuts the name at the first tab or line end; when there is none, substr takes the whole
        // text.
        const size_t cut = model.find_first_of("\t\n\r");
        const std::string name = model.substr(0, cut);
        if (const KavroModelEntry* entry = FindKavroModel(name.data(), name.size())) {
            modelName_ = entry->name;
            shortModelName_ = entry->shortName;
        } else if (modelTerminated) {
            modelName_ = name;
            shortModelName_ = name;
        }
    }
    // The last resort when the model text gave nothing. The short name is not filled in this case.
    if (modelName_.empty() && firmware != nullptr)
        modelName_ = firmware->modelName;
}

// ---------------------------------------------------------------------------
// Maker note and camera settings

bool PVMediaFileReaderJPEG::NewerThanThirdGeneration() const {
    if (product_ > 3 || series_ == 2)
        return true;
    // Within product 3, models 1, 2, 3 and 9 belong to the older kind, so firmware ZP3.03 gives
    // false and ZP3.10 gives true. An unknown camera, with product -1, gives false.
    return product_ == 3 && modelNumber_ != 1 && modelNumber_ != 2 && modelNumber_ != 3 && modelNumber_ != 9;
}

void PVMediaFileReaderJPEG::DecodeMakerNote() {
    // On newer cameras the first byte names the capture mode directly. This has to come before the
    // settings words, which derive a mode only while it is still 0.
    if (!makerNote_.empty() && NewerThanThirdGeneration()) {
        switch (makerNote_[0]) {
            case 8:
                settings_.captureMode = 6;
                break;
            case 9:
                settings_.captureMode = 2;
                break;
            case 10:
                settings_.captureMode = 3;
                break;
            case 11:
                settings_.captureMode = 4;
                break;
            case 12:
                settings_.captureMode = 5;
                break;
            case 13:
                settings_.captureMode = 1;
                break;
            default:
                break;
        }
    }
    // The two words lie in bytes 2 to 5 and 6 to 9, so at least 10 bytes are needed.
    if (makerCamera_ && makerNote_.size() > 9)
        settingsWords_ = {LittleEndian32(makerNote_.data() + 2), LittleEndian32(makerNote_.data() + 6)};
    // For series 2 the words are kept for GetKavroCameraSettings but not decoded.
    if (settingsWords_.size() == 2 && series_ != 2)
        DecodeSettingsWords(settingsWords_[0], settingsWords_[1]);
}

void PVMediaFileReaderJPEG::DecodeSettingsWords(uint32_t w0, uint32_t w1) {
    KavroCameraSettings& s = settings_;
    // The lowest four bits choose the family of modes and the next four the mode within it. With
    // w0 = 0x12, kind is 2 and k is 1, giving mode 3; w1 = 2 then selects entry 2 of the
    // time-lapse table, code 6.
    const uint32_t kind = w0 & 0xF;
    const uint32_t k = (w0 >> 4) & 0xF;
    if (kind == 2) {
        if (s.captureMode == 0)
            s.captureMode = k == 2 ? 6 : k == 1 ? 3 : k == 0 ? 2 : 0;
        const uint32_t index = w1 & 0xF;
        if (s.captureMode == 6)
            s.intervalCode = kNightLapseInterval[index];
        else if (s.captureMode == 3)
            s.intervalCode = kTimeLapseInterval[index];
        else if (s.captureMode == 2)
            s.intervalCode = kBurstInterval[index];
    } else if (kind == 1) {
        if (s.captureMode == 0)
            s.captureMode = k == 2 ? 5 : k == 1 ? 4 : k == 0 ? 1 : 0;
        if (s.captureMode == 1) {
            // Bits 1 and 2 of the second word: w1 = 4 gives sub = 2 and code 3. The pattern 3 has
            // no code and leaves the setting as it is.
            const uint32_t sub = (w1 >> 1) & 3;
            if (sub <= 2)
                s.intervalCode = static_cast<int32_t>(sub) + 1;
        }
    }
    static constexpr int32_t kFromTwoBits[4] = {1, 3, 4, 5};
    // The field has four bits but the table four entries, so values above 3 are left out and
    // settingA is unchanged.
    if (const uint32_t a = (w0 >> 8) & 0xF; a <= 3)
        s.settingA = kFromTwoBits[a];
    const uint32_t b = (w0 >> 12) & 0xF;
    // 14 and 4 are replaced by 30 and 20, while other values stand for themselves. The test for
    // settingF at the end relies on this split.
    s.settingB = b == 14 ? 30 : b == 4 ? 20 : static_cast<int32_t>(b);
    const uint32_t c = (w1 >> 16) & 3;
    // The pattern 0 is divided by the top bit of the first word into 1 and 2; patterns 1 to 3 give
    // 3, 4 and 5.
    s.settingC = c == 0 ? ((w0 >> 31) & 1 ? 2 : 1) : kFromTwoBits[c];
    // Bits 9 to 11: w1 = 0x600 gives 3 and a limit of 800. Patterns without a limit reset it to 0.
    switch ((w1 >> 9) & 7) {
        case 3:
            s.isoLimit = 800;
            break;
        case 4:
            s.isoLimit = 400;
            break;
        case 6:
            s.isoLimit = 200;
            break;
        case 7:
            s.isoLimit = 100;
            break;
        default:
            s.isoLimit = 0;
            break;
    }
    // The steps are halves around 10: 8 gives -1.0, 10 gives 0 and 15 gives 2.5. A field of 0
    // carries no value and leaves the setting alone.
    if (const uint32_t n = (w1 >> 12) & 0xF; n != 0)
        s.exposureCompensation = (static_cast<double>(n) - 10.0) * 0.5;
    if (const uint32_t d = (w1 >> 6) & 3; d <= 2)
        s.settingD = static_cast<int32_t>(d) + 1;
    // The bit is inverted: the flag is true when bit 8 is clear.
    statusFlag2_ = ((w1 >> 8) & 1) == 0;
    s.settingE = (w0 >> 17) & 1 ? 2 : 1;
    // Bit 16 is read only when settingB was not replaced by 20 or 30.
    if (s.settingB <= 15)
        s.settingF = (w0 >> 16) & 1;
}

// ---------------------------------------------------------------------------
// Queries

int PVMediaFileReaderJPEG::GetDimensions(unsigned int* width, unsigned int* height) {
    // Separates a reader that has not parsed from a parsed file without a usable size. On either
    // error the outputs stay untouched, and a null output is skipped.
    if (!parsed_)
        return R::kNotParsedOrNoData;
    if (width_ < 1 || height_ < 1)
        return R::kNotAvailable;
    if (width)
        *width = static_cast<unsigned int>(width_);
    if (height)
        *height = static_cast<unsigned int>(height_);
    return R::kOkay;
}

// Not offered by this reader: the answer is the same before and after parsing, and the outputs are
// not written. GetPixelAspectRatio does likewise.
int PVMediaFileReaderJPEG::GetThumbnailDimensions(unsigned int*, unsigned int*) {
    return R::kNotAvailable;
}

int PVMediaFileReaderJPEG::GetPixelAspectRatio(unsigned int*, unsigned int*) {
    return R::kNotAvailable;
}

// Each call starts at the beginning of the scan data. No position is kept, so a small buffer gets
// the first bytes again and again; the caller needs one large enough for the whole.
int PVMediaFileReaderJPEG::readCompressedBytes(unsigned char* buffer, unsigned int length, unsigned int& read) {
    read = 0;
    if (!parsed_ || compressedLength_ <= 0 || buffer == nullptr)
        return R::kNotParsedOrNoData;
    if (file_ == nullptr)
        return R::kReadError;
    // Compared in 64 bits, so the scan length is narrowed only when it is known to fit.
    const uint32_t want = compressedLength_ < int64_t{length} ? static_cast<uint32_t>(compressedLength_) : length;
    uint32_t got = 0;
    const int status = read_file_bytes(file_, compressedOffset_, want, buffer, &got);
    // Set before the status is judged, so after a failed read the caller still learns how many
    // bytes arrived.
    read = got;
    return status == 0 ? R::kOkay : R::kReadError;
}

int PVMediaFileReaderJPEG::readSpotmarkTag(bool& set) {
    if (!parsed_)
        return R::kScreennailNotParsed;
    // The mark is the lowest bit of the note's second byte. Files of other makers give false, as
    // their notes have another layout.
    set = makerCamera_ && makerNote_.size() >= 2 && (makerNote_[1] & 1) != 0;
    return R::kOkay;
}

// Gives the raw words, or zeros when the note had none. The result is kOkay in both cases, so it
// does not tell whether words exist.
int PVMediaFileReaderJPEG::GetKavroCameraSettings(unsigned int* word0, unsigned int* word1) {
    const bool have = settingsWords_.size() == 2;
    if (word0)
        *word0 = have ? settingsWords_[0] : 0;
    if (word1)
        *word1 = have ? settingsWords_[1] : 0;
    return R::kOkay;
}

// ---------------------------------------------------------------------------
// The screennail

int PVMediaFileReaderJPEG::FindScreennail() {
    // The order of these tests decides which error the caller sees when several conditions fail.
    if (!parsed_)
        return R::kScreennailNotParsed;
    if (file_ == nullptr)
        return R::kReadError;
    if (firstAPP2Offset_ == 0)
        return R::kNoScreennail;
    if (firmwareVersion_.empty())
        return R::kNoFirmwareVersion;
    // A comparison as text: "ZP3.11" is below "ZP4" and takes the path over several segments,
    // while "ZP4.01", "ZP5.01" and also "ZS1.01" are above it.
    if (firmwareVersion_.compare(kKavroFourthGenerationFirmwarePrefix) >= 0)
        return FindScreennailZeph4OrNewer();

    // Older cameras split the screennail over APP2 segments.
    if (segment_.size() < kSegmentBufferSize)
        segment_.assign(kSegmentBufferSize, 0);
    uint8_t* buffer = segment_.data();
    std::vector<uint8_t> collected;
    bool started = false;
    int64_t offset = firstAPP2Offset_;
    for (;;) {
        uint32_t got = 0;
        if (read_file_bytes(file_, offset, kSegmentBufferSize, buffer, &got) != 0)
            return R::kNoScreennail;
        uint16_t marker = 0;
        const int64_t length = get_marker_and_length(&marker, buffer);
        // Unlike Parse, this search does not give up on an invalid marker but moves one byte on
        // and looks again.
        if (length == kInvalidMarker) {
            offset += 1;
            continue;
        }
        if (!HasLength(marker)) {
            offset += 2;
            continue;
        }
        // A length below 2 would make the unsigned payload size below wrap round to a huge number.
        if (length < 2)
            return R::kNoScreennail;
        if (marker == kSOS) {
            if (!started)
                return R::kNoScreennail;
            // Scan data means that no more APP2 segments are expected; what was collected so far
            // is used even without its EOI.
            break;
        }
        if (marker == kAPP2) {
            const uint8_t* payload = buffer + 4;
            const size_t n = static_cast<size_t>(length - 2);
            // APP2 segments with other content are passed over until one begins with an SOI. From
            // then on each APP2 payload is appended.
            if (!started && n >= 2 && payload[0] == 0xFF && payload[1] == 0xD8)
                started = true;
            if (started) {
                // Tested before the copy, so the collection does not grow beyond the limit even
                // for a moment.
                if (collected.size() + n > kMaxScreennailSize) {
                    std::fprintf(stderr, "Screennail size larger than max Screennail size of %u\n", kMaxScreennailSize);
                    return R::kNoScreennail;
                }
                collected.insert(collected.end(), payload, payload + n);
                const size_t size = collected.size();
                // Looks at the end of the collected bytes and not of the payload, so an FF and a
                // D9 that came in two segments are recognised too.
                if (size >= 2 && collected[size - 2] == 0xFF && collected[size - 1] == 0xD9)
                    break;
            }
        }
        offset += length + 2;
    }
    // The member is replaced only now, so a search that fails on the way leaves it as it was.
    screennail_ = std::move(collected);
    screennailFound_ = true;
    return R::kOkay;
}

int PVMediaFileReaderJPEG::FindScreennailZeph4OrNewer() {
    if (firstAPP2Offset_ == 0)
        return R::kNoScreennail;
    uint8_t head[128];
    uint32_t got = 0;
    if (read_file_bytes(file_, firstAPP2Offset_, sizeof head, head, &got) != 0)
        return R::kNoScreennail;
    uint16_t marker = 0;
    const int64_t length = get_marker_and_length(&marker, head);
    static const uint8_t kMPF[4] = {'M', 'P', 'F', 0};
    if (marker != kAPP2 || length < 86 || std::memcmp(head + 4, kMPF, 4) != 0)
        return R::kNoScreennail;
    // Read big-endian and used as a position from the start of the file; the screennail is taken
    // to reach from there to the file's end. With 5000000 bytes and a position of 4900000 it has
    // 100000.
    const uint32_t at = get_integer32(head, 86, 1);
    const int64_t fileSize = get_file_size(file_);
    // An unknown file size becomes 0, which the next test refuses together with a position at or
    // past the end.
    const int64_t size = fileSize < 0 ? 0 : fileSize - int64_t{at};
    if (size <= 0 || size > std::numeric_limits<uint32_t>::max())
        return R::kNoScreennail;
    try {
        // The size follows from a number in the file, so an allocation that fails is reported as
        // no screennail instead of leaving as an exception.
        screennail_.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        screennail_.clear();
        return R::kNoScreennail;
    }
    uint32_t read = 0;
    if (read_file_bytes(file_, at, static_cast<uint32_t>(size), screennail_.data(), &read) != 0) {
        screennail_.clear();
        screennail_.shrink_to_fit();
        return R::kNoScreennail;
    }
    // The bytes count as found only when they begin with an SOI. The result is kOkay either way,
    // so callers have to test screennailFound_ as well.
    screennailFound_ = screennail_[0] == 0xFF && size >= 2 && screennail_[1] == 0xD8;
    return R::kOkay;
}

int PVMediaFileReaderJPEG::ParseScreennail() {
    if (screennail_.empty())
        return R::kNoScreennail;
    const uint8_t* bytes = screennail_.data();
    const uint64_t size = screennail_.size();
    int result = R::kReadError;  // running out of bytes without EOI
    uint64_t offset = 0;
    // The subtraction is unsigned, so offset must not pass size. The segment test below and the
    // two bytes required here see to that.
    for (bool first = true; size - offset >= 2; first = false) {
        const uint8_t* at = bytes + offset;
        uint16_t marker = 0;
        int64_t length = 0;
        if (MarkerAt(at, size - offset, static_cast<int64_t>(offset), &marker, &length) != R::kOkay)
            break;
        const uint64_t segment = static_cast<uint64_t>(length) + 2;
        // Stops before any field of a segment that reaches past the end is read.
        if (HasLength(marker) && segment > size - offset) {
            ReadError(__LINE__);
            break;
        }
        if (IsDecodableFrameHeader(marker)) {
            if (segment >= 9)
                TakeFrameSize(at, &screennailWidth_, &screennailHeight_);
        } else if (marker == kSOI) {
            if (!first) {
                result = SOINotFirst();
                break;
            }
        } else if (marker == kEOI) {
            result = R::kOkay;
            break;
        } else if (marker == kSOS) {
            // The scan runs to the next EOI.
            uint64_t p = offset + segment;
            // Steps over scan bytes, including FF 00 and restart markers. Without an EOI it ends
            // at the last byte; fewer than two bytes then remain and the loop closes with
            // kReadError.
            while (p + 1 < size && !(bytes[p] == 0xFF && bytes[p + 1] == 0xD9))
                ++p;
            offset = p;
            // Skips the step at the bottom of the loop, because offset already stands on the EOI
            // that the next turn has to see.
            continue;
        } else if (marker == kAPP1 && segment >= 8 && std::memcmp(at + 4, "Exif", 4) == 0) {
            TIFFBlock tiff(at, static_cast<uint32_t>(segment));
            if ((result = tiff.ReadHeader()) != R::kOkay)
                break;
            // The header check has overwritten the preset, so it is put back; otherwise running
            // out of bytes later would be reported as success.
            result = R::kReadError;
            uint32_t exifIFD = 0;
            bool haveExifIFD = false;
            tiff.ForEachEntry(tiff.FirstDirectory(), [&](const TIFFBlock::Entry& e) {
                if (e.tag == kImageWidth)
                    screennailWidth_ = static_cast<int32_t>(tiff.ValueByType(e));
                else if (e.tag == kImageLength)
                    screennailHeight_ = static_cast<int32_t>(tiff.ValueByType(e));
                else if (e.tag == kExifIFDPointer) {
                    exifIFD = tiff.Value32(e);
                    haveExifIFD = true;
                    return false;
                }
                return true;
            });
            if (haveExifIFD) {
                tiff.ForEachEntry(exifIFD, [&](const TIFFBlock::Entry& e) {
                    if (e.tag == kPixelXDimension && screennailWidth_ < 1)
                        screennailWidth_ = static_cast<int32_t>(tiff.ValueByType(e));
                    else if (e.tag == kPixelYDimension && screennailHeight_ < 1)
                        screennailHeight_ = static_cast<int32_t>(tiff.ValueByType(e));
                    else if (e.tag == kFocalLengthIn35mmFilm)
                        fieldOfView_ = FieldOfView(tiff.U16(e.field));
                    return true;
                });
            }
        }
        offset += HasLength(marker) ? segment : 2;
    }
    screennailParsed_ = true;
    return result;
}

// Finds and parses the screennail on first use, so the caller needs no call besides Open or Parse.
// The outputs are written only on success.
int PVMediaFileReaderJPEG::GetScreennailDimensions(unsigned int* width, unsigned int* height) {
    if (!screennailFound_) {
        if (const int found = FindScreennail(); found != R::kOkay)
            return found;
        // Needed because the search for newer cameras can return kOkay for bytes that do not begin
        // like a JPEG.
        if (!screennailFound_)
            return R::kNoScreennail;
    }
    if (!screennailParsed_ && ParseScreennail() != R::kOkay)
        return R::kScreennailNotParsed;
    if (screennail_.empty())
        return R::kNoScreennail;
    if (screennailWidth_ < 1 || screennailHeight_ < 1)
        return R::kNotAvailable;
    if (width)
        *width = static_cast<unsigned int>(screennailWidth_);
    if (height)
        *height = static_cast<unsigned int>(screennailHeight_);
    return R::kOkay;
}

// Lends the reader's own bytes without a copy. The pointer ends with Close, with the reader, or
// when screennail_ is filled again; GetScreennail gives a copy that outlives them.
ScreennailRef PVMediaFileReaderJPEG::GetScreennailRef() {
    if (!screennailFound_)
        FindScreennail();
    if (!screennailFound_ || screennail_.empty())
        return ScreennailRef{};
    return ScreennailRef{screennail_.data(), static_cast<uint32_t>(screennail_.size())};
}

int PVMediaFileReaderJPEG::GetScreennail(Screennail** screennail) {
    if (screennail == nullptr)
        return R::kNotParsedOrNoData;
    const ScreennailRef ref = GetScreennailRef();
    if (ref.bytes == nullptr)
        return R::kNoScreennail;
    // The struct and its bytes are two allocations that now belong to the caller, who returns them
    // through DestroyScreennail. On an error the caller's pointer is not written.
    auto* copy = new Screennail;
    copy->bytes = new uint8_t[ref.length];
    std::memcpy(copy->bytes, ref.bytes, ref.length);
    copy->length = ref.length;
    *screennail = copy;
    return R::kOkay;
}

int PVMediaFileReaderJPEG::DestroyScreennail(Screennail* screennail) {
    if (screennail != nullptr) {
        // The bytes go first, since their pointer is stored in the struct; a null argument is
        // accepted and does nothing.
        delete[] screennail->bytes;
        delete screennail;
    }
    return R::kOkay;
}
