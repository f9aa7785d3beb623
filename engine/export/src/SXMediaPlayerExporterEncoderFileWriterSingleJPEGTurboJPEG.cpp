#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"

#include <fcntl.h>
#include <libexif/exif-utils.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// libjpeg's header needs <cstdio> before it.
#include <jpeglib.h>

#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"

using namespace SXMediaPlayerError;
using Writer = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG;

namespace {

constexpr ExifTag kOrientationTag = EXIF_TAG_ORIENTATION;  // 274

// One line of diagnostics.
void Say(const char* message) {
    std::printf("%s\n", message);
}

// An orientation step: the table's value for 1..8, else the message and 1.
EXIFOrientaton Step(EXIFOrientaton o, const int (&table)[8], const char* message) {
    if (o < 1 || o > 8) {
        std::printf(message, static_cast<int>(o));
        std::printf("\n");
        return EXIFOrientaton::kNormal;
    }
    return static_cast<EXIFOrientaton>(table[o - 1]);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct ExifDataFreer {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
struct ExifMemFreer {
    void operator()(ExifMem* m) const { exif_mem_unref(m); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using Exif = std::unique_ptr<ExifData, ExifDataFreer>;

bool ReadBytes(std::FILE* f, void* to, size_t n) {
    return std::fread(to, 1, n, f) == n;
}

bool ReadBE16(std::FILE* f, unsigned* value) {
    uint8_t b[2];
    if (!ReadBytes(f, b, 2))
        return false;
    *value = static_cast<unsigned>(b[0]) << 8 | b[1];
    return true;
}

// The TIFF byte order of an EXIF block.
struct Order {
    bool little;
    uint32_t Get(const uint8_t* b, int n) const {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(b[little ? i : n - 1 - i]) << (8 * i);
        return v;
    }
};

unsigned TypeSize(unsigned type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

// Walks the TIFF directories of the APP1 segment whose length field the
// file stands at, reading (and, when writing, rewriting) the orientation.
// Returns whether an orientation was found.
bool WalkApp1(std::FILE* f, EXIFOrientaton* orientation, bool write) {
    unsigned segmentLength = 0;
    if (!ReadBE16(f, &segmentLength))
        return false;
    uint8_t exif[6];
    if (!ReadBytes(f, exif, 6) || std::memcmp(exif, "Exif\0\0", 6) != 0) {
        Say("JPEG does not have an Exif identifier in APP1 Data");
        return false;
    }
    uint8_t header[8];
    if (!ReadBytes(f, header, 8)) {
        Say("Error reading first 8 bytes of TIFF header.");
        return false;
    }
    Order order{header[0] == 'I'};
    const bool valid =
        (std::memcmp(header, "II", 2) == 0 || std::memcmp(header, "MM", 2) == 0) && order.Get(header + 2, 2) == 42;
    uint32_t next = valid ? order.Get(header + 4, 4) : 0;
    if (!valid)
        Say("Endian-ness and/or magic number field in TIFF header is invalid.");
    if (next == 0) {
        Say("Could not determine first IFD offset.");
        return false;
    }
    uint64_t segmentPosition = 16;  // from the length field
    uint64_t tiffPosition = 8;      // from the TIFF header
    bool found = false;
    while (segmentPosition < segmentLength && next != 0 && !found) {
        if (next < tiffPosition) {
            Say("Could not locate first IFD, unknown error.");
            return found;
        }
        const uint64_t skip = next - tiffPosition;
        if (segmentPosition + skip >= segmentLength) {
            Say("Could not locate first IFD within APP0 marker.");
            return found;
        }
        if (std::fseek(f, static_cast<long>(skip), SEEK_CUR) != 0)
            return found;
        segmentPosition += skip;
        tiffPosition += skip;
        uint8_t countBytes[2];
        if (!ReadBytes(f, countBytes, 2)) {
            Say("Could not determine number of directory entries.");
            return found;
        }
        segmentPosition += 2;
        tiffPosition += 2;
        const unsigned count = order.Get(countBytes, 2);
        unsigned read = 0;
        bool directoryEnded = false;
        for (unsigned i = 0; i < count && segmentPosition + 12 < segmentLength && !directoryEnded; ++i) {
            uint8_t entry[12];
            if (!ReadBytes(f, entry, 12)) {
                std::printf("Could not read IFD entry %d.\n", static_cast<int>(i));
                Say(std::ferror(f) ? "File error reading jpeg." : "premature EOF reading jpeg.");
                return found;
            }
            ++read;
            segmentPosition += 12;
            tiffPosition += 12;
            const unsigned tag = order.Get(entry, 2);
            const unsigned type = order.Get(entry + 2, 2);
            const uint64_t size = static_cast<uint64_t>(order.Get(entry + 4, 4)) * TypeSize(type);
            if (TypeSize(type) == 0)
                std::printf("Invalid TIFF tag type: %d\n", static_cast<int>(type));
            if (tag != kOrientationTag)
                continue;
            if (size < 1 || size > 4) {
                Say("Invalid orientation size ");
                continue;
            }
            const int value = static_cast<int>(order.Get(entry + 8, static_cast<int>(size)));
            if (value < 1 || value > 8) {
                std::printf("Found invalid orientation value in JPEG %d.\n", static_cast<int>(i + 1));
                directoryEnded = true;
                break;
            }
            std::printf("Found orientation: %d.\n", value);
            if (write) {
                if (std::fseek(f, -4, SEEK_CUR) != 0) {
                    Say("Could not rewind over IFD data for orientation.");
                    directoryEnded = true;
                    break;
                }
                uint8_t bytes[4] = {0, 0, 0, 0};
                bytes[(order.little || size == 1) ? 0 : size - 1] = static_cast<uint8_t>(*orientation & 0xFF);
                if (std::fwrite(bytes, 1, 4, f) != 4) {
                    Say("Could not rewrite IFD data for orientation.");
                    directoryEnded = true;
                    break;
                }
                std::fflush(f);
                std::printf("JPEG orientation changed to: %d.\n", static_cast<int>(*orientation));
            }
            *orientation = static_cast<EXIFOrientaton>(value);
            found = true;
        }
        if (read < count) {
            std::printf("Could not read all %d IFD entries.\n", static_cast<int>(count));
            return found;
        }
        uint8_t offsetBytes[4];
        if (!ReadBytes(f, offsetBytes, 4)) {
            Say("Problem reading final IFD offset.");
            return found;
        }
        segmentPosition += 4;
        tiffPosition += 4;
        next = order.Get(offsetBytes, 4);
        if (next & 1) {
            Say("IFD offset is odd, must begin on a 16 bit word boundary.");
            return found;
        }
    }
    return found;
}

// Moves the file's bytes from `at` + `oldLength` on to make room for the new
// segment at `at`, in steps of the segment's size. Returns whether the file
// ended up exactly newSize bytes long in its written part.
bool ShiftIn(std::FILE* f, uint64_t at, uint64_t oldLength, const std::vector<uint8_t>& segment, uint64_t size,
             uint64_t newSize, EXIFOrientaton orientation) {
    const size_t step = segment.size();
    std::vector<uint8_t> pending(segment), spare(step);
    uint64_t readAt = at + oldLength, writeAt = at;
    for (;;) {
        if (std::fseek(f, static_cast<long>(readAt), SEEK_SET) != 0) {
            Say("Problem fast forwarding jpeg while inserting exif data.");
            return false;
        }
        spare.resize(step);
        const size_t got = std::fread(spare.data(), 1, step, f);
        spare.resize(got);
        if (got == 0) {
            if (!std::feof(f))
                Say("Strange, done reading jpeg, EOF is not set...");
            if (readAt != size) {
                std::printf("Read problem, read %llu bytes of %llu bytes total\n",
                            static_cast<unsigned long long>(readAt), static_cast<unsigned long long>(size));
                return false;
            }
            break;
        }
        readAt += got;
        if (std::fseek(f, static_cast<long>(writeAt), SEEK_SET) != 0) {
            Say("Problem rewinding jpeg while inserting exif data.");
            return false;
        }
        if (std::fwrite(pending.data(), 1, pending.size(), f) != pending.size()) {
            Say("Problem rewriting jpeg while inserting exif data.");
            return false;
        }
        std::fflush(f);
        writeAt += pending.size();
        pending.swap(spare);
        // A short read met the end of the file; what was written past it
        // must not be read again.
        if (got < step)
            break;
    }
    if (!pending.empty()) {
        if (std::fseek(f, static_cast<long>(writeAt), SEEK_SET) != 0 ||
            std::fwrite(pending.data(), 1, pending.size(), f) != pending.size()) {
            Say("Problem flushing pipeline while inserting exif data.");
            return false;
        }
        writeAt += pending.size();
    }
    std::fflush(f);
    if (writeAt != newSize) {
        std::printf("Expected to write %llu bytes, but only wrote %llu.\n", static_cast<unsigned long long>(newSize),
                    static_cast<unsigned long long>(writeAt));
        return false;
    }
    std::printf("Successfully added orientation of %d to Exif data.\n", static_cast<int>(orientation));
    return true;
}

// Looks for the orientation in the EXIF block's directories. Returns whether
// it is there.
bool LibexifFindsOrientation(ExifData* data) {
    static const ExifIfd kOrder[] = {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY};
    for (ExifIfd ifd : kOrder) {
        ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], kOrientationTag);
        if (entry == nullptr)
            continue;
        char text[13] = {};
        exif_entry_get_value(entry, text, sizeof text);
        std::printf("Lib exif located orientation: %s\n", text);
        const int value =
            entry->data && entry->size >= 2 ? exif_get_short(entry->data, exif_data_get_byte_order(data)) : 0;
        std::printf("Orientation with value: %d\n", value);
        return true;
    }
    Say("libexif did not find orientation.");
    return false;
}

// New, empty EXIF data in the form this system writes: following the EXIF
// standard, compressed data, Intel byte order, mandatory tags added.
// Returns: false when the memory (memory stays null) or the data cannot
// be made.
bool NewExifData(std::unique_ptr<ExifMem, ExifMemFreer>* memory, Exif* data) {
    memory->reset(exif_mem_new_default());
    if (!*memory)
        return false;
    data->reset(exif_data_new_mem(memory->get()));
    if (!*data)
        return false;
    exif_data_set_option(data->get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_data_type(data->get(), EXIF_DATA_TYPE_COMPRESSED);
    exif_data_set_byte_order(data->get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_fix(data->get());
    return true;
}

// Gives the tag's entry in the directory the format and room for the
// components, in place of what libexif's defaults made.
ExifEntry* SizedEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components) {
    ExifEntry* entry = init_tag(data, ifd, tag);
    if (entry == nullptr)
        return nullptr;
    const unsigned int size = exif_format_get_size(format) * components;
    if (entry->format != format || entry->size != size || entry->data == nullptr) {
        auto* bytes = static_cast<unsigned char*>(std::calloc(size, 1));
        if (bytes == nullptr)
            return nullptr;
        std::free(entry->data);  // libexif's default memory is the C heap
        entry->data = bytes;
        entry->size = size;
    }
    entry->format = format;
    entry->components = components;
    return entry;
}

bool SetShort(ExifData* data, ExifIfd ifd, ExifTag tag, ExifShort value) {
    ExifEntry* entry = SizedEntry(data, ifd, tag, EXIF_FORMAT_SHORT, 1);
    if (entry == nullptr)
        return false;
    exif_set_short(entry->data, exif_data_get_byte_order(data), value);
    return true;
}

bool SetLong(ExifData* data, ExifIfd ifd, ExifTag tag, ExifLong value) {
    ExifEntry* entry = SizedEntry(data, ifd, tag, EXIF_FORMAT_LONG, 1);
    if (entry == nullptr)
        return false;
    exif_set_long(entry->data, exif_data_get_byte_order(data), value);
    return true;
}

// The text with its terminating zero.
bool SetText(ExifData* data, ExifIfd ifd, ExifTag tag, const char* text) {
    const size_t length = std::strlen(text) + 1;
    ExifEntry* entry = SizedEntry(data, ifd, tag, EXIF_FORMAT_ASCII, length);
    if (entry == nullptr)
        return false;
    std::memcpy(entry->data, text, length);
    return true;
}

// The saved EXIF block; empty when libexif gives none.
std::vector<uint8_t> SaveBlock(ExifData* data) {
    unsigned char* saved = nullptr;
    unsigned int length = 0;
    exif_data_save_data(data, &saved, &length);
    std::vector<uint8_t> block(saved, saved + (saved ? length : 0));
    std::free(saved);
    return block;
}

// A new EXIF block holding the orientation (with what the file's block had,
// when it had one). Empty when it cannot be made.
std::vector<uint8_t> SaveBlockWithOrientation(ExifData* existing, EXIFOrientaton orientation) {
    Exif made;
    std::unique_ptr<ExifMem, ExifMemFreer> memory;
    ExifData* data = existing;
    if (data != nullptr) {
        Say("Attempting to add orientation to existing exif data.");
    } else {
        Say("Attempting to add exif data containing orientation.");
        if (!NewExifData(&memory, &made)) {
            Say(memory ? "problem allocating exif mem." : "problem allocating mem for Exif.");
            return {};
        }
        data = made.get();
    }
    if (!SetShort(data, EXIF_IFD_0, kOrientationTag, static_cast<ExifShort>(orientation)))
        return {};
    return SaveBlock(data);
}

}  // namespace

EXIFOrientaton FlipHorizontal(EXIFOrientaton o) {
    static const int kTable[8] = {2, 1, 4, 3, 8, 7, 6, 5};
    return Step(o, kTable, "Cannot flip horizontal, invalid Exif orientation: %d");
}

EXIFOrientaton FlipVertical(EXIFOrientaton o) {
    static const int kTable[8] = {4, 3, 2, 1, 6, 5, 8, 7};
    return Step(o, kTable, "Cannot flip vertical, invalid Exif orientation: %d");
}

EXIFOrientaton NextOrientationCW(EXIFOrientaton o) {
    static const int kTable[8] = {6, 7, 8, 5, 2, 3, 4, 1};
    return Step(o, kTable, "Cannot rotate clockwise, invalid Exif orientation: %d");
}

EXIFOrientaton NextOrientationCCW(EXIFOrientaton o) {
    static const int kTable[8] = {8, 5, 6, 7, 4, 1, 2, 3};
    return Step(o, kTable, "Cannot rotate counter clockwise, invalid Exif orientation: %d");
}

ExifEntry* init_tag(ExifData* exifData, ExifIfd ifd, ExifTag tag) {
    if (exifData == nullptr)
        return nullptr;
    ExifEntry* entry = exif_content_get_entry(exifData->ifd[ifd], tag);
    if (entry != nullptr)
        return entry;
    entry = exif_entry_new();
    if (entry == nullptr)
        return nullptr;
    entry->tag = tag;
    exif_content_add_entry(exifData->ifd[ifd], entry);
    exif_entry_initialize(entry, tag);
    exif_entry_unref(entry);  // the directory holds the only reference
    return entry;
}

bool TruncateFile(const std::string& path, uint64_t size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

double LatLonDMSToDouble(ExifEntry* entry, ExifByteOrder byteOrder) {
    if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 3 ||
        entry->size < 24)
        return 0;
    const int size = exif_format_get_size(EXIF_FORMAT_RATIONAL);
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const ExifRational r = exif_get_rational(entry->data + i * size, byteOrder);
        parts[i] = r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0;
    }
    return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

bool ParseExifOrientationData(const std::string& path, EXIFOrientaton* orientation, bool write) {
    if (orientation == nullptr)
        return false;
    File file(std::fopen(path.c_str(), write ? "rb+" : "rb"));
    if (!file) {
        std::printf("%s does not exist\n", path.c_str());
        return false;
    }
    uint64_t size = 0;
    if (SXMediaPlayerOSUtilities::GetDiskItemSize(path, &size) != ERROR_OKAY) {
        Say("Could not determine jpeg file size.");
        size = 0;
    }
    Exif exif(exif_data_new_from_file(path.c_str()));
    bool result = false;
    bool insert = false;
    std::vector<uint8_t> block;
    if (!exif) {
        std::printf("libexif cannot find exif data in %s.\n", path.c_str());
        insert = true;
    } else {
        insert = !LibexifFindsOrientation(exif.get());
    }
    if (insert) {
        if (!write) {
            *orientation = EXIFOrientaton::kNormal;
            result = true;
        } else {
            block = SaveBlockWithOrientation(exif.get(), *orientation);
        }
    }

    std::FILE* f = file.get();
    unsigned soi = 0, marker = 0;
    if (!ReadBE16(f, &soi) || soi != 0xFFD8) {
        Say("JPEG does not begin with SOI (Start of Image) marker.  Not a jpeg file.");
        return result && !write;
    }
    if (!ReadBE16(f, &marker))
        return result && !write;
    if (marker == 0xFFE0) {
        unsigned length = 0;
        if (!ReadBE16(f, &length) || length < 2 || std::fseek(f, static_cast<long>(length - 2), SEEK_CUR) != 0 ||
            !ReadBE16(f, &marker)) {
            Say("Error parsing APP0.");
            return result && !write;
        }
    }
    const bool app1 = marker == 0xFFE1;
    const long markerAt = std::ftell(f) - 2;

    if (insert) {
        if (!write || block.empty()) {
            Say(write ? "Cannot add orientation because exifDataLen = 0."
                      : "Orientation not present in jpeg, defaulting to orientation = 1.");
            return result;
        }
        // The new APP1 segment: marker, length, block.
        std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>((block.size() + 2) >> 8),
                                        static_cast<uint8_t>(block.size() + 2)};
        segment.insert(segment.end(), block.begin(), block.end());
        if (block.size() + 2 > 0xFFFF)
            return false;
        uint64_t oldLength = 0, newSize = size + segment.size();
        if (app1) {
            unsigned length = 0;
            if (!ReadBE16(f, &length)) {
                Say("Could not read APP1 size.");
                return false;
            }
            if (length >= size) {
                Say("APP1 size larger than entire jpeg!");
                return false;
            }
            oldLength = length + 2;
            newSize = size + block.size() + 2 - length;
        }
        const bool done = ShiftIn(f, static_cast<uint64_t>(markerAt), oldLength, segment, size, newSize, *orientation);
        file.reset();
        if (done && newSize < size && !TruncateFile(path, newSize)) {
            Say("Problem truncating jpeg file.");
            return false;
        }
        return done;
    }
    if (!app1) {
        Say("JPEG does not have an APP1 marker in second position and therefore has no Exif data.");
        return false;
    }
    return WalkApp1(f, orientation, write);
}

bool GetExifLatitudeAndLongitude(const std::string& path, double& latitude, double& longitude) {
    Exif exif(exif_data_new_from_file(path.c_str()));
    if (!exif) {
        std::printf("libexif cannot find exif data in %s.\n", path.c_str());
        latitude = longitude = 0;
        return false;
    }
    const ExifByteOrder order = exif_data_get_byte_order(exif.get());
    ExifContent* gps = exif->ifd[EXIF_IFD_GPS];
    auto reference = [&](ExifTag tag) -> char {
        ExifEntry* e = exif_content_get_entry(gps, tag);
        return e && e->data && e->size > 0 ? static_cast<char>(e->data[0]) : '\0';
    };
    bool ok = true;
    double sign = 1;
    const char latRef = reference(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF));
    if (latRef == 'S') {
        sign = -1;
    } else if (latRef != 'N') {
        Say(latRef ? "Error, only North/South compass directions allowed."
                   : "Error, libexif did not find latitude compass direction.");
        ok = false;
    }
    if (ExifEntry* e = exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE))) {
        latitude = sign * LatLonDMSToDouble(e, order);
    } else {
        Say("Error, libexif did not find lattitude.");
        ok = false;
    }
    const char lonRef = reference(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF));
    if (lonRef == 'W') {
        sign = -1;
    } else if (lonRef == 'E') {
        sign = 1;
    } else {
        Say(lonRef ? "Error, only East/West compass directions allowed."
                   : "Error, libexif did not find longitude compass direction.");
        ok = false;
    }
    if (ExifEntry* e = exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE))) {
        longitude = sign * LatLonDMSToDouble(e, order);
    } else {
        Say("Error, libexif did not find longitude.");
        ok = false;
    }
    if (ok) {
        std::printf("%s has GPS coordinates (long,lat): ( %f , %f )\n", path.c_str(), longitude, latitude);
        return true;
    }
    std::printf("Error parsing GPS coordinates for %s, returning NULL island (0,0)\n", path.c_str());
    latitude = longitude = 0;
    return false;
}

