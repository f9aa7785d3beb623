/*
 * Handles the "minf" level of a QuickTime atom tree: it reads, writes, sizes, dumps, copies and
 * prepares a track's media header, handler, data information and sample table. Queries about
 * samples are passed down to the sample table or its sub-atoms. The base class refuses nearly
 * every query; a template shared by video and sound, and a separate class for the other kinds,
 * replace the refusals they can answer. A sample table comes from Read, from a Prepare call or
 * from a codec setter, and a Prepare call works only while the atom has no such children.
 */
#include "kavro/quicktime/MediaInformationAtoms.h"

#include "QuickTimeAtom/ChildAtomSupport.h"

namespace SorvexQuickTime64Atom {

using namespace detail;

namespace {

using Table = std::unique_ptr<SampleTableAtom>;

// The sample table's answer, or 2 without a sample table.
template <typename F>
uint32_t Forward(const Table& table, F query) {
    // The query gets a mutable reference although the pointer is const, because constness of a
    // unique_ptr does not reach the object; this is how setters such as SetColorMatrix can pass
    // through here too. Without a table the query is not run, so its output arguments keep their
    // old values.
    return table ? query(*table) : 2;
}

// Reads the header of a "minf" and gives the payload start and length;
// false for a damaged header.
bool ReadMinfHeader(QuickTimeAtom& atom, FileBuffer& buffer, int64_t start, int64_t* payload, uint64_t* limit) {
    // The qualified name runs the plain header read, so that a derived Read, which itself calls
    // this function, is not entered. A failure leaves the buffer wherever the read stopped; both
    // callers restore it.
    if (atom.QuickTimeAtom::Read(buffer, kMinf) != 0)
        return false;
    *payload = buffer.position;
    const uint64_t header = uint64_t(*payload - start);
    // Testing the size against the header first keeps the subtraction below from wrapping: with an
    // 8-byte header a size of 108 gives a limit of 100, while a size of 4 is refused. The second
    // test refuses an atom that claims to run past the buffer's end.
    if (atom.size < header || atom.size > uint64_t(buffer.length - start))
        return false;
    *limit = atom.size - header;
    return true;
}

// A data information atom with one reference to the movie file itself.
std::unique_ptr<DataInformationAtom> SameFileDataInformation(uint32_t* result) {
    // The object is handed back even when setting the reference failed, so a caller must look at
    // *result before keeping it.
    auto dinf = std::make_unique<DataInformationAtom>();
    *result = dinf->dataReference.SetDataReference(DataReferenceAtom::DataReferenceTypeAlias, nullptr, 0);
    return dinf;
}

}  // namespace

// ---------------------------------------------------------------------------
// MediaInformationAtom: the kind-less answers.

MediaInformationAtom::MediaInformationAtom() : QuickTimeAtom(kMinf) {}

// Writes the plain atom part alone. The derived kinds call QuickTimeAtom::Write themselves and
// then add their children, so anything added here would not reach them.
uint32_t MediaInformationAtom::Write(FileBuffer& buffer) {
    return QuickTimeAtom::Write(buffer);
}

// Counts the same plain atom part that Write puts out here. Derived kinds build their totals from
// QuickTimeAtom::Size and their own children.
uint64_t MediaInformationAtom::Size() const {
    return QuickTimeAtom::Size();
}

// Shared by the dumps of the derived kinds, which call it one level deeper so that this block
// nests inside theirs. QuickTimeAtom::Cat serves Print as well, since the text is gathered in a
// string either way.
void MediaInformationAtom::DumpBase(std::string& out, uint32_t level) const {
    Line(out, level, "***** MediaInformationAtom Begin");
    QuickTimeAtom::Cat(&out, level + 1);
    Line(out, level, "***** MediaInformationAtom End");
}

// The flag that tells Cat from Print goes unused, because this class has no child to hand it to.
void MediaInformationAtom::Dump(std::string& out, uint32_t level, bool) const {
    DumpBase(out, level);
}

// The whole dump is built in one string and emitted at the end, so a derived kind only has to
// supply Dump. The false flag travels from there down to DumpChild.
void MediaInformationAtom::Print(uint32_t level) const {
    std::string out;
    Dump(out, level, false);
    Emit(out);
}

// A null text is ignored without an error. Otherwise the dump goes straight into the caller's
// string instead of a temporary one.
void MediaInformationAtom::Cat(std::string* text, uint32_t level) const {
    if (text != nullptr)
        Dump(*text, level, true);
}

// Zero stands for no known media type; the derived kinds also give it when they hold no sample
// table.
uint32_t MediaInformationAtom::GetActualType() {
    return 0;
}
// From here on the base refuses: the bodies return kQTAtomMissing, apart from HasSampleTableAtom,
// and leave their arguments unnamed, so no output value is touched. A kind that supports a query
// supplies its own version. Callers must check the code before using an output.
uint32_t MediaInformationAtom::BuildOptimizationTable(bool) {
    return kQTAtomMissing;
}
// The retrieval queries by sample time, sample index and frame index come in a form with four
// outputs and one with two. A kind that supports such a query has to replace both, or callers of
// the other form still get this refusal.
uint32_t MediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t, uint64_t*, uint32_t*,
                                                                                uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t, uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*,
                                                                                 uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t, uint64_t*, uint32_t*,
                                                                               uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t, uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioFrameRetrievalInformationFromChunkIndex(int32_t, uint64_t, uint64_t*, uint32_t*,
                                                                               uint32_t*, std::vector<unsigned long>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t, uint64_t, uint64_t*,
                                                                                 uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::IsKeyFrame(uint32_t, uint8_t*) {
    return kQTAtomMissing;
}
// Get, Set and Append recur for sync samples, composition offsets, sample dependencies and times
// to sample. Video answers all of them, the time-to-sample Get through the shared template.
uint32_t MediaInformationAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::AppendContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetContentsOfSampleDependenciesTable(std::vector<uint8_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SampleIndex(int64_t, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SampleTime(uint32_t, int64_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetMinimumAndMaximumDuration(uint32_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetDataFormat(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetVideoSampleSize(uint32_t, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetNumberOfSamples(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetNumberOfChunks(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetSampleDuration(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetNumAudioChannels(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioSampleRate(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioBytesPerSample(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioBitsPerSample(uint16_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioFrameSize(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetColorMatrix(uint16_t*, uint16_t*, uint16_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetColorParameterType(ColorParameterType) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::SetColorMatrix(uint16_t, uint16_t, uint16_t) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetColorParameterType(ColorParameterType*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetPixelAspectRatio(uint32_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetAudioEndian(uint16_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTimeCodeCalculationInformation(uint32_t*, uint32_t*, uint8_t*, char*, uint32_t) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTimeCodeRetrievalInformation(uint64_t*, uint32_t*, uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*,
                                                                                uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*,
                                                                                         uint64_t*, uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*,
                                                                                         uint32_t*) {
    return kQTAtomMissing;
}
// The result type has no room for an error code, so the refusal is false. The derived kinds answer
// true only for a table that counts at least one sample.
bool MediaInformationAtom::HasSampleTableAtom() {
    return false;
}
// BaseMediaInformationAtom is the kind that replaces the time code refusals, and it reports an
// absent sample table in these four queries with a code of its own.
uint32_t MediaInformationAtom::GetTimeCodeTimeScale(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTimeCodeFlags(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTimeCodeFrameDuration(uint32_t*) {
    return kQTAtomMissing;
}
uint32_t MediaInformationAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t*) {
    return kQTAtomMissing;
}

// ---------------------------------------------------------------------------
// Video and sound: shared layout and shared answers.

template <typename HeaderAtom>
TrackMediaInformationAtom<HeaderAtom>::TrackMediaInformationAtom(uint32_t headerCode, uint32_t mediaType,
                                                                 const char* dumpName)
    : headerCode_(headerCode), mediaType_(mediaType), dumpName_(dumpName) {}

// The owned children are cloned, since a unique_ptr cannot be copied, so each atom has its own
// data information and sample table and changing one atom leaves the other alone. A child absent
// in the source stays absent in the copy. dumpName_ is taken over as it is, which works because
// the constructors of both kinds pass string literals.
template <typename HeaderAtom>
TrackMediaInformationAtom<HeaderAtom>::TrackMediaInformationAtom(const TrackMediaInformationAtom& other)
    : MediaInformationAtom(other),
      mediaInformationHeader(other.mediaInformationHeader),
      handlerReference(other.handlerReference),
      dataInformation(CloneChild(other.dataInformation)),
      sampleTable(CloneChild(other.sampleTable)),
      headerCode_(other.headerCode_),
      mediaType_(other.mediaType_),
      dumpName_(other.dumpName_) {}

// Replaces the contents but leaves headerCode_, mediaType_ and dumpName_ alone, as the constructor
// has already fixed them for the kind.
template <typename HeaderAtom>
TrackMediaInformationAtom<HeaderAtom>& TrackMediaInformationAtom<HeaderAtom>::operator=(
    const TrackMediaInformationAtom& other) {
    // The self test spares cloning the children onto themselves. The old children are destroyed
    // when the clones take their place, so pointers into them must not be used afterwards.
    if (this != &other) {
        // This goes past MediaInformationAtom straight to the plain atom part, so a data member
        // added to the class in between would have to be assigned here as well.
        QuickTimeAtom::operator=(other);
        mediaInformationHeader = other.mediaInformationHeader;
        handlerReference = other.handlerReference;
        dataInformation = CloneChild(other.dataInformation);
        sampleTable = CloneChild(other.sampleTable);
    }
    return *this;
}

// Parses the atom at the buffer position. The media header is required and the handler is
// optional. Each lookup is given the full payload range, so none depends on where the previous
// child ended.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    int64_t payload = 0;
    uint64_t limit = 0;
    // The chain stops at the first failure. FindChild has to come straight before the matching
    // Read, which starts from the position it leaves. For the handler the negated test turns a
    // missing atom into success and skips the Read.
    bool ok = ReadMinfHeader(*this, buffer, start, &payload, &limit) &&
              FindChild(buffer, payload, limit, headerCode_) && mediaInformationHeader.Read(buffer) == 0 &&
              (!FindChild(buffer, payload, limit, kHdlr) || handlerReference.Read(buffer) == 0);
    // The factory passes mediaType_ on because a sample table takes its media type at
    // construction, which comes before its contents can be read.
    ok = ok && ReadOwnedChild(dataInformation, buffer, payload, limit, kDinf) &&
         ReadOwnedChild(sampleTable, buffer, payload, limit, kStbl,
                        [this] { return std::make_unique<SampleTableAtom>(mediaType_); });
    if (!ok) {
        // Only the position goes back to the atom's start. Members filled before the failure keep
        // what they received, so a failed Read does not bring back the earlier contents.
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    // The child read last need not be the last one in the atom, so the buffer is moved to the
    // declared end, where whoever reads the next atom expects it.
    SeekToAtomEnd(buffer, start, size);
    return kQTAtomNoError;
}

// Parts go out in a fixed order: atom header, media header, handler, data information, sample
// table. The chain stops at the first failure and does not take back what was already written. The
// handler is a plain member here and is therefore written even when Read found none.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || mediaInformationHeader.Write(buffer) != 0 ||
        handlerReference.Write(buffer) != 0 || (dataInformation && dataInformation->Write(buffer) != 0) ||
        (sampleTable && sampleTable->Write(buffer) != 0))
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

// Must count the parts that Write puts out, under the same conditions for the two optional
// children. A child added to one method and not the other would make the reported size disagree
// with the bytes written.
template <typename HeaderAtom>
uint64_t TrackMediaInformationAtom<HeaderAtom>::Size() const {
    uint64_t total = QuickTimeAtom::Size() + mediaInformationHeader.Size() + handlerReference.Size();
    if (dataInformation)
        total += dataInformation->Size();
    if (sampleTable)
        total += sampleTable->Size();
    return total;
}

// Follows the order of Write, with each part one level below the Begin and End lines. forCat is
// handed to DumpChild unchanged.
template <typename HeaderAtom>
void TrackMediaInformationAtom<HeaderAtom>::Dump(std::string& out, uint32_t level, bool forCat) const {
    Line(out, level, "***** %s Begin", dumpName_);
    DumpBase(out, level + 1);
    DumpChild(mediaInformationHeader, out, level + 1, forCat);
    DumpChild(handlerReference, out, level + 1, forCat);
    if (dataInformation)
        DumpChild(*dataInformation, out, level + 1, forCat);
    if (sampleTable)
        DumpChild(*sampleTable, out, level + 1, forCat);
    Line(out, level, "***** %s End", dumpName_);
}

// Builds the children for a new track. An existing data information or sample table is refused
// before anything changes, so neither can be overwritten this way.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::PrepareChildren(uint32_t subtype) {
    if (dataInformation || sampleTable)
        return kQTAtomPreparation;
    uint32_t r = 0;
    dataInformation = SameFileDataInformation(&r);
    sampleTable = std::make_unique<SampleTableAtom>(mediaType_);
    // Dropping both children returns the atom to the state that the test above accepts, which
    // allows another attempt.
    if (r != 0) {
        dataInformation.reset();
        sampleTable.reset();
        return r;
    }
    // The handler is filled in last, once nothing else in this function can fail. A later failure
    // in PrepareForVideo or PrepareForAudio drops the two children but leaves these values set.
    handlerReference.componentType = kMhlr;
    handlerReference.componentSubtype = subtype;
    return kQTAtomNoError;
}

// Asks the table for its type instead of returning mediaType_, so an atom that is empty gives 0
// and not the kind it was constructed for.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetActualType() {
    return sampleTable ? sampleTable->mediaType : 0;
}

// Nothing is built here, so the call succeeds even without a sample table, where the base class
// would report kQTAtomMissing.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::BuildOptimizationTable(bool) {
    return kQTAtomNoError;
}

// Without a sample table every index counts as a key frame, whatever its value. The null test
// comes first because that branch writes through the pointer itself.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::IsKeyFrame(uint32_t index, uint8_t* isKey) {
    if (isKey == nullptr)
        return kQTAtomBadArgument;
    if (!sampleTable) {
        *isKey = 1;
        return kQTAtomNoError;
    }
    return sampleTable->IsKeyFrame(index, isKey);
}

// Without a sample table the result is 0 and entries is untouched, so a vector that was not empty
// beforehand still holds its old entries.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetContentsOfTimeToSampleTable(
    std::vector<TimeToSampleTableEntry>* entries) {
    return sampleTable ? sampleTable->GetContentsOfTimeToSampleTable(entries) : 0;
}

// The table tests come before the pointer test, so a null index on a track without a
// time-to-sample atom gives kQTAtomMissing and not kQTAtomBadArgument.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::SampleIndex(int64_t time, uint32_t* index) {
    if (!sampleTable || !sampleTable->timeToSample)
        return kQTAtomMissing;
    if (index == nullptr)
        return kQTAtomBadArgument;
    return sampleTable->timeToSample->MapSampleTimeToSampleIndex(time, index);
}

// The inverse of SampleIndex. The output pointer goes to the time-to-sample atom as it is, with no
// null test on this level.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::SampleTime(uint32_t index, int64_t* time) {
    if (!sampleTable || !sampleTable->timeToSample)
        return kQTAtomMissing;
    return sampleTable->timeToSample->MapSampleIndexToSampleTime(index, time);
}

// Both the sample table and its time-to-sample atom may be absent. The order of the tests matters,
// because the second one dereferences the pointer checked by the first.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetMinimumAndMaximumDuration(uint32_t* minimum, uint32_t* maximum) {
    if (!sampleTable || !sampleTable->timeToSample)
        return kQTAtomMissing;
    return sampleTable->timeToSample->GetMinimumAndMaximumSampleDuration(minimum, maximum);
}

// The format comes from the sample description inside the table, whereas the counts below are
// asked of the table itself. An absent table gives 2, through Forward.
template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetDataFormat(uint32_t* format) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetDataFormat(format); });
}

template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetNumberOfSamples(uint32_t* count) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetNumberOfSamples(count); });
}

template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetNumberOfChunks(uint32_t* count) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetNumberOfChunks(count); });
}

template <typename HeaderAtom>
uint32_t TrackMediaInformationAtom<HeaderAtom>::GetSampleDuration(uint32_t* duration) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetSampleDuration(duration); });
}

