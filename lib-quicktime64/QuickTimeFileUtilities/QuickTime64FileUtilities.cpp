/*
 * Reads and patches the matrix and header times of an existing QuickTime movie, and decides
 * whether two movies are alike enough to be joined. The matrix and time functions share one mutex,
 * held from opening the file to the last access to it. An update locates its fields through a
 * reader, closes that reader, then reopens the file and overwrites the fields in place as
 * big-endian values. The rotation functions sit on top of the matrix ones, so a quarter turn is a
 * read followed by an update. The similarity test stands apart: it collects traits of both movies
 * and compares them.
 */
#include "kavro/quicktime/QuickTime64FileUtilities.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/quicktime/QuickTimeFile.h"
#include "kavro/quicktime/QuickTimeReader.h"

using namespace SorvexQuickTime64Atom;

// A null lock gives false without reaching pthread_mutex_init, as does a failed initialization.
bool InitializeQuickTime64FileUtilitiesLock(THREAD_POOL_LIB_LOCK* lock) {
    return lock && pthread_mutex_init(lock, nullptr) == 0;
}

namespace QuickTime64FileUtilities {

THREAD_POOL_LIB_LOCK fileAccessLock;
// Set during static initialization, after the mutex above it. The functions that lock test it
// first, because locking a mutex that failed to initialize is undefined behaviour.
bool haveFileAccessLock = pthread_mutex_init(&fileAccessLock, nullptr) == 0;

namespace {

typedef QuickTimeReader<SyncFileReader> Reader;

// Holds fileAccessLock for the lifetime of a scope, so early returns release it too. The mutex has
// default attributes and is not recursive: a function holding a FileAccess must not call another
// one that creates its own. Copying is deleted because a copy would unlock a second time.
class FileAccess {
public:
    FileAccess() { pthread_mutex_lock(&fileAccessLock); }
    ~FileAccess() { pthread_mutex_unlock(&fileAccessLock); }
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;
};

// a, b, c, d of each rotation's matrix.
const int kCardinalEntries[6][4] = {
    {1, 0, 0, 1}, {0, -1, 1, 0}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0},
};

// True for entries 2, 5 and 8 of the row-by-row 3x3 matrix, which QuickTime stores as 2.30 fixed
// point; the other six are 16.16.
bool ThirdColumn(int i) {
    return (i + 1) % 3 == 0;
}

// A float as a fixed-point matrix entry, truncated toward zero; values
// outside 32 bits saturate and NaN becomes 0.
int32_t ToFixed(float value, int i) {
    // Scaling in double keeps the product exact: 1.0 becomes 65536 at index 0 but 1073741824 at
    // index 8.
    const double scaled = static_cast<double>(value) * (ThirdColumn(i) ? 1073741824.0 : 65536.0);
    // NaN has to be caught before the range tests, since it compares false with both limits and
    // would reach the integer cast, which is undefined for it.
    if (std::isnan(scaled))
        return 0;
    // In the third column 2.0 scales to 2147483648, one more than an int32_t holds, and so ends up
    // as INT32_MAX.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

using QuickTimeByteOrder::GetBigEndian;
using QuickTimeByteOrder::PutBigEndian;

// Reads count bytes at a file offset through an open reader.
uint32_t ReadFileBytes(Reader& reader, uint64_t offset, uint8_t* out, uint64_t count) {
    // The caller must provide room for count bytes at out; it is written only after both the read
    // and the wait have succeeded.
    FileBuffer buffer;
    SyncFileReader& file = reader.GetFileReader();
    uint32_t r = file.Read(buffer, static_cast<int64_t>(offset), count);
    if (r == 0)
        r = file.Wait(buffer);
    // The reader's own code is kept, with kQuickTimeReaderFailure or'ed in.
    if (r != 0)
        return r | kQuickTimeReaderFailure;
    memcpy(out, buffer.Begin(), count);
    return kQuickTimeUtilityNoError;
}

// Bytes a header atom's fields lie further on than its recorded size says:
// 8 when the atom was stored with the 64-bit size form although its size
// fits in 32 bits (the atom tree keeps only the size), else 0.
uint32_t ExtendedFormExtra(Reader& reader, const QuickTimeAtom& atom, uint64_t* extra) {
    *extra = 0;
    // A size beyond 32 bits can only have been stored in the 64-bit form, so the recorded size
    // already reveals it and the file need not be read.
    if (atom.size > 0xFFFFFFFFull)
        return kQuickTimeUtilityNoError;
    uint8_t word[4];
    // Atom positions count from the start of the movie atom, so its file offset is added to get a
    // place in the file.
    const uint32_t r =
        ReadFileBytes(reader, static_cast<uint64_t>(reader.GetMovieAtomOffset()) + atom.position, word, 4);
    if (r != 0)
        return r;
    // A stored size word of 1 means that the real size follows the type as 8 bytes, which makes
    // the header 16 bytes long instead of 8 and moves the fields by 8.
    if (GetBigEndian(word, 4) == 1)
        *extra = 8;
    return kQuickTimeUtilityNoError;
}

// File offset of the video track's matrix.
uint32_t VideoMatrixOffset(Reader& reader, uint64_t* offset) {
    // The query counts from the start of the movie atom and goes by the recorded size. The
    // extended-form correction and the movie atom's file offset are added further down, so the
    // result is usable only when 0 is returned.
    uint32_t r = reader.movieAtom.GetVideoOffsetToTransformationMatrixFromMoovStart(offset);
    if (r != 0)
        return r | kQuickTimeReaderFailure;
    uint64_t extra = 0;
    r = ExtendedFormExtra(reader, reader.movieAtom.VideoTrack()->trackHeader, &extra);
    if (r != 0)
        return r;
    *offset += extra + static_cast<uint64_t>(reader.GetMovieAtomOffset());
    return kQuickTimeUtilityNoError;
}

// The video track's matrix as stored. A track header with 64-bit times is
// read with the 32-bit layout by the atom tree, so its matrix is taken from
// the file at the position of its own layout.
uint32_t VideoMatrix(Reader& reader, int32_t* matrix) {
    TrackAtom* video = reader.movieAtom.VideoTrack();
    // Only version 1 needs the detour through the file. Other versions, and a missing video track,
    // go to the atom tree's own query, whose failure code is passed on.
    if (video && video->trackHeader.version == 1) {
        uint64_t offset = 0;
        uint32_t r = VideoMatrixOffset(reader, &offset);
        if (r != 0)
            return r;
        // Nine big-endian entries of 4 bytes.
        uint8_t bytes[36];
        r = ReadFileBytes(reader, offset, bytes, sizeof bytes);
        if (r != 0)
            return r;
        // Going through uint32_t keeps the bit pattern, so negative entries survive: bytes FF FF
        // 00 00 become -65536, which is -1.0 in 16.16.
        for (int i = 0; i < 9; ++i)
            matrix[i] = static_cast<int32_t>(static_cast<uint32_t>(GetBigEndian(bytes + 4 * i, 4)));
        return kQuickTimeUtilityNoError;
    }
    const uint32_t r = reader.movieAtom.GetVideoTransformationMatrix(matrix);
    return r ? r | kQuickTimeReaderFailure : 0;
}

// One field write of a time patch, or a stop with a failure code.
struct Patch {
    // Counted from the start of the file, not of the movie atom.
    uint64_t offset;
    uint64_t value;
    // Bytes to write, 4 or 8; ApplyPatches has a buffer of 8.
    uint32_t width;
    // Nonzero makes the entry a stop; the other three fields are then ignored.
    uint32_t failure;
};

// Times of a header atom: version 0 holds 32-bit creation and modification
// times after the flags, version 1 64-bit ones.
uint32_t TimeWidth(const QuickTimeAtomStandardToFlags& atom) {
    // Anything but version 1 is treated as the 32-bit layout.
    return atom.version == 1 ? 8 : 4;
}

// Skips the atom header and the 4 bytes of version and flags. With position 8 and a header of 8
// bytes, creation lies at 20 from the movie atom's start, and modification at 24 in version 0 or
// 28 in version 1.
uint64_t CreationOffset(const QuickTimeAtom& atom) {
    return static_cast<uint64_t>(atom.position) + atom.HeaderSize() + 4;
}

uint64_t ModificationOffset(const QuickTimeAtomStandardToFlags& atom) {
    return CreationOffset(atom) + TimeWidth(atom);
}

Patch Stop(uint32_t failure) {
    return Patch{0, 0, 0, failure};
}

// The 32-bit time is widened to the patch's 64-bit value, so a version 1 field gets four zero
// bytes in front of it. The caller includes any extended-form extra in movieOffset.
Patch TimeAt(uint64_t movieOffset, uint64_t offset, const QuickTimeAtomStandardToFlags& atom, uint32_t time) {
    return Patch{movieOffset + offset, time, TimeWidth(atom), 0};
}

// Writes the patches in order, stopping at the first failure.
uint32_t ApplyPatches(const std::string& path, const std::vector<Patch>& patches) {
    FileIO file;
    if (file.openWrite(path.c_str(), FIO_OpenWriteInPlace) != 0)
        return kQuickTimeFileNotWritten;
    for (const Patch& patch : patches) {
        // Patches ahead of a stop have been written by now and stay in the file; the stop only
        // prevents the later ones.
        if (patch.failure != 0) {
            file.close();
            return patch.failure;
        }
        uint8_t bytes[8];
        PutBigEndian(bytes, patch.value, patch.width);
        if (file.write(bytes, patch.width, static_cast<int64_t>(patch.offset)) != 0) {
            file.close();
            return kQuickTimeFileNotWritten;
        }
    }
    // A failing close counts as a failed write even when the individual writes reported success.
    return file.close() == 0 ? 0u : kQuickTimeFileNotWritten;
}

// Bit flags, so that one pass can plan both times.
enum TimeFields { kCreation = 1, kModification = 2 };

// Plans the time writes of every header, in file order of the fields.
std::vector<Patch> PlanTimes(Reader& reader, unsigned fields, uint32_t creation, uint32_t modification) {
    // A failure is not returned separately: it becomes a Stop at the end of the plan, which
    // ApplyPatches turns into its return code.
    std::vector<Patch> plan;
    MovieAtom& movie = reader.movieAtom;
    const uint64_t m = static_cast<uint64_t>(reader.GetMovieAtomOffset());
    // Adds the writes of one header; false after a stop.
    auto add = [&](const QuickTimeAtomStandardToFlags& header,
                   uint32_t (MovieAtom::*modificationQuery)(uint32_t, uint64_t*) const, uint32_t track) {
        // Position 0 is where the movie atom's own header begins, so no header inside it can
        // really lie there.
        if (header.position == 0) {
            plan.push_back(Stop(kQuickTimeUtilityUnknownPosition));
            return false;
        }
        uint64_t extra = 0;
        uint32_t r = ExtendedFormExtra(reader, header, &extra);
        if (r != 0) {
            plan.push_back(Stop(r));
            return false;
        }
        // Creation is queued before the modification lookup, so if that lookup fails the creation
        // write still precedes the stop.
        if (fields & kCreation)
            plan.push_back(TimeAt(m + extra, CreationOffset(header), header, creation));
        if (fields & kModification) {
            // The computed offset stands for the movie header, which comes without a query. For
            // track and media headers the query is given the same variable to fill in.
            uint64_t offset = ModificationOffset(header);
            r = modificationQuery ? (movie.*modificationQuery)(track, &offset) : 0;
            if (r != 0) {
                plan.push_back(Stop(r | kQuickTimeReaderFailure));
                return false;
            }
            plan.push_back(TimeAt(m + extra, offset, header, modification));
        }
        return true;
    };
    // With a null query the track number is not used.
    if (!add(movie.movieHeader, nullptr, 0))
        return plan;
    for (uint32_t i = 0; i < movie.tracks.size(); ++i) {
        // A stop in the track header skips the media header through the short circuit, and the
        // break leaves the stop as the last entry of the plan.
        if (!add(movie.tracks[i].trackHeader, &MovieAtom::GetOffsetToTkhdModificationTimeFromMoovStart, i) ||
            !add(movie.tracks[i].media.mediaHeader, &MovieAtom::GetOffsetToMdhdModificationTimeFromMoovStart, i))
            break;
    }
    return plan;
}

uint32_t UpdateTimes(const std::string& path, unsigned fields, uint32_t creation, uint32_t modification) {
    if (!haveFileAccessLock)
        return kQuickTimeUtilityNoLock;
    // Held across planning and writing, so no other function taking this lock can alter the file
    // between the two and make the planned offsets stale.
    FileAccess access;
    std::vector<Patch> plan;
    {
        // The inner scope ends the reader's life before ApplyPatches opens the same file for
        // writing.
        Reader reader;
        const uint32_t r = reader.Open(path.c_str());
        if (r != 0)
            return r;
        plan = PlanTimes(reader, fields, creation, modification);
        reader.Close();
    }
    return ApplyPatches(path, plan);
}

// Opens the file under the file-access lock and gives the reader to `use`:
// its result, or kQuickTimeUtilityNoLock or the open's failure.
template <class Use>
uint32_t WithOpenReader(const std::string& path, Use use) {
    if (!haveFileAccessLock)
        return kQuickTimeUtilityNoLock;
    // The lock is still held while `use` runs, so `use` must not call a function of this namespace
    // that takes it again.
    FileAccess access;
    Reader reader;
    const uint32_t r = reader.Open(path.c_str());
    return r != 0 ? r : use(reader);
}

// Converts a 64-bit time to the 32-bit form of the queries, saturating.
uint32_t Narrow(uint64_t time) {
    // For example, 0x100000000 becomes 0xFFFFFFFF rather than wrapping to 0.
    return time > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(time);
}

// Either output may be null when the caller does not want that time. Both are left untouched on
// failure.
uint32_t ReadMovieTimes(const std::string& path, uint32_t* creation, uint32_t* modification) {
    return WithOpenReader(path, [&](Reader& reader) -> uint32_t {
        const MovieHeaderAtom& header = reader.movieAtom.movieHeader;
        uint32_t c = header.creationTime;
        uint32_t m = header.modificationTime;
        // Version 1 times are 8 bytes wide and are taken from the file itself, creation first and
        // modification directly after it.
        if (header.version == 1) {
            uint64_t extra = 0;
            uint32_t r = ExtendedFormExtra(reader, header, &extra);
            if (r != 0)
                return r;
            uint8_t bytes[16];
            r = ReadFileBytes(
                reader, static_cast<uint64_t>(reader.GetMovieAtomOffset()) + extra + CreationOffset(header), bytes, 16);
            if (r != 0)
                return r;
            c = Narrow(GetBigEndian(bytes, 8));
            m = Narrow(GetBigEndian(bytes + 8, 8));
        }
        if (creation)
            *creation = c;
        if (modification)
            *modification = m;
        return kQuickTimeUtilityNoError;
    });
}

}  // namespace

// ---------------------------------------------------------------- rotation

uint32_t ReadVideoTransformationMatrix(const std::string& path, float* values) {
    if (!values)
        return kQuickTimeUtilityBadArgument;
    int32_t matrix[9] = {0};
    // The lock is released as soon as the lambda's result is back; the conversion below works on
    // the local copy.
    const uint32_t r = WithOpenReader(path, [&](Reader& reader) { return VideoMatrix(reader, matrix); });
    if (r != 0)
        return r;
    // The inverse of ToFixed: 65536 at index 0 and 1073741824 at index 8 both give 1.0.
    for (int i = 0; i < 9; ++i)
        values[i] = static_cast<float>(matrix[i] * (ThirdColumn(i) ? 1.0 / 1073741824.0 : 1.0 / 65536.0));
    return kQuickTimeUtilityNoError;
}

uint32_t UpdateVideoTransformationMatrix(const std::string& path, const float* values) {
    if (!values)
        return kQuickTimeUtilityBadArgument;
    uint8_t bytes[36];
    // Converted before the lock is taken, since this needs nothing from the file.
    for (int i = 0; i < 9; ++i)
        PutBigEndian(bytes + 4 * i, static_cast<uint32_t>(ToFixed(values[i], i)), 4);
    if (!haveFileAccessLock)
        return kQuickTimeUtilityNoLock;
    FileAccess access;
    uint64_t offset = 0;
    {
        Reader reader;
        uint32_t r = reader.Open(path.c_str());
        if (r != 0)
            return r;
        r = VideoMatrixOffset(reader, &offset);
        if (r != 0)
            return r;
        // The reader is closed before the file is opened for writing; only the offset is carried
        // over.
        reader.Close();
    }
    FileIO file;
    if (file.openWrite(path.c_str(), FIO_OpenWriteInPlace) != 0)
        return kQuickTimeFileNotWritten;
    const uint32_t written = file.write(bytes, sizeof bytes, static_cast<int64_t>(offset));
    // Closed whether or not the write succeeded, so the file is not left open; either failure
    // gives the same code.
    const uint32_t closed = file.close();
    return written == 0 && closed == 0 ? 0u : kQuickTimeFileNotWritten;
}

uint32_t ReadVideoCardinalRotationCCW(const std::string& path, CardinalRotation* rotation) {
    if (!rotation)
        return kQuickTimeUtilityBadArgument;
    float m[9];
    const uint32_t r = ReadVideoTransformationMatrix(path, m);
    if (r != 0)
        return r;
    // Only the counterclockwise names are tried. A quarter turn one way has the same matrix as
    // three quarters the other way, so the matrix cannot tell which name was used to write it.
    static const CardinalRotation kOrder[4] = {Cardinal0, Cardinal90CCW, Cardinal180, Cardinal270CCW};
    for (CardinalRotation candidate : kOrder) {
        const int* e = kCardinalEntries[candidate];
        // Exact comparison works because 0, 1 and -1 convert from 16.16 without rounding.
        // Translation and the third column are not looked at.
        if (m[0] == static_cast<float>(e[0]) && m[1] == static_cast<float>(e[1]) && m[3] == static_cast<float>(e[2]) &&
            m[4] == static_cast<float>(e[3])) {
            *rotation = candidate;
            return kQuickTimeUtilityNoError;
        }
    }
    *rotation = Cardinal0;
    // A scaled or mirrored matrix such as -1, 0, 0, 1 ends here. Cardinal0 has been stored as a
    // default, but the code says that it was not what the file holds.
    return kQuickTimeUtilityBadValue;
}

uint32_t ReadVideoCardinalRotationCW(const std::string& path, CardinalRotation* rotation) {
    if (!rotation)
        return kQuickTimeUtilityBadArgument;
    const uint32_t r = ReadVideoCardinalRotationCCW(path, rotation);
    if (r != 0)
        return r;
    // Renames the same turn in clockwise terms; Cardinal0 and Cardinal180 read alike in both
    // directions and pass through.
    if (*rotation == Cardinal270CCW)
        *rotation = Cardinal90CW;
    else if (*rotation == Cardinal90CCW)
        *rotation = Cardinal270CW;
    return kQuickTimeUtilityNoError;
}

uint32_t UpdateVideoCardinalRotation(const std::string& path, CardinalRotation rotation) {
    // Guards the table lookup below. The unsigned cast turns a negative value into a large one, so
    // a single comparison covers both ends.
    if (static_cast<uint32_t>(rotation) > Cardinal270CW)
        return kQuickTimeUtilityBadValue;
    const int* e = kCardinalEntries[rotation];
    const float matrix[9] = {static_cast<float>(e[0]),
                             static_cast<float>(e[1]),
                             0.0f,
                             static_cast<float>(e[2]),
                             static_cast<float>(e[3]),
                             0.0f,
                             0.0f,
                             0.0f,
                             1.0f};
    // The whole matrix is replaced: a translation or scale stored in the file is lost, with
    // entries 6 and 7 becoming 0 and entry 8 becoming 1.
    return UpdateVideoTransformationMatrix(path, matrix);
}

namespace {

// Reads the rotation the way `read` names it and writes the one `next`
// gives for it.
uint32_t RotateOnce(const std::string& path, uint32_t (*read)(const std::string&, CardinalRotation*),
                    const CardinalRotation (&next)[6]) {
    CardinalRotation now = Cardinal0;
    // A matrix that is not a cardinal rotation fails here, so the file is left unchanged. The read
    // and the update each take the lock on their own.
    const uint32_t r = read(path, &now);
    if (r != 0)
        return r;
    return UpdateVideoCardinalRotation(path, next[now]);
}

}  // namespace

uint32_t Rotate90CCW(const std::string& path) {
    // Indexed by the current rotation. Names the counterclockwise read never yields hold Cardinal0
    // as filler. Four calls go 0, 90, 180, 270 and back to 0.
    static const CardinalRotation kNext[6] = {Cardinal90CCW,  Cardinal180, Cardinal0,
                                              Cardinal270CCW, Cardinal0,   Cardinal0};
    return RotateOnce(path, ReadVideoCardinalRotationCCW, kNext);
}

uint32_t Rotate90CW(const std::string& path) {
    static const CardinalRotation kNext[6] = {Cardinal90CW,  Cardinal0, Cardinal180,
                                              Cardinal270CW, Cardinal0, Cardinal0};
    return RotateOnce(path, ReadVideoCardinalRotationCW, kNext);
}

// ------------------------------------------------------------------- times

uint32_t ReadMovieAtomCreationTime(const std::string& path, uint32_t* creation) {
    return ReadMovieTimes(path, creation, nullptr);
}

uint32_t ReadMovieAtomModificationTime(const std::string& path, uint32_t* modification) {
    return ReadMovieTimes(path, nullptr, modification);
}

uint32_t ReadMovieAtomCreationAndModificationTime(const std::string& path, uint32_t* creation, uint32_t* modification) {
    return ReadMovieTimes(path, creation, modification);
}

uint32_t UpdateAllCreationTimes(const std::string& path, uint32_t creation) {
    // The 0 is a placeholder; without kModification no modification time is planned.
    return UpdateTimes(path, kCreation, creation, 0);
}

uint32_t UpdateAllModificationTimes(const std::string& path, uint32_t modification) {
    return UpdateTimes(path, kModification, 0, modification);
}

uint32_t UpdateAllCreationAndModificationTimes(const std::string& path, uint32_t creation, uint32_t modification) {
    return UpdateTimes(path, kCreation | kModification, creation, modification);
}

// -------------------------------------------------------------- similarity

namespace {

// What two recordings must share to be joined.
struct Traits {
    uint32_t rate = 0, scale = 0, width = 0, height = 0, aspectH = 0, aspectV = 0;
    uint16_t depth = 0;
    uint32_t codecType = 0, vendor = 0;
    uint16_t codecVersion = 0;
    // Zeroed because Joinable compares all 32 bytes, including those after the name's end.
    char codecName[32] = {0};
    std::string handlerName;
    // Like audioLength, it must be readable but is not compared, so recordings of different length
    // can still match.
    uint32_t frames = 0;
    bool supported = false;
    uint32_t audioRate = 0, audioDuration = 0, channels = 0, bytesPerSample = 0;
    uint16_t bitsPerSample = 0;
    uint32_t audioFormat = 0;
    bool bigEndian = false;
    uint32_t audioLength = 0, soundTracks = 0;

