// A small visual kind for the tests of the entry bases: a source of a given
// time base, size and length whose thumbnail is a solid colour.
#pragma once

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/render/SXMediaPlayerImage.h"

// Public fields steer the entry from a test: type sets the kind it reports, failThumbnail makes
// thumbnail requests fail, and thumbnailsMade counts the requests.
class TestVisualEntry : public SXMediaPlayerPlayListEntryVisualFixedLengthSource {
public:
    TestVisualEntry() = default;
    // One frame lasts rate / scale seconds, so 1001 and 30000 mean 29.97 frames per second. The
    // members are written directly, so a test can also set up values that a setter might refuse.
    TestVisualEntry(unsigned int rate, unsigned int scale, unsigned int frames, unsigned int width = 64,
                    unsigned int height = 36) {
        frameRate_ = rate;
        frameScale_ = scale;
        numFrames_ = frames;
        frameWidth_ = width;
        frameHeight_ = height;
    }

    Type GetType() const override { return type; }

    SXMediaPlayerError::Type LoadThumbnail(unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                           bool takeLock) override {
        return LoadThumbnailCommon(width, height, colorSpace, bitDepth, numStreams, takeLock);
    }
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int,
                                          SXMediaPlayerImage* image, bool) override {
        // Counted before the failure switch is looked at, so failed attempts are included in the
        // number.
        ++thumbnailsMade;
        if (failThumbnail)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        SXMediaPlayerError::Type status = image->Alloc(width, height, colorSpace, bitDepth, 1);
        return status != SXMediaPlayerError::ERROR_OKAY ? status : image->FillWithNormalizedRGB(0, 1, 0, 1);
    }
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override {
        SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(
            width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
        // The base class fills in the asset first; the picture is added only after that has
        // succeeded and when the caller wants one.
        if (status == SXMediaPlayerError::ERROR_OKAY && imageWanted)
            LendThumbnail(width, height, colorSpace, bitDepth, numStreams, asset);
        return status;
    }

    void SetVerticalFactorRaw(double v) { verticalSF_ = v; }

    Type type = TypeVisualVideo;
    bool failThumbnail = false;
    int thumbnailsMade = 0;
};

using NodePtr = std::unique_ptr<SXMediaPlayerSerializationObject>;

// The caller owns the node. The pointer is null when the text yields no node, so test it before
// use.
inline NodePtr ReadJSON(const std::string& json) {
    return NodePtr(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(json.c_str()));
}

inline std::string ToJSON(SXMediaPlayerSerializationObject* node) {
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    if (!text)
        return "";
    // The text is copied before it goes back through cJSON_free, the counterpart of the allocator
    // it came from. A failed conversion gives an empty string, which callers can test for.
    std::string result(text);
    cJSON_free(text);
    return result;
}

// Rewrites a property-map node (and, recursively, its "BaseClass" child) as
// the older index map: "BaseClass" becomes key 1 and each other key 1025 plus
// its position in the table of the class the node's tag names.
template <typename KeysOf>
void ToIndexMap(SXMediaPlayerSerializationObject* node, KeysOf keysOf, unsigned int version) {
    using Node = SXMediaPlayerSerializationObject;
    Node::PropertyMap props;
    node->GetMap(&props);
    // keysOf returns the key table and its length for a class tag. The third name of a table, at
    // position 2, becomes key 1027.
    const auto [keys, count] = keysOf(node->GetSerializedClassName());
    Node::IndexMap index;
    for (auto& [name, child] : props) {
        unsigned long long key = 0;
        // The base level is converted while it still hangs in the old map; its finished content is
        // then moved below like that of the other children.
        if (name == "BaseClass") {
            key = 1;
            ToIndexMap(child, keysOf, version);
        } else {
            for (int i = 0; i < count; ++i) {
                if (name == keys[i])
                    key = 1025 + i;
            }
        }
        // A name that is not in the table has no index key, so its child is left out of the older
        // form.
        if (key == 0)
            continue;
        // The new map gets fresh nodes instead of the pointers that the old map still holds when
        // SetMap replaces it.
        Node* moved = Node::Create();
        moved->AssumeIdentity(child);
        index[key] = moved;
    }
    const unsigned int keep = node->GetVersion();
    node->SetMap(index);
    // The version is lowered but not raised: asking for 1 on a node of version 0 leaves 0.
    node->SetVersion(version < keep ? version : keep);
}

// Edits the map of a node: `edit` receives a copy of the map whose children
// the caller may delete, replace or add to; the node then holds that map.
template <typename Map, typename Edit>
void EditMap(SXMediaPlayerSerializationObject* node, Edit edit) {
    using Node = SXMediaPlayerSerializationObject;
    Map current, moved;
    node->GetMap(&current);
    for (auto& [key, child] : current) {
        Node* c = Node::Create();
        c->AssumeIdentity(child);
        moved[key] = c;
    }
    edit(moved);
    // Tag and version are read before SetMap and written back after it, so the edited node still
    // names the same class and version and a reader judges just the edited content.
    const std::string tag = node->GetSerializedClassName();
    const unsigned int version = node->GetVersion();
    node->SetMap(moved);
    node->SetSerializedClassName(tag);
    node->SetVersion(version);
}

// Returns a raw pointer because the node is meant to go straight into a map that is handed to
// SetMap; until then the caller owns it.
inline SXMediaPlayerSerializationObject* DoubleNode(double value) {
    SXMediaPlayerSerializationObject* node = SXMediaPlayerSerializationObject::Create();
    node->SetDouble(value);
    return node;
}