// Asks for samples and not just for the atom: a sample table with a sampleCount of 0 gives false,
// the same as no table.
template <typename HeaderAtom>
bool TrackMediaInformationAtom<HeaderAtom>::HasSampleTableAtom() {
    return sampleTable && sampleTable->sampleSize.sampleCount != 0;
}

// The member definitions above live in a source file, so other sources can link only against the
// instantiations made here. A further header type needs a line of its own.
template class TrackMediaInformationAtom<VideoMediaInformationHeaderAtom>;
template class TrackMediaInformationAtom<SoundMediaInformationHeaderAtom>;

// ---------------------------------------------------------------------------
// Video

VideoMediaInformationAtom::VideoMediaInformationAtom()
    : TrackMediaInformationAtom(kVmhd, kVide, "VideoMediaInformationAtom") {}

// The sample table does the lookup. The pointers are handed on untested, here and in the other
// retrieval calls, so dealing with null is left to the table.
uint32_t VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* a,
                                                                                     uint32_t* b, uint64_t* c,
                                                                                     uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetVideoSampleRetrievalInformationFromSampleTime(time, a, b, c, d);
    });
}

uint32_t VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset,
                                                                                     uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetVideoSampleRetrievalInformationFromSampleTime(time, fileOffset, size);
    });
}