    VideoSampleDescription::ColorAtom::ColorParameterType colorType{};
    bool telemetry = false;
    std::vector<uint32_t> telemetryIndices;
    uint32_t telemetryRate = 0, telemetryScale = 0;
    bool timeCode = false;
    uint32_t timeCodeDuration = 0, timeCodeScale = 0;
    uint8_t timeCodeFrames = 0;
};

bool Gather(Reader& reader, Traits& t) {
    MovieAtom& movie = reader.movieAtom;
    double sampleRate = 0;
    // The chain stops at the first failing query, and one failure makes the file unfit for
    // comparison. Audio is judged by track 0 alone.
    const bool ok =
        movie.GetVideoFrameRate(&t.rate, &t.scale) == 0 && movie.GetFrameDimensions(&t.width, &t.height) == 0 &&
        movie.GetPixelAspectRatio(&t.aspectH, &t.aspectV) == 0 && movie.GetVideoBitDepth(&t.depth) == 0 &&
        movie.GetVideoCodecType(&t.codecType) == 0 && movie.GetVideoCodecVendorType(&t.vendor) == 0 &&
        movie.GetVideoCodecVersion(&t.codecVersion) == 0 && movie.GetVideoCodecName(t.codecName) == 0 &&
        reader.GetVideoHandlerReferenceComponentName(&t.handlerName) == 0 && movie.GetNumberOfFrames(&t.frames) == 0 &&
        reader.IsSupportedKavroSourceFile(&t.supported) == 0 && movie.GetAudioSampleRate(0, &sampleRate) == 0 &&
        movie.GetAudioSampleDuration(0, &t.audioDuration) == 0 && movie.GetNumAudioChannels(0, &t.channels) == 0 &&
        movie.GetAudioBytesPerSample(0, &t.bytesPerSample) == 0 &&
        movie.GetAudioBitsPerSample(0, &t.bitsPerSample) == 0 &&
        reader.GetAudioFormat(0, &t.audioFormat, &t.bigEndian) == 0 && movie.GetAudioDuration(0, &t.audioLength) == 0 &&
        movie.GetNumAudioTracks(&t.soundTracks) == 0;
    if (!ok)
        return false;
    // Casting a double outside the uint32_t range is undefined, so such rates, and NaN, become 0.
    // Fractions are dropped.
    t.audioRate = sampleRate >= 0 && sampleRate < 4294967296.0 ? static_cast<uint32_t>(sampleRate) : 0;

    // From here on the traits are optional: a failing query does not make Gather fail.
    movie.GetColorParameterType(&t.colorType);
    movie.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName, &t.telemetryIndices);
    // Telemetry counts only when there is exactly one such track; with none or several the flag
    // stays false.
    if (t.telemetryIndices.size() == 1) {
        uint32_t start = 0, samples = 0;
        const uint32_t k = t.telemetryIndices[0];
        t.telemetry = movie.GetKavroMetadataFrameRate(k, &t.telemetryRate, &t.telemetryScale) == 0 &&
                      movie.GetKavroMetadataMediaStart(k, &start) == 0 &&
                      movie.GetKavroMetadataNumberOfSamples(k, &samples) == 0 && t.telemetryRate != 0;
    }
    QuickTime64TimeCodeRecord record;
    // The record itself is discarded; it only has to be readable, together with the three values
    // that Joinable compares.
    t.timeCode = reader.GetVideoTimeCode(&record, true) == 0 &&
                 movie.GetTimeCodeFrameDuration(&t.timeCodeDuration) == 0 &&
                 movie.GetTimeCodeTimeScale(&t.timeCodeScale) == 0 &&
                 movie.GetTimeCodeNumberOfRealFramesPerSecond(&t.timeCodeFrames) == 0;
    return true;
}

bool Joinable(const Traits& a, const Traits& b) {
    if (a.rate != b.rate || a.scale != b.scale || a.width != b.width || a.height != b.height)
        return false;
    if (a.aspectH != b.aspectH || a.aspectV != b.aspectV || a.depth != b.depth)
        return false;
    if (a.codecType != b.codecType || a.vendor != b.vendor || a.codecVersion != b.codecVersion)
        return false;
    if (memcmp(a.codecName, b.codecName, sizeof a.codecName) != 0 || a.handlerName != b.handlerName)
        return false;
    if (a.audioRate != b.audioRate || a.supported != b.supported || a.soundTracks != b.soundTracks)
        return false;
    if (a.audioDuration != b.audioDuration || a.channels != b.channels || a.bytesPerSample != b.bytesPerSample ||
        a.bitsPerSample != b.bitsPerSample || a.audioFormat != b.audioFormat || a.bigEndian != b.bigEndian)
        return false;
    if (a.telemetry != b.telemetry || a.colorType != b.colorType)
        return false;
    // The flags are already known to be equal, so testing one side is enough. Without telemetry
    // the detail values carry no meaning and are skipped.
    if (a.telemetry && (a.telemetryIndices != b.telemetryIndices || a.telemetryRate != b.telemetryRate ||
                        a.telemetryScale != b.telemetryScale))
        return false;
    if (a.timeCode != b.timeCode)
        return false;
    if (a.timeCode && (a.timeCodeDuration != b.timeCodeDuration || a.timeCodeScale != b.timeCodeScale ||
                       a.timeCodeFrames != b.timeCodeFrames))
        return false;
    return true;
}

}  // namespace

bool FilesAreSimilar(const std::string& path1, const std::string& path2, const FileSimilarityConcern& concern) {
    Reader first;
    Reader second;
    // False also covers a file that could not be opened or fully queried, not just a real
    // difference.
    if (first.Open(path1.c_str()) != 0 || second.Open(path2.c_str()) != 0)
        return false;
    Traits a;
    Traits b;
    if (!Gather(first, a) || !Gather(second, b))
        return false;
    // Joinable is the one concern answered; a different one gives false.
    return concern == kFileSimilarityJoinable && Joinable(a, b);
}

}  // namespace QuickTime64FileUtilities
