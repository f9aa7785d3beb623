/*
 * Reads, writes, sizes and prints the header atoms of a QuickTime movie: fixed-field headers, the
 * handler atom with its name, and the data reference and base media containers. Each Read lets the
 * base class take the atom header, then takes its own fields, and closes by checking that it
 * stayed inside the atom and moving the buffer to the atom's end; if anything fails, the buffer
 * returns to where the atom began. Write puts out the same fields in the same order, and Size must
 * count the bytes that Write produces, so the three have to change together. Containers pass the
 * work on to their children: gmhd holds a gmin and an optional tmcd, tmcd holds a tcmi, and dinf
 * holds a dref with its list of entries.
 */
#include "kavro/quicktime/HeaderAtoms.h"

#include <cstring>

#include "QuickTimeAtom/LeafAtomSupport.h"

namespace SorvexQuickTime64Atom {

using detail::DumpSink;
using detail::FieldReader;
using detail::FieldWriter;

// The diagonal holds 1.0 three times in two fixed-point formats: 0x00010000 is 1.0 in 16.16, while
// the last entry is in 2.30, where 1.0 is 0x40000000. Movie and track headers start from this
// matrix, so a new atom applies no scaling, rotation or shift.
const int32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

namespace {

// Default creation and modification time for new headers, as seconds since 1904 narrowed to 32
// bits.
uint32_t Now1904() {
    return static_cast<uint32_t>(QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904());
}

// Ends a read of fixed fields: on success the buffer moves to the atom's end,
// on any failure it goes back to `start` and the result is 4.
uint32_t EndFixedRead(FileBuffer& buffer, int64_t start, uint64_t size, bool ok) {
    // Testing `ok` first means callers that failed early can pass a size of 0, as it is then not
    // looked at. The position reached must not lie past the atom's end, but may fall short of it:
    // a tkhd of 100 bytes with an 8-byte header has its known fields end at 92, and the buffer
    // still moves on to 100. Longer atoms are thus accepted and their extra bytes skipped.
    if (ok && detail::FinishAtom(buffer, start, size, buffer.position) == 0)
        return kQTAtomNoError;
    QuickTimeAtom::RestorePosition(buffer, start);
    return kQTAtomReadFailure;
}

// Reads a plain atom of `type` whose payload is one child atom.
template <class Child>
uint32_t ReadWrapper(QuickTimeAtom& atom, FileBuffer& buffer, uint32_t type, Child& child) {
    // Taken before the header is read, because sizes in atoms count from the first header byte and
    // a failed read must return here.
    const int64_t start = buffer.position;
    // The qualified call runs the base class's own header read on the wrapper, without virtual
    // dispatch to the derived class that called this helper. The child is read only if the header
    // was accepted, and it starts right after that header.
    if (atom.QuickTimeAtom::Read(buffer, type) != 0 || child.Read(buffer) != 0)
        return EndFixedRead(buffer, start, 0, false);
    // `atom.size` is meaningful only now, after the header read has filled it in. Bytes between
    // the child's end and the wrapper's end are skipped.
    return EndFixedRead(buffer, start, atom.size, true);
}

// Prints nine stored integers as real numbers. For example, 0x00008000 at position 0 gives 32768 /
// 65536 = 0.5, and 0x40000000 at position 8 gives 1.0.
void MatrixLine(std::string& out, uint32_t level, const int32_t (&m)[9]) {
    // u, v and w (positions 2, 5 and 8) are fixed 2.30, the others 16.16.
    double v[9];
    // `i % 3 == 2` picks the last column of each row, that is 2, 5 and 8.
    for (int i = 0; i < 9; ++i)
        v[i] = (i % 3 == 2) ? m[i] / 1073741824.0 : m[i] / 65536.0;
    Dump::Line(out, level, "Matrix: %f %f %f %f %f %f %f %f %f", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Turns a four-character code into text, highest byte first: 0x6D766864 becomes "mvhd". The result
// has four characters even if some are zero, though printing it through c_str() and %s stops at
// the first zero.
std::string CodeText(uint32_t code) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(code >> (24 - 8 * i));
    return s;
}

}  // namespace

// ---------------------------------------------------------------- mvhd

MovieHeaderAtom::MovieHeaderAtom() : QuickTimeAtomStandardToModificationTime(kMvhd) {
    // Both times come from a single call, so a new atom shows the same moment for creation and
    // modification.
    creationTime = modificationTime = Now1904();
    memcpy(matrix, kIdentityMatrix, sizeof matrix);
}

// The fields go straight into the members, so a failed read restores the buffer position but can
// leave this object partly overwritten. The handler, tcmi and dref reads below collect their own
// fields in locals instead.
uint32_t MovieHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToModificationTime::Read(buffer, kMvhd) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    // The call order is the order on disk. The reader remembers a failure across the chain, which
    // is why ok() is asked just once at the end. The reserved bytes are taken as a raw block and
    // written back the same way, so they survive a read and a write unchanged.
    r(timeScale)(duration)(preferredRate)(preferredVolume).Raw(reserved, sizeof reserved)(matrix);
    r(previewTime)(previewDuration)(posterTime)(selectionTime)(selectionDuration)(currentTime)(nextTrackID);
    return EndFixedRead(buffer, start, size, r.ok());
}

// A failure here does not move the buffer back, unlike in Read: whatever was already written
// stays, and the caller has to deal with it. The same holds for the other Write methods.
uint32_t MovieHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToModificationTime::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(timeScale)(duration)(preferredRate)(preferredVolume).Raw(reserved, sizeof reserved)(matrix);
    w(previewTime)(previewDuration)(posterTime)(selectionTime)(selectionDuration)(currentTime)(nextTrackID);
    return w.result();
}