// The index is handed on without a range check or a shift, so callers must count from the same
// base as the sample table does.
uint32_t VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* a,
                                                                                      uint32_t* b, uint64_t* c,
                                                                                      uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetVideoSampleRetrievalInformationFromSampleIndex(index, a, b, c, d);
    });
}

uint32_t VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index,
                                                                                      uint64_t* fileOffset,
                                                                                      uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetVideoSampleRetrievalInformationFromSampleIndex(index, fileOffset, size);
    });
}

// There are three outcomes: no sample table is success with numbers untouched, a table without a
// sync sample atom gives 3, and otherwise the atom's own answer is returned. Success alone
// therefore does not show that the set was filled.
uint32_t VideoMediaInformationAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    if (!sampleTable)
        return kQTAtomNoError;
    return sampleTable->syncSample ? sampleTable->syncSample->GetContentsOfSyncSampleTable(numbers) : 3;
}

// Goes to the sample table and not to its sync sample atom, so unlike Get and Append it does not
// test for that atom here. Without a sample table it returns 0 and the numbers are stored nowhere.
uint32_t VideoMediaInformationAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    return sampleTable ? sampleTable->SetContentsOfSyncSampleTable(numbers) : 0;
}

// Appending needs an existing sync sample atom; a table that lacks one gives 3, and none is
// created here.
uint32_t VideoMediaInformationAtom::AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    if (!sampleTable)
        return kQTAtomNoError;
    return sampleTable->syncSample ? sampleTable->syncSample->AppendContentsOfSyncSampleTable(numbers) : 3;
}

