// The ring buffer's sample tables, table copies, order maps and their
// look-ups.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

namespace {

using NumberList = SXVideoToolboxRingBuffer::NumberList;

// Entries s to e - 1 of a list, as far as they exist.
NumberList CopyRange(const NumberList& list, int64_t s, int64_t e) {
    // The size is made signed so that a negative s or an e past the end can be clamped. With 5
    // entries, s = -2 and e = 9 copy all five, while s = 4 and e = 2 give an empty list.
    const int64_t size = static_cast<int64_t>(list.size());
    s = std::max<int64_t>(s, 0);
    e = std::min(e, size);
    return s < e ? NumberList(list.begin() + s, list.begin() + e) : NumberList();
}

// Opens the clip with its own reader for one class operation; the query
// gets null when the file does not open. The reader is closed after.
template <class Query>
void WithMovie(const std::string& path, const char* failure, Query query) {
    SXMediaPlayerMOVFileReader file;
    if (file.Open(path) != 0) {
        if (failure)
            SXVideoToolboxLog("%s", failure);
        // The query also runs when the open fails, so each lambda has to test the pointer first;
        // returning early leaves the caller's preset failure result in place.
        query(static_cast<SXMediaPlayerMOVFileReader*>(nullptr));
        return;
    }
    // The reader lives on this stack frame, so the query has to copy out what it needs and must
    // not keep the pointer.
    query(&file);
    file.Close();
}

// A failed count and an empty clip both give 0, so callers cannot tell them apart.
int64_t FrameCount(SXMediaPlayerMOVFileReader& file) {
    unsigned int count = 0;
    return file.GetVideoNumberOfFrames(&count) == 0 ? count : 0;
}

// The sync samples that start a closed group: every sample decoded before
// one is shown before it, and every sample decoded from it on is shown at or
// after it. A sync sample of an open group is followed in decode order by
// leading pictures shown before it, which need the group before; decoding
// has to begin at an earlier group for them. Without composition offsets, or
// when the tables do not cover every sample, every sync sample stands; when
// none qualifies, the first one does.
std::vector<unsigned int> ClosedGroupStarts(SXMediaPlayerMOVFileReader& file, const std::set<unsigned int>& syncs,
                                            unsigned int count) {
    // A std::set iterates in ascending order, and the single forward pass further down relies on
    // that.
    std::vector<unsigned int> all(syncs.begin(), syncs.end());
    std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry> offsets;
    std::vector<SorvexQuickTime64Atom::TimeToSampleAtom::TimeToSampleTableEntry> durations;
    // With fewer than two sync samples there is nothing to choose between. The test for an empty
    // offsets list has to come before offsets[0] is read below.
    if (all.size() < 2 || file.GetContentOfCompositionOffSetTable(&offsets) != 0 || offsets.empty() ||
        file.GetTimeToSampleTable(&durations) != 0)
        return all;
    // Display times, sample by sample, as far as both tables reach.
    std::vector<int64_t> shown;
    // The display time is the sum of the durations before a sample plus its own offset: durations
    // of 10 with offsets 10, 30, 10 give 10, 40, 30.
    int64_t decodeTime = 0;
    size_t d = 0, o = 0;
    uint64_t dLeft = durations.empty() ? 0 : durations[0].sampleCount;
    uint64_t oLeft = offsets[0].sampleCount;
    while (shown.size() < count) {
        // A loop and not a single test, because an entry may have a sample count of 0 and must be
        // passed over without using up a sample.
        while (dLeft == 0 && ++d < durations.size())
            dLeft = durations[d].sampleCount;
        while (oLeft == 0 && ++o < offsets.size())
            oLeft = offsets[o].sampleCount;
        if (d >= durations.size() || o >= offsets.size())
            return all;
        shown.push_back(decodeTime + offsets[o].sampleOffset);
        decodeTime += durations[d].sampleDuration;
        --dLeft;
        --oLeft;
    }
    // earliestFrom[i]: the earliest display time of the samples from i on.
    std::vector<int64_t> earliestFrom(shown.size() + 1, INT64_MAX);
    // Runs backwards so that each entry builds on the one after it; the extra last entry,
    // INT64_MAX, is neutral for the minimum.
    for (size_t i = shown.size(); i-- > 0;)
        earliestFrom[i] = std::min(earliestFrom[i + 1], shown[i]);
    std::vector<unsigned int> starts;
    int64_t latestBefore = INT64_MIN;
    size_t next = 0;
    for (unsigned int sync : all) {
        if (sync >= shown.size())
            break;
        // next is never set back, so all sync samples together cost one pass. After the loop
        // latestBefore covers samples 0 to sync - 1.
        for (; next < sync; ++next)
            latestBefore = std::max(latestBefore, shown[next]);
        // With display times 0, 10, 40, 20, 30 and sync samples 0 and 2, sample 2 fails: 10 is
        // below 40, but the earliest time from it on is 20. Only sample 0 is kept.
        if (latestBefore < shown[sync] && earliestFrom[sync] >= shown[sync])
            starts.push_back(sync);
    }
    if (starts.empty())
        starts.push_back(all.front());
    return starts;
}

}  // namespace

