/*
 * Turns a delimited text log into one telemetry stream, steered by the data profile that best fits
 * the source name. BeginImport clones the profile, sets up the stream, then has headers, rows and
 * post-processing done in that order by OpenSource. For AiM and DriftBox files a scan first finds
 * the header and data lines and writes them into the cloned profile, where the common code reads
 * them. The passes share source_, reopened whenever reading must restart at the top, and
 * beaconMarkers_ and logInterval_, which carry the scan's findings to the time columns. FixCrCrLf
 * stands apart and repairs line ends in a copy of a file.
 */
#include "kavro/telemetry_data/CSVImporter.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DataColumn.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kHeaderParsing = "Header Parsing Exception";
const char* const kAiMHandling = "Error in special AiM CSV file handling";
const char* const kDriftBoxHandling = "Error in special DriftBox / PerformanceBox CSV file handling";
const std::string kDriftBoxTimeColumn = "time";

// Runs body; a std::exception leaving it becomes KTException(prefix, it).
template <typename Body>
void Prefixed(const char* prefix, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // Nested calls stack their prefixes: a missing blank line in an AiM file passes through
        // the AiM, header and OpenSource wrappers and gains a prefix at each.
        throw KTException(prefix, e);
    }
}

// The date of one value with the time of day (to the millisecond) of the
// other; not-a-date-time when either is.
DateTimeImpl Combine(const DateTimeImpl& date, const DateTimeImpl& timeOfDay) {
    if (date.IsNotADateTime() || timeOfDay.IsNotADateTime()) {
        return DateTimeImpl();
    }
    const auto milliseconds = timeOfDay.value.time_of_day().total_milliseconds();
    return DateTimeImpl(boost::posix_time::ptime(date.value.date(), boost::posix_time::milliseconds(milliseconds)));
}

// Gives null when the pointer is empty or holds another kind of DateTime.
std::shared_ptr<DateTimeImpl> AsImpl(const std::shared_ptr<DateTime>& time) {
    return std::dynamic_pointer_cast<DateTimeImpl>(time);
}

// The hemisphere letters: +1 for E and N, -1 for S and W, 0 for others.
int HemisphereSign(char c) {
    switch (c) {
        case 'E':
        case 'e':
        case 'N':
        case 'n':
            return 1;
        case 'S':
        case 's':
        case 'W':
        case 'w':
            return -1;
        default:
            return 0;
    }
}

}  // namespace

CSVImporter::CSVImporter(const std::shared_ptr<TelemetrySource>& source) : Importer(source) {}

// The profile is looked up before streams_ is cleared, so a failed lookup leaves the earlier
// streams in place. A later failure leaves the new, partly filled stream in streams_ and reaches
// the caller after the source is closed.
void CSVImporter::BeginImport() {
    FindDataProfile();
    streams_.clear();
    auto stream = std::make_shared<TelemetryStream>();
    streams_.push_back(stream);
    // The stream gets its own calculators and mappings, because setting them up for this data must
    // not alter those of the profile.
    for (const auto& calculator : profile_->getCalculators()) {
        stream->getCalculators().push_back(calculator->Clone());
    }
    for (const auto& mapping : profile_->getColumnMappings()) {
        stream->getColumnMappings().push_back(std::make_shared<ColumnMapping>(mapping));
    }
    // The passes open the source several times but do not close it, so both the failing and the
    // normal path need a Close here.
    try {
        OpenSource();
    } catch (...) {
        source_->Close();
        throw;
    }
    source_->Close();
}

void CSVImporter::FindDataProfile() {
    const std::string name = source_->GetName();
    const auto best = DataProfileManager::getSingleton().FindBestProfile(name);
    if (!best) {
        throw KTException("Could not find a data profile for '" + name + "'");
    }
    // The clone matters because the AiM and DriftBox scans overwrite the header and data start
    // lines; on the manager's own profile, one file's positions would carry over into the next
    // import. The cast gives null for a profile of another type.
    profile_ = std::dynamic_pointer_cast<CSVDataProfile>(best->Clone());
    if (!profile_) {
        throw KTException("Best DataProfile found is not a CSVDataProfile '" + best->getName() + "'");
    }
}