// A missing composition offset atom counts as success here, where the sync sample version gives 3.
// The vector then keeps its old entries; when the atom exists they are replaced, not added to.
uint32_t VideoMediaInformationAtom::GetContentsOfCompositionOffsetTable(
    std::vector<CompositionOffsetsTableEntry>* entries) {
    if (!sampleTable || !sampleTable->compositionOffsets)
        return kQTAtomNoError;
    // This test is reached only when there is a table to copy, so a null vector is reported only
    // on a track that has the atom.
    if (entries == nullptr)
        return kQTAtomBadArgument;
    *entries = sampleTable->compositionOffsets->compositionOffsetsTable;
    return kQTAtomNoError;
}

// Without a sample table the result is 0 although nothing is stored, so on a new track
// PrepareForVideo has to run first for the entries to take hold.
uint32_t VideoMediaInformationAtom::SetContentsOfCompositionOffsetTable(
    std::vector<CompositionOffsetsTableEntry>* entries) {
    return sampleTable ? sampleTable->SetContentsOfCompositionOffsetTable(entries) : 0;
}

// Differs from Get in the middle case: a sample table without a composition offset atom gives 3,
// whereas Get reports success for it.
uint32_t VideoMediaInformationAtom::AppendContentsOfCompositionOffsetTable(
    std::vector<CompositionOffsetsTableEntry>* entries) {
    if (!sampleTable)
        return kQTAtomNoError;
    return sampleTable->compositionOffsets
               ? sampleTable->compositionOffsets->AppendContentsOfCompositionOffsetTable(entries)
               : 3;
}