// Appends the table in its run-length form, entry i of both lists belonging together; ExpandTable
// makes one value per sample of it. The lists are not cleared first, and a failure leaves them as
// they were.
void SXVideoToolboxRingBuffer::GetSttsTable(const std::string& path, NumberList* counts, NumberList* durations) {
    if (!counts || !durations)
        return;
    WithMovie(path, "ERROR: Was unable to open file to get the stts table.", [&](SXMediaPlayerMOVFileReader* file) {
        std::vector<SorvexQuickTime64Atom::TimeToSampleAtom::TimeToSampleTableEntry> table;
        if (!file || file->GetTimeToSampleTable(&table) != 0)
            return;
        for (const auto& entry : table) {
            counts->push_back(entry.sampleCount);
            durations->push_back(entry.sampleDuration);
        }
    });
}

// Repeats each value by its count and appends the result. Counts 2, 3 with values 10, 20 and a
// limit of 4 give 10, 10, 20, 20. Lists of unequal length are read as far as the shorter one.
void SXVideoToolboxRingBuffer::ExpandTable(const NumberList* counts, const NumberList* values, NumberList* out,
                                           int64_t maxEntries) {
    if (!counts || !values || !out)
        return;
    int64_t left = std::max<int64_t>(maxEntries, 0);
    for (size_t i = 0; i < counts->size() && i < values->size() && left > 0; ++i) {
        // A negative count adds nothing, and the limit bounds the memory a huge count could claim.
        const int64_t n = std::min(std::max<int64_t>((*counts)[i], 0), left);
        out->insert(out->end(), static_cast<size_t>(n), (*values)[i]);
        left -= n;
    }
}

// Returns 0 once a non-empty table was read, otherwise 1. The two lists come out in different
// forms: counts has one number per table entry, deltas one per sample, already expanded.
int SXVideoToolboxRingBuffer::GetCttsTable(const std::string& path, NumberList* counts, NumberList* deltas) {
    if (!counts || !deltas)
        return 1;
    int result = 1;
    WithMovie(path, "ERROR: Was unable to open file to get the ctts table.", [&](SXMediaPlayerMOVFileReader* file) {
        std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry> table;
        if (!file || file->GetContentOfCompositionOffSetTable(&table) != 0 || table.empty())
            return;
        // The frame count caps the expansion: an entry for 5 samples with 3 frames left adds 3
        // deltas, and later entries add none, though their counts are still listed.
        int64_t left = FrameCount(*file);
        for (const auto& entry : table) {
            counts->push_back(entry.sampleCount);
            const int64_t n = std::min<int64_t>(entry.sampleCount, left);
            deltas->insert(deltas->end(), static_cast<size_t>(n), entry.sampleOffset);
            left -= n;
        }
        result = 0;
    });
    return result;
}

// Appends the table's bytes widened to list numbers, without splitting them into their bit fields.
// A failure adds nothing.
void SXVideoToolboxRingBuffer::GetSdtpTable(const std::string& path, NumberList* table) {
    if (!table)
        return;
    WithMovie(path, "ERROR: Was unable to open file to get the sdtp table.", [&](SXMediaPlayerMOVFileReader* file) {
        std::vector<uint8_t> bytes;
        if (file && file->GetContentsOfSampleDependenciesTable(&bytes) == 0)
            table->insert(table->end(), bytes.begin(), bytes.end());
    });
}

// Success means that the clip opens and reports a frame count; the count itself is not judged, so
// a clip with 0 frames passes.
int SXVideoToolboxRingBuffer::TestFile(const std::string& path) {
    int result = 1;
    WithMovie(path, "ERROR: Was unable to open file in ring buffer array 6.", [&](SXMediaPlayerMOVFileReader* file) {
        if (!file)
            return;
        unsigned int count = 0;
        if (file->GetVideoNumberOfFrames(&count) != 0) {
            SXVideoToolboxLog("ERROR: Was unable to get number of frames 6.");
            return;
        }
        result = 0;
    });
    return result;
}

