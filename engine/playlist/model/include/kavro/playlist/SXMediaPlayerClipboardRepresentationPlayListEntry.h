// One timeline item on the clipboard: a copy of a visual entry, of an
// audible entry, or of both (a video clip with its own sound). The copies
// keep the GUIDs of the entries they were made from, in memory and in the
// persisted form, so a pasted item names what was copied until the
// receiver gives it new identities.
//
// Persisted form: a property map tagged
// "SXMediaPlayerClipboardRepresentationPlayListEntry", version 1, holding
// the entries' own nodes under "EntryVisual" and "EntryAudible" (each only
// when present); version 0 is read as an index map with the keys 1026 and
// 1027.
//
// Ownership: the object owns its entries; the factories hand a new object to
// the caller. Threading: none of its own; one thread at a time.
#pragma once

#include <memory>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentation.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerSerializationObject;

class SXMediaPlayerClipboardRepresentationPlayListEntry : public SXMediaPlayerClipboardRepresentation {
public:
    static constexpr const char* kClassName = "SXMediaPlayerClipboardRepresentationPlayListEntry";
    static constexpr unsigned int kCurrentVersion = 1;
    // The keys of the persisted form; "EntryIndex" is neither written nor
    // read. The index keys of version 0 are 1025 upward in this order.
    static constexpr const char* SerializationKeyStrings[3] = {"EntryIndex", "EntryVisual", "EntryAudible"};
    static constexpr unsigned long long kIndexKeyEntryVisual = 1026;
    static constexpr unsigned long long kIndexKeyEntryAudible = 1027;

    // A copy of the visual entry with its GUID; null when the entry is null
    // or not valid, or the copy fails.
    static SXMediaPlayerClipboardRepresentationPlayListEntry* Create(SXMediaPlayerPlayListEntryVisual* visual);
    // The same for an audible entry.
    static SXMediaPlayerClipboardRepresentationPlayListEntry* Create(SXMediaPlayerPlayListEntryAudible* audible);
    // Copies of both; null when either is null or not valid (nothing is
    // copied then) or either copy fails.
    static SXMediaPlayerClipboardRepresentationPlayListEntry* Create(SXMediaPlayerPlayListEntryVisual* visual,
                                                                     SXMediaPlayerPlayListEntryAudible* audible);
    // An object read from the node; null for a null node, another class-name
    // tag or a failed Deserialize.
    static SXMediaPlayerClipboardRepresentationPlayListEntry* Create(SXMediaPlayerSerializationObject* node);

    SXMediaPlayerClipboardRepresentationPlayListEntry() = default;
    SXMediaPlayerClipboardRepresentationPlayListEntry(const SXMediaPlayerClipboardRepresentationPlayListEntry&) =
        delete;
    SXMediaPlayerClipboardRepresentationPlayListEntry& operator=(
        const SXMediaPlayerClipboardRepresentationPlayListEntry&) = delete;

    // Writes the entries' nodes. Returns 0; 1 when not valid or empty; 2 for
    // a null node; 5 for a duplicate key; 6 when a child node cannot be
    // made; an entry's own failure. Every failure leaves the node cleared.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Replaces the entries by those of the node (the entry factories pick
    // each kind by its tag). Returns 0; 2 for a null node or another
    // class-name tag (the object unchanged); 5 when the node holds neither
    // entry, an entry cannot be made or read (the factory gives none or a
    // not-valid one) or the version is neither 0 nor 1; a
    // map read's failure. The object is valid exactly after 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    bool IsValid() const { return valid_; }
    // The held entries (still owned by this object), or null.
    SXMediaPlayerPlayListEntryVisual* GetEntryVisual() const { return visualEntry_.get(); }
    SXMediaPlayerPlayListEntryAudible* GetEntryAudible() const { return audibleEntry_.get(); }

private:
    // A new object with copies (keeping the GUIDs) of the entries given;
    // null when a copy fails.
    static SXMediaPlayerClipboardRepresentationPlayListEntry* CopiesOf(SXMediaPlayerPlayListEntryVisual* visual,
                                                                       SXMediaPlayerPlayListEntryAudible* audible);

    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> visualEntry_;
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> audibleEntry_;
    bool valid_ = true;
};