uint64_t MovieHeaderAtom::Size() const {
    // 100 bytes follow the plain atom header: 4 for version and flags, 8 for the two times, 60
    // from the time scale through the matrix, and 28 for the last seven fields. HeaderSize() does
    // not include version and flags, so each versioned atom here adds those 4 bytes itself.
    return HeaderSize() + 100;
}

SX_ATOM_PRINT_AND_CAT(MovieHeaderAtom)

void MovieHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    std::string& out = sink.Out();
    Dump::Begin(out, indent, "MovieHeaderAtom");
    // The cast hands the sink the base part of the object, so the inherited fields are printed
    // first, one level deeper than the atom's name.
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToModificationTime*>(this), indent + 1);
    const uint32_t n = indent + 1;
    Dump::Line(sink.Out(), n, "TimeScale: %d", static_cast<int>(timeScale));
    Dump::Line(sink.Out(), n, "Duration: %d", static_cast<int>(duration));
    // The rate is 16.16 fixed point and the volume 8.8, so stored values of 0x00010000 and 0x0100
    // both print as 1.0.
    Dump::Line(sink.Out(), n, "PreferredRate: %f", preferredRate / 65536.0);
    Dump::Line(sink.Out(), n, "PreferredVolume: %f", preferredVolume / 256.0);
    Dump::Line(sink.Out(), n, "Reserved: %d %d %d %d %d %d %d %d %d %d", reserved[0], reserved[1], reserved[2],
               reserved[3], reserved[4], reserved[5], reserved[6], reserved[7], reserved[8], reserved[9]);
    MatrixLine(sink.Out(), n, matrix);
    Dump::Line(sink.Out(), n, "PreviewTime: %d", static_cast<int>(previewTime));
    Dump::Line(sink.Out(), n, "PreviewDuration: %d", static_cast<int>(previewDuration));
    Dump::Line(sink.Out(), n, "PosterTime: %d", static_cast<int>(posterTime));
    Dump::Line(sink.Out(), n, "SelectionTime: %d", static_cast<int>(selectionTime));
    Dump::Line(sink.Out(), n, "SelectionDuration: %d", static_cast<int>(selectionDuration));
    Dump::Line(sink.Out(), n, "CurrentTime: %d", static_cast<int>(currentTime));
    Dump::Line(sink.Out(), n, "NextTrackNumber: %d", static_cast<int>(nextTrackID));
    Dump::End(sink.Out(), indent, "MovieHeaderAtom");
}

// ---------------------------------------------------------------- tkhd

TrackHeaderAtom::TrackHeaderAtom(uint32_t id) : QuickTimeAtomStandardToModificationTime(kTkhd), trackID(id) {
    // New tracks start with the four lowest flag bits set. Read replaces them with the flags found
    // in the file.
    SetFlags(0x00000F);
    creationTime = modificationTime = Now1904();
    memcpy(matrix, kIdentityMatrix, sizeof matrix);
}

uint32_t TrackHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToModificationTime::Read(buffer, kTkhd) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    // Three reserved gaps sit between the real fields. They are read as raw bytes into members
    // rather than skipped, so that Write can give back exactly what the file held.
    r(trackID).Raw(&reserved1, 4)(duration).Raw(&reserved2, 8)(layer)(alternateGroup)(volume).Raw(&reserved3, 2);
    r(matrix)(width)(height);
    return EndFixedRead(buffer, start, size, r.ok());
}

uint32_t TrackHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToModificationTime::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(trackID).Raw(&reserved1, 4)(duration).Raw(&reserved2, 8)(layer)(alternateGroup)(volume).Raw(&reserved3, 2);
    w(matrix)(width)(height);
    return w.result();
}

uint64_t TrackHeaderAtom::Size() const {
    // 12 bytes of version, flags and times, 28 bytes from the track id through the last reserved
    // field, 36 for the matrix and 8 for width and height make 84.
    return HeaderSize() + 84;
}

SX_ATOM_PRINT_AND_CAT(TrackHeaderAtom)

void TrackHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "TrackHeaderAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToModificationTime*>(this), indent + 1);
    const uint32_t n = indent + 1;
    Dump::Line(sink.Out(), n, "TrackID: %d", static_cast<int>(trackID));
    Dump::Line(sink.Out(), n, "Reserved1: %d", static_cast<int>(reserved1));
    Dump::Line(sink.Out(), n, "Duration: %d", static_cast<int>(duration));
    // %llu needs an unsigned long long argument, and a 64-bit integer type may be a different type
    // on some platforms, hence the cast.
    Dump::Line(sink.Out(), n, "Reserved2: %llu", static_cast<unsigned long long>(reserved2));
    Dump::Line(sink.Out(), n, "Layer: %d", layer);
    Dump::Line(sink.Out(), n, "AlternateGroup: %d", alternateGroup);
    Dump::Line(sink.Out(), n, "Volume: %d", volume);
    Dump::Line(sink.Out(), n, "Reserved3: %d", reserved3);
    MatrixLine(sink.Out(), n, matrix);
    // Width and height are 16.16 fixed point: a stored 0x02800000 prints as 640.0.
    Dump::Line(sink.Out(), n, "Width: %f", width / 65536.0);
    Dump::Line(sink.Out(), n, "Height: %f", height / 65536.0);
    Dump::End(sink.Out(), indent, "TrackHeaderAtom");
}

// ---------------------------------------------------------------- mdhd

MediaHeaderAtom::MediaHeaderAtom() : QuickTimeAtomStandardToModificationTime(kMdhd) {
    creationTime = modificationTime = Now1904();
}

uint32_t MediaHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToModificationTime::Read(buffer, kMdhd) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    // Same pattern as the movie header: one chain in disk order, read straight into the members,
    // with a single check at the end.
    r(timeScale)(duration)(language)(quality);
    return EndFixedRead(buffer, start, size, r.ok());
}

uint32_t MediaHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToModificationTime::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(timeScale)(duration)(language)(quality);
    return w.result();
}

uint64_t MediaHeaderAtom::Size() const {
    // 12 bytes of version, flags and times, 8 for time scale and duration, and 4 for language and
    // quality.
    return HeaderSize() + 24;
}

SX_ATOM_PRINT_AND_CAT(MediaHeaderAtom)

void MediaHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "MediaHeaderAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToModificationTime*>(this), indent + 1);
    const uint32_t n = indent + 1;
    Dump::Line(sink.Out(), n, "TimeScale: %d", static_cast<int>(timeScale));
    Dump::Line(sink.Out(), n, "Duration: %d", static_cast<int>(duration));
    Dump::Line(sink.Out(), n, "Language: %d", language);
    Dump::Line(sink.Out(), n, "Quality: %d", quality);
    Dump::End(sink.Out(), indent, "MediaHeaderAtom");
}

// ---------------------------------------------------------------- hdlr

HandlerReferenceAtom::HandlerReferenceAtom()
    : QuickTimeAtomStandardToFlags(kHdlr),
      componentType(kMhlr),
      componentSubtype(kVide),
      componentManufacturer(kAppl) {}

// The name is held by a unique_ptr, which cannot be copied, so the copy is written out by hand. A
// new member must be added both here and in the assignment operator, or copies will silently lose
// it.
HandlerReferenceAtom::HandlerReferenceAtom(const HandlerReferenceAtom& other)
    : QuickTimeAtomStandardToFlags(other),
      componentType(other.componentType),
      componentSubtype(other.componentSubtype),
      componentManufacturer(other.componentManufacturer),
      componentFlags(other.componentFlags),
      componentFlagsMask(other.componentFlagsMask),
      nameStyle(other.nameStyle) {
    // Gives this atom its own copy of the text, so the two objects can be changed or destroyed
    // independently. A null name stays null.
    SetComponentName(other.componentName.get());
}

HandlerReferenceAtom& HandlerReferenceAtom::operator=(const HandlerReferenceAtom& other) {
    if (this == &other)
        return *this;
    QuickTimeAtomStandardToFlags::operator=(other);
    componentType = other.componentType;
    componentSubtype = other.componentSubtype;
    componentManufacturer = other.componentManufacturer;
    componentFlags = other.componentFlags;
    componentFlagsMask = other.componentFlagsMask;
    nameStyle = other.nameStyle;
    SetComponentName(other.componentName.get());
    return *this;
}

// Stores a private copy of a zero-terminated string; null removes the name. The bytes are kept as
// given, whether or not they begin with a count, and NameText sorts that out later.
uint32_t HandlerReferenceAtom::SetComponentName(const char* name) {
    if (name == nullptr) {
        componentName.reset();
        return kQTAtomNoError;
    }
    const size_t n = strlen(name);
    // The copy is complete before the old name is released. That keeps the old name if the
    // allocation throws, and lets a caller pass the pointer that componentName already holds.
    std::unique_ptr<char[]> copy(new char[n + 1]);
    memcpy(copy.get(), name, n + 1);
    componentName = std::move(copy);
    return kQTAtomNoError;
}