// Follows the same steps as the composition offset Get: absent atoms are success with bytes
// untouched, a null vector is refused after that, and a present table replaces the vector's
// contents.
uint32_t VideoMediaInformationAtom::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    if (!sampleTable || !sampleTable->sampleDependencies)
        return kQTAtomNoError;
    if (bytes == nullptr)
        return kQTAtomBadArgument;
    *bytes = sampleTable->sampleDependencies->sampleDependenciesTable;
    return kQTAtomNoError;
}

uint32_t VideoMediaInformationAtom::SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    return sampleTable ? sampleTable->SetContentsOfSampleDependenciesTable(bytes) : 0;
}

// Returns 0 without a sample table and 3 without a sample dependencies atom; in both cases the
// bytes are not stored.
uint32_t VideoMediaInformationAtom::AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    if (!sampleTable)
        return kQTAtomNoError;
    return sampleTable->sampleDependencies
               ? sampleTable->sampleDependencies->AppendContentsOfSampleDependenciesTable(bytes)
               : 3;
}

// Get comes from the shared template, while Set is defined per kind: video passes it to the sample
// table and sound refuses it.
uint32_t VideoMediaInformationAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    return sampleTable ? sampleTable->SetContentsOfTimeToSampleTable(entries) : 0;
}

uint32_t VideoMediaInformationAtom::AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    if (!sampleTable)
        return kQTAtomNoError;
    return sampleTable->timeToSample ? sampleTable->timeToSample->AppendContentsOfTimeToSampleTable(entries) : 3;
}

uint32_t VideoMediaInformationAtom::GetVideoSampleSize(uint32_t index, uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetVideoSampleSize(index, size); });
}

uint32_t VideoMediaInformationAtom::GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) {
    return Forward(sampleTable,
                   [&](SampleTableAtom& t) { return t.sampleDescription.GetColorMatrix(primaries, transfer, matrix); });
}

// Changes the sample description in place. An absent sample table gives 2 here, unlike the table
// setters above, which report 0 in that case.
uint32_t VideoMediaInformationAtom::SetColorParameterType(ColorParameterType type) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.SetColorParameterType(type); });
}

uint32_t VideoMediaInformationAtom::SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    return Forward(sampleTable,
                   [&](SampleTableAtom& t) { return t.sampleDescription.SetColorMatrix(primaries, transfer, matrix); });
}

uint32_t VideoMediaInformationAtom::GetColorParameterType(ColorParameterType* type) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetColorParameterType(type); });
}

uint32_t VideoMediaInformationAtom::GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) {
    return Forward(sampleTable,
                   [&](SampleTableAtom& t) { return t.sampleDescription.GetPixelAspectRatio(horizontal, vertical); });
}

// Works in two steps: PrepareChildren creates the children and sets the handler, then the sample
// table takes the picture values. After success the Set calls above have a table to work on.
uint32_t VideoMediaInformationAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing,
                                                    uint32_t verticalSpacing, uint16_t depth, uint32_t dataFormat,
                                                    uint32_t vendor, uint16_t version, const char* compressorName) {
    uint32_t r = PrepareChildren(kVide);
    // Returns without clearing anything. With kQTAtomPreparation the children found here come from
    // earlier work and must survive, and after other failures PrepareChildren has already dropped
    // its own.
    if (r != 0)
        return r;
    r = sampleTable->PrepareForVideo(width, height, horizontalSpacing, verticalSpacing, depth, dataFormat, vendor,
                                     version, compressorName);
    // Here both children are known to be this call's own, so dropping them loses nothing older and
    // lets a later call pass the test in PrepareChildren.
    if (r != 0) {
        dataInformation.reset();
        sampleTable.reset();
    }
    return r;
}

// Creates a sample table when there is none, and that table stays even if the description returns
// an error. Because PrepareForVideo refuses an atom that has a table, it must be called before
// this method when both are needed.
uint32_t VideoMediaInformationAtom::SetAVCCAtom(const AVCCAtom& atom) {
    if (!sampleTable)
        sampleTable = std::make_unique<SampleTableAtom>(kVide);
    return sampleTable->sampleDescription.SetAVCCAtom(atom);
}

