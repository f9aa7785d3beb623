// The engine's overlay handle without an overlay engine: what each operation
// answers, its stored form and its reference count.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"

namespace {

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerTelemetryEntry;
using Node = SXMediaPlayerSerializationObject;

TEST(TelemetryEntry, WithoutOverlayEngine) {
    std::unique_ptr<Entry> e(Entry::Create());
    ASSERT_TRUE(e);
    const std::string stamp = e->GUIDString();
    EXPECT_EQ(stamp.size(), 36u);
    unsigned int index = 0;
    EXPECT_EQ(e->AddFileToTelemetryEntry("/tmp/ride.gpx", &index), ERROR_INVALID_OP);
    EXPECT_NE(e->GUIDString(), stamp);  // renewed whether or not the file loaded
    unsigned int count = 0;
    double value = 0;
    std::string text;
    EXPECT_EQ(e->GetNumberOfTelemetryEntryFiles(&count), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->DeleteFileFromTelemetryEntry(0), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->GetTelemetryEntryJSON(text), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->RenderTelemetryEntry(nullptr, 0, 0, 0), ERROR_INVALID_ARG);  // the image is checked first
    EXPECT_EQ(e->GetTelemetryEntryMinMaxAvgSpeed(&value, &value, &value), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->GetTelemetryEntryDataType(0, &text), ERROR_OKAY);
    EXPECT_EQ(e->GetTelemetryEntrDistanceTravelled(&value), ERROR_OKAY);
    EXPECT_EQ(e->DebugOutput(), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(Entry::Copy(e.get(), true, false), nullptr);
    EXPECT_EQ(Entry::Copy(nullptr, true, false), nullptr);
    std::unique_ptr<Node> node(Node::Create());
    EXPECT_EQ(e->Serialize(node.get()), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->Serialize(nullptr), ERROR_INVALID_ARG);
}

TEST(TelemetryEntry, StoredFormAndCount) {
    std::unique_ptr<Node> node(Node::Create());
    Node::PropertyMap map;
    Node* xml = Node::Create();
    xml->SetString("<TelemetryEntry/>");
    map["XMLString"] = xml;
    node->SetMap(map);
    node->SetSerializedClassName("SXMediaPlayerTelemetryEntry");
    std::unique_ptr<Entry> e(Entry::Create());
    EXPECT_EQ(e->Deserialize(node.get()), ERROR_INVALID_OP);  // the overlay engine is not started
    EXPECT_EQ(Entry::Create(node.get()), nullptr);
    std::unique_ptr<Node> empty(Node::Create());
    EXPECT_EQ(e->Deserialize(empty.get()), ERROR_OP_FAILED);
    EXPECT_EQ(Entry::Create(nullptr), nullptr);

    Entry* counted = Entry::Create();
    EXPECT_EQ(SXMediaPlayerReferenceCountedObject::Retain(counted), 0u);
    EXPECT_EQ(SXMediaPlayerReferenceCountedObject::Release(counted), 0u);
    EXPECT_EQ(SXMediaPlayerReferenceCountedObject::Release(counted),
              SXMediaPlayerReferenceCountedObject::kReleasedAndDestroyed);
}

}  // namespace
