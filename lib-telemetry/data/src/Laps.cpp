// Laps, segments and splits of the telemetry collection: lap detection over
// the start/finish circle or the lap columns, lap times, fastest laps, the
// same-position searches and the segment figures.
//
// Every row the lap code reads is clamped into [0, row count): lap offsets,
// open-course offsets and split rows may come from an older row grid.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/LapInfoCalculator.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

// Leaves out the square root, so results must be compared with a squared radius or with each
// other.
double SquaredDistance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether the step from p0 to p1 leaves the circle: the larger crossing of
// the line with the circle lies on the step. A zero-length step never does.
bool LeavesCircle(const Point& p0, const Point& p1, const Point& centre, double radius) {
    // Puts p0 + t * (p1 - p0) into the circle equation, giving a*t*t + b*t + c = 0, whose larger
    // root is the exit. With the centre at 0, radius 5 and a step from x = 3 to x = 7: a = 16, b =
    // 24, c = -16, d = 1600, so t = (40 - 24) / 32 = 0.5, an exit at x = 5.
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double ex = p0.x - centre.x;
    const double ey = p0.y - centre.y;
    const double a = dx * dx + dy * dy;
    // Written as a negation so that NaN coordinates also end here; the test on d below works the
    // same way.
    if (!(a > 0)) {
        return false;
    }
    const double b = 2 * (ex * dx + ey * dy);
    const double c = ex * ex + ey * ey - radius * radius;
    const double d = b * b - 4 * a * c;
    if (!(d >= 0)) {
        return false;
    }
    const double t = (std::sqrt(d) - b) / (2 * a);
    // A fast step that enters and leaves the circle between two rows counts too, though neither of
    // its ends lies inside.
    return t >= 0 && t <= 1;
}

// Where s projects onto the line from a to b: 0 at a, 1 at b; NaN counts as 0.
double Projection(const Point& s, const Point& a, const Point& b) {
    // The result is not limited to 0..1. CrossingTime uses a value below 0 or above 1 to see on
    // which side of the step the point lies.
    const double f = ((s.x - a.x) * (b.x - a.x) + (s.y - a.y) * (b.y - a.y)) / SquaredDistance(b, a);
    return std::isnan(f) ? 0 : f;
}