// ---------------------------------------------------------------------------
// Sound

SoundMediaInformationAtom::SoundMediaInformationAtom()
    : TrackMediaInformationAtom(kSmhd, kSoun, "SoundMediaInformationAtom") {}

// As with video, the output pointers reach the sample table untested, and an absent table gives 2
// without touching them.
uint32_t SoundMediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* a,
                                                                                    uint32_t* b, uint64_t* c,
                                                                                    uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetAudioFrameRetrievalInformationFromFrameIndex(frame, a, b, c, d);
    });
}

uint32_t SoundMediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame,
                                                                                    uint64_t* fileOffset,
                                                                                    uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetAudioFrameRetrievalInformationFromFrameIndex(frame, fileOffset, size);
    });
}

// Addresses a whole chunk instead of a single frame. trackIndex and chunk are passed on as given,
// with no range check on this level.
uint32_t SoundMediaInformationAtom::GetAudioFrameRetrievalInformationFromChunkIndex(
    int32_t trackIndex, uint64_t chunk, uint64_t* chunkOffset, uint32_t* chunkBytes, uint32_t* samplesInChunk,
    std::vector<unsigned long>* sampleSizes) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetAudioFrameRetrievalInformationFromChunkIndex(trackIndex, chunk, chunkOffset, chunkBytes,
                                                                 samplesInChunk, sampleSizes);
    });
}

uint32_t SoundMediaInformationAtom::GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t trackIndex,
                                                                                      uint64_t index,
                                                                                      uint64_t* fileOffset,
                                                                                      uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetAudioSampleRetrievalInformationFromSampleIndex(trackIndex, index, fileOffset, size);
    });
}

// Sound refuses these table calls without looking at the sample table, so the answer is
// kQTAtomNotForSound even on an empty atom, and the arguments stay untouched.
uint32_t SoundMediaInformationAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::AppendContentsOfSyncSampleTable(std::set<uint32_t>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>*) {
    return kQTAtomNotForSound;
}
uint32_t SoundMediaInformationAtom::SetContentsOfSampleDependenciesTable(std::vector<uint8_t>*) {
    return kQTAtomNotForSound;
}
// Setting is refused, but GetContentsOfTimeToSampleTable, SampleIndex and SampleTime come from the
// shared template and remain usable for sound.
uint32_t SoundMediaInformationAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>*) {
    return kQTAtomNotForSound;
}

// This and the audio format queries after it go past the table to its sample description, and give
// 2 when there is no table to hold one.
uint32_t SoundMediaInformationAtom::GetNumAudioChannels(uint32_t* channels) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetNumAudioChannels(channels); });
}

uint32_t SoundMediaInformationAtom::GetAudioSampleRate(uint32_t* rate) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetAudioSampleRate(rate); });
}

uint32_t SoundMediaInformationAtom::GetAudioBytesPerSample(uint32_t* bytes) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetAudioBytesPerSample(bytes); });
}

uint32_t SoundMediaInformationAtom::GetAudioBitsPerSample(uint16_t* bits) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetAudioBitsPerSample(bits); });
}

uint32_t SoundMediaInformationAtom::GetAudioFrameSize(uint32_t* bytes) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetAudioFrameSize(bytes); });
}

uint32_t SoundMediaInformationAtom::GetAudioEndian(uint16_t* endian) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.sampleDescription.GetAudioEndian(endian); });
}

// Tests the table's own media type as well as its presence, so the description is asked for a
// sound extension only when the table is marked as sound. Either refusal gives kQTAtomMissing and
// leaves destination and length untouched.
uint32_t SoundMediaInformationAtom::GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination,
                                                                       uint64_t capacity, uint64_t* length) {
    if (!sampleTable || sampleTable->mediaType != kSoun)
        return kQTAtomMissing;
    return sampleTable->sampleDescription.GetSoundSampleDescriptionExtension(type, destination, capacity, length);
}

// Runs the same two steps as PrepareForVideo, with kSoun as the handler's subtype, and refuses in
// the same way when a data information or sample table already exists.
uint32_t SoundMediaInformationAtom::PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize,
                                                    uint32_t sampleRate,
                                                    SoundSampleDescription::SupportedCodecFormats format,
                                                    SoundSampleDescription::Endian endian) {
    uint32_t r = PrepareChildren(kSoun);
    if (r != 0)
        return r;
    r = sampleTable->PrepareForAudio(channels, bytesPerPacket, sampleSize, sampleRate, format, endian);
    // A failure in the second step undoes the children that PrepareChildren has just made, so the
    // atom never keeps a half-prepared sample table.
    if (r != 0) {
        dataInformation.reset();
        sampleTable.reset();
    }
    return r;
}