void CSVImporter::OpenSource() {
    Prefixed("CSVImporter::OpenDataFile()", [this] {
        ParseHeaders();
        ParseData();
        TelemetryStream& stream = Stream();
        // Calculated columns are added first so that the search for special columns can find them
        // too. Sorting comes before the calculators and time spans are initialised, so these see
        // the rows in their final order.
        stream.AddCalculatedColumns();
        stream.FindSpecialColumns();
        if (profile_->getSortByTime()) {
            stream.SortByTime();
        }
        stream.InitializeCalculators();
        stream.InitializeTimeSpans();
    });
}

// The first header row creates the columns and further rows extend their names. For AiM data a
// Total Time column goes in at index 0, so the file's first field lands in column 1, where
// BuildAiMTotalTime expects the lap time.
void CSVImporter::ParseHeaders() {
    auto& columns = Stream().getDataColumns();
    columns.clear();
    Prefixed(kHeaderParsing, [this, &columns] {
        if (profile_->getIsAiMData()) {
            FindAiMHeaderAndDataStartLines();
            columns.push_back(std::make_shared<RawColumn>("Total Time", 0));
        } else if (profile_->getIsDriftBoxData()) {
            FindDriftBoxHeaderAndDataStartLines();
        }
    });
    // Copied after the scans above, since they fill in the indices for AiM and DriftBox files.
    const std::vector<int> headerLines = profile_->getHeaderLineIndices();
    for (std::size_t k = 0; k < headerLines.size(); ++k) {
        Prefixed(kHeaderParsing, [&] {
            const std::string where =
                "header #" + std::to_string(k + 1) + " at line #" + std::to_string(headerLines[k]) + ".\n";
            // Header indices are zero-based and counted from the top of the source, so it is
            // reopened for each header row. A negative index reads nothing and fails in the same
            // way as a line past the end.
            source_->Open();
            std::shared_ptr<std::string> line;
            for (int i = 0; i <= headerLines[k]; ++i) {
                line = source_->ReadLine();
                if (!line) {
                    break;
                }
            }
            if (!line) {
                throw KTException("Failed to read " + where + "Line does not exist.");
            }
            const std::vector<std::string> fields = tokenize(StringHelper::Trim(*line));
            // A single field usually means the separator never occurred in the line. A file that
            // really has one column is refused as well.
            if (fields.size() <= 1) {
                throw KTException("Failed to parse " + where + "Check your separator settings.");
            }
            if (k == 0) {
                for (const std::string& field : fields) {
                    // The current size serves as the new column's index: it counts from 0, or from
                    // 1 when Total Time is already there.
                    columns.push_back(
                        std::make_shared<RawColumn>(StringHelper::Trim(field), static_cast<int>(columns.size())));
                }
                return;
            }
            if (fields.size() != columns.size()) {
                throw KTException("All your header rows must have the same number of entries.\nHeader #" +
                                  std::to_string(k + 1) + " at line #" + std::to_string(headerLines[k]) +
                                  ": Expected " + std::to_string(columns.size()) + " entries, but got " +
                                  std::to_string(fields.size()) + ".");
            }
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // A second row with "km/h" under "Speed" gives the name "Speed - km/h".
                columns[i]->setName(columns[i]->getName() + " - " + StringHelper::Trim(fields[i]));
            }
        });
    }
}