SXMediaPlayerError::Type Writer::ReadEXIFData(const std::string& path, EXIFData* data) {
    if (data == nullptr)
        return ERROR_INVALID_ARG;
    EXIFOrientaton o = EXIFOrientaton::kNormal;
    const bool read = ParseExifOrientationData(path, &o, false);
    if (read)
        data->SetOrientation(o);
    data->gpsValid = GetExifLatitudeAndLongitude(path, data->latitude, data->longitude);
    return read ? ERROR_OKAY : ERROR_OP_FAILED;
}

SXMediaPlayerError::Type Writer::WriteEXIFData(const std::string& path, const EXIFData* data) {
    if (data == nullptr)
        return ERROR_INVALID_ARG;
    EXIFOrientaton o = data->Orientation();
    return ParseExifOrientationData(path, &o, true) ? ERROR_OKAY : ERROR_OP_FAILED;
}

namespace {

SXMediaPlayerError::Type Turn(const std::string& path, EXIFOrientaton (*next)(EXIFOrientaton)) {
    EXIFOrientaton o = EXIFOrientaton::kNormal;
    if (!ParseExifOrientationData(path, &o, false)) {
        Say("No Exif Orientation data present.");
        return ERROR_OP_FAILED;
    }
    o = next(o);
    return ParseExifOrientationData(path, &o, true) ? ERROR_OKAY : ERROR_OP_FAILED;
}

}  // namespace

