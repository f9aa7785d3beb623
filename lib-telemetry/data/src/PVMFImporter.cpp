/*
 * Turns a source of tagged binary records, grouped in timed samples, into telemetry streams with
 * one row per structure. BeginImport drives the work: OpenSource loops over the records through
 * ReadFourCCs and ReadRecord, then GPS rows are filtered and the streams' calculators are set up.
 * Descriptive records leave the device name, scales, units and type letters in members, and
 * HandleFourCC applies them to the data record that follows, so records must be handled in file
 * order. A bad record costs the rest of its sample, not the whole import.
 */
#include "kavro/telemetry_data/PVMFImporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

bool PVMFImporter::s_gpsPrecisionFilteringEnabled = true;
// Readings at or above this value make FilterGPSData delete the position rows of the same second.
double PVMFImporter::s_gpsPrecisionThreshold = 1000;
// When set, AddStream creates streams just for devices with a profile, and for keys which that
// profile uses.
bool PVMFImporter::s_ignoreUnusedData = true;

namespace {

using QuickTimeByteOrder::GetBigEndian;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Packs four letters with the first in the highest byte, the order in which GetBigEndian yields a
// header's code, so the two compare directly: "DEVC" is 0x44455643. The casts through uint8_t stop
// a negative char from spreading its sign bits. The array of 5 counts the terminator, so a literal
// of another length does not compile.
constexpr uint32_t Code(const char (&c)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

constexpr uint32_t kDEVC = Code("DEVC");
constexpr uint32_t kSTRM = Code("STRM");
constexpr uint32_t kDVID = Code("DVID");
constexpr uint32_t kDVNM = Code("DVNM");
constexpr uint32_t kRMRK = Code("RMRK");
constexpr uint32_t kSTNM = Code("STNM");
constexpr uint32_t kSCAL = Code("SCAL");
constexpr uint32_t kTYPE = Code("TYPE");
constexpr uint32_t kUNIT = Code("UNIT");
constexpr uint32_t kGPSU = Code("GPSU");

// A time stamp needs this many bytes of text.
constexpr unsigned kTimeStampBytes = 16;

bool Verbose() {
    return Importer::getVerboseOutput();
}

void VerboseLine(const std::string& line) {
    if (Verbose()) {
        Debug::WriteLine(line);
    }
}

// The width of a type letter's values; 0 for a letter without one.
int ValueWidth(char type) {
    switch (type) {
        case 'b':
        case 'c':
        case 'u':
        case 'x':
        case 'B':
            return 1;
        case 's':
        case 'S':
            return 2;
        case 'l':
        case 'L':
        case 'F':
        case 'H':
        case 'f':
        case 'q':
            return 4;
        case 'j':
        case 'J':
        case 'd':
        case 'Q':
            return 8;
        default:
            // The letters "U" and "?" end up here too; GetElementSize answers for them before it
            // asks this function.
            return 0;
    }
}

// Adds a row's values (after its time) to a verbose dump of rows, a line
// per row.
void AppendRowText(std::string& dump, const double* row, int values) {
    if (!dump.empty()) {
        dump += "\n  ";
    }
    for (int k = 1; k <= values; ++k) {
        dump += (std::isnan(row[k]) ? std::string("NaN") : ToStringC(row[k])) + ", ";
    }
}

std::string UnknownType(char type) {
    return std::string("Unknown value type encountered: '") + type + "'";
}

// A mismatch throws, which makes ReadFourCCs give up the current sample and go on with the next.
void RequireShape(const char* name, char type, char wantedType, uint8_t structSize, uint8_t wantedSize) {
    if (type != wantedType) {
        throw KTException(std::string(name) + " type should be '" + wantedType + "'!");
    }
    if (structSize != wantedSize) {
        throw KTException(std::string(name) + " struct size should be " + std::to_string(wantedSize) + "!");
    }
}

// Whether a profile uses a key: a calculator needs a column of the key, or
// a column mapping's text begins with it.
bool ProfileUsesKey(const PVMFDataProfile& profile, const std::string& key) {
    // A prefix is compared because AddStream builds column names by adding to the key: the key
    // "Camera:GPS5" is used by a calculator that needs "Camera:GPS5[0]".
    for (const auto& calculator : profile.getCalculators()) {
        for (const std::string& name : calculator->getRequiredColumnNames()) {
            if (StringHelper::StartsWith(name, key)) {
                return true;
            }
        }
    }
    for (const auto& mapping : profile.getColumnMappings()) {
        const auto& matcher = mapping->getInputColumnMatcher();
        if (matcher && (matcher->getIgnoreCase() ? StringHelper::IgnoreCaseStartsWith(matcher->getMatchString(), key)
                                                 : StringHelper::StartsWith(matcher->getMatchString(), key))) {
            return true;
        }
    }
    return false;
}

// The first matching profile wins. Profiles that are not a PVMFDataProfile are passed over, and
// null means that no profile has this device name.
std::shared_ptr<PVMFDataProfile> ProfileOfDevice(const std::string& deviceName) {
    for (const auto& profile : DataProfileManager::getSingleton().getProfiles()) {
        auto camera = std::dynamic_pointer_cast<PVMFDataProfile>(profile);
        if (camera && camera->getDeviceName() == deviceName) {
            return camera;
        }
    }
    return nullptr;
}

}  // namespace

PVMFImporter::PVMFImporter(const std::shared_ptr<TelemetrySource>& source) : Importer(source) {}

int PVMFImporter::GetElementSize(char type) {
    if (type == 'U') {
        return 1;
    }
    if (type == '?') {
        // A complex structure has no single element size: its values take their letters from the
        // preceding "TYPE" record.
        return -1;
    }
    const int width = ValueWidth(type);
    if (width == 0) {
        throw KTException(UnknownType(type));
    }
    return width;
}

std::string PVMFImporter::FourccToString(uint32_t fourCC) {
    std::string text(4, '\0');
    // The shift goes from 24 down to 0, so the letters come out in file order, the reverse of
    // Code.
    for (int i = 0; i < 4; ++i) {
        text[static_cast<size_t>(i)] = static_cast<char>(fourCC >> (24 - 8 * i));
    }
    return text;
}

// Makes no bounds check: the caller must know that sizeof(T) bytes are left. ReadDataValue checks
// this per value, while ReadNumbers relies on the sizes checked for the whole record.
template <class T>
T PVMFImporter::ReadNumber(RecordData& data) {
    // The value's bits, most significant byte first, as an unsigned number
    // of the same width.
    using Bits = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    const Bits bits = static_cast<Bits>(GetBigEndian(data.bytes + data.position, sizeof(T)));
    data.position += sizeof(T);
    T value;
    // Copying the bits reinterprets them without changing them, which serves signed and
    // floating-point types alike: the bytes FF FE read as int16_t give -2.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Inlined where the letter is fixed, so that the switch folds away.
[[gnu::always_inline]] inline double PVMFImporter::DecodeValue(char type, RecordData& data) {
    switch (type) {
        case 'B':
            return ReadNumber<uint8_t>(data);
        case 's':
            return ReadNumber<int16_t>(data);
        case 'S':
            return ReadNumber<uint16_t>(data);
        case 'l':
            return ReadNumber<int32_t>(data);
        case 'L':
        case 'F':
        case 'H':
            return ReadNumber<uint32_t>(data);
        case 'f':
            return ReadNumber<float>(data);
        case 'q':
            // Fixed point with 16 fraction bits: 0x00018000 is 98304, and 98304 / 65536 gives 1.5.
            return ReadNumber<int32_t>(data) / 65536.0;
        case 'j':
            // A double holds 53 significant bits, so 64-bit integers beyond that range are
            // rounded.
            return static_cast<double>(ReadNumber<int64_t>(data));
        case 'J':
            return static_cast<double>(ReadNumber<uint64_t>(data));
        case 'd':
            return ReadNumber<double>(data);
        case 'Q':
            // Fixed point with 32 fraction bits, divided by 2 to the power of 32.
            return static_cast<double>(ReadNumber<int64_t>(data)) / 4294967296.0;
        default:  // "b", "c", "u", "x"
            return ReadNumber<int8_t>(data);
    }
}

// The checked way to read one value. When it returns false, the value is NaN and the read position
// has not moved, so the caller can simply stop.
bool PVMFImporter::ReadDataValue(char type, RecordData& data, double* value) const {
    *value = kNaN;
    const int width = ValueWidth(type);
    if (width == 0) {
        Trace::WriteLine(UnknownType(type));
        return false;
    }
    if (data.left() < static_cast<size_t>(width)) {
        return false;
    }
    *value = DecodeValue(type, data);
    return true;
}

// Uses up the full field but cuts the text at its first zero byte: a 4-byte field holding "m/s"
// and a zero moves the position by 4 and returns three characters. A field longer than the
// remaining data is shortened to it.
std::string PVMFImporter::ReadString(unsigned n, RecordData& data) {
    const size_t take = std::min<size_t>(n, data.left());
    if (take == 0) {  // an empty record has no bytes to point at
        return {};
    }
    const char* text = reinterpret_cast<const char*>(data.bytes + data.position);
    data.position += take;
    return std::string(text, strnlen(text, take));
}

// Forgets what descriptive records have said so far, so that one device's name or scales cannot
// reach the next device or survive a broken sample. Streams and rows already collected are kept.
void PVMFImporter::ResetReaderState() {
    deviceId_ = 0;
    deviceName_.clear();
    pendingScales_.clear();
    pendingUnits_.clear();
    pendingComplexType_.clear();
}

void PVMFImporter::BeginImport() {
    try {
        OpenSource();
        // Filtering comes before the calculators are initialized because it deletes rows;
        // statistics taken earlier, as in MathCalculator::Initialize, would still include them.
        if (s_gpsPrecisionFilteringEnabled) {
            FilterGPSData();
        }
        for (const auto& stream : streams_) {
            stream->AddCalculatedColumns();
            stream->FindSpecialColumns();
            stream->InitializeCalculators();
            stream->InitializeTimeSpans();
        }
    } catch (...) {
        source_->Close();
        throw;
    }
}

// Reads the whole source and closes it on success and on failure. Errors partway are tolerated as
// long as some rows were read by the time the source ends; without any rows the import fails.
void PVMFImporter::OpenSource() {
    ResetReaderState();
    gotData_ = false;
    try {
        source_->Open();
        try {
            ReadFourCCs(0);
            // The records ended where a sample ended and no sample follows:
            // the whole source was read.
            if (!gotData_) {
                // This lands in the handler just below, which throws it on because there is no
                // data, and so it ends as the general load error.
                throw KTException("End of file.");
            }
        } catch (const KTException& e) {
            // The sources end the record loop by throwing at their end. The
            // outcome never depends on the verbose switch: an import that
            // got no data fails either way.
            if (source_->IsAtEnd()) {
                VerboseLine("Reached end of file.");
                if (!gotData_) {
                    throw;
                }
                if (!Verbose()) {
                    Trace::WriteLine(std::string("Errors encountered reading file, but got some data: ") + e.what());
                }
            }
        }
        timeOrigin_ = source_->GetTimeOrigin();
        source_->Close();
    } catch (const std::exception& e) {
        Debug::WriteLine(std::string("Error loading PVMF data: ") + e.what());
        source_->Close();
        // Callers see one general message; the actual cause goes to the debug output.
        throw KTException("Could not load PVMF data.");
    }
}

// Runs until the source is at its end. An error at the end is passed on to OpenSource, which
// decides by gotData_ whether it matters.
void PVMFImporter::ReadFourCCs(int) {
    while (!source_->IsAtEnd()) {
        try {
            ReadRecord();
        } catch (const KTException& e) {
            if (source_->IsAtEnd()) {
                throw;
            }
            Debug::WriteLine(std::string("Error reading PVMF data, going to try next sample: ") + e.what());
            // The sample is left halfway, so its device name and pending scales must not be
            // applied to the next one.
            ResetReaderState();
            // This call stands outside the try block, so an exception from it leaves the loop and
            // reaches OpenSource.
            source_->MoveToNextSample();
        }
    }
}

void PVMFImporter::ReadRecord() {
    // A record lies within one sample: a sample that is used up gives way to
    // the next, and a sample too short for another header is bad.
    unsigned left = source_->GetSampleBytesLeft();
    // A loop, not a single step, because several empty samples can follow each other;
    // PVMFFileSource indexes a span without data as a sample of size 0.
    while (left == 0) {
        try {
            source_->MoveToNextSample();
        } catch (const KTException&) {
            // Past the last sample at a record boundary: the normal end of
            // the records, which ends the record loop without a failure.
            if (source_->IsAtEnd()) {
                VerboseLine("Reached end of file.");
                return;
            }
            throw;
        }
        left = source_->GetSampleBytesLeft();
    }
    if (left < 8) {
        throw KTException("A record header runs past the end of its sample.");
    }
    uint8_t header[8];
    source_->Read(reinterpret_cast<char*>(header), 8);
    const uint32_t fourCC = static_cast<uint32_t>(GetBigEndian(header, 4));
    char type = static_cast<char>(header[4]);
    const uint8_t structSize = header[5];
    const uint16_t repeat = static_cast<uint16_t>(GetBigEndian(header + 6, 2));
    // Widened before multiplying, and at most 255 * 65535 = 16711425, so the product cannot
    // overflow. A 12-byte structure repeated 3 times gives 36 bytes.
    const uint32_t size = static_cast<uint32_t>(structSize) * repeat;
    if (Verbose()) {
        Debug::WriteLine("FourCC: '" + FourccToString(fourCC) + "'");
        Debug::WriteLine(std::string("  Value Type: '") + type + "'");
        Debug::WriteLine("  Struct Size: '" + std::to_string(structSize) + "'");
        Debug::WriteLine("  Repeat Count: '" + std::to_string(repeat) + "'");
    }
    if (fourCC == kGPSU && type != 'U') {
        VerboseLine(std::string("GPSU value type came in as '") + type + "'. Going to assume '" + "U" + "'");
        // The letter "U" sends the record through ReadStructure as a time stamp; another letter
        // would have its text decoded as numbers.
        type = 'U';
    }
    if (fourCC == kDEVC || fourCC == kSTRM) {
        // Containers: their records follow; nothing is skipped.
        if (fourCC == kDEVC) {
            // A new device starts from nothing, while a new stream below keeps the device's name,
            // which its keys are built from.
            ResetReaderState();
        } else {
            pendingScales_.clear();
            pendingUnits_.clear();
            pendingComplexType_.clear();
        }
        return;
    }
    left = source_->GetSampleBytesLeft();
    // Checked before the buffer grows or anything is read, so a corrupt length cannot reach into
    // the next sample.
    if (size > left) {
        throw KTException("Record '" + FourccToString(fourCC) + "' of " + std::to_string(size) +
                          " bytes runs past the end of its sample.");
    }
    // The whole record is read at once: each record uses up exactly its
    // data, whatever its handler takes of it. The buffer only grows, so that
    // no record fills it first.
    if (recordBuffer_.size() < size) {
        recordBuffer_.resize(size);
    }
    if (size > 0) {
        source_->Read(reinterpret_cast<char*>(recordBuffer_.data()), size);
    }
    RecordData data;
    data.bytes = recordBuffer_.data();
    data.size = size;

    if (fourCC == kDVID) {
        RequireShape("DVID", type, 'L', structSize, 4);
        // A repeat count of 0 leaves no bytes to decode, and the ID keeps its earlier value.
        if (repeat > 0) {
            deviceId_ = static_cast<uint32_t>(GetBigEndian(data.bytes, 4));
        }
        if (Verbose()) {
            Debug::WriteLine("  Device ID: '" + std::to_string(deviceId_) + "'");
        }
    } else if (fourCC == kDVNM) {
        RequireShape("DVNM", type, 'c', structSize, 1);
        deviceName_ = ReadString(repeat, data);
        VerboseLine("  Device Name: '" + deviceName_ + "'");
    } else if (fourCC == kRMRK) {
        RequireShape("REMK", type, 'c', structSize, 1);
        // The text serves the verbose output alone. Skipping ReadString is harmless, since the
        // record's bytes have already been taken from the source.
        if (Verbose()) {
            Debug::WriteLine("  Remark: '" + ReadString(repeat, data) + "'");
        }
    } else if (fourCC == kSTNM) {
        RequireShape("STNM", type, 'c', structSize, 1);
        if (Verbose()) {
            Debug::WriteLine("  Stream Name: '" + ReadString(repeat, data) + "'");
        }
    } else if (fourCC == kSCAL) {
        pendingScales_.clear();
        double scale = 0;
        // Reading stops at the first value that fails, through an unknown letter or missing bytes;
        // the scales before it are kept.
        for (unsigned i = 0; i < repeat && ReadDataValue(type, data, &scale); ++i) {
            pendingScales_.push_back(scale);
            if (Verbose()) {
                Debug::WriteLine("  Scalar: " + ToStringC(scale));
            }
        }
    } else if (fourCC == kTYPE) {
        // One letter stands for one value of the structure, so the length of this text is also the
        // number of values.
        pendingComplexType_ = ReadString(repeat, data);
        VerboseLine("  Complex data types: '" + pendingComplexType_ + "'");
    } else if (fourCC == kUNIT) {
        pendingUnits_.clear();
        // Each structure is one unit's text. Structures of size 0 would add up to 65535 empty
        // units, so they are left out.
        for (unsigned i = 0; i < repeat && structSize > 0; ++i) {
            pendingUnits_.push_back(ReadString(structSize, data));
            VerboseLine("  Unit: '" + pendingUnits_.back() + "'");
        }
    } else {
        if (!HandleFourCC(fourCC, type, structSize, repeat, data)) {
            if (Verbose()) {
                Debug::WriteLine("  Ignoring this fourCC, skipping [" + std::to_string(size) + "] bytes.");
            }
        }
        // Scales, units and types apply to the next record of this kind
        // only, data or not.
        pendingScales_.clear();
        pendingUnits_.clear();
        pendingComplexType_.clear();
    }

    // Records are aligned to 4 bytes, but their size does not count the filler: 10 bytes of data
    // are followed by 2, and 12 bytes by none.
    const unsigned padding = size % 4 == 0 ? 0 : 4 - size % 4;
    // The last record of a sample may come without its filler, and the skip must not run into the
    // next sample.
    const unsigned skip = std::min(padding, source_->GetSampleBytesLeft());
    if (skip > 0) {
        if (Verbose()) {
            Debug::WriteLine("Ignoring [" + std::to_string(skip) + "] bytes, due to padding.");
        }
        source_->Ignore(skip);
    }
}

// Adds a data record's rows to the stream of its device and code, creating that stream on first
// sight. It returns false when the record is ignored; the source is already past the data then, so
// the caller has nothing to undo.
bool PVMFImporter::HandleFourCC(uint32_t fourCC, char type, uint8_t structSize, uint16_t repeat, RecordData& data) {
    const std::string key = deviceName_ + ":" + FourccToString(fourCC);
    int values = 0;
    if (type == '?') {
        if (pendingComplexType_.empty()) {
            VerboseLine("Error: Data type is METADATA_TYPE_COMPLEX, but we don't have a string of types.");
            return false;
        }
        values = static_cast<int>(pendingComplexType_.size());
    } else if (type == 'U') {
        values = 1;
    } else if (structSize > 0) {
        // A structure of 20 bytes with 4-byte values holds 5. A remainder is dropped here and
        // stepped over in ReadNumbers. An unknown letter throws from GetElementSize and so
        // abandons the sample.
        values = structSize / GetElementSize(type);
    }
    // Records without structures or with empty structures carry nothing,
    // and a structure never has more values than bytes.
    if (structSize == 0 || repeat == 0 || values > structSize) {
        return false;
    }

    const double time = source_->GetCurrentSampleTime();
    std::shared_ptr<TelemetryStream> stream;
    auto known = streamsByKey_.find(key);
    if (known != streamsByKey_.end()) {
        StreamInfo& info = *known->second;
        // A known key without a stream is one that AddStream found unused by the profile.
        if (!info.stream) {
            return false;
        }
        // A key counts once per sample time: the first record is kept and a repeated one is
        // dropped, as its rows would carry the same times again.
        if (time == info.lastSampleTime) {
            VerboseLine("Error: Data stream '" + key + "' has shown up already at sample time [" + ToStringC(time) +
                        "].");
            return false;
        }
        info.lastSampleTime = time;
        // The extra column is the time, which AddStream puts first. A stream's width is fixed by
        // its first record, and records of another width are ignored.
        if (info.stream->getColumnCount() != values + 1) {
            VerboseLine("Error: Data stream '" + key + "' has [" + std::to_string(info.stream->getColumnCount()) +
                        "] channels, including time, but we have structSize [" + std::to_string(structSize) + "].");
            pendingComplexType_.clear();
            return false;
        }
        stream = info.stream;
    } else {
        stream = AddStream(key, fourCC, values, repeat);
        if (!stream) {
            return false;
        }
    }

    // The letter and the scales are resolved once for the whole record.
    scales_.assign(static_cast<size_t>(values), 0);
    // When there are fewer scales than values, the last one serves the rest: scales 100 and 10 for
    // four values become 100, 10, 10, 10. Without any scales the entries stay 0, which the readers
    // take as no scaling.
    for (size_t k = 0; k < scales_.size() && !pendingScales_.empty(); ++k) {
        scales_[k] = pendingScales_[std::min(k, pendingScales_.size() - 1)];
    }
    // Passes the letter as a type, so that it can be a template argument and the decoding switch
    // is settled once, not for each value.
    const auto numbers = [&](auto letter) {
        AddNumberRows<decltype(letter)::value>(*stream, time, repeat, structSize, values, data);
    };
    // Letters which DecodeValue treats alike share one case, so the row loop is not instantiated
    // again for the same decoding.
    switch (type) {
        case 'b':
        case 'c':
        case 'u':
        case 'x':
            numbers(std::integral_constant<char, 'b'>());
            break;
        case 'B':
            numbers(std::integral_constant<char, 'B'>());
            break;
        case 's':
            numbers(std::integral_constant<char, 's'>());
            break;
        case 'S':
            numbers(std::integral_constant<char, 'S'>());
            break;
        case 'l':
            numbers(std::integral_constant<char, 'l'>());
            break;
        case 'L':
        case 'F':
        case 'H':
            numbers(std::integral_constant<char, 'L'>());
            break;
        case 'f':
            numbers(std::integral_constant<char, 'f'>());
            break;
        case 'q':
            numbers(std::integral_constant<char, 'q'>());
            break;
        case 'j':
            numbers(std::integral_constant<char, 'j'>());
            break;
        case 'J':
            numbers(std::integral_constant<char, 'J'>());
            break;
        case 'd':
            numbers(std::integral_constant<char, 'd'>());
            break;
        case 'Q':
            numbers(std::integral_constant<char, 'Q'>());
            break;
        default:  // "U", "?"
            AddRows(*stream, time, repeat, values, data, [&](RecordData& structure, std::vector<double>& row) {
                ReadStructure(type, structSize, values, *stream, structure, row);
            });
            break;
    }
    pendingComplexType_.clear();
    return true;
}

// Adds rows one at a time, which time stamps depend on: TimeStampValue looks at the stream's row
// count to recognise the first one. Building all rows before adding them would make every stamp of
// the first record look like the first.
template <class ReadOne>
void PVMFImporter::AddRows(TelemetryStream& stream, double time, uint16_t repeat, int values, RecordData& data,
                           ReadOne readStructure) {
    const double duration = source_->GetSampleRate();
    row_.assign(static_cast<size_t>(values) + 1, kNaN);
    const bool verbose = Verbose();
    std::string dump;
    for (unsigned j = 0; j < repeat; ++j) {
        // Spreads the rows evenly over the sample: a start of 10, a duration of 1 and 4 structures
        // give 10, 10.25, 10.5 and 10.75.
        row_[0] = time + j * (duration / repeat);
        readStructure(data, row_);
        stream.AddDataRow(row_);
        gotData_ = true;
        if (verbose) {
            AppendRowText(dump, row_.data(), values);
        }
    }
    if (verbose) {
        Debug::WriteLine("[\n  " + dump + "\n]");
    }
}

// The quick path for plain numbers: the record's rows are built side by side in one buffer and
// handed over together. The values do not depend on rows already in the stream, so the order in
// which rows are added does not matter here as it does in AddRows.
template <char Type>
void PVMFImporter::AddNumberRows(TelemetryStream& stream, double time, uint16_t repeat, uint8_t structSize, int values,
                                 RecordData& data) {
    const double duration = source_->GetSampleRate();
    const size_t width = static_cast<size_t>(values) + 1;
    if (recordRows_.size() < width * repeat) {  // only grows: nothing to fill
        recordRows_.resize(width * repeat);
    }
    double* row = recordRows_.data();
    for (unsigned j = 0; j < repeat; ++j, row += width) {
        row[0] = time + j * (duration / repeat);
        ReadNumbers<Type>(structSize, values, data, row);
    }
    // The counts are passed along because the buffer may be larger than this record and hold rows
    // of an earlier one behind it.
    stream.AddDataRows(recordRows_.data(), repeat, width);
    gotData_ = true;
    if (Verbose()) {
        std::string dump;
        for (unsigned j = 0; j < repeat; ++j) {
            AppendRowText(dump, recordRows_.data() + j * width, values);
        }
        Debug::WriteLine("[\n  " + dump + "\n]");
    }
}

template <char Type>
void PVMFImporter::ReadNumbers(uint8_t structSize, int values, RecordData& data, double* row) const {
    // A letter's structure holds structSize / width values, so every value
    // is there.
    // Local copies of the read position and the scales, which the row
    // written could otherwise alias.
    RecordData structure = data;
    const double* scales = scales_.data();
    const size_t end = data.position + structSize;
    for (int k = 0; k < values; ++k) {
        double value = DecodeValue(Type, structure);
        const double scale = scales[k];
        // A scale of 0 means none, and the test also keeps it from being a divisor. A raw 1234
        // with a scale of 100 becomes 12.34.
        if (scale != 0 && value != 0 && !std::isnan(value)) {
            value /= scale;
        }
        row[static_cast<size_t>(k) + 1] = value;
    }
    // Moves by the structure's size, not by what was decoded: 10 bytes of 4-byte values give two
    // values and 2 bytes to step over. Otherwise the following structures would be read from the
    // wrong place.
    data.position = end;
}

// Returns null when the data is not wanted. Otherwise the new stream is registered under its key,
// with its columns and copies of the profile's settings, ready for the first rows.
std::shared_ptr<TelemetryStream> PVMFImporter::AddStream(const std::string& key, uint32_t fourCC, int values,
                                                         uint16_t repeat) {
    const double time = source_->GetCurrentSampleTime();
    const std::shared_ptr<PVMFDataProfile> profile = ProfileOfDevice(deviceName_);
    if (s_ignoreUnusedData) {
        if (!profile) {
            // Nothing is remembered for the key in this case, so its next record searches for a
            // profile again.
            return nullptr;
        }
        if (!ProfileUsesKey(*profile, key)) {
            // The empty entry lets HandleFourCC turn down later records of this key without
            // searching the profile again.
            streamsByKey_[key] = std::make_shared<StreamInfo>(fourCC, time, nullptr);
            return nullptr;
        }
    }

    auto stream = std::make_shared<TelemetryStream>();
    streams_.push_back(stream);
    VerboseLine("Added new stream '" + key + "'");
    stream->setName(key);
    const DataProfileManager& manager = DataProfileManager::getSingleton();
    stream->getColumnMappings().push_back(std::make_shared<ColumnMapping>(
        std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, key + "[Time]"),
        manager.getSpecialDataType(DataProfileManager::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE), 0));
    if (profile) {
        stream->setSynced(profile->getAutoSync());
        stream->setSyncOffset(profile->getAutoSyncOffset());
        for (const auto& calculator : profile->getCalculators()) {
            // Each stream needs calculators of its own, because they keep column indices and
            // statistics that belong to one stream's data.
            stream->getCalculators().push_back(calculator->Clone());
        }
        for (const auto& mapping : profile->getColumnMappings()) {
            stream->getColumnMappings().push_back(std::make_shared<ColumnMapping>(mapping));
        }
    }
    streamsByKey_[key] = std::make_shared<StreamInfo>(fourCC, time, stream);

    auto& columns = stream->getDataColumns();
    // Column 0 is the time and value k is in column k + 1, the same layout as the rows built by
    // AddRows and AddNumberRows.
    columns.push_back(std::make_shared<RawColumn>(key + "[Time]", 0));
    for (int k = 0; k < values; ++k) {
        std::string name = key + "[" + std::to_string(k) + "]";
        if (!pendingUnits_.empty()) {
            // As with scales, the last unit serves all remaining values. A unit "m" turns
            // "Camera:GPS5[2]" into "Camera:GPS5[2] (m)".
            name += " (" + pendingUnits_[std::min<size_t>(static_cast<size_t>(k), pendingUnits_.size() - 1)] + ")";
        }
        columns.push_back(
            std::make_shared<RawColumn>(StringHelper::Trim(StringHelper::RemoveNonPrintableChars(name)), k + 1));
    }
    // Room for a second of rows, as the first record's values and the
    // sample duration suggest; never more than that record's structures,
    // so a corrupt time scale reserves nothing huge.
    const double suggested = (values + 1) * source_->GetSampleRate();
    // A duration that is zero, negative or NaN fails the comparison and reserves nothing.
    stream->PreAllocateRows(suggested > 0 ? static_cast<int>(std::min<double>(suggested, repeat)) : 0);
    // A starting value that TimeStampValue replaces when the stream's first row holds a readable
    // time stamp.
    stream->setDataStartTime(std::make_shared<DateTimeImpl>(1970, 1, 1));
    return stream;
}

void PVMFImporter::ReadStructure(char type, uint8_t structSize, int values, TelemetryStream& stream, RecordData& data,
                                 std::vector<double>& row) {
    // The row is reused between structures, so values left from the previous one must be cleared
    // in case reading stops early.
    std::fill(row.begin() + 1, row.end(), kNaN);
    const size_t end = data.position + structSize;
    if (type == 'U') {
        // Shorter text cannot hold a full stamp, and the value stays NaN.
        if (structSize >= kTimeStampBytes) {
            const std::string text(reinterpret_cast<const char*>(data.bytes + data.position), structSize);
            row[1] = TimeStampValue(text, stream);
        }
    } else {
        RecordData structure = data;
        // Narrowing the copy's size to this structure makes ReadDataValue fail at its end, where
        // it would otherwise read on into the next structure.
        structure.size = end;
        for (int k = 0; k < values; ++k) {
            const char letter =
                type == '?'
                    ? pendingComplexType_[std::min<size_t>(static_cast<size_t>(k), pendingComplexType_.size() - 1)]
                    : type;
            double value = kNaN;
            if (!ReadDataValue(letter, structure, &value)) {
                // An unknown letter, or a value wider than what is left of
                // the structure: this and the later values stay NaN.
                break;
            }
            const double scale = scales_[static_cast<size_t>(k)];
            if (scale != 0 && value != 0 && !std::isnan(value)) {
                value /= scale;
            }
            row[static_cast<size_t>(k) + 1] = value;
        }
    }
    // Set whether or not all values could be read, so the next structure starts in the right
    // place.
    data.position = end;
}

// Returns the seconds since the stream's start. The stamp of the very first row becomes that start
// and gives 0: after "230115123045.500", a stamp of "230115123046.700" gives 1.2. Text that is not
// a valid time gives NaN.
double PVMFImporter::TimeStampValue(const std::string& text, TelemetryStream& stream) const {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    // The camera's form, twelve digits, a point and three digits, is read
    // here; anything else as the scan's own rules read it.
    const auto digits = [&](size_t at, size_t n, int* value) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            v = v * 10 + (text[i] - '0');
        }
        *value = v;
        return true;
    };
    const bool plain = text.size() >= kTimeStampBytes && text[12] == '.' && digits(0, 2, &year) &&
                       digits(2, 2, &month) && digits(4, 2, &day) && digits(6, 2, &hour) && digits(8, 2, &minute) &&
                       digits(10, 2, &second) && digits(13, 3, &millisecond);
    if (!plain && std::sscanf(text.c_str(), "%02d%02d%02d%02d%02d%02d.%03d", &year, &month, &day, &hour, &minute,
                              &second, &millisecond) != 7) {
        return kNaN;
    }
    DateTimeImpl when;
    try {
        // The year has two digits and is taken to lie in 2000 to 2099. An exception for an
        // impossible date, such as month 13, becomes NaN and does not cost the sample.
        when = DateTimeImpl(2000 + year, month, day, hour, minute, second, millisecond);
    } catch (const std::exception&) {
        return kNaN;
    }
    if (stream.getRowCount() == 0) {
        stream.setDataStartTime(std::make_shared<DateTimeImpl>(when));
        return 0;
    }
    const auto* start = dynamic_cast<const DateTimeImpl*>(stream.getDataStartTime().get());
    return start ? (when - *start).getTotalSeconds() : kNaN;
}

