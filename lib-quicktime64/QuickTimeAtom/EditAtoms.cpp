/*
 * Reads, writes, measures and dumps the edit list and track reference atoms of a QuickTime file.
 * EditAtom owns at most one EditListAtom, and TrackReferenceAtom holds a list of type atoms, each
 * with its own track IDs. A container reads its header first, then its children, then checks the
 * end against its declared size; when that fails, it puts the buffer back where the atom began.
 * Sizes are computed from the entries held at the time, so a parent's total follows changes in its
 * children.
 */
#include "kavro/quicktime/EditAtoms.h"

#include "QuickTimeAtom/LeafAtomSupport.h"

namespace SorvexQuickTime64Atom {

using detail::DumpSink;

// ---------------------------------------------------------------- elst

EditListAtom::EditListAtom() : QuickTimeAtomStandardToFlags(kElst) {}

uint32_t EditListAtom::Read(FileBuffer& buffer) {
    // The entries are 12 bytes whatever the version byte says.
    return detail::ReadCountedTable(*this, buffer, kElst, 12, numberOfEntries, [&](uint32_t count) {
        editListTable.assign(count, EditListTableEntry());
        for (auto& e : editListTable) {
            // A new reader for each entry lets the loop stop at the first one that the buffer
            // cannot fill.
            detail::FieldReader r(buffer);
            r(e.trackDuration)(e.mediaTime)(e.mediaRate);
            if (!r.ok())
                return kQTAtomReadFailure;
        }
        return kQTAtomNoError;
    });
}

// The count and the table are separate members and both go to the header helper, while the rows
// come from the table. Code that changes the table must keep numberOfEntries in step, as
// SetEditListTableEntryValues does.
uint32_t EditListAtom::Write(FileBuffer& buffer) {
    if (detail::WriteCountedHeader(*this, buffer, numberOfEntries, editListTable.size()) != 0)
        return kQTAtomWriteFailure;
    detail::FieldWriter w(buffer);
    for (const auto& e : editListTable)
        w(e.trackDuration)(e.mediaTime)(e.mediaRate);
    return w.result();
}

uint64_t EditListAtom::Size() const {
    // The 8 bytes are version and flags (4) and the entry count (4); an entry is three 32-bit
    // fields. Two entries thus add 8 + 24 = 32 bytes to the header.
    return HeaderSize() + 8 + 12ull * editListTable.size();
}

// Fills an empty table with its single entry; a table that already has one is left as it is and
// the call returns kQTAtomConflict.
uint32_t EditListAtom::SetEditListTableEntryValues(uint32_t trackDuration, int32_t mediaTime, float mediaRate) {
    if (!editListTable.empty())
        return kQTAtomConflict;
    // The rate is stored as 16.16 fixed point: 1.0 becomes 65536 and 0.5 becomes 32768. It must
    // stay below 32768, or the product does not fit the signed 32-bit field.
    editListTable.emplace_back(trackDuration, mediaTime, static_cast<int32_t>(mediaRate * 65536.0f));
    ++numberOfEntries;
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(EditListAtom)

void EditListAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "EditListAtom");
    sink.BaseLines(static_cast<const QuickTimeAtomStandardToFlags*>(this), indent + 1);
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries In Edit List Table: %d", static_cast<int>(numberOfEntries));
    Dump::Line(sink.Out(), indent + 1, "Edit List Table: (TrackDuration, MediaTime, MediaRate) ");
    detail::DumpRows(sink, indent + 2, editListTable.size(), 3, [&](size_t i) {
        const auto& e = editListTable[i];
        // Turns the fixed-point rate back into a number: 98304 is shown as 1.5.
        sink.Format("%d, %d, %f  ", static_cast<int>(e.trackDuration), e.mediaTime,
                    static_cast<double>(static_cast<float>(e.mediaRate) / 65536.0f));
    });
    Dump::End(sink.Out(), indent, "EditListAtom");
}

// ---------------------------------------------------------------- edts

EditAtom::EditAtom() : QuickTimeAtom(kEdts) {}

// The list is cloned, so each atom owns its own and changing the copy leaves the original alone.
EditAtom::EditAtom(const EditAtom& other) : QuickTimeAtom(other), editList(detail::CloneChild(other.editList)) {}