// Reads five fixed fields and then a name that takes up the rest of the atom. nameStyle is not
// changed by reading, so the style that Write uses is whatever was set on the object before.
uint32_t HandlerReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, kHdlr) != 0)
        return fail();
    FieldReader r(buffer);
    // Own fields are held in locals until the whole atom has been accepted, so a failure leaves
    // the previous component values and name in place. The inherited header fields have already
    // been overwritten by then.
    uint32_t fields[5] = {};
    r(fields);
    if (!r.ok())
        return fail();
    // A size below the fixed fields is malformed.
    const uint64_t consumed = static_cast<uint64_t>(buffer.position - start);
    // Both values are unsigned, so without this test the subtraction below would wrap round to a
    // huge name length.
    if (size < consumed)
        return fail();
    // With an 8-byte header, 32 bytes are consumed at this point; an atom of size 38 leaves 6
    // bytes, for instance a count byte of 5 followed by "Video".
    const uint64_t nameLength = size - consumed;
    std::unique_ptr<char[]> name;
    // A single remaining byte can only be an empty name, either a closing zero or a count without
    // text, so the name stays null, as it does when no byte is left.
    if (nameLength > 1) {
        // Checked before the allocation, so that a damaged size field cannot ask for more memory
        // than the data could fill.
        if (nameLength > detail::BytesLeftInAtom(buffer, start, size))
            return fail();
        name.reset(new char[nameLength + 1]);
        if (buffer.ReadBytes(name.get(), nameLength) != 0)
            return fail();
        // The extra byte closes the string, because a counted name on disk need not end in a zero
        // and later code uses strlen-like access.
        name[nameLength] = '\0';
    }
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail();
    componentType = fields[0];
    componentSubtype = fields[1];
    componentManufacturer = fields[2];
    componentFlags = fields[3];
    componentFlagsMask = fields[4];
    componentName = std::move(name);
    return kQTAtomNoError;
}

// Returns the name without its count byte, if it has one. The bytes 5,V,i,d,e,o form a string of 6
// whose first byte equals 6 - 1, so "Video" is returned; plain "Video" begins with 86, which is
// not 4, and comes back whole. Text after a zero byte is not seen, so padding behind a counted
// name does not disturb the comparison. Null gives an empty string.
std::string HandlerReferenceAtom::NameText(const char* name) {
    if (!name)
        return std::string();
    const std::string held(name);
    // A counted name's first byte is the length of the rest.
    if (!held.empty() && static_cast<unsigned char>(held[0]) == held.size() - 1)
        return held.substr(1);
    return held;
}

// Length of the text alone, without its count or closing zero. It is capped at 255 because a count
// must fit in one byte; a name of 300 characters is cut to its first 255. Size and Write both use
// this method, which keeps them in step.
size_t HandlerReferenceAtom::NameLengthOnDisk() const {
    const size_t n = NameText(componentName.get()).size();
    return n > 255 ? 255 : n;
}

uint32_t HandlerReferenceAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    // The text of the name, whichever way it was read, written the way
    // the file calls for.
    const std::string text = NameText(componentName.get());
    const size_t n = NameLengthOnDisk();
    FieldWriter w(buffer);
    w(componentType)(componentSubtype)(componentManufacturer)(componentFlags)(componentFlagsMask);
    // Either style adds exactly one byte to the text, a zero behind it or a count before it, which
    // is why Size does not need to look at nameStyle. The casts to uint8_t make the writer put out
    // one byte instead of a full int.
    if (nameStyle == HandlerNameStyle::kZeroTerminated)
        w.Raw(text.data(), n)(static_cast<uint8_t>(0));
    else
        w(static_cast<uint8_t>(n)).Raw(text.data(), n);
    return w.result();
}

uint64_t HandlerReferenceAtom::Size() const {
    // 24 is version and flags plus the five 4-byte fields, and the 1 is the closing zero or the
    // count byte. An atom without a name still takes that one byte.
    return HeaderSize() + 24 + 1 + NameLengthOnDisk();
}

SX_ATOM_PRINT_AND_CAT(HandlerReferenceAtom)

void HandlerReferenceAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "HandlerReferenceAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    const uint32_t n = indent + 1;
    Dump::Line(sink.Out(), n, "ComponentType: %s", CodeText(componentType).c_str());
    Dump::Line(sink.Out(), n, "ComponentSubype: %s", CodeText(componentSubtype).c_str());
    Dump::Line(sink.Out(), n, "ComponentManufacturer: %s", CodeText(componentManufacturer).c_str());
    Dump::Line(sink.Out(), n, "ComponentFlags: %d", static_cast<int>(componentFlags));
    Dump::Line(sink.Out(), n, "ComponentFlagsMask: %d", static_cast<int>(componentFlagsMask));
    // A name may be null, and passing null to %s is undefined, so an empty string stands in for
    // it.
    Dump::Line(sink.Out(), n, "ComponentName: %s", componentName ? componentName.get() : "");
    Dump::End(sink.Out(), indent, "HandlerReferenceAtom");
}

// ---------------------------------------------------------------- vmhd

VideoMediaInformationHeaderAtom::VideoMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags(kVmhd) {
    // A new atom has the lowest flag bit set; reading one replaces this with the file's flags.
    SetFlags(0x000001);
}