// Deletes position rows from seconds with poor precision and rates the result. Both streams are
// walked once, side by side, so their times must be ascending. If either stream is absent, the
// ratio is left as it was.
void PVMFImporter::FilterGPSData() {
    std::shared_ptr<TelemetryStream> precision;
    std::shared_ptr<TelemetryStream> position;
    for (const auto& stream : streams_) {
        const auto& columns = stream->getDataColumns();
        if (!precision && columns.size() >= 2 && columns[1]->getName() == "Camera:GPSP[0]") {
            precision = stream;
        }
        if (!position && columns.size() >= 2 && columns[0]->getName() == "Camera:GPS5[Time]") {
            position = stream;
        }
    }
    if (!precision || !position) {
        return;
    }
    int deleted = 0;
    int i = 0;
    for (int k = 0; k < precision->getRowCount() && i < position->getRowCount(); ++k) {
        // A NaN reading fails this comparison and therefore counts as poor.
        if (precision->GetDataValueAtRowIndex(k, 1) < s_gpsPrecisionThreshold) {
            continue;
        }
        const double t = precision->GetDataValueAtRowIndex(k, 0);
        while (i < position->getRowCount()) {
            // Rounding down matches a reading with the whole second it stands for: a reading at 3
            // removes the rows from 3.0 up to, but not including, 4.0.
            const double fix = std::floor(position->GetDataValueAtRowIndex(i, 0));
            if (fix < t) {
                ++i;
            } else if (fix == t) {
                // The index stays put, because the next row moves into the place of the deleted
                // one.
                position->DeleteRow(i);
                ++deleted;
            } else {
                // This row is later than the reading, so it is kept for comparison with the next
                // poor one.
                break;
            }
        }
    }
    const int readings = precision->getRowCount();
    if (readings == 0) {
        gpsQualityRatio_ = 0;
    } else if (deleted == 0) {
        gpsQualityRatio_ = 1;
    } else {
        // Falls as more rows are deleted: 100 readings and 25 deleted rows give 100 / 125 = 0.8.
        gpsQualityRatio_ = static_cast<double>(readings) / (readings + deleted);
    }
}

}  // namespace Kinetra