// Headers, data rows and the AiM preamble all go through this split, so they agree on separators
// and quotes.
std::vector<std::string> CSVImporter::tokenize(const std::string& line) const {
    std::vector<std::string> fields;
    if (profile_->getIsDriftBoxData() && !line.empty() && line.front() == '"') {
        // Splitting at the quotes leaves values and the separators between them in turn. For
        // "a","b" the pieces start with an empty one, then a, a comma and b, so taking every
        // second piece from index 1 yields a and b.
        const std::vector<std::string> pieces = StringHelper::Split(line, {'"'});
        for (std::size_t i = pieces.front().empty() ? 1 : 0; i < pieces.size(); i += 2) {
            fields.push_back(pieces[i]);
        }
        return fields;
    }
    fields = StringHelper::Split(line, profile_->getValueSeparators());
    // Quotes are stripped when the first field opens with one; otherwise the fields keep whatever
    // quotes they have.
    if (!fields.empty() && !fields.front().empty() && fields.front().front() == '"') {
        for (std::string& field : fields) {
            if (!field.empty() && field.front() == '"' && field.back() == '"') {
                // A field that is one lone quote has the same character at front and back. It is
                // handled apart because size() - 2 would wrap around.
                field = field.size() == 1 ? std::string() : field.substr(1, field.size() - 2);
            }
        }
    }
    return fields;
}

// Takes at most one quote off each end, and either end may lack it, so both "12.5" and 12.5" give
// 12.5. Text shorter than two characters comes back unchanged.
std::string CSVImporter::RemoveQuotes(const std::string& text) {
    if (text.size() < 2 || (text.front() != '"' && text.back() != '"')) {
        return text;
    }
    const std::size_t first = text.front() == '"' ? 1 : 0;
    const std::size_t last = text.back() == '"' ? text.size() - 1 : text.size();
    return text.substr(first, last - first);
}

// Tries a plain number, then a time, then a hemisphere letter. Times become seconds since the
// first time met in that column, which columnReferences_ keeps from row to row, while rowDate
// lives for one row and hands its date to the time of day cell. Cells must therefore arrive left
// to right and row by row.
double CSVImporter::CellValue(const std::string& field, int column, int dateColumn, int timeOfDayColumn,
                              std::shared_ptr<DateTimeImpl>& rowDate) {
    std::string text = StringHelper::Trim(field);
    if (text.empty()) {
        return kNaN;
    }
    // Must come before the parsing, so that "12,5" reads as 12.5.
    if (profile_->getUseEuroDecimalFormat()) {
        text = StringHelper::Replace(text, ',', '.');
    }
    double number = 0;
    if (Helper::TryParseDouble(text, number)) {
        for (const int special : {timeOfDayColumn, dateColumn}) {
            // Plain numbers in the date or time of day column are kept as they are, with the start
            // of 1970 as the column's reference unless it already has one. An absent special
            // column is -1 and matches no cell.
            if (column == special && !columnReferences_[column]) {
                columnReferences_[column] = std::make_shared<DateTimeImpl>(1970, 1, 1);
            }
        }
        return number;
    }
    DateTimeImpl time;
    if (Helper::Parse(text, time)) {
        std::shared_ptr<DateTimeImpl>& reference = columnReferences_[column];
        double x = 0;
        // Adding the row's date keeps the time growing across midnight, and the date is known by
        // now if its column lies further left. With a first row at 1 May 23:59:50, a row at 2 May
        // 00:00:10 gives 20, where the bare times would give -86380.
        if (column == timeOfDayColumn && dateColumn >= 0 && dateColumn < timeOfDayColumn) {
            if (!reference) {
                const auto& dateReference = columnReferences_[dateColumn];
                reference = std::make_shared<DateTimeImpl>(dateReference ? Combine(*dateReference, time) : time);
            } else {
                if (!rowDate) {
                    rowDate = AsImpl(DateTimeImpl::getUtcNow());
                }
                x = (Combine(*rowDate, time) - *reference).getTotalSeconds();
            }
        } else if (!reference) {
            // The first time in a column becomes its zero point, so x stays 0.
            reference = std::make_shared<DateTimeImpl>(time);
        } else {
            x = (time - *reference).getTotalSeconds();
        }
        if (column == dateColumn) {
            rowDate = std::make_shared<DateTimeImpl>(time);
        }
        return x;
    }
    // A coordinate such as "12.5W" that neither parser accepted takes its sign from the letter and
    // its size from the rest, giving -12.5. A letter on its own gives 1 or -1, and any other
    // single character gives NaN.
    const int sign = HemisphereSign(text.back());
    if (text.size() == 1) {
        return sign == 0 ? kNaN : sign;
    }
    if (sign == 0) {
        return number;
    }
    double shorter = 0;
    return Helper::TryParseDouble(text.substr(0, text.size() - 1), shorter) ? sign * shorter : shorter;
}