// Like SetAVCCAtom this may create the sample table, marked as sound. PrepareForAudio would then
// return kQTAtomPreparation, so it has to come first when both are used.
uint32_t SoundMediaInformationAtom::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom) {
    if (!sampleTable)
        sampleTable = std::make_unique<SampleTableAtom>(kSoun);
    return sampleTable->sampleDescription.SetGenericSoundCompressionAtom(atom);
}

// ---------------------------------------------------------------------------
// Base kind: time code, text and telemetry.

BaseMediaInformationAtom::BaseMediaInformationAtom() = default;

// The handler is an owned, optional child here, unlike in the shared template, so it is cloned
// with the other two and may be null in the copy.
BaseMediaInformationAtom::BaseMediaInformationAtom(const BaseMediaInformationAtom& other)
    : MediaInformationAtom(other),
      baseMediaInformationHeader(other.baseMediaInformationHeader),
      handlerReference(CloneChild(other.handlerReference)),
      dataInformation(CloneChild(other.dataInformation)),
      sampleTable(CloneChild(other.sampleTable)) {}

// Each clone is made before the old child is released. A child that other lacks is removed from
// this atom too, since CloneChild then returns null.
BaseMediaInformationAtom& BaseMediaInformationAtom::operator=(const BaseMediaInformationAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        baseMediaInformationHeader = other.baseMediaInformationHeader;
        handlerReference = CloneChild(other.handlerReference);
        dataInformation = CloneChild(other.dataInformation);
        sampleTable = CloneChild(other.sampleTable);
    }
    return *this;
}

// The media type comes from the caller, because one class serves several kinds and the constructor
// fixes none. A missing "gmhd" is accepted and leaves baseMediaInformationHeader as it was, while
// the shared template insists on its media header.
uint32_t BaseMediaInformationAtom::Read(FileBuffer& buffer, uint32_t mediaType) {
    const int64_t start = buffer.position;
    int64_t payload = 0;
    uint64_t limit = 0;
    bool ok = ReadMinfHeader(*this, buffer, start, &payload, &limit) &&
              (!FindChild(buffer, payload, limit, kGmhd) || baseMediaInformationHeader.Read(buffer) == 0);
    // The factory hands the caller's mediaType to the new sample table, which is the only place
    // where this class keeps it.
    ok = ok && ReadOwnedChild(handlerReference, buffer, payload, limit, kHdlr) &&
         ReadOwnedChild(dataInformation, buffer, payload, limit, kDinf) &&
         ReadOwnedChild(sampleTable, buffer, payload, limit, kStbl,
                        [mediaType] { return std::make_unique<SampleTableAtom>(mediaType); });
    if (!ok) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    // Skips whatever follows the child read last, including children that none of the lookups
    // above asked for.
    SeekToAtomEnd(buffer, start, size);
    return kQTAtomNoError;
}

// The base media header is written unconditionally, even if Read found none, and the other three
// parts only when present. An atom made by PrepareForKavroMetadata depends on this, as it has no
// handler.
uint32_t BaseMediaInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || baseMediaInformationHeader.Write(buffer) != 0 ||
        (handlerReference && handlerReference->Write(buffer) != 0) ||
        (dataInformation && dataInformation->Write(buffer) != 0) || (sampleTable && sampleTable->Write(buffer) != 0))
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

// Has to mirror the conditions in Write: the base media header counts every time, the three owned
// children only when they exist.
uint64_t BaseMediaInformationAtom::Size() const {
    uint64_t total = QuickTimeAtom::Size() + baseMediaInformationHeader.Size();
    if (handlerReference)
        total += handlerReference->Size();
    if (dataInformation)
        total += dataInformation->Size();
    if (sampleTable)
        total += sampleTable->Size();
    return total;
}

void BaseMediaInformationAtom::Dump(std::string& out, uint32_t level, bool forCat) const {
    Line(out, level, "***** BaseMediaInformationAtom Begin");
    DumpBase(out, level + 1);
    DumpChild(baseMediaInformationHeader, out, level + 1, forCat);
    if (handlerReference)
        DumpChild(*handlerReference, out, level + 1, forCat);
    if (dataInformation)
        DumpChild(*dataInformation, out, level + 1, forCat);
    if (sampleTable)
        DumpChild(*sampleTable, out, level + 1, forCat);
    Line(out, level, "***** BaseMediaInformationAtom End");
}

// The type survives only as long as the sample table does; without one the result is 0, even if
// Read was given a type.
uint32_t BaseMediaInformationAtom::GetActualType() {
    return sampleTable ? sampleTable->mediaType : 0;
}

uint32_t BaseMediaInformationAtom::GetNumberOfSamples(uint32_t* count) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetNumberOfSamples(count); });
}

uint32_t BaseMediaInformationAtom::GetNumberOfChunks(uint32_t* count) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetNumberOfChunks(count); });
}

// reelName and reelNameLength belong together and are passed on unchanged, so the length given
// must describe the caller's own buffer.
uint32_t BaseMediaInformationAtom::GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                                     uint8_t* framesPerSecond, char* reelName,
                                                                     uint32_t reelNameLength) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetTimeCodeCalculationInformation(timeScale, frameDuration, framesPerSecond, reelName, reelNameLength);
    });
}