// The index of the smallest value among the first `count`, the earliest on
// equal values; NaN never wins; -1 for none.
template <typename Value>
int IndexOfSmallest(int count, Value value) {
    int best = -1;
    double bestValue = 0;
    for (int i = 0; i < count; ++i) {
        const double v = value(i);
        // While best is -1 the first number is accepted whatever its size, so the initial
        // bestValue is not compared with anything.
        if (!std::isnan(v) && (best < 0 || v < bestValue)) {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

}  // namespace

// ---- splits

std::string TelemetryCollection::SplitElement::getSplitTag() const {
    return "SP" + std::to_string(number_) + " [" + name_ + "]";
}

// The row offsets are not written, because they depend on the row grid and the laps;
// AddSplitUnchecked works them out again from x and y.
void TelemetryCollection::SplitElement::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                                  const pugi::xml_node& node) const {
    XMLTools::AddAttribute(document, node, "name", name_);
    XMLTools::AddAttribute(document, node, "number", number_);
    XMLTools::AddAttribute(document, node, "x", x_);
    XMLTools::AddAttribute(document, node, "y", y_);
}

void TelemetryCollection::SplitElement::DeSerialize(const pugi::xpath_node& node) {
    name_ = XMLTools::GetRequiredStringAttribute(node, "name");
    number_ = XMLTools::GetRequiredInt32Attribute(node, "number");
    x_ = XMLTools::GetRequiredDoubleAttribute(node, "x");
    y_ = XMLTools::GetRequiredDoubleAttribute(node, "y");
}

bool TelemetryCollectionImpl::HasASplitAtSamePointAs(const std::shared_ptr<SplitElement>& split) const {
    return std::any_of(splits_.begin(), splits_.end(),
                       [&](const std::shared_ptr<SplitElement>& s) { return s->EqualTo(*split); });
}

// Removes the first equal split and stops; the erase shifts the list, so the loop must not go on
// after it.
void TelemetryCollectionImpl::RemoveSplit(const std::shared_ptr<SplitElement>& split) {
    for (std::size_t i = 0; i < splits_.size(); ++i) {
        if (splits_[i]->EqualTo(*split)) {
            RemoveSplitAt(static_cast<int>(i));
            return;
        }
    }
}

void TelemetryCollectionImpl::RemoveSplitAt(int position) {
    if (position < 0 || position >= static_cast<int>(splits_.size())) {
        return;
    }
    splits_.erase(splits_.begin() + position);
    // A split's number equals its position in splits_, so the splits behind the gap have to move
    // down by one. The segment code indexes the same list by position.
    for (std::size_t i = 0; i < splits_.size(); ++i) {
        splits_[i]->setSplitNumber(static_cast<int>(i));
    }
}

void TelemetryCollectionImpl::AddSplit(const std::shared_ptr<SplitElement>& split) {
    LogAndRethrowShort([&] { AddSplitUnchecked(split); });
}

void TelemetryCollectionImpl::AddSplitUnchecked(const std::shared_ptr<SplitElement>& split) {
    // Finds the split's row in every lap, so offsets[lap] is where that lap passes it. Rows kept
    // from earlier laps are thrown away first.
    std::vector<int>& rows = split->getOffsets();
    rows.clear();
    for (int lap = 0; lap < getLapCount(); ++lap) {
        rows.push_back(FindClosestRow(lapOffsets_[static_cast<std::size_t>(lap)],
                                      lapOffsets_[static_cast<std::size_t>(lap) + 1], split->getX(), split->getY()));
    }
    std::size_t position = splits_.size();
    if (!rows.empty()) {
        // Splits are ordered by their row in lap 1, or in lap 0 when there is just one lap. With
        // existing rows 120 and 180, a new split at 150 is inserted at position 1. On equal rows
        // the new split goes first; without laps it goes to the end.
        const std::size_t index = rows.size() > 1 ? 1 : 0;
        const int key = rows[index];
        for (std::size_t i = 0; i < splits_.size(); ++i) {
            const std::vector<int>& other = splits_[i]->getOffsets();
            if (other.size() > index && other[index] >= key) {
                position = i;
                break;
            }
        }
    }
    splits_.insert(splits_.begin() + static_cast<std::ptrdiff_t>(position), split);
    for (std::size_t i = 0; i < splits_.size(); ++i) {
        splits_[i]->setSplitNumber(static_cast<int>(i));
    }
}

void TelemetryCollectionImpl::RecomputeSplits() {
    // Works on a copy of the list because AddSplitUnchecked inserts into splits_ itself. Inserting
    // again also sorts and renumbers the splits by their new rows; the split objects stay the
    // same.
    const std::vector<std::shared_ptr<SplitElement>> splits = splits_;
    splits_.clear();
    for (const auto& split : splits) {
        AddSplitUnchecked(split);
    }
}

// ---- row helpers

int TelemetryCollectionImpl::ClampRow(int row) const {
    // The outer max makes an empty collection yield 0 rather than -1, so the result is not
    // negative, but row 0 exists only if there are rows.
    return std::max(0, std::min(row, getRowCount() - 1));
}

// Derived from the row number and the sample interval, not read from a column: row 50 at an
// interval of 0.1 is 5.0 s.
double TelemetryCollectionImpl::TimeAt(int row) const {
    return ClampRow(row) * rowSampleInterval_;
}

Point TelemetryCollectionImpl::PositionAt(int row) const {
    const int r = ClampRow(row);
    return Point{GetDataValueAtRowIndex(r, gpsXColumn_), GetDataValueAtRowIndex(r, gpsYColumn_)};
}

// The recorded lap clock counts from the recording's own start line. Once a start and finish is
// set in the UI, or the course is open, it no longer matches the laps, and times are worked out
// from rows.
bool TelemetryCollectionImpl::InLapClockMode() const {
    return closedCourse_ && !startFinishSetInUI_ && lapRunningTimeColumn_ >= 0;
}

// ---- lap detection

void TelemetryCollectionImpl::AppendBoundary(int row, bool& startSet) {
    // The first and last row are left out here because BuildLapOffsets adds them itself; accepting
    // them would create laps without rows.
    if (row <= 0 || row >= getRowCount() - 1) {
        return;
    }
    // A size of 1 means that just the leading 0 is present, so this is the first real boundary.
    // Its position becomes the lap start, against which CrossingTime later places the crossings.
    if (lapOffsets_.size() == 1 && getHasGpsXYData()) {
        lapStart_ = std::make_shared<Point>(PositionAt(row));
        startSet = true;
    }
    lapOffsets_.push_back(row);
}

void TelemetryCollectionImpl::ScanIndicator(bool& startSet) {
    const int rows = getRowCount();
    double previous = 0;
    int r = 0;
    while (r < rows) {
        // Any change of the indicator is a boundary, whether it counts laps or gives a pulse.
        // Column 0, 0, 1, 0, 0 yields row 2 alone: the row after the change becomes the new
        // reference and is skipped, so the fall back to 0 is not a second boundary.
        const double value = GetDataValueAtRowIndex(r, lapIndicatorColumn_);
        if (value == previous) {
            ++r;
            continue;
        }
        AppendBoundary(r, startSet);
        previous = r + 1 < rows ? GetDataValueAtRowIndex(r + 1, lapIndicatorColumn_) : value;
        r += 2;
    }
    // Without a located boundary the first row's position serves as the lap start.
    if (!startSet) {
        lapStart_ = std::make_shared<Point>(PositionAt(0));
    }
}

void TelemetryCollectionImpl::ScanDrops(int column, bool& startSet) {
    double previous = 0;
    for (int r = 0; r < getRowCount(); ++r) {
        const double value = GetDataValueAtRowIndex(r, column);
        // A lap clock or lap distance grows within a lap and falls back at the line, so the
        // boundary is the first row with the smaller value: for 88.9, 89.9, 0.1 it is the row
        // holding 0.1.
        if (value < previous) {
            AppendBoundary(r, startSet);
        }
        previous = value;
    }
}

// Needs lapStart_ to be set, and adds one boundary for each pass through the circle around it.
// Each pass is recognised by its exit, so circling inside does not add laps.
void TelemetryCollectionImpl::ScanStartFinishCircle() {
    const int rows = getRowCount();
    const Point centre = *lapStart_;
    const double radius = startFinishDistanceThreshold_;
    const double radiusSquared = radius * radius;
    int r = 1;
    while (r < rows) {
        if (!LeavesCircle(PositionAt(r - 1), PositionAt(r), centre, radius)) {
            ++r;
            continue;
        }
        // The boundary is the closest row once the data has left the circle,
        // when the rows that follow come back closer to the point.
        int best = r;
        // Starting at the squared radius means that a later row replaces r only when it lies
        // inside the circle again.
        double bestDistance = radiusSquared;
        int i = r;
        // Runs until a row lies outside the circle and stops short of the last row, which
        // BuildLapOffsets appends on its own.
        while (i + 1 < rows - 1) {
            ++i;
            const double d = SquaredDistance(PositionAt(i), centre);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            } else if (d > radiusSquared) {
                break;
            }
        }
        if (best != 0 && best != rows - 1) {
            lapOffsets_.push_back(best);
        }
        // The next step tested runs from row i + 1 to row i + 2, so the rows just searched cannot
        // report the same exit again.
        r = i + 2;
    }
}