// Needs the columns from ParseHeaders, since their count fixes the width of a row. The start time
// and the rebuilt time column come last because they depend on all rows having been read.
void CSVImporter::ParseData() {
    TelemetryStream& stream = Stream();
    stream.ClearRows();
    const DataProfileManager& manager = DataProfileManager::getSingleton();
    const auto mapped = [&stream, &manager](const std::string& key) {
        const auto type = manager.getSpecialDataType(key);
        // An unregistered special type reads as -1, the value tested below for an absent column.
        return type ? stream.GetMappedColumnIndex(type) : -1;
    };
    const int dateColumn = mapped(DataProfileManager::DATE_SPECIAL_DATA_TYPE);
    const int timeOfDayColumn = mapped(DataProfileManager::TIME_OF_DAY_SPECIAL_DATA_TYPE);
    const int columnCount = stream.getColumnCount();
    const bool aim = profile_->getIsAiMData();
    const int timeColumn = profile_->getIsDriftBoxData() ? stream.GetColumnIndex(kDriftBoxTimeColumn) : -1;
    // Checked before any row is read, because the loop at the end overwrites this column.
    if (profile_->getIsDriftBoxData() && timeColumn < 0) {
        throw KTException(kDriftBoxHandling, KTException("No column named '" + kDriftBoxTimeColumn + "'."));
    }
    // Drops the reference times of an earlier import, which would otherwise shift the times of
    // this one.
    columnReferences_.assign(static_cast<std::size_t>(columnCount), nullptr);

    LogAndRethrowShort([&] {
        source_->Open();
        for (int skipped = 0; skipped < profile_->getDataStartLineIndex(); ++skipped) {
            if (!source_->ReadLine()) {
                break;
            }
        }
        const int offset = aim ? 1 : 0;
        const std::size_t fileColumns = static_cast<std::size_t>(columnCount - offset);
        std::vector<double> row;
        while (const auto line = source_->ReadLine()) {
            const std::vector<std::string> fields = tokenize(StringHelper::Trim(*line));
            std::shared_ptr<DateTimeImpl> rowDate;
            // Cells that a short line does not reach stay 0; fields beyond the last column are
            // ignored.
            row.assign(static_cast<std::size_t>(columnCount), 0.0);
            bool good = false;
            for (std::size_t f = 0; f < fields.size() && f < fileColumns; ++f) {
                // For AiM data field 0 goes to column 1, as column 0 is computed after the loop.
                const int column = static_cast<int>(f) + offset;
                const double x = CellValue(fields[f], column, dateColumn, timeOfDayColumn, rowDate);
                row[static_cast<std::size_t>(column)] = x;
                // One finite value other than 0 is enough to keep a row. Blank lines and rows of
                // nothing but zeros and NaN go to the debug output instead.
                good = good || (std::isfinite(x) && x != 0);
            }
            if (good) {
                stream.AddDataRow(row);
            } else {
                Debug::WriteLine("Bad row: '" + *line + "'");
            }
        }
    });

    // The time of day column wins over the date column because its reference can hold both date
    // and time. With neither mapped, a start time taken from an AiM preamble is not overwritten
    // here.
    const int startColumn = timeOfDayColumn != -1 ? timeOfDayColumn : dateColumn;
    if (startColumn != -1) {
        stream.setDataStartTime(columnReferences_[static_cast<std::size_t>(startColumn)]);
    }
    if (aim) {
        BuildAiMTotalTime();
    } else if (timeColumn >= 0) {
        // Replaces the file's own times with row number times interval: at 0.1 seconds, row 3 gets
        // 0.3. Dropped rows are not counted.
        for (int r = 0; r < stream.getRowCount(); ++r) {
            stream.SetInputValueAtRowIndex(r, timeColumn, r * logInterval_);
        }
    }
}