// Appends the group starts to the caller's list. When the frame count cannot be read the result is
// 1, but the query goes on with a count of 0 and still fills the outputs.
int SXVideoToolboxRingBuffer::QueryAsset(const std::string& path, int32_t* numberOfFrames, NumberList* setOfIDRs,
                                         int32_t* largestGOPSize) {
    if (!setOfIDRs)
        return 1;
    int result = 1;
    WithMovie(path, "ERROR: Was unable to open file in ring buffer array 4.", [&](SXMediaPlayerMOVFileReader* file) {
        if (!file)
            return;
        unsigned int count = 0;
        result = 0;
        if (file->GetVideoNumberOfFrames(&count) != 0) {
            SXVideoToolboxLog("ERROR: Was unable to get number of frames 5.");
            result = 1;
            count = 0;
        }
        // Clamped so that a count above INT32_MAX does not turn negative in the cast.
        if (numberOfFrames)
            *numberOfFrames = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
        std::set<unsigned int> syncs;
        file->GetVideoSyncFrameIndices(&syncs);
        const std::vector<unsigned int> idrs = ClosedGroupStarts(*file, syncs, count);
        // Remembers where the new entries begin, so that the gap between an older entry of the
        // caller and the first new one is not measured.
        const size_t before = setOfIDRs->size();
        setOfIDRs->insert(setOfIDRs->end(), idrs.begin(), idrs.end());
        // The size is the widest distance between neighbouring starts: 0, 30, 75 give 45. The
        // stretch after the last start does not count, and with fewer than two starts the caller's
        // value stays.
        if (setOfIDRs->size() - before >= 2 && largestGOPSize) {
            int64_t largest = 0;
            for (size_t i = before + 1; i < setOfIDRs->size(); ++i)
                largest = std::max(largest, (*setOfIDRs)[i] - (*setOfIDRs)[i - 1]);
            *largestGOPSize = static_cast<int32_t>(largest);
        }
    });
    return result;
}

// ----- copies ---------------------------------------------------------------

void SXVideoToolboxRingBuffer::setSttsTableForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR) {
    // A null or empty list keeps the earlier copy, whereas a filled list with an empty range
    // replaces it by an empty one.
    if (list && !list->empty())
        sttsTableForIDRValue = CopyRange(*list, startIDR, endIDR);
}

void SXVideoToolboxRingBuffer::makeCopyOfSttsTableForIDR(const NumberList* list) {
    // The flag needs at least two entries, but the copy is taken from one entry on, so the copy
    // can be filled while the flag is false.
    hasSttsTable = list && list->size() > 1;
    if (list && !list->empty())
        sttsTableForIDRValue = *list;
}

void SXVideoToolboxRingBuffer::setCttsTableForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR) {
    // The flag follows each call, but the copy is replaced only when the flag is true; an older
    // copy can therefore remain while the flag is false.
    hasOutOfOrderCompositionTimes = list && list->size() > 1;
    if (hasOutOfOrderCompositionTimes)
        cttsTableForIDRValue = CopyRange(*list, startIDR, endIDR);
}

void SXVideoToolboxRingBuffer::makeCopyOfCttsTableForIDR(const NumberList* list) {
    // Asks for at least one offset above 0; a table of zeros or negative offsets does not count
    // here, though it is still copied when it has two entries.
    hasCttsTable = list && std::any_of(list->begin(), list->end(), [](int64_t v) { return v > 0; });
    hasOutOfOrderCompositionTimes = list && list->size() > 1;
    if (hasOutOfOrderCompositionTimes)
        cttsTableForIDRValue = *list;
}

void SXVideoToolboxRingBuffer::setFramePositionArrayForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR) {
    // The range must lie wholly inside the list; otherwise the old array stays and nothing is
    // clamped. Equal start and end are accepted and empty the array.
    if (list && startIDR >= 0 && startIDR <= endIDR && static_cast<size_t>(endIDR) <= list->size())
        framePositionArray = CopyRange(*list, startIDR, endIDR);
}

void SXVideoToolboxRingBuffer::setFrameOffsetArrayForIDR(const NumberList* list, int32_t startIDR, int32_t endIDR) {
    // The same test as for framePositionArray, so with lists of equal length and the same range
    // either both arrays change or neither does.
    if (list && startIDR >= 0 && startIDR <= endIDR && static_cast<size_t>(endIDR) <= list->size())
        frameOffsetArray = CopyRange(*list, startIDR, endIDR);
}

// ----- whole-clip maps ---------------------------------------------------------

void SXVideoToolboxRingBuffer::initFramePosInitArray(int32_t n) {
    if (n <= 0)
        return;
    // Fills only an empty map, so a second call neither resizes nor wipes it;
    // deleteFramePosInitArray has to run before another length can take effect. The entry -1 means
    // not set.
    if (FramePosIntArray.empty())
        FramePosIntArray.assign(static_cast<size_t>(n), -1);
    if (FrameOffsetIntArray.empty())
        FrameOffsetIntArray.assign(static_cast<size_t>(n), -1);
}