EditAtom& EditAtom::operator=(const EditAtom& other) {
    if (this == &other)
        return *this;
    QuickTimeAtom::operator=(other);
    editList = detail::CloneChild(other.editList);
    return *this;
}

EditAtom::~EditAtom() = default;

uint32_t EditAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    // A failed read also drops the edit list, so the atom does not keep the one it had before.
    // TrackReferenceAtom::Read differs: it keeps its old references.
    auto fail = [&] {
        editList.reset();
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kEdts) != 0)
        return fail();
    // Measured and not assumed to be 8, because a QuickTime atom with a 64-bit size has a longer
    // header.
    const uint64_t headerLength = static_cast<uint64_t>(buffer.position - start);
    editList.reset();
    int64_t furthest = buffer.position;
    // The comparison comes first because the subtraction is unsigned: a declared size below the
    // header length would wrap to a huge search limit. An atom without an edit list is valid and
    // leaves editList null.
    if (size > headerLength && Find(buffer, kElst, size - headerLength) == 0) {
        editList.reset(new EditListAtom);
        if (editList->Read(buffer) != 0)
            return fail();
        // Lets FinishAtom compare the end of the list with the end of this atom. With 8-byte
        // headers, an edit atom of 36 bytes has room for a list with one entry (8 + 8 + 12 = 28);
        // a list with two would end at 48.
        furthest = buffer.position;
    }
    // Other children are skipped; the list must lie inside this atom.
    if (detail::FinishAtom(buffer, start, size, furthest) != 0)
        return fail();
    return kQTAtomNoError;
}

uint32_t EditAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    // With no edit list the header alone is a complete atom, so that counts as success.
    return editList && editList->Write(buffer) != 0 ? kQTAtomWriteFailure : kQTAtomNoError;
}

uint64_t EditAtom::Size() const {
    return HeaderSize() + (editList ? editList->Size() : 0);
}

uint32_t EditAtom::SetDuration(uint32_t trackDuration) {
    return SetDuration(trackDuration, 0);
}

// Creates the list on first use, with normal speed as the rate. Once the list has an entry, set
// here or read from a file, a further call returns kQTAtomConflict and the old duration stays.
uint32_t EditAtom::SetDuration(uint32_t trackDuration, int32_t mediaTime) {
    if (!editList)
        editList.reset(new EditListAtom);
    return editList->SetEditListTableEntryValues(trackDuration, mediaTime, 1.0f);
}

SX_ATOM_PRINT_AND_CAT(EditAtom)

void EditAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "EditAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    if (editList)
        sink.Child(*editList, indent + 1);
    Dump::End(sink.Out(), indent, "EditAtom");
}

// ---------------------------------------------------------------- tref type atoms

TrackReferenceAtom::TrackReferenceTypeAtom::TrackReferenceTypeAtom(uint32_t referenceType)
    : QuickTimeAtom(referenceType) {}

uint32_t TrackReferenceAtom::TrackReferenceTypeAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    // No type is passed, so an atom of any type is accepted; its type is the kind of reference.
    if (QuickTimeAtom::Read(buffer) != 0) {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    std::vector<uint32_t> ids;
    // Stops at the declared end or when fewer than 4 bytes are left, so ReadUInt32 has a whole ID
    // to read each time.
    while (static_cast<uint64_t>(buffer.position - start) < size && buffer.remaining >= 4) {
        uint32_t id = 0;
        buffer.ReadUInt32(&id);
        ids.push_back(id);
    }
    // The first test catches a buffer that ended too soon. With a declared size of 20, an 8-byte
    // header and 6 bytes after it, one ID is read, the position is 12, and 12 < 20 fails.
    if (static_cast<uint64_t>(buffer.position - start) < size || detail::FinishAtom(buffer, start, size, start) != 0) {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    // Replaced only after the checks, so a failed read leaves the previous IDs in place.
    trackIDs = std::move(ids);
    return kQTAtomNoError;
}

uint32_t TrackReferenceAtom::TrackReferenceTypeAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    detail::FieldWriter w(buffer);
    for (uint32_t id : trackIDs)
        w(id);
    return w.result();
}