SXMediaPlayerError::Type Writer::RotateJPEGClockwise(const std::string& path) {
    return Turn(path, &NextOrientationCW);
}

SXMediaPlayerError::Type Writer::RotateJPEGCounterClockwise(const std::string& path) {
    return Turn(path, &NextOrientationCCW);
}

// ------------------------------------------------------------ the writer

namespace {

// The image type the render requirements name; 0 for none.
unsigned int ImageKey(unsigned int requirements) {
    if (requirements == 1)
        return SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType();
    if (requirements == 4)
        return 0x8000;
    if (requirements >= 8 && requirements <= 0x20000 && (requirements & (requirements - 1)) == 0)
        return requirements;
    return 0;
}

// Compressed data as the compressor's memory destination left it (C heap).
struct Compressed {
    struct Free {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, Free> bytes;
    size_t size = 0;
};

// The picture compressed at quality 100 with baseline tables, from 8-bit
// BGRA rows (the compressor's RGB conversion reads them as they are). The
// destination starts with room for a byte per pixel, which a still rarely
// needs more than, so that it seldom grows by copying; the data is written
// from where the compressor left it.
// Returns: the compressed data; empty when the compressor made none.
Compressed Compress(const uint8_t* pixels, unsigned int width, unsigned int height, unsigned int pitch) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned long size = static_cast<unsigned long>(width) * height;
    unsigned char* const room = static_cast<unsigned char*>(std::malloc(size));
    unsigned char* buffer = room;
    if (room == nullptr)
        size = 0;  // the destination makes its own
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * pitch);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // A destination that grew moved to memory of its own and left ours.
    if (buffer != room)
        std::free(room);
    Compressed data;
    data.bytes.reset(buffer);
    data.size = buffer != nullptr ? size : 0;
    return data;
}

