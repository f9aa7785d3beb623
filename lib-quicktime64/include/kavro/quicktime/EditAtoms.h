// A track's edit list ("edts" holding "elst") and its references to other
// tracks ("tref" holding one atom per reference type).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace SorvexQuickTime64Atom {

// "elst": (track duration, media time, media rate) entries of 12 bytes.
class EditListAtom : public QuickTimeAtomStandardToFlags {
public:
    class EditListTableEntry {
    public:
        EditListTableEntry() = default;
        EditListTableEntry(uint32_t duration, int32_t time, int32_t rate)
            : trackDuration(duration), mediaTime(time), mediaRate(rate) {}
        EditListTableEntry(const EditListTableEntry&) = default;
        EditListTableEntry& operator=(const EditListTableEntry&) = default;
        virtual ~EditListTableEntry() = default;
        virtual uint64_t Size() const { return 12; }

        uint32_t trackDuration = 0;   // movie time scale
        int32_t mediaTime = 0;        // media time scale
        int32_t mediaRate = 0x10000;  // fixed 16.16
    };

    EditListAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Adds the one entry of a fresh list: 0, or 8 when the list already has
    // entries.
    uint32_t SetEditListTableEntryValues(uint32_t trackDuration, int32_t mediaTime, float mediaRate);

    uint32_t numberOfEntries = 0;
    std::vector<EditListTableEntry> editListTable;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "edts": holds the edit list when there is one.
class EditAtom : public QuickTimeAtom {
public:
    EditAtom();
    EditAtom(const EditAtom& other);
    EditAtom& operator=(const EditAtom& other);
    ~EditAtom() override;

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Creates the list when absent and adds one entry (duration, media time
    // or 0, rate 1.0): 0, or 8 when the list already has entries.
    uint32_t SetDuration(uint32_t trackDuration);
    uint32_t SetDuration(uint32_t trackDuration, int32_t mediaTime);

    std::unique_ptr<EditListAtom> editList;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "tref": references to other tracks, grouped by type.
class TrackReferenceAtom : public QuickTimeAtom {
public:
    // One reference type (for example "tmcd") with its track IDs.
    class TrackReferenceTypeAtom : public QuickTimeAtom {
    public:
        explicit TrackReferenceTypeAtom(uint32_t referenceType = 0);

        using QuickTimeAtom::Read;
        uint32_t Read(FileBuffer& buffer) override;
        uint32_t Write(FileBuffer& buffer) override;
        void Print(uint32_t indent) const override;
        void Cat(std::string* text, uint32_t indent) const override;
        uint64_t Size() const override;

        std::vector<uint32_t> trackIDs;

    private:
        // The dump behind Print and Cat.
        void Dump(detail::DumpSink& sink, uint32_t indent) const;
    };

    TrackReferenceAtom();

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // The reference at a flat index over all types' IDs: 0, or 1 for a null
    // output or an index beyond the last ID.
    uint32_t GetReferenceInfo(uint32_t index, uint32_t* referenceType, uint32_t* trackID) const;
    // Adds a reference to the first atom of its type, or a new one; 0.
    uint32_t SetReferenceInfo(uint32_t referenceType, uint32_t trackID);

    std::vector<TrackReferenceTypeAtom> trackReferenceTypeAtoms;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

}  // namespace SorvexQuickTime64Atom