// Returns false with nothing changed when the data is not at a known track. On true, either the
// boundaries of a closed track have been added, or the course has been switched to open and the
// caller must build its offsets anew.
bool TelemetryCollectionImpl::FollowKnownRaceTrack() {
    Point start;
    Point end;
    bool closed = true;
    if (!getAtKnownRaceTrack(start, end, closed)) {
        return false;
    }
    // Both points are set before the scan, which takes its centre from lapStart_.
    lapStart_ = std::make_shared<Point>(start);
    lapEnd_ = std::make_shared<Point>(end);
    if (closed) {
        ScanStartFinishCircle();
        return true;
    }
    // An open track: its start and finish points become the open course's,
    // on the rows nearest to them.
    closedCourse_ = false;
    startFinishSetInUI_ = true;
    const int last = getRowCount() - 1;
    openCourseStartOffset_ = FindClosestRow(0, last, start.x, start.y);
    // The search begins behind the start row, since on a course whose ends lie close together the
    // nearest row could otherwise come before the start.
    openCourseFinishOffset_ = FindClosestRow(openCourseStartOffset_ + 1, last, end.x, end.y);
    return true;
}

// The order is binding. Lap times need the offsets, the fastest lap needs the times, and splits
// need the offsets; calculators such as the lap summary then read the finished laps. Whatever
// changes the course settings must be followed by this call before the laps reflect it.
void TelemetryCollectionImpl::InitializeLapOffsets() {
    LogAndRethrowShort([&] {
        BuildLapOffsets();
        ComputeLapTimes();
        fastestLap_ = IndexOfSmallest(static_cast<int>(lapTimes_.size()),
                                      [&](int lap) { return lapTimes_[static_cast<std::size_t>(lap)]; });
        RecomputeSplits();
        for (const auto& calculator : calculators_) {
            calculator->Initialize(this);
        }
        lapInfoCalculator_->Initialize(this);
        setCurrentTime(currentTime_);
        // The remembered rows were found in the old laps. Their keys could still match, so they
        // have to be dropped whenever the offsets change.
        fastestLapMemo_ = fastestLapSoFarMemo_ = RowMemo();
        fastestLapPointMemo_ = fastestLapSoFarPointMemo_ = PointMemo();
    });
}

void TelemetryCollectionImpl::BuildLapOffsets() {
    const int rows = getRowCount();
    // Repeats only when a scan turns the course open: the second pass then takes the open branch
    // and returns. Clearing first discards boundaries the closed attempt had collected.
    for (;;) {
        lapOffsets_.clear();
        if (rows < 2) {
            // Too few rows for a lap: no offsets, so no laps.
            return;
        }
        if (!closedCourse_) {
            // Two offsets make a single lap. Clamping covers rows set on a longer grid: a finish
            // of 5000 with 4000 rows becomes 3999.
            lapOffsets_ = {ClampRow(openCourseStartOffset_), ClampRow(openCourseFinishOffset_)};
            return;
        }
        lapOffsets_.push_back(0);
        bool startSet = false;
        bool turnOpen = false;
        // The sources are tried in order of precedence: a start set in the UI, the indicator
        // column, the lap clock, the lap distance and finally the known tracks.
        if (startFinishSetInUI_) {
            ScanStartFinishCircle();
        } else if (lapIndicatorColumn_ >= 0) {
            ScanIndicator(startSet);
        } else if (lapRunningTimeColumn_ >= 0 || distanceColumn_ >= 0) {
            const bool lapClock = lapRunningTimeColumn_ >= 0;
            ScanDrops(lapClock ? lapRunningTimeColumn_ : distanceColumn_, startSet);
            if (!startSet) {
                if (lapClock) {
                    lapStart_ = std::make_shared<Point>(PositionAt(0));
                } else {
                    // A lap distance that gave no start: a known race track
                    // decides, else the course is open.
                    turnOpen = !FollowKnownRaceTrack();
                }
            }
        } else {
            // Without GPS data an unknown track leaves the course closed, and the whole recording
            // becomes one lap.
            turnOpen = !FollowKnownRaceTrack() && getHasGpsXYData();
        }
        if (turnOpen) {
            setClosedCourse(false);
        }
        if (!closedCourse_) {
            continue;
        }
        lapOffsets_.push_back(rows - 1);
        // Three offsets are two laps, so these settings cannot remove the last remaining lap. From
        // 0, 40, 900, 940 both together leave 40, 900; from 0, 40, 940 the first lap goes and the
        // second stays, because the size is down to 2.
        if (lapOffsets_.size() >= 3 && ignoreFirstLap_) {
            lapOffsets_.erase(lapOffsets_.begin());
        }
        if (lapOffsets_.size() >= 3 && ignoreLastLap_) {
            lapOffsets_.pop_back();
        }
        return;
    }
}

// Gives the time at which the line was crossed, finer than the sample interval. If the crossing
// lies a quarter of the way from row 99 to row 100 at 0.1 s per row, the result is 9.9 + 0.1 *
// 0.25 = 9.925 s.
double TelemetryCollectionImpl::CrossingTime(int entry) const {
    const int rows = getRowCount();
    // Row 0 and the last row end a lap without a crossing.
    if (!closedCourse_ || entry <= 0 || entry >= rows - 1) {
        return TimeAt(entry);
    }
    // The lap start projected on the step that crossed it; the step grows
    // forward, then backward, until the projection lies on it.
    const Point start = *lapStart_;
    int a = entry - 1;
    int b = entry;
    Point pa = PositionAt(a);
    Point pb = PositionAt(b);
    double f = Projection(start, pa, pb);
    // An f above 1 means the line lies beyond pb, as when the boundary row was the closest one but
    // still short of the line, so the far end moves forward.
    while (f > 1 && b < rows - 1) {
        pb = PositionAt(++b);
        f = Projection(start, pa, pb);
    }
    // The mirrored case: the line lies before pa. Both loops stop at the ends of the data.
    while (f < 0 && a > 0) {
        pa = PositionAt(--a);
        f = Projection(start, pa, pb);
    }
    return TimeAt(a) + (TimeAt(b) - TimeAt(a)) * f;
}