uint64_t TrackReferenceAtom::TrackReferenceTypeAtom::Size() const {
    return HeaderSize() + 4ull * trackIDs.size();
}

SX_ATOM_PRINT_AND_CAT(TrackReferenceAtom::TrackReferenceTypeAtom)

void TrackReferenceAtom::TrackReferenceTypeAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "TrackReferenceTypeAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    for (uint32_t id : trackIDs)
        Dump::Line(sink.Out(), indent + 1, "TrackID: %d", static_cast<int>(id));
    Dump::End(sink.Out(), indent, "TrackReferenceTypeAtom");
}

// ---------------------------------------------------------------- tref

TrackReferenceAtom::TrackReferenceAtom() : QuickTimeAtom(kTref) {}

uint32_t TrackReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtom::Read(buffer, kTref) != 0)
        return fail();
    std::vector<TrackReferenceTypeAtom> atoms;
    // Runs until the declared size is used up. If the buffer ends earlier, reading the next type
    // atom fails, and with it the whole read; the atoms collected so far are discarded.
    while (static_cast<uint64_t>(buffer.position - start) < size) {
        TrackReferenceTypeAtom atom;
        if (atom.Read(buffer) != 0)
            return fail();
        atoms.push_back(std::move(atom));
    }
    // A type atom that runs past the end of this atom is malformed.
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail();
    trackReferenceTypeAtoms = std::move(atoms);
    return kQTAtomNoError;
}

// Stops at the first type atom that cannot be written, and does not move the position back over
// what went before.
uint32_t TrackReferenceAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    for (auto& atom : trackReferenceTypeAtoms)
        if (atom.Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t TrackReferenceAtom::Size() const {
    uint64_t total = HeaderSize();
    for (const auto& atom : trackReferenceTypeAtoms)
        total += atom.Size();
    return total;
}

// The index counts through the IDs of all type atoms in stored order. With lists of 2 and 3 IDs,
// index 3 skips the first list and gives the second ID of the second; index 5 is past the end and
// returns kQTAtomBadArgument with both outputs 0. When either pointer is null, neither output is
// touched.
uint32_t TrackReferenceAtom::GetReferenceInfo(uint32_t index, uint32_t* referenceType, uint32_t* trackID) const {
    if (referenceType == nullptr || trackID == nullptr)
        return kQTAtomBadArgument;
    *referenceType = 0;
    *trackID = 0;
    uint64_t i = index;
    for (const auto& atom : trackReferenceTypeAtoms) {
        if (i < atom.trackIDs.size()) {
            *referenceType = atom.type;
            *trackID = atom.trackIDs[static_cast<size_t>(i)];
            return kQTAtomNoError;
        }
        // Cannot go below zero: this point is reached only when i is at least the size of the
        // list.
        i -= atom.trackIDs.size();
    }
    return kQTAtomBadArgument;
}

// Adds the ID to the first type atom of that type, or to a new one at the end. An ID already there
// is added again. Adding to an earlier type moves later indexes: with one ID in each of two types,
// a second ID for the first type takes index 1 and pushes the other to 2.
uint32_t TrackReferenceAtom::SetReferenceInfo(uint32_t referenceType, uint32_t trackID) {
    for (auto& atom : trackReferenceTypeAtoms) {
        if (atom.type == referenceType) {
            atom.trackIDs.push_back(trackID);
            return kQTAtomNoError;
        }
    }
    trackReferenceTypeAtoms.emplace_back(referenceType);
    trackReferenceTypeAtoms.back().trackIDs.push_back(trackID);
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(TrackReferenceAtom)

void TrackReferenceAtom::Dump(DumpSink& sink, uint32_t indent) const {
    Dump::Begin(sink.Out(), indent, "TrackReferenceAtom");
    sink.BaseLines(static_cast<const QuickTimeAtom*>(this), indent + 1);
    // The children appear in the order in which GetReferenceInfo counts them.
    for (const auto& atom : trackReferenceTypeAtoms)
        sink.Child(atom, indent + 1);
    Dump::End(sink.Out(), indent, "TrackReferenceAtom");
}

}  // namespace SorvexQuickTime64Atom