// An index outside the map is dropped silently, which includes each call made before
// initFramePosInitArray.
void SXVideoToolboxRingBuffer::SetFramePosIntValueInArray(int32_t index, int32_t value) {
    if (index >= 0 && static_cast<size_t>(index) < FramePosIntArray.size())
        FramePosIntArray[static_cast<size_t>(index)] = value;
}

void SXVideoToolboxRingBuffer::SetFrameOffsetIntValueInArray(int32_t index, int32_t value) {
    if (index >= 0 && static_cast<size_t>(index) < FrameOffsetIntArray.size())
        FrameOffsetIntArray[static_cast<size_t>(index)] = value;
}

// True when a position was stored for the frame; an index outside the map counts as not stored.
bool SXVideoToolboxRingBuffer::TestIfIDRHasOutOfOrderFrames(int32_t frame) const {
    return frame >= 0 && static_cast<size_t>(frame) < FramePosIntArray.size() &&
           FramePosIntArray[static_cast<size_t>(frame)] != -1;
}

// Emptying the maps also lets the next initFramePosInitArray fill them again, and makes
// findTheFrameDecodePos answer -1 until then.
void SXVideoToolboxRingBuffer::deleteFramePosInitArray() {
    FramePosIntArray.clear();
    FramePosIntArray.shrink_to_fit();
    FrameOffsetIntArray.clear();
    FrameOffsetIntArray.shrink_to_fit();
}

// ----- look-ups -------------------------------------------------------------

bool SXVideoToolboxRingBuffer::FindGroupOfFrame(const NumberList& idrs, int32_t frame, int32_t end,
                                                int32_t* firstIDRFrame, int32_t* nextIDRFrame, int32_t* indexOfGOP) {
    for (size_t i = 0; i < idrs.size(); ++i) {
        const bool last = i + 1 == idrs.size();
        // The last group is taken without testing the frame, so a frame before the first start
        // also ends up there. With starts 0, 30, 60 and end 90, frame 45 gives 30, 60 and index 1,
        // and frame 70 gives 60, 90 and index 2.
        if (!last && !(frame >= idrs[i] && frame < idrs[i + 1]))
            continue;
        if (firstIDRFrame)
            *firstIDRFrame = static_cast<int32_t>(idrs[i]);
        if (nextIDRFrame)
            *nextIDRFrame = last ? end : static_cast<int32_t>(idrs[i + 1]);
        if (indexOfGOP)
            *indexOfGOP = static_cast<int32_t>(i);
        // The result says whether the group is the last one, not whether one was found; false also
        // stands for an empty list, which leaves the outputs untouched.
        return last;
    }
    return false;
}

bool SXVideoToolboxRingBuffer::findRingBufferIDRFrames(int32_t frame, int32_t* firstIDRFrame, int32_t* nextIDRFrame,
                                                       const NumberList* setOfIDRFrames, int32_t* indexOfGOP) const {
    return setOfIDRFrames &&
           FindGroupOfFrame(*setOfIDRFrames, frame, numFrames, firstIDRFrame, nextIDRFrame, indexOfGOP);
}

// Searches the frame's own group for the index whose stored entry equals the value. With entries
// 0, 2, 1, 3 in a group from 0 to 4, value 2 is found at 1.
int32_t SXVideoToolboxRingBuffer::findTheFrameDecodePos(int32_t value, const NumberList* arrayOfIDRFrames,
                                                        int32_t* indexOfGOP) const {
    if (FrameOffsetIntArray.empty())
        return -1;
    int32_t first = -1, next = -1;
    // The return value is of no use here, since it is false for any group but the last; the -1
    // presets show whether a group was found.
    findRingBufferIDRFrames(value, &first, &next, arrayOfIDRFrames, indexOfGOP);
    // Keeps the loop inside the map, because next may be numFrames, and the map can have another
    // length.
    if (next < 0 || static_cast<size_t>(next) > FrameOffsetIntArray.size() || first < 0 || first >= next)
        return -1;
    for (int32_t i = first; i < next; ++i)
        if (FrameOffsetIntArray[static_cast<size_t>(i)] == value)
            return i;
    return -1;
}

// Gives a decode index to records that have none yet. One whose frame is not found stays negative
// and is tried again on the next call. The search takes no lock itself, so it can run while
// latencyLock is held.
void SXVideoToolboxRingBuffer::mapDecodeOrderInTheLatencyArray(const NumberList* arrayOfIDRFrames) {
    std::lock_guard<std::mutex> lock(latencyLock);
    for (auto& record : latencyModeFrameVector) {
        if (!record || record->decodeIndex >= 0)
            continue;
        const int32_t position = findTheFrameDecodePos(record->frameID, arrayOfIDRFrames, nullptr);
        if (position >= 0)
            record->decodeIndex = position;
    }
}