uint32_t VideoMediaInformationHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToFlags::Read(buffer, kVmhd) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    r(graphicsMode)(opColor);
    return EndFixedRead(buffer, start, size, r.ok());
}

uint32_t VideoMediaInformationHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(graphicsMode)(opColor);
    return w.result();
}

uint64_t VideoMediaInformationHeaderAtom::Size() const {
    // 4 bytes of version and flags, 2 for the graphics mode and 6 for the three colour values.
    return HeaderSize() + 12;
}

SX_ATOM_PRINT_AND_CAT(VideoMediaInformationHeaderAtom)

void VideoMediaInformationHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "VideoMediaInformationHeaderAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "GraphicsMode: %d", graphicsMode);
    Dump::Line(sink.Out(), indent + 1, "OpColor: %d %d %d", opColor[0], opColor[1], opColor[2]);
    Dump::End(sink.Out(), indent, "VideoMediaInformationHeaderAtom");
}

// ---------------------------------------------------------------- smhd

SoundMediaInformationHeaderAtom::SoundMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags(kSmhd) {}

uint32_t SoundMediaInformationHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToFlags::Read(buffer, kSmhd) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    r(balance);
    // Some atoms end right after the balance, without the reserved field. This is noted in
    // `trimmed`, so that Write and Size reproduce the short form. After a failed read `trimmed` is
    // false, and the reader's stored failure still makes the result an error.
    trimmed = r.ok() && detail::AtAtomEnd(buffer, start, size);
    // Cleared first, so that a short atom does not keep the reserved value of an earlier read.
    reserved = 0;
    if (!trimmed)
        r(reserved);
    return EndFixedRead(buffer, start, size, r.ok());
}

uint32_t SoundMediaInformationHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(balance);
    if (!trimmed)
        w(reserved);
    return w.result();
}

uint64_t SoundMediaInformationHeaderAtom::Size() const {
    // 4 bytes of version and flags and 2 of balance, plus 2 more when the reserved field is
    // present.
    return HeaderSize() + (trimmed ? 6 : 8);
}

SX_ATOM_PRINT_AND_CAT(SoundMediaInformationHeaderAtom)

void SoundMediaInformationHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "SoundMediaInformationHeaderAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "Balance: %d", balance);
    Dump::Line(sink.Out(), indent + 1, "Reserved: %d", reserved);
    Dump::End(sink.Out(), indent, "SoundMediaInformationHeaderAtom");
}

// ---------------------------------------------------------------- gmin

BaseMediaInfoAtom::BaseMediaInfoAtom() : QuickTimeAtomStandardToFlags(kGmin) {}

uint32_t BaseMediaInfoAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtomStandardToFlags::Read(buffer, kGmin) != 0)
        return EndFixedRead(buffer, start, 0, false);
    FieldReader r(buffer);
    r(graphicsMode)(opColor)(balance);
    // The same short form as in the sound header: the atom may stop after the balance, and is then
    // written back without the reserved field.
    trimmed = r.ok() && detail::AtAtomEnd(buffer, start, size);
    reserved = 0;
    if (!trimmed)
        r(reserved);
    return EndFixedRead(buffer, start, size, r.ok());
}

uint32_t BaseMediaInfoAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(graphicsMode)(opColor)(balance);
    if (!trimmed)
        w(reserved);
    return w.result();
}

uint64_t BaseMediaInfoAtom::Size() const {
    // 4 for version and flags, 2 for the mode, 6 for the colour and 2 for the balance give 14; the
    // reserved field brings it to 16.
    return HeaderSize() + (trimmed ? 14 : 16);
}

SX_ATOM_PRINT_AND_CAT(BaseMediaInfoAtom)

void BaseMediaInfoAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "BaseMediaInfoAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "GraphicsMode: %d", graphicsMode);
    Dump::Line(sink.Out(), indent + 1, "OpColor: %d %d %d", opColor[0], opColor[1], opColor[2]);
    Dump::Line(sink.Out(), indent + 1, "Balance: %d", balance);
    Dump::Line(sink.Out(), indent + 1, "Reserved: %d", reserved);
    Dump::End(sink.Out(), indent, "BaseMediaInfoAtom");
}

// ---------------------------------------------------------------- tcmi

TimeCodeMediaInformationAtom::TimeCodeMediaInformationAtom()
    : QuickTimeAtomStandardToFlags(kTcmi), fontName{7, 'C', 'o', 'u', 'r', 'i', 'e', 'r', 0} {
    SetFlags(0x000001);
}

uint32_t TimeCodeMediaInformationAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, kTcmi) != 0)
        return fail();
    // Read into locals and copied to the members only at the end, so a failed read does not mix
    // old and new text settings.
    uint16_t font = 0, face = 0, textSizeRead = 0, reservedRead = 0, color[3] = {}, background[3] = {};
    FieldReader r(buffer);
    r(font)(face)(textSizeRead)(reservedRead)(color)(background);
    if (!r.ok())
        return fail();
    std::vector<uint8_t> name;
    const uint64_t left = detail::BytesLeftInAtom(buffer, start, size);
    // If the fixed fields already reach the atom's end, there is no name and the vector stays
    // empty. If they run past it, this branch is skipped too and FinishAtom below turns the atom
    // down.
    if (static_cast<uint64_t>(buffer.position - start) < size) {
        // The name runs to the atom's end, which must lie inside the buffer.
        if (size - static_cast<uint64_t>(buffer.position - start) != left)
            return fail();
        // One byte more than the file holds, preset to zero, so the name is closed in memory even
        // if the file has no zero.
        name.resize(static_cast<size_t>(left) + 1, 0);
        if (buffer.ReadBytes(name.data(), left) != 0)
            return fail();
    }
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail();
    textFont = font;
    textFace = face;
    textSize = textSizeRead;
    reserved = reservedRead;
    memcpy(textColor, color, sizeof color);
    memcpy(backgroundColor, background, sizeof background);
    fontName = std::move(name);
    return kQTAtomNoError;
}

// Counts the bytes up to the first zero, including the length byte: the default name gives 8.
// Write and Size both rely on it, so the closing zero, and anything after a zero that was read
// from a file, is neither written nor counted.
size_t TimeCodeMediaInformationAtom::NameBytes() const {
    size_t n = 0;
    while (n < fontName.size() && fontName[n] != 0)
        ++n;
    return n;
}

uint32_t TimeCodeMediaInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    FieldWriter w(buffer);
    w(textFont)(textFace)(textSize)(reserved)(textColor)(backgroundColor).Raw(fontName.data(), NameBytes());
    return w.result();
}

uint64_t TimeCodeMediaInformationAtom::Size() const {
    // 4 bytes of version and flags, four 2-byte fields and two colours of 6 bytes make 24, before
    // the name.
    return HeaderSize() + 24 + NameBytes();
}

SX_ATOM_PRINT_AND_CAT(TimeCodeMediaInformationAtom)

void TimeCodeMediaInformationAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "TimeCodeMediaInformationAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    const uint32_t n = indent + 1;
    Dump::Line(sink.Out(), n, "TextFont: %u", textFont);
    Dump::Line(sink.Out(), n, "TextFace: %u", textFace);
    Dump::Line(sink.Out(), n, "TextSize: %u", textSize);
    Dump::Line(sink.Out(), n, "TextColor: %u %u %u", textColor[0], textColor[1], textColor[2]);
    Dump::Line(sink.Out(), n, "BackgroundColor: %u %u %u", backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    if (!fontName.empty()) {
        // The length byte says how many characters follow; never more than
        // the buffer holds
        // (the buffer is the length byte, the characters and a closing zero).
        const size_t held = fontName.size() >= 2 ? fontName.size() - 2 : 0;
        size_t count = fontName[0];
        if (count > held)
            count = held;
        Dump::Indent(sink.Out(), n);
        sink.Out() += "Name: ";
        sink.Out().append(reinterpret_cast<const char*>(fontName.data()) + 1, count);
        sink.Out() += '\n';
    }
    Dump::End(sink.Out(), indent, "TimeCodeMediaInformationAtom");
}

// ---------------------------------------------------------------- tmcd

TimeCodeMediaHandlerAtom::TimeCodeMediaHandlerAtom() : QuickTimeAtom(kTmcd) {}

uint32_t TimeCodeMediaHandlerAtom::Read(FileBuffer& buffer) {
    // The tcmi child is read directly into the member, so it may be partly changed if the read
    // fails.
    return ReadWrapper(*this, buffer, kTmcd, timeCodeMediaInformation);
}

uint32_t TimeCodeMediaHandlerAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return timeCodeMediaInformation.Write(buffer) == 0 ? kQTAtomNoError : kQTAtomReadFailure;
}

uint64_t TimeCodeMediaHandlerAtom::Size() const {
    return HeaderSize() + timeCodeMediaInformation.Size();
}

SX_ATOM_PRINT_AND_CAT(TimeCodeMediaHandlerAtom)

void TimeCodeMediaHandlerAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "TimeCodeMediaHandlerAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    sink.Child(timeCodeMediaInformation, indent + 1);
    Dump::End(sink.Out(), indent, "TimeCodeMediaHandlerAtom");
}

// ---------------------------------------------------------------- gmhd

BaseMediaInformationHeaderAtom::BaseMediaInformationHeaderAtom() : QuickTimeAtom(kGmhd) {}

// The optional tmcd child is owned through a unique_ptr and has to be cloned; the gmin child is a
// plain member and is copied directly.
BaseMediaInformationHeaderAtom::BaseMediaInformationHeaderAtom(const BaseMediaInformationHeaderAtom& other)
    : QuickTimeAtom(other),
      baseMediaInfo(other.baseMediaInfo),
      timeCodeMediaHandler(detail::CloneChild(other.timeCodeMediaHandler)) {}