// Where the compressed picture goes on after its start of image and its
// JFIF segment (skipped by its own length; nothing when there is none).
// Returns: false when the data is too short for what it claims.
bool PictureAfterHeader(const Compressed& compressed, size_t* offset) {
    const unsigned char* jpeg = compressed.bytes.get();
    const size_t size = compressed.size;
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    *offset = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        if (size < 6)
            return false;
        *offset = 4 + (static_cast<size_t>(jpeg[4]) << 8 | jpeg[5]);
    }
    return *offset <= size;
}

// The EXIF block of a still: size, sRGB, orientation 1 and the make.
// Returns: 0; 6 when it cannot be made.
Type MakeStillExif(unsigned int width, unsigned int height, std::vector<uint8_t>* block) {
    std::unique_ptr<ExifMem, ExifMemFreer> memory;
    Exif data;
    if (!NewExifData(&memory, &data))
        return ERROR_MEM_ALLOC;
    ExifData* d = data.get();
    if (!SetLong(d, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, width) ||
        !SetLong(d, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, height) ||
        !SetShort(d, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1) ||
        !SetShort(d, EXIF_IFD_0, kOrientationTag, EXIFOrientaton::kNormal) ||
        !SetText(d, EXIF_IFD_0, EXIF_TAG_MAKE, "Kavro"))
        return ERROR_MEM_ALLOC;
    *block = SaveBlock(d);
    return block->empty() ? ERROR_MEM_ALLOC : ERROR_OKAY;
}

