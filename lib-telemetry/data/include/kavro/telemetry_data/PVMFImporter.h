// The camera telemetry importer: reads the camera's telemetry stream
// (self-describing records: a four-character key, a value type, a structure
// size and a repeat count, then the data padded to 4 bytes) from a
// sample-based source and fills one telemetry stream per device and key,
// with a time column and one column per value. Camera data profiles decide
// which keys become streams and what calculators and column mappings they
// get; imprecise GPS fixes are filtered out afterwards.
//
// Value types: "b", "c", "u", "x" signed 8-bit; "B" unsigned 8-bit; "s"/"S"
// 16-bit; "l" signed and "L", "F", "H" unsigned 32-bit; "f" float; "q"
// 16.16 fixed point; "j"/"J" 64-bit; "d" double; "Q" 32.32 fixed point;
// "U" a time-stamp text (yymmddhhmmss.sss); "?" a structure whose letters a
// preceding TYPE record gives. All numbers are big-endian.
//
// An importer is made with its source and imported once, on one thread.
// The three static settings are plain process-wide values without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Importer.h"

namespace Kinetra {

class PVMFImporter : public Importer {
public:
    // One key met in the stream.
    class StreamInfo {
    public:
        StreamInfo(uint32_t fourCC, double lastSampleTime, const std::shared_ptr<TelemetryStream>& stream)
            : fourCC(fourCC), lastSampleTime(lastSampleTime), stream(stream) {}

        uint32_t fourCC;
        double lastSampleTime;                    // seconds: the sample of the key's last record read
        std::shared_ptr<TelemetryStream> stream;  // null for a key no profile uses
    };

    explicit PVMFImporter(const std::shared_ptr<TelemetrySource>& source);

    // Reads the whole source into streams, filters the GPS fixes (when
    // enabled) and prepares each stream (calculated columns, special
    // columns, calculators, time ranges). Throws KTException "Could not load
    // PVMF data." when the source cannot be opened or ends without any
    // data, else what preparing a stream throws. The source is closed in
    // every case.
    void BeginImport() override;

    // Returns: the share of precision readings among precision readings and
    // deleted fixes (0 before filtering or without precision readings, 1
    // when nothing was deleted).
    double GetGPSQualityRatio() const { return gpsQualityRatio_; }

    static void SetGPSPrecisionFiltering(bool enabled) { s_gpsPrecisionFilteringEnabled = enabled; }
    static bool GetGPSPrecisionFiltering() { return s_gpsPrecisionFilteringEnabled; }
    static void SetGPSPrecisionThreshold(double threshold) { s_gpsPrecisionThreshold = threshold; }
    static double GetGPSPrecisionThreshold() { return s_gpsPrecisionThreshold; }
    static void SetIgnoreUnusedData(bool ignore) { s_ignoreUnusedData = ignore; }
    static bool GetIgnoreUnusedData() { return s_ignoreUnusedData; }

    // Returns: the width in bytes of one value of a type letter ("U" 1, "?"
    // -1). Throws KTException "Unknown value type encountered: '<letter>'"
    // for any other letter.
    static int GetElementSize(char type);
    // Returns: the four characters of a key, first character from the top
    // byte.
    static std::string FourccToString(uint32_t fourCC);

    // Key of a stream: device name, ":" and the key's characters.
    const std::map<std::string, std::shared_ptr<StreamInfo>>& getStreamsByKey() const { return streamsByKey_; }

private:
    // Bytes of one record's data, read in one piece, with a read position.
    struct RecordData {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        size_t position = 0;
        size_t left() const { return size - position; }
    };

    void OpenSource();
    // The record loop: reads records until the source ends, dropping the
    // rest of a sample after a bad record.
    void ReadFourCCs(int unused);
    // Reads one record with its padding; reads nothing and returns when the
    // last sample is used up (the source is then at its end).
    void ReadRecord();
    // Reads a data record's values into its stream. Returns: whether the
    // record's data were used.
    bool HandleFourCC(uint32_t fourCC, char type, uint8_t structSize, uint16_t repeat, RecordData& data);
    // Makes the stream of a new key whose first record has `repeat`
    // structures, or records the key as unused. Returns: the stream, or
    // null.
    std::shared_ptr<TelemetryStream> AddStream(const std::string& key, uint32_t fourCC, int values, uint16_t repeat);
    // Adds one row per structure of a record that began at sample time
    // `time`: time + j * (duration / repeat), then the structure's values as
    // `readStructure(data, row)` decodes them. Row by row: a structure may
    // read the rows added before it.
    template <class ReadOne>
    void AddRows(TelemetryStream& stream, double time, uint16_t repeat, int values, RecordData& data,
                 ReadOne readStructure);
    // The same for structures of numbers of the letter Type, decoded by
    // ReadNumbers and added all at once.
    template <char Type>
    void AddNumberRows(TelemetryStream& stream, double time, uint16_t repeat, uint8_t structSize, int values,
                       RecordData& data);
    // Decodes one structure into row[1..values], value by value (time stamps
    // and structures of letters a TYPE record gives).
    void ReadStructure(char type, uint8_t structSize, int values, TelemetryStream& stream, RecordData& data,
                       std::vector<double>& row);
    // Decodes one structure of `values` numbers of the letter Type into
    // row[1..values], each divided by its scale from scales_.
    template <char Type>
    void ReadNumbers(uint8_t structSize, int values, RecordData& data, double* row) const;
    // One value of a letter with a width (the caller checked that its bytes
    // are there).
    static double DecodeValue(char type, RecordData& data);
    // The seconds of a time-stamp text from the stream's data start (which
    // the stream's first time stamp sets); NaN when it does not parse.
    double TimeStampValue(const std::string& text, TelemetryStream& stream) const;
    // Reads one value of a type letter from the data. Returns: false (the
    // value NaN, nothing read) for a letter without a width or a value that
    // does not fit.
    bool ReadDataValue(char type, RecordData& data, double* value) const;
    // Returns: the next sizeof(T) bytes of the data as a big-endian number
    // (the caller checked that they are there).
    template <class T>
    static T ReadNumber(RecordData& data);
    // Returns: n bytes of the data as text, cut at the first NUL.
    static std::string ReadString(unsigned n, RecordData& data);
    void ResetReaderState();
    void FilterGPSData();

    // Reader state.
    uint32_t deviceId_ = 0;
    std::string deviceName_;
    std::vector<double> pendingScales_;
    std::vector<std::string> pendingUnits_;
    std::string pendingComplexType_;
    bool gotData_ = false;

    std::map<std::string, std::shared_ptr<StreamInfo>> streamsByKey_;
    double gpsQualityRatio_ = 0;
    std::vector<uint8_t> recordBuffer_;  // reused for each record's data
    std::vector<double> row_;            // reused for each row
    std::vector<double> recordRows_;     // reused for the rows of each record of numbers
    std::vector<double> scales_;         // each value's scale in the record being read (0: none)

    static bool s_gpsPrecisionFilteringEnabled;
    static double s_gpsPrecisionThreshold;
    static bool s_ignoreUnusedData;
};

}  // namespace Kinetra