BaseMediaInformationHeaderAtom& BaseMediaInformationHeaderAtom::operator=(const BaseMediaInformationHeaderAtom& other) {
    if (this == &other)
        return *this;
    QuickTimeAtom::operator=(other);
    baseMediaInfo = other.baseMediaInfo;
    timeCodeMediaHandler = detail::CloneChild(other.timeCodeMediaHandler);
    return *this;
}

// The gmin child must come first in the body, while the tmcd child is optional and is searched
// for. The gmin is read straight into its member, so a later failure does not undo it.
uint32_t BaseMediaInformationHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kGmhd) != 0)
        return fail();
    const int64_t body = buffer.position;
    const uint64_t headerLength = static_cast<uint64_t>(body - start);
    // The size test must come first, because `size - headerLength` is computed without a sign
    // further down.
    if (size < headerLength || baseMediaInfo.Read(buffer) != 0)
        return fail();
    // Remembers the end of the last child that was read. The search below moves the buffer and may
    // find nothing, so the buffer position itself cannot be used for the final check.
    int64_t furthest = buffer.position;
    // Dropped before the search, so that reading an atom without a tmcd does not leave the child
    // of an earlier read behind.
    timeCodeMediaHandler.reset();
    RestorePosition(buffer, body);
    // The search starts again at the first child and is limited to this atom's body. Not finding a
    // tmcd is no error; finding one that cannot be read is.
    if (size > headerLength && QuickTimeAtom::Find(buffer, kTmcd, size - headerLength) == 0) {
        // Built in a local pointer and handed over only once it has been read, so the member is
        // never left with a half-read child.
        std::unique_ptr<TimeCodeMediaHandlerAtom> handler(new TimeCodeMediaHandlerAtom);
        if (handler->Read(buffer) != 0)
            return fail();
        timeCodeMediaHandler = std::move(handler);
        furthest = buffer.position;
    }
    // Children must lie inside this atom.
    if (detail::FinishAtom(buffer, start, size, furthest) != 0) {
        // A child that reaches past this atom does not belong to it, so it is not kept on the
        // object.
        timeCodeMediaHandler.reset();
        return fail();
    }
    return kQTAtomNoError;
}

uint32_t BaseMediaInformationHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (baseMediaInfo.Write(buffer) != 0)
        return kQTAtomReadFailure;
    if (timeCodeMediaHandler && timeCodeMediaHandler->Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t BaseMediaInformationHeaderAtom::Size() const {
    return HeaderSize() + baseMediaInfo.Size() + (timeCodeMediaHandler ? timeCodeMediaHandler->Size() : 0);
}

// Adds a tmcd child with default values, which Write and Size then include. It refuses with a
// conflict if there is one already, so existing time code settings are not replaced by defaults.
uint32_t BaseMediaInformationHeaderAtom::PrepareForTimeCode() {
    if (timeCodeMediaHandler)
        return kQTAtomConflict;
    timeCodeMediaHandler.reset(new TimeCodeMediaHandlerAtom);
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(BaseMediaInformationHeaderAtom)

void BaseMediaInformationHeaderAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "BaseMediaInformationHeaderAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    sink.Child(baseMediaInfo, indent + 1);
    if (timeCodeMediaHandler)
        sink.Child(*timeCodeMediaHandler, indent + 1);
    Dump::End(sink.Out(), indent, "BaseMediaInformationHeaderAtom");
}

// ---------------------------------------------------------------- dref entries

const uint32_t DataReferenceAtom::DataReference::fourccs[4] = {kAlis, kRsrc, kUrl, kCios};

DataReferenceAtom::DataReference::DataReference() : QuickTimeAtomStandardToFlags(kAlis) {
    SetFlags(0x000001);
}

// Accepts only the types in `fourccs` and keeps the payload as uninterpreted bytes. An unlisted
// type gives 6 and other failures give 4, so a caller can tell the two apart. `data` is replaced
// only on success.
uint32_t DataReferenceAtom::DataReference::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&](uint32_t code) {
        RestorePosition(buffer, start);
        return code;
    };
    // The header is read twice. This first pass takes any type, just to learn which one it is; the
    // buffer is then moved back and the second pass reads the full form with version and flags,
    // asking for that same type.
    if (QuickTimeAtom::Read(buffer) != 0)
        return fail(4);
    bool known = false;
    for (uint32_t code : fourccs)
        known = known || code == type;
    if (!known)
        return fail(6);
    RestorePosition(buffer, start);
    if (QuickTimeAtomStandardToFlags::Read(buffer, type) != 0)
        return fail(4);
    const uint64_t consumed = static_cast<uint64_t>(buffer.position - start);
    // Guards the unsigned subtraction below against wrapping when the atom claims to be smaller
    // than its own header.
    if (size < consumed)
        return fail(4);
    const uint64_t length = size - consumed;
    // The length comes from the file, so it is held against the bytes really there before the
    // vector is sized by it.
    if (length > detail::BytesLeftInAtom(buffer, start, size))
        return fail(4);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // An entry may carry no payload; the read is then skipped, since data() of an empty vector may
    // be null.
    if (length != 0 && buffer.ReadBytes(bytes.data(), length) != 0)
        return fail(4);
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail(4);
    data = std::move(bytes);
    return kQTAtomNoError;
}

