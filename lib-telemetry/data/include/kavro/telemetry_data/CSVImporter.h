// The importer of data loggers' delimited text files: one stream with one
// raw column per header entry and one row per data line, laid out by the
// CSV profile the profile manager picks for the file (header lines, first
// data line, separators, decimal comma) or by the AiM and DriftBox /
// PerformanceBox layouts, which carry part of their layout in the file.
//
// Made for one file over its source; runs on the caller's thread. The
// profile is the importer's own copy; the stream is shared with the
// collection once the import is done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/Importer.h"

namespace Kinetra {

class CSVImporter : public Importer {
public:
    explicit CSVImporter(const std::shared_ptr<TelemetrySource>& source);

    // Reads the file into one new stream (the list is emptied first). Throws
    // KTException; the source is closed on every path, and the stream list
    // then holds the stream with what it had received.
    void BeginImport() override;

    // The steps of BeginImport.
    // Keeps a copy of the best profile for the source's file; throws
    // "Could not find a data profile for '<name>'" or "Best DataProfile found
    // is not a CSVDataProfile '<name>'".
    void FindDataProfile();
    // Headers, data, calculated and special columns, sort, calculators, time
    // ranges; any failure becomes "CSVImporter::OpenDataFile(): <reason>".
    void OpenSource();
    // The columns, from the profile's header lines (or a special layout's).
    void ParseHeaders();
    // The rows, from the profile's data start line to the end.
    void ParseData();
    // AiM layout: the start date and time, the beacon markers, and the header
    // and data lines around the last blank line of the first 100 lines.
    void FindAiMHeaderAndDataStartLines();
    // DriftBox layout: the log rate and the lines after "[column names]".
    void FindDriftBoxHeaderAndDataStartLines();

    // Returns: the fields of one line by the profile's separators and quote
    // rules.
    std::vector<std::string> tokenize(const std::string& line) const;
    // Returns: the text without one leading and one trailing double quote
    // (texts of two characters or more); other texts unchanged.
    static std::string RemoveQuotes(const std::string& text);
    // Writes a copy of a file whose lines end in CR CR LF with single CR
    // line ends into the folder ("<name>_Fixed<ext>").
    // Returns: the copy's path, or "" when the file needs no repair.
    static std::string FixCrCrLf(const std::string& filePath, const std::string& folder);

    const std::shared_ptr<CSVDataProfile>& getProfile() const { return profile_; }
    const std::vector<double>& getBeaconMarkers() const { return beaconMarkers_; }
    double getLogInterval() const { return logInterval_; }

private:
    TelemetryStream& Stream() { return *streams_.front(); }
    // The value of one field of column i (see the value rules of the
    // layout): numbers, dates and times as seconds from the column's first
    // one, hemisphere letters. rowDate is the date the row's cells combine
    // with (the date column's value once read).
    double CellValue(const std::string& field, int column, int dateColumn, int timeOfDayColumn,
                     std::shared_ptr<DateTimeImpl>& rowDate);
    // The AiM lap clock (column 1) turned into a continuous "Total Time"
    // (column 0), with the beacon markers as lap starts.
    void BuildAiMTotalTime();

    std::shared_ptr<CSVDataProfile> profile_;
    std::vector<double> beaconMarkers_;
    double logInterval_ = 0;
    // Per data column: the first date or time met, that column's time zero.
    std::vector<std::shared_ptr<DateTimeImpl>> columnReferences_;
};

}  // namespace Kinetra