void TelemetryCollectionImpl::ComputeLapTimes() {
    lapTimes_.clear();
    const bool lapClock = InLapClockMode();
    // Each lap needs the crossing that ended the one before, so the first offset's crossing is
    // worked out ahead of the loop.
    double previous = lapOffsets_.empty() ? 0 : CrossingTime(lapOffsets_.front());
    for (std::size_t k = 1; k < lapOffsets_.size(); ++k) {
        const int e = lapOffsets_[k];
        if (lapClock) {
            // Reads the row before the boundary, because at the boundary the clock has already
            // started again; its last reading is the lap's time.
            lapTimes_.push_back(GetDataValueAtRowIndex(ClampRow(e - 1), lapRunningTimeColumn_));
            continue;
        }
        // From crossing to crossing, each placed on its own step.
        const double crossing = CrossingTime(e);
        lapTimes_.push_back(crossing - previous);
        // Adjoining laps share one crossing, so no time is lost or counted twice between them.
        previous = crossing;
    }
}

// ---- lap structure

int TelemetryCollectionImpl::GetLapOffset(int lap) const {
    // An index outside the offsets, negative ones included, gives the last row, so a caller asking
    // for the end of a lap still gets a usable bound.
    if (lap < 0 || lap >= static_cast<int>(lapOffsets_.size())) {
        Trace::WriteLine("GetLapOffset: LapIndex > lapOffsets.Count");
        return getRowCount() - 1;
    }
    return lapOffsets_[static_cast<std::size_t>(lap)];
}

double TelemetryCollectionImpl::GetLapTime(int lap) const {
    // An unknown lap has time 0. getFastestLapSoFarTime relies on this when its lap is -1.
    if (lap < 0 || lap >= static_cast<int>(lapTimes_.size())) {
        return 0;
    }
    return lapTimes_[static_cast<std::size_t>(lap)];
}

bool TelemetryCollectionImpl::IsRowIndexInLegalLapRange(int row) const {
    // The last offset is excluded: it closes the last lap and belongs to none.
    return !lapOffsets_.empty() && lapOffsets_.front() <= row && row < lapOffsets_.back();
}

int TelemetryCollectionImpl::GetLastRowInLegalLapRange() const {
    return lapOffsets_.empty() ? -1 : lapOffsets_.back() - 1;
}

// Gives a lap even for rows outside all of them, the first or the last; a caller that must tell
// the difference asks IsRowIndexInLegalLapRange first.
int TelemetryCollectionImpl::GetLapNumberAtRowIndex(int row) const {
    if (lapOffsets_.empty() || row < lapOffsets_.front()) {
        return 0;
    }
    if (row >= lapOffsets_.back()) {
        return getLapCount() - 1;
    }
    // Finds the first offset greater than the row; the lap begins one before it. With offsets 0,
    // 100, 250, row 100 leads to index 2 and so to lap 1, while row 99 leads to index 1 and lap 0.
    const auto after = std::upper_bound(lapOffsets_.begin(), lapOffsets_.end(), row);
    return std::max(0, static_cast<int>(after - lapOffsets_.begin()) - 1);
}

double TelemetryCollectionImpl::GetLapTimeAtRowIndex(int row) const {
    if (!IsRowIndexInLegalLapRange(row)) {
        return 0;
    }
    if (InLapClockMode()) {
        return GetDataValueAtRowIndex(row, lapRunningTimeColumn_);
    }
    // Counts from the lap's first row, not from the interpolated crossing, so it can differ from
    // GetLapTime by a fraction of a sample.
    return TimeAt(row) - TimeAt(GetLapOffset(GetLapNumberAtRowIndex(row)));
}

double TelemetryCollectionImpl::GetLapDistanceAtRowIndex(int row) const {
    if (distanceColumn_ < 0 || !IsRowIndexInLegalLapRange(row)) {
        return 0;
    }
    // Subtracting the reading at the lap's first row makes the result relative to the lap, whether
    // the column restarts at each lap or keeps counting.
    return GetDataValueAtRowIndex(row, distanceColumn_) -
           GetDataValueAtRowIndex(GetLapOffset(GetLapNumberAtRowIndex(row)), distanceColumn_);
}

// Keeps row, lap and segment in step. Outside the laps the segment is 0, with lap 0 before them
// and the last lap after them.
void TelemetryCollectionImpl::setCurrentRow(int row) {
    currentRow_ = row;
    if (lapOffsets_.empty() || row < lapOffsets_.front()) {
        currentLap_ = 0;
        currentSegment_ = 0;
        return;
    }
    if (row >= lapOffsets_.back()) {
        currentLap_ = getLapCount() - 1;
        currentSegment_ = 0;
        return;
    }
    currentLap_ = GetLapNumberAtRowIndex(row);
    // Walks through the lap's segments, each split ending one and starting the next. With a lap
    // start of 100 and splits at 140 and 180, row 150 fails the range 100 to 139, then matches 140
    // to 179 and gives segment 1.
    int start = GetLapOffset(currentLap_);
    for (std::size_t s = 0; s < splits_.size(); ++s) {
        const std::vector<int>& rows = splits_[s]->getOffsets();
        if (static_cast<std::size_t>(currentLap_) >= rows.size()) {
            continue;  // a split listed without its rows
        }
        const int e = rows[static_cast<std::size_t>(currentLap_)];
        if (row >= start && row < e) {
            currentSegment_ = static_cast<int>(s);
            return;
        }
        start = e;
    }
    // Reached when the row lies behind the last split, which is the stretch up to the next lap.
    currentSegment_ = getTotalSegmentCount() - 1;
}

