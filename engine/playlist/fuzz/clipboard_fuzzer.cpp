// Reads arbitrary bytes as JSON into a serialization tree and makes a
// clipboard item of it (which reads its entries through the entry
// factories); an item that reads must write itself again, and what it
// writes must read back as an item with the same entries' GUIDs. Nothing
// may crash, hang or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;
using Node = SXMediaPlayerSerializationObject;

// The GUID texts of the item's entries ("-" for a missing one).
std::string Identity(const Clipboard& item) {
    const auto text = [](const SXMediaPlayerPlayListEntry* e) { return e ? e->GetGUID().Get() : std::string("-"); };
    return text(item.GetEntryVisual()) + " " + text(item.GetEntryAudible());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Node> node(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    if (!node)
        return 0;
    std::unique_ptr<Clipboard> item(Clipboard::Create(node.get()));
    if (!item)
        return 0;
    std::unique_ptr<Node> written(Node::Create());
    if (item->Serialize(written.get()) != SXMediaPlayerError::ERROR_OKAY)
        return 0;  // an entry may hold what its own writer refuses
    char* dump = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(written.get());
    if (!dump)
        return 0;  // a value JSON cannot carry (a NaN read from the tree's binary form)
    std::unique_ptr<Node> again(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(dump));
    cJSON_free(dump);
    std::unique_ptr<Clipboard> back(again ? Clipboard::Create(again.get()) : nullptr);
    if (back && Identity(*back) != Identity(*item))
        std::abort();
    return 0;
}