uint32_t DataReferenceAtom::DataReference::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return FieldWriter(buffer).Raw(data.data(), data.size()).result();
}

uint64_t DataReferenceAtom::DataReference::Size() const {
    // The 4 is version and flags; the payload follows without a length of its own, as the atom's
    // size implies it.
    return HeaderSize() + 4 + data.size();
}

SX_ATOM_PRINT_AND_CAT(DataReferenceAtom::DataReference)

void DataReferenceAtom::DataReference::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "DataReference");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "Data: ");
    Dump::ByteRows(sink.Out(), indent + 2, data.data(), data.size(), 50, "%c");
    Dump::End(sink.Out(), indent, "DataReference");
}

// ---------------------------------------------------------------- dref

DataReferenceAtom::DataReferenceAtom() : QuickTimeAtomStandardToFlags(kDref) {}

uint32_t DataReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, kDref) != 0)
        return fail();
    uint32_t count = 0;
    // Every entry takes at least 12 bytes: a count the atom cannot hold is
    // refused before anything is read.
    if (buffer.ReadUInt32(&count) != 0 || count > detail::BytesLeftInAtom(buffer, start, size) / 12)
        return fail();
    // Entries gather in a local list, so a failure at any one of them leaves the earlier count and
    // list as they were. An entry of an unlisted type also fails the whole atom, and its code 6
    // becomes the ordinary read failure here.
    std::vector<DataReference> entries;
    for (uint32_t i = 0; i < count; ++i) {
        DataReference entry;
        if (entry.Read(buffer) != 0)
            return fail();
        entries.push_back(std::move(entry));
    }
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail();
    // Count and list are replaced together, which keeps them equal as Write demands.
    numberOfEntries = count;
    dataReferences = std::move(entries);
    return kQTAtomNoError;
}

uint32_t DataReferenceAtom::Write(FileBuffer& buffer) {
    // The count is a field of its own beside the list, so the two can drift apart. The check comes
    // before any output, so a mismatch leaves the buffer untouched.
    if (numberOfEntries != dataReferences.size())
        return kQTAtomWriteFailure;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0 || buffer.WriteUInt32(numberOfEntries) != 0)
        return kQTAtomWriteFailure;
    for (auto& entry : dataReferences)
        if (entry.Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t DataReferenceAtom::Size() const {
    // 4 bytes of version and flags and 4 for the entry count, followed by the full size of each
    // entry.
    uint64_t total = HeaderSize() + 8;
    for (const auto& entry : dataReferences)
        total += entry.Size();
    return total;
}

// Appends a new entry on each call and does not replace an existing one of the same type. The
// bytes are copied into the entry; null or a length of 0 gives an entry without payload.
uint32_t DataReferenceAtom::SetDataReference(DataReferenceTypeIndex index, const unsigned char* bytes,
                                             uint64_t length) {
    // Keeps the index inside the four-element table; a value beyond the last type is refused
    // before anything changes.
    if (index > DataReferenceTypeCIOS)
        return kQTAtomBadArgument;
    DataReference entry;
    entry.type = DataReference::fourccs[index];
    entry.version = 0;
    entry.SetFlags(0x000001);
    if (bytes != nullptr && length != 0)
        entry.data.assign(bytes, bytes + length);
    dataReferences.push_back(std::move(entry));
    // Must go along with the push_back above, since Write refuses a count that differs from the
    // list.
    ++numberOfEntries;
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(DataReferenceAtom)

void DataReferenceAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "DataReferenceAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    Dump::Line(sink.Out(), indent + 1, "DataReferences: ");
    for (const auto& entry : dataReferences)
        sink.Child(entry, indent + 2);
    Dump::End(sink.Out(), indent, "DataReferenceAtom");
}

// ---------------------------------------------------------------- dinf

DataInformationAtom::DataInformationAtom() : QuickTimeAtom(kDinf) {}

uint32_t DataInformationAtom::Read(FileBuffer& buffer) {
    // The dref child is read in place; a bad entry anywhere in it makes this read fail and moves
    // the buffer back to the start of the dinf.
    return ReadWrapper(*this, buffer, kDinf, dataReference);
}

uint32_t DataInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    return dataReference.Write(buffer) == 0 ? kQTAtomNoError : kQTAtomWriteFailure;
}

uint64_t DataInformationAtom::Size() const {
    // A plain atom without version and flags, so nothing is added between its header and the
    // child.
    return HeaderSize() + dataReference.Size();
}

SX_ATOM_PRINT_AND_CAT(DataInformationAtom)

void DataInformationAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "DataInformationAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    sink.Child(dataReference, indent + 1);
    Dump::End(sink.Out(), indent, "DataInformationAtom");
}

}  // namespace SorvexQuickTime64Atom