// ---- course settings

void TelemetryCollectionImpl::setClosedCourse(bool closed) {
    if (closed == closedCourse_) {
        return;
    }
    closedCourse_ = closed;
    if (closed) {
        return;
    }
    startFinishSetInUI_ = true;
    openCourseStartOffset_ = 0;
    openCourseFinishOffset_ = getRowCount() - 1;
    lapStart_ = std::make_shared<Point>(PositionAt(openCourseStartOffset_));
    lapEnd_ = std::make_shared<Point>(PositionAt(openCourseFinishOffset_));
}

void TelemetryCollectionImpl::SetClosedCourse(const TelemetryCollection* other) {
    closedCourse_ = other->getClosedCourse();
    startFinishSetInUI_ = true;
    lapStart_ = other->getLapStart();
    if (closedCourse_) {
        return;
    }
    lapEnd_ = other->getLapEnd();
    const int last = getRowCount() - 1;
    // Rows of the other collection mean nothing on this grid, so the course is carried over by
    // position and its rows are searched again.
    openCourseStartOffset_ = FindClosestRow(0, last, lapStart_->x, lapStart_->y);
    openCourseFinishOffset_ = FindClosestRow(openCourseStartOffset_ + 1, last, lapEnd_->x, lapEnd_->y);
}

void TelemetryCollectionImpl::SetOpenCourseStart() {
    startFinishSetInUI_ = true;
    openCourseStartOffset_ = currentRow_;
    lapStart_ = getCurrentPosition();
    // A start moved to or past the finish would leave no lap, so the finish is looked up again
    // among the rows behind the new start.
    if (openCourseFinishOffset_ <= openCourseStartOffset_) {
        openCourseFinishOffset_ = FindClosestRow(openCourseStartOffset_ + 1, getRowCount() - 1, lapEnd_->x, lapEnd_->y);
    }
}

// Works like the variant above, but takes the row nearest to the point instead of the current row.
void TelemetryCollectionImpl::SetOpenCourseStart(const std::shared_ptr<Point>& point) {
    startFinishSetInUI_ = true;
    lapStart_ = point;
    openCourseStartOffset_ = FindClosestRow(0, getRowCount() - 1, point->x, point->y);
    if (openCourseFinishOffset_ <= openCourseStartOffset_) {
        openCourseFinishOffset_ = FindClosestRow(openCourseStartOffset_ + 1, getRowCount() - 1, lapEnd_->x, lapEnd_->y);
    }
}

void TelemetryCollectionImpl::SetOpenCourseFinish() {
    startFinishSetInUI_ = true;
    openCourseFinishOffset_ = currentRow_;
    lapEnd_ = getCurrentPosition();
}

void TelemetryCollectionImpl::SetOpenCourseFinish(const std::shared_ptr<Point>& point) {
    startFinishSetInUI_ = true;
    lapEnd_ = point;
    // Only rows behind the start are searched, so the start has to be set before the finish.
    openCourseFinishOffset_ = FindClosestRow(openCourseStartOffset_ + 1, getRowCount() - 1, point->x, point->y);
}

bool TelemetryCollectionImpl::getAtKnownRaceTrack(Point& start, Point& end, bool& closed) const {
    // The average longitude and latitude stand for the place of the whole recording, x being
    // longitude. The first track that accepts the position wins and fills in start, end and
    // closed.
    const Point position{GetAverageDataValue(longitudeColumn_), GetAverageDataValue(latitudeColumn_)};
    for (const auto& track : DataProfileManager::getSingleton().getRaceTracks()) {
        if (track->getIsKnownRaceTrack(position, start, end, closed)) {
            return true;
        }
    }
    return false;
}

// ---- current lap figures

double TelemetryCollectionImpl::getCurrentLapStartTime() const {
    return lapOffsets_.empty() ? 0 : TimeAt(GetLapOffset(currentLap_));
}

// Before the laps the result is 0. Within them it is the previous lap's time during the hold, then
// the running time. With a hold of 5 s and a boundary at 60 s, the finished lap shows at 63 s, and
// at 66 s the new lap shows 6 s, unless the recorded lap clock is in use.
double TelemetryCollectionImpl::getCurrentLapTime() {
    if (lapOffsets_.empty() || currentRow_ < lapOffsets_.front()) {
        return 0;
    }
    if (currentRow_ < lapOffsets_.back()) {
        // The previous lap's time stays on show for the hold after a boundary.
        if (lapTimeHoldSecs_ > 0 && currentLap_ > 0 && lapTimeHoldSecs_ >= currentTime_ - getCurrentLapStartTime()) {
            return getPreviousLapTime();
        }
        if (InLapClockMode()) {
            return GetCurrentDataValue(lapRunningTimeColumn_);
        }
        return std::max(0.0, currentTime_ - getCurrentLapStartTime());
    }
    // The final lap has no successor in which to be shown, so its hold is counted from the last
    // offset.
    if (lapTimeHoldSecs_ > 0 && lapTimeHoldSecs_ >= currentTime_ - TimeAt(lapOffsets_.back())) {
        return GetLapTime(getLapCount() - 1);
    }
    return 0;
}

double TelemetryCollectionImpl::getCurrentLapDistance() {
    if (distanceColumn_ < 0 || !IsRowIndexInLegalLapRange(currentRow_)) {
        return 0;
    }
    return GetCurrentDataValue(distanceColumn_) - GetDataValueAtRowIndex(GetLapOffset(currentLap_), distanceColumn_);
}

double TelemetryCollectionImpl::getPreviousLapTime() const {
    // After the last offset currentLap_ still names the last lap, which is by then the finished
    // one; stepping back by one would give the lap before it.
    if (!lapOffsets_.empty() && currentRow_ >= lapOffsets_.back()) {
        return GetLapTime(getLapCount() - 1);
    }
    return currentLap_ == 0 ? 0 : GetLapTime(currentLap_ - 1);
}