// Column 1 restarts at 0 with each lap, so the total is the lap time plus the offset at which that
// lap began. With a first beacon marker of 62.5, lap times 0, 0.1, then 0, 0.1 in the next lap
// become 0, 0.1, 62.5, 62.6.
void CSVImporter::BuildAiMTotalTime() {
    TelemetryStream& stream = Stream();
    const int rows = stream.getRowCount();
    if (rows == 0) {
        return;
    }
    stream.SetInputValueAtRowIndex(0, 0, 0);
    double offset = 0;
    // Starts at -1 so that the first restart uses marker 0. Row 0 is outside the loop and does not
    // count as a restart.
    long lap = -1;
    for (int r = 1; r < rows; ++r) {
        const double lapTime = stream.GetInputValueAtRowIndex(r, 1);
        if (lapTime == 0) {
            ++lap;
            if (lap < static_cast<long>(beaconMarkers_.size())) {
                offset = beaconMarkers_[static_cast<std::size_t>(lap)];
            } else {
                const double previous = stream.GetInputValueAtRowIndex(r - 1, 0);
                // With the markers used up, the new lap is taken to begin one sample step after
                // the previous row: totals of 100.0 and 100.1 put it at 100.2. Near the start of
                // the data the previous total is used without a step.
                offset = r >= 3 ? previous + (previous - stream.GetInputValueAtRowIndex(r - 2, 0)) : previous;
            }
        }
        stream.SetInputValueAtRowIndex(r, 0, lapTime + offset);
    }
}

// Finds the positions from the last blank line among the first 100 lines, and collects the start
// time and beacon markers on the way. These results must be in place before ParseHeaders reads the
// header indices.
void CSVImporter::FindAiMHeaderAndDataStartLines() {
    Prefixed(kAiMHandling, [this] {
        beaconMarkers_.clear();
        source_->Open();
        TelemetryStream& stream = Stream();
        int lastBlank = -1;
        for (int number = 0; number < 100; ++number) {
            const auto line = source_->ReadLine();
            if (!line) {
                break;
            }
            const std::string trimmed = StringHelper::Trim(*line);
            const std::vector<std::string> fields = tokenize(trimmed);
            if (fields.size() >= 2) {
                const bool date = StringHelper::IgnoreCaseEquals(fields[0], "date");
                const bool time = StringHelper::IgnoreCaseEquals(fields[0], "time");
                DateTimeImpl parsed;
                if ((date || time) && Helper::Parse(fields[1], parsed)) {
                    const auto existing = AsImpl(stream.getDataStartTime());
                    DateTimeImpl start = parsed;
                    if (existing) {
                        // Date and time stand on separate lines and may come in either order, so
                        // the later one is merged into the part already stored.
                        start = date ? Combine(parsed, *existing) : Combine(*existing, parsed);
                    }
                    stream.setDataStartTime(std::make_shared<DateTimeImpl>(start));
                } else if (StringHelper::IgnoreCaseEquals(fields[0], "beacon markers")) {
                    // Splits the raw line at commas, whatever separators the profile sets. Index 0
                    // is the label and is skipped.
                    const std::vector<std::string> pieces = StringHelper::Split(*line, {','});
                    for (std::size_t i = 1; i < pieces.size(); ++i) {
                        const std::string piece = RemoveQuotes(pieces[i]);
                        double marker = 0;
                        // The list ends at the first blank or non-numeric piece, so markers keep
                        // their lap order without gaps.
                        if (StringHelper::IsNullOrWhiteSpace(piece) || !Helper::TryParseDouble(piece, marker)) {
                            break;
                        }
                        beaconMarkers_.push_back(marker);
                    }
                }
            }
            if (trimmed.empty()) {
                lastBlank = number;
            }
        }
        if (lastBlank < 0) {
            throw KTException("Never found a blank line in the first 100 lines.");
        }
        // The header lies four lines above the last blank line, so a smaller index would make the
        // header index negative.
        if (lastBlank < 4) {
            throw KTException("Last blank line index is too small [" + std::to_string(lastBlank) + "].");
        }
        profile_->getHeaderLineIndices() = {lastBlank - 4};
        profile_->setDataStartLineIndex(lastBlank + 1);
    });
}