uint32_t BaseMediaInformationAtom::GetTimeCodeRetrievalInformation(uint64_t* a, uint32_t* b, uint64_t* c, uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) { return t.GetTimeCodeRetrievalInformation(a, b, c, d); });
}

uint32_t BaseMediaInformationAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* a,
                                                                                    uint32_t* b, uint64_t* c,
                                                                                    uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetTextSampleRetrievalInformationFromSampleIndex(index, a, b, c, d);
    });
}

uint32_t BaseMediaInformationAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index,
                                                                                    uint64_t* fileOffset,
                                                                                    uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetTextSampleRetrievalInformationFromSampleIndex(index, fileOffset, size);
    });
}

uint32_t BaseMediaInformationAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index,
                                                                                             uint64_t* a, uint32_t* b,
                                                                                             uint64_t* c, uint32_t* d) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(index, a, b, c, d);
    });
}

uint32_t BaseMediaInformationAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index,
                                                                                             uint64_t* fileOffset,
                                                                                             uint32_t* size) {
    return Forward(sampleTable, [&](SampleTableAtom& t) {
        return t.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(index, fileOffset, size);
    });
}

// As in the shared template, a table without samples counts as none, so a freshly prepared atom
// can answer false although its sample table exists.
bool BaseMediaInformationAtom::HasSampleTableAtom() {
    return sampleTable && sampleTable->sampleSize.sampleCount != 0;
}

// The four single time code values give 10 when there is no sample table, while the queries that
// go through Forward give 2. A caller that tests for particular codes has to know which group it
// is calling.
uint32_t BaseMediaInformationAtom::GetTimeCodeTimeScale(uint32_t* scale) {
    return sampleTable ? sampleTable->sampleDescription.GetTimeCodeTimeScale(scale) : 10;
}

uint32_t BaseMediaInformationAtom::GetTimeCodeFlags(uint32_t* flags) {
    return sampleTable ? sampleTable->sampleDescription.GetTimeCodeFlags(flags) : 10;
}

uint32_t BaseMediaInformationAtom::GetTimeCodeFrameDuration(uint32_t* duration) {
    return sampleTable ? sampleTable->sampleDescription.GetTimeCodeFrameDuration(duration) : 10;
}

uint32_t BaseMediaInformationAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) {
    return sampleTable ? sampleTable->sampleDescription.GetTimeCodeNumberOfRealFramesPerSecond(frames) : 10;
}

// Drops all three children without asking who created them. That is right only after the test at
// the top of the Prepare functions has shown that none existed before.
void BaseMediaInformationAtom::DropNewChildren() {
    handlerReference.reset();
    dataInformation.reset();
    sampleTable.reset();
}

// Fills an atom without children for a time code track. All three children are tested first,
// because the clean-up at the end would otherwise destroy ones that were there before.
uint32_t BaseMediaInformationAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration,
                                                      uint8_t framesPerSecond) {
    if (sampleTable || dataInformation || handlerReference)
        return kQTAtomPreparation;
    uint32_t r = 0;
    dataInformation = SameFileDataInformation(&r);
    handlerReference = std::make_unique<HandlerReferenceAtom>();
    sampleTable = std::make_unique<SampleTableAtom>(kTmcd);
    // The header is prepared even if the data reference failed, and its error wins: codes 5 and 7
    // from the two steps give 7, while 5 and 0 give 5.
    uint32_t header = baseMediaInformationHeader.PrepareForTimeCode();
    if (header != 0)
        r = header;
    // The handler values and the sample table are filled in only if both earlier steps succeeded.
    // Unlike the shared template, which uses kMhlr with the media type, this handler is marked
    // kDhlr with subtype kAlis.
    if (r == 0) {
        handlerReference->componentType = kDhlr;
        handlerReference->componentSubtype = kAlis;
        r = sampleTable->PrepareForTimeCode(timeScale, frameDuration, framesPerSecond);
    }
    // The children go, but baseMediaInformationHeader is a plain member and keeps whatever its
    // preparation has set.
    if (r != 0)
        DropNewChildren();
    return r;
}

// Creates no handler and does not touch baseMediaInformationHeader, so the atom is written with
// that header as it stands and without a handler. The handler is still part of the test, since
// DropNewChildren would remove it on failure.
uint32_t BaseMediaInformationAtom::PrepareForKavroMetadata() {
    if (sampleTable || dataInformation || handlerReference)
        return kQTAtomPreparation;
    uint32_t r = 0;
    dataInformation = SameFileDataInformation(&r);
    sampleTable = std::make_unique<SampleTableAtom>(kMeta);
    // An error from the data reference skips this step and is the code returned; otherwise the
    // sample table's own result decides.
    if (r == 0)
        r = sampleTable->PrepareForKavroMetadata();
    if (r != 0)
        DropNewChildren();
    return r;
}

}  // namespace SorvexQuickTime64Atom