int TelemetryCollectionImpl::getLapsRemaining() const {
    if (lapOffsets_.empty() || currentRow_ >= lapOffsets_.back()) {
        return 0;
    }
    // The lap in progress counts as remaining: on lap 0 of 3 the result is 3.
    return getLapCount() - currentLap_;
}

double TelemetryCollectionImpl::getFastestLapTime() const {
    return fastestLap_ < 0 ? 0 : GetLapTime(fastestLap_);
}

// Compares finished laps, those before the current one, and all of them once the last offset is
// passed. On lap 0 there is no earlier lap, hence -1.
int TelemetryCollectionImpl::getFastestLapSoFar() const {
    if (currentLap_ == 0) {
        return -1;
    }
    if (!lapOffsets_.empty() && currentRow_ >= lapOffsets_.back()) {
        return fastestLap_;
    }
    return IndexOfSmallest(std::min(currentLap_, static_cast<int>(lapTimes_.size())),
                           [&](int lap) { return lapTimes_[static_cast<std::size_t>(lap)]; });
}

double TelemetryCollectionImpl::getFastestLapSoFarTime() const {
    return currentLap_ == 0 ? 0 : GetLapTime(getFastestLapSoFar());
}

// ---- same position

int TelemetryCollectionImpl::SearchLapNearest(int lap, const Point& point) const {
    // The end is lowered by one because the next offset is already the first row of the following
    // lap.
    return FindClosestRow(GetLapOffset(lap), GetLapOffset(lap + 1) - 1, point.x, point.y);
}

// Gives the position relative to the lap start. The overloads taking x and y add lapStart_ back,
// so they must be given coordinates of this kind, not raw ones.
std::shared_ptr<Point> TelemetryCollectionImpl::getCurrentWorldPosition() {
    const std::shared_ptr<Point> position = getCurrentPosition();
    position->x -= lapStart_->x;
    position->y -= lapStart_->y;
    return position;
}

int TelemetryCollectionImpl::getFastestLapSamePosRow() {
    if (!closedCourse_ || !getHasGpsXYData()) {
        return -1;
    }
    // The search goes through a whole lap, and several figures ask for the same row, so the answer
    // is kept for the current row.
    if (fastestLapMemo_.key == currentRow_) {
        return fastestLapMemo_.row;
    }
    // On the fastest lap itself the matching row is the current one, which makes the time
    // difference exactly 0.
    const int row = currentLap_ == fastestLap_ ? currentRow_ : SearchLapNearest(fastestLap_, *getCurrentPosition());
    fastestLapMemo_ = RowMemo{currentRow_, row};
    return row;
}

int TelemetryCollectionImpl::getFastestLapSoFarSamePosRow() {
    const int lap = getFastestLapSoFar();
    if (!closedCourse_ || !getHasGpsXYData() || lap < 0) {
        return -1;
    }
    if (fastestLapSoFarMemo_.key == currentRow_) {
        return fastestLapSoFarMemo_.row;
    }
    const int row = SearchLapNearest(lap, *getCurrentPosition());
    fastestLapSoFarMemo_ = RowMemo{currentRow_, row};
    return row;
}

double TelemetryCollectionImpl::getFastestLapSamePosTimeDiff() {
    if (!closedCourse_ || !getHasGpsXYData()) {
        return 0;
    }
    // Compares the time since the lap start here with the time the fastest lap took to reach the
    // same place. 32.0 s against 30.5 s gives 1.5, so a positive value means slower than the
    // fastest lap.
    return (TimeAt(currentRow_) - getCurrentLapStartTime()) -
           (TimeAt(getFastestLapSamePosRow()) - TimeAt(GetLapOffset(fastestLap_)));
}

double TelemetryCollectionImpl::getFastestLapSoFarSamePosTimeDiff() {
    const int lap = getFastestLapSoFar();
    if (!closedCourse_ || !getHasGpsXYData() || lap < 0) {
        return 0;
    }
    return (TimeAt(currentRow_) - getCurrentLapStartTime()) -
           (TimeAt(getFastestLapSoFarSamePosRow()) - TimeAt(GetLapOffset(lap)));
}

int TelemetryCollectionImpl::GetFastestLapSamePosRow(double x, double y) {
    const Point point{x + lapStart_->x, y + lapStart_->y};
    // A row of -1 marks an empty memo. Without that test the coordinates of a fresh memo could
    // match a real point.
    if (fastestLapPointMemo_.row != -1 && fastestLapPointMemo_.x == point.x && fastestLapPointMemo_.y == point.y) {
        return fastestLapPointMemo_.row;
    }
    const int row = SearchLapNearest(fastestLap_, point);
    fastestLapPointMemo_ = PointMemo{point.x, point.y, row};
    return row;
}

int TelemetryCollectionImpl::GetFastestLapSamePosRow() {
    const std::shared_ptr<Point> world = getCurrentWorldPosition();
    return GetFastestLapSamePosRow(world->x, world->y);
}

int TelemetryCollectionImpl::GetFastestLapSoFarSamePosRow(double x, double y) {
    const int lap = getFastestLapSoFar();
    // Tested before the memo, since without a finished lap there is nothing to search, whatever
    // was remembered.
    if (lap < 0) {
        return -1;
    }
    const Point point{x + lapStart_->x, y + lapStart_->y};
    if (fastestLapSoFarPointMemo_.row != -1 && fastestLapSoFarPointMemo_.x == point.x &&
        fastestLapSoFarPointMemo_.y == point.y) {
        return fastestLapSoFarPointMemo_.row;
    }
    const int row = SearchLapNearest(lap, point);
    fastestLapSoFarPointMemo_ = PointMemo{point.x, point.y, row};
    return row;
}