void CSVImporter::FindDriftBoxHeaderAndDataStartLines() {
    Prefixed(kDriftBoxHandling, [this] {
        // Zero stands for "no log rate seen yet" and is tested after the loop.
        logInterval_ = 0;
        profile_->getHeaderLineIndices().clear();
        source_->Open();
        int count = 3;
        while (const auto line = source_->ReadLine()) {
            const std::string trimmed = StringHelper::Trim(*line);
            if (StringHelper::IgnoreCaseStartsWith(trimmed, "Log Rate (Hz)")) {
                const std::vector<std::string> pieces = StringHelper::Split(trimmed, {':'});
                const std::string rateText = pieces.size() >= 2 ? pieces[1] : std::string();
                char* end = nullptr;
                const double rate = StrToDoubleC(rateText.c_str(), &end);
                // An end pointer that has not moved means that no number was read.
                if (end == rateText.c_str()) {
                    throw KTException("Invalid log rate '" + rateText + "'.");
                }
                logInterval_ = 1 / rate;
            } else if (StringHelper::IgnoreCaseEquals(trimmed, "[column names]")) {
                profile_->getHeaderLineIndices() = {count - 2};
                profile_->setDataStartLineIndex(count);
                // Reading stops at this mark, so the log rate has to stand above it.
                break;
            }
            ++count;
        }
        if (profile_->getHeaderLineIndices().empty()) {
            throw KTException("Never found the header and data start lines.");
        }
        if (logInterval_ == 0) {
            throw KTException("Never found the log rate.");
        }
        // Catches a log rate of 0, whose reciprocal is infinite.
        if (!std::isfinite(logInterval_)) {
            throw KTException("Error calculating log interval.");
        }
    });
}

// Returns the path of the repaired copy, or an empty string when the first line end is not CR CR
// LF and no copy is needed. Later line ends are not examined in that case.
std::string CSVImporter::FixCrCrLf(const std::string& filePath, const std::string& folder) {
    return LogAndRethrowShort([&]() -> std::string {
        {
            // The inner block closes this reader before the file is opened again for copying.
            StreamReader probe(filePath);
            int byte = probe.Read();
            while (byte != -1 && byte != '\n' && byte != '\r') {
                byte = probe.Read();
            }
            if (byte != '\r' || probe.Read() != '\r' || probe.Read() != '\n') {
                return std::string();
            }
        }
        FileInfo info(filePath);
        const std::string copy = Path::Combine(folder, info.getNameWithoutExtension() + "_Fixed" + info.getExtension());
        if (File::Exists(copy)) {
            File::Delete(copy);
        }
        StreamReader in(filePath);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw KTException("Could not write '" + copy + "'");
        }
        // The state counts the carriage returns held back until the next byte shows whether they
        // belong to a line end. CR CR LF is written as a single CR, so "a\r\r\nb" becomes "a\rb".
        enum { Plain, OneCR, TwoCR } state = Plain;
        for (int byte = in.Read(); byte != -1; byte = in.Read()) {
            const char c = static_cast<char>(byte);
            switch (state) {
                case Plain:
                    if (c == '\r') {
                        state = OneCR;
                    } else if (c != '\n') {
                        out.put(c);
                    }
                    break;
                case OneCR:
                    if (c == '\r') {
                        state = TwoCR;
                    } else {
                        out.put('\r');
                        if (c != '\n') {
                            out.put(c);
                        }
                        state = Plain;
                    }
                    break;
                case TwoCR:
                    out.put('\r');
                    // Without a line feed after them the two carriage returns were not a broken
                    // line end, so both are written, followed by the byte itself.
                    if (c != '\n') {
                        out.put('\r');
                        out.put(c);
                    }
                    state = Plain;
                    break;
            }
        }
        out.close();
        // Closing writes out buffered bytes, so a full disk may show up no earlier than here.
        if (!out) {
            throw KTException("Could not write '" + copy + "'");
        }
        return copy;
    });
}

}  // namespace Kinetra