// A file made beside the target, renamed over it once it is whole and
// removed when it is not, so that a failure leaves neither a partial still
// nor loses an older file of that name.
class FileBeside {
public:
    explicit FileBeside(const std::string& target) : target_(target) {
        static std::atomic<unsigned int> counter{0};
        for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
            path_ = target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                file_.reset(fdopen(fd, "wb"));
            else if (errno != EEXIST)
                break;
            if (fd >= 0 && !file_)
                ::close(fd);
        }
    }
    ~FileBeside() {
        if (file_) {
            file_.reset();
            std::remove(path_.c_str());
        }
    }
    std::FILE* get() const { return file_.get(); }
    bool Write(const void* bytes, size_t size) { return std::fwrite(bytes, 1, size, file_.get()) == size; }
    // Closes and renames the file. Returns: false when either fails (the
    // file is then removed).
    bool Commit() {
        const bool closed = std::fclose(file_.release()) == 0;
        if (closed && std::rename(path_.c_str(), target_.c_str()) == 0)
            return true;
        std::remove(path_.c_str());
        return false;
    }

private:
    std::string target_, path_;
    File file_;
};

}  // namespace

Type Writer::EncodeAndWrite(SXMediaPlayerImageSetAsyncPipeline* imageSet, SXMediaPlayerAudioChunk* audioChunk,
                            unsigned int /*value*/) {
    if (!IsValid() || !Usable())
        return ERROR_INVALID_OBJECT;
    if (imageSet == nullptr)
        return ERROR_INVALID_ARG;
    ChainData* chain = ChainSettings();
    if (chain == nullptr)
        return ERROR_OP_FAILED;
    SXMediaPlayerExporter* exporter = nullptr;
    std::string path;
    unsigned int frameWidth = 0, frameHeight = 0;
    unsigned int requirements = 0;
    {
        std::lock_guard<std::mutex> guard(chain->settingsMutex);
        exporter = chain->exporter;
        path = chain->fileName;
        frameWidth = chain->frameWidth;
        frameHeight = chain->frameHeight;
        requirements = chain->renderRequirements;
    }
    // The frame's images can only go back through the exporter.
    if (exporter == nullptr)
        return ERROR_INVALID_OBJECT;
    const unsigned int key = ImageKey(requirements);
    if (key == 0)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerImage* image = imageSet->GetImage(static_cast<SXMediaPlayerEnums::ImageTypes>(key));
    if (image == nullptr)
        return ERROR_INVALID_ARG;

    unsigned int width = 0, height = 0, pitch = 0, channels = 0, sampleSize = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_NONE;
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    if (image->GetWidth(&width) != ERROR_OKAY || image->GetHeight(&height) != ERROR_OKAY ||
        image->GetColorSpace(&colorSpace) != ERROR_OKAY || image->GetBitDepth(&bitDepth) != ERROR_OKAY ||
        image->GetPitch(&pitch) != ERROR_OKAY ||
        SXMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(colorSpace, &channels) != ERROR_OKAY ||
        SXMediaPlayerImage::GetDatumSizeForBitDepth(bitDepth, &sampleSize) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    if (width != frameWidth || height != frameHeight || colorSpace != chain->colorSpace ||
        colorSpace != SXMediaPlayerEnums::COLORSPACE_BGRA || bitDepth != chain->bitDepth)
        return ERROR_OP_FAILED;
    if (image->GetPixelsPtrImmutable(&pixels, &capacity) != ERROR_OKAY || pixels == nullptr ||
        capacity < uint64_t(pitch) * height || pitch < uint64_t(width) * 4)
        return ERROR_OP_FAILED;

    FileBeside file(path);
    if (file.get() == nullptr)
        return ERROR_FILE_IO;
    const Compressed jpeg = Compress(pixels, width, height, pitch);
    size_t picture = 0;
    if (jpeg.size == 0 || !PictureAfterHeader(jpeg, &picture))
        return ERROR_OP_FAILED;
    std::vector<uint8_t> block;
    const Type exif = MakeStillExif(width, height, &block);
    if (exif != ERROR_OKAY)
        return exif;
    if (block.size() + 2 > 0xFFFF)
        return ERROR_MEM_ALLOC;
    const size_t length = block.size() + 2;
    const uint8_t header[6] = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    if (!file.Write(header, sizeof header) || !file.Write(block.data(), block.size()) ||
        !file.Write(jpeg.bytes.get() + picture, jpeg.size - picture) || !file.Commit())
        return ERROR_OP_FAILED;

    exporter->ReleaseImages(imageSet);
    delete imageSet;
    if (audioChunk != nullptr)
        exporter->ReleaseAudioChunk(audioChunk);
    return ERROR_OKAY;
}