int TelemetryCollectionImpl::GetFastestLapSoFarSamePosRow() {
    const std::shared_ptr<Point> world = getCurrentWorldPosition();
    return GetFastestLapSoFarSamePosRow(world->x, world->y);
}

double TelemetryCollectionImpl::GetValueFromFastestLapSamePos(int column) {
    return GetDataValueAtRowIndex(GetFastestLapSamePosRow(), column);
}

double TelemetryCollectionImpl::GetValueFromFastestLapSamePos(double x, double y, int column) {
    return GetDataValueAtRowIndex(GetFastestLapSamePosRow(x, y), column);
}

double TelemetryCollectionImpl::GetValueFromFastestLapSoFarSamePos(double x, double y, int column) {
    // Answers 0 here because the row lookup would return -1, which is no row to read from.
    if (getFastestLapSoFar() < 0) {
        return 0;
    }
    return GetDataValueAtRowIndex(GetFastestLapSoFarSamePosRow(x, y), column);
}

// ---- segments

int TelemetryCollectionImpl::SplitRow(int split, int lap, int fallback) const {
    // Splits are missing by design at the outer edges: the caller passes as fallback the lap
    // boundary that takes their place. It also covers a split without a row for this lap.
    if (split < 0 || split >= static_cast<int>(splits_.size()) || lap < 0) {
        return fallback;
    }
    const std::vector<int>& rows = splits_[static_cast<std::size_t>(split)]->getOffsets();
    return lap < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(lap)] : fallback;
}

// Segment n starts at split n - 1, and segment 0 at the lap start.
int TelemetryCollectionImpl::SegmentStartRow(int lap, int segment) const {
    const int lapStart = GetLapOffset(lap);
    return segment <= 0 ? lapStart : SplitRow(segment - 1, lap, lapStart);
}

int TelemetryCollectionImpl::SegmentEndRow(int lap, int segment) const {
    const int nextLap = GetLapOffset(lap + 1);
    // Segment n ends at split n. With two splits, segment 2 asks for a split that does not exist
    // and so ends at the next lap's offset. The max treats the -1 left by a reset as segment 0.
    return SplitRow(std::max(segment, 0), lap, nextLap);
}

double TelemetryCollectionImpl::SegmentTime(int lap, int segment) const {
    return TimeAt(SegmentEndRow(lap, segment)) - TimeAt(SegmentStartRow(lap, segment));
}

// Compares the current segment across the first `count` laps; a count of 0 gives -1, which callers
// must check before using it as a lap.
int TelemetryCollectionImpl::FastestSegmentLap(int count) const {
    return IndexOfSmallest(count, [&](int lap) { return SegmentTime(lap, currentSegment_); });
}

int TelemetryCollectionImpl::getSegmentsRemaining() const {
    return currentSegment_ < 0 ? 0 : getTotalSegmentCount() - currentSegment_;
}

double TelemetryCollectionImpl::getCurrentSegmentTime() const {
    if (!IsRowIndexInLegalLapRange(currentRow_)) {
        return 0;
    }
    return std::max(0.0, currentTime_ - TimeAt(SegmentStartRow(currentLap_, currentSegment_)));
}

// Steps back one segment, across the lap boundary if need be: from segment 0 of lap 2 to the last
// segment of lap 1. After the last offset it is the closing segment of the last lap.
double TelemetryCollectionImpl::getPreviousSegmentTime() const {
    const int lastSegment = static_cast<int>(splits_.size());
    if (lapOffsets_.empty() || currentRow_ < lapOffsets_.front()) {
        return 0;
    }
    if (currentRow_ >= lapOffsets_.back()) {
        return SegmentTime(getLapCount() - 1, lastSegment);
    }
    if (currentSegment_ > 0) {
        return SegmentTime(currentLap_, currentSegment_ - 1);
    }
    return currentLap_ > 0 ? SegmentTime(currentLap_ - 1, lastSegment) : 0;
}

double TelemetryCollectionImpl::getSameSegmentFastestLapTime() const {
    return fastestLap_ < 0 ? 0 : SegmentTime(fastestLap_, currentSegment_);
}

double TelemetryCollectionImpl::getSameSegmentFastestLapSoFarTime() const {
    const int lap = getFastestLapSoFar();
    return lap < 0 ? 0 : SegmentTime(lap, currentSegment_);
}

double TelemetryCollectionImpl::getSameSegmentFastestTime() const {
    // An open course has a single lap, so lap 0 is the answer without a comparison.
    if (!closedCourse_) {
        return SegmentTime(0, currentSegment_);
    }
    const int lap = FastestSegmentLap(std::max(0, getLapCount()));
    return lap < 0 ? 0 : std::max(0.0, SegmentTime(lap, currentSegment_));
}

int TelemetryCollectionImpl::getSameSegmentFastestLap() const {
    if (!closedCourse_) {
        return 0;
    }
    return FastestSegmentLap(std::max(0, getLapCount()));
}

namespace {

// The laps that count as "so far": those before the current one, or all of
// them once the play position has passed the last lap.
int LapsSoFar(const std::vector<int>& offsets, int currentRow, int currentLap, int lapCount) {
    // Past the last offset the current lap is itself finished: with 3 laps, currentLap_ is 2 but
    // all 3 count.
    return !offsets.empty() && currentRow >= offsets.back() ? lapCount : currentLap;
}

}  // namespace

double TelemetryCollectionImpl::getSameSegmentFastestSoFarTime() const {
    // On lap 0 no earlier lap exists to compare with.
    if (!closedCourse_ || currentLap_ == 0) {
        return 0;
    }
    const int lap = FastestSegmentLap(LapsSoFar(lapOffsets_, currentRow_, currentLap_, getLapCount()));
    return lap < 0 ? 0 : std::max(0.0, SegmentTime(lap, currentSegment_));
}

int TelemetryCollectionImpl::getSameSegmentFastestSoFarLap() const {
    if (!closedCourse_ || currentLap_ == 0) {
        return -1;
    }
    return FastestSegmentLap(LapsSoFar(lapOffsets_, currentRow_, currentLap_, getLapCount()));
}

// Measures the segment time from column 0 of the current row instead of the play time, which can
// lie between rows. The difference methods below take their other operand from rows too, so both
// sides share one time base.
double TelemetryCollectionImpl::CurrentSegmentTimeOnRows() {
    const double time = currentTime_;
    currentTime_ = GetCurrentDataValue(0);
    const double segmentTime = getCurrentSegmentTime();
    // currentTime_ was replaced only for the call above and has to be put back, or the play
    // position would jump to the row's time.
    currentTime_ = time;
    return segmentTime;
}

double TelemetryCollectionImpl::getSameSegmentFastestLapSamePosTimeDiff() {
    // On the fastest lap itself the difference is 0 by definition, so no search is needed.
    if (!getHasGpsXYData() || !closedCourse_ || currentLap_ == fastestLap_) {
        return 0;
    }
    const std::shared_ptr<Point> world = getCurrentWorldPosition();
    const double same = GetValueFromFastestLapSamePos(world->x, world->y, 0);
    const double start = TimeAt(SegmentStartRow(fastestLap_, currentSegment_));
    // Time spent in this segment, less the time the fastest lap needed from its own segment start
    // to the same place. 12.4 s against 12.0 s gives 0.4, so positive means slower.
    return CurrentSegmentTimeOnRows() - (same - start);
}

double TelemetryCollectionImpl::getSameSegmentFastestLapSoFarSamePosTimeDiff() {
    const int lap = getFastestLapSoFar();
    // The lap check protects the segment start lookup below, which needs a real lap number.
    if (!closedCourse_ || !getHasGpsXYData() || !IsRowIndexInLegalLapRange(currentRow_) || lap < 0) {
        return 0;
    }
    const std::shared_ptr<Point> world = getCurrentWorldPosition();
    const double same = GetValueFromFastestLapSoFarSamePos(world->x, world->y, 0);
    const double start = TimeAt(SegmentStartRow(lap, currentSegment_));
    return CurrentSegmentTimeOnRows() - (same - start);
}

// Picks the cheapest way to compare with a given lap: the fastest lap and the fastest so far go
// through their remembered rows, any other lap gets a search of its own.
double TelemetryCollectionImpl::SegmentSamePosDiff(int lap) {
    if (lap == fastestLap_) {
        return getSameSegmentFastestLapSamePosTimeDiff();
    }
    if (lap == getFastestLapSoFar()) {
        return getSameSegmentFastestLapSoFarSamePosTimeDiff();
    }
    const int start = SegmentStartRow(lap, currentSegment_);
    const int end = SegmentEndRow(lap, currentSegment_);
    const std::shared_ptr<Point> position = getCurrentPosition();
    // The search is limited to the one segment, so a part of the track passing close by elsewhere
    // in the lap cannot be matched.
    const int row = FindClosestRow(start, end, position->x, position->y);
    return CurrentSegmentTimeOnRows() - (TimeAt(row) - TimeAt(start));
}

double TelemetryCollectionImpl::getSameSegmentFastestSamePosTimeDiff() {
    if (!getHasGpsXYData() || !closedCourse_ || !IsRowIndexInLegalLapRange(currentRow_)) {
        return 0;
    }
    return SegmentSamePosDiff(getSameSegmentFastestLap());
}

double TelemetryCollectionImpl::getSameSegmentFastestSoFarSamePosTimeDiff() {
    if (!getHasGpsXYData() || !closedCourse_) {
        return 0;
    }
    if (currentLap_ == 0) {
        return -1;
    }
    if (!IsRowIndexInLegalLapRange(currentRow_)) {
        return 0;
    }
    // The lap that was fastest in this segment need not be the fastest lap overall, so it is
    // determined separately and may take any branch of SegmentSamePosDiff.
    return SegmentSamePosDiff(getSameSegmentFastestSoFarLap());
}

// ---- reset

void TelemetryCollectionImpl::ResetLapState() {
    currentLap_ = 0;
    // -1 means that no segment has been determined yet; getSegmentsRemaining answers 0 for it, and
    // setCurrentRow replaces it.
    currentSegment_ = -1;
    openCourseStartOffset_ = openCourseFinishOffset_ = -1;
    // Fresh points rather than null, because other methods dereference lapStart_ and lapEnd_
    // without a check.
    lapStart_ = std::make_shared<Point>();
    lapEnd_ = std::make_shared<Point>();
    startFinishSetInUI_ = false;
    // The course starts out closed, so the next BuildLapOffsets begins with lap detection and
    // opens it only if that finds no start.
    closedCourse_ = true;
    fastestLap_ = -1;
    splits_.clear();
    lapToDraw_ = 0;
    startFinishDistanceThreshold_ = DEFAULT_START_FINISH_DISTANCE_THRESHOLD;
    showDistanceThreshold_ = DEFAULT_SHOW_DISTANCE_THRESHOLD;
    ignoreFirstLap_ = DEFAULT_IGNORE_FIRST_LAP;
    ignoreLastLap_ = DEFAULT_IGNORE_LAST_LAP;
    lapTimeHoldSecs_ = DEFAULT_LAP_HOLD_TIME;
    lapInfoCalculator_ = std::make_shared<LapInfoCalculator>();
    fastestLapMemo_ = fastestLapSoFarMemo_ = RowMemo();
    fastestLapPointMemo_ = fastestLapSoFarPointMemo_ = PointMemo();
}

}  // namespace Kinetra
