// Per-channel gain ramps: lookups, node edits, triviality, copies and
// comparison, and concurrent use of one collection.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "kavro/editing/SXMediaPlayerChannelMappedNormalizedRampCollection.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

namespace {

using namespace SXMediaPlayerError;
using Collection = SXMediaPlayerChannelMappedNormalizedRampCollection;

TEST(GainRamps, ValuesPerChannel) {
    Collection ramps;
    double v = 7;
    // A channel without a ramp is refused and the caller's value kept.
    EXPECT_EQ(ramps.GetValue(0, 0.5, &v), ERROR_INVALID_ARG);
    EXPECT_EQ(v, 7);
    unsigned count = 9;
    EXPECT_EQ(ramps.GetNodeCount(0, &count), ERROR_INVALID_ARG);

    EXPECT_EQ(ramps.AddNodeValue(0, 0.0, 0.5), ERROR_OKAY);
    EXPECT_EQ(ramps.AddNodeValue(0, 1.0, 1.0), ERROR_OKAY);
    EXPECT_EQ(ramps.AddNodeValue(1, 0.25, 2.0), ERROR_OKAY);
    struct Case {
        int channel;
        double position;
        Type status;
        double value;
    };
    for (const Case& c : {Case{0, 0.5, ERROR_OKAY, 0.75}, Case{0, 0.0, ERROR_OKAY, 0.5}, Case{0, 1.0, ERROR_OKAY, 1.0},
                          Case{1, 0.9, ERROR_OKAY, 2.0}, Case{0, 1.5, ERROR_INVALID_ARG, 7},
                          Case{2, 0.5, ERROR_INVALID_ARG, 7}, Case{-1, 0.5, ERROR_INVALID_ARG, 7}}) {
        SCOPED_TRACE(testing::Message() << c.channel << " @ " << c.position);
        v = 7;
        EXPECT_EQ(ramps.GetValue(c.channel, c.position, &v), c.status);
        EXPECT_DOUBLE_EQ(v, c.value);
    }
    // The ramp's own refusal passes through; a refused node leaves no
    // channel behind for a new one either way.
    EXPECT_EQ(ramps.AddNodeValue(0, 1.5, 1.0), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.GetNodeCount(0, &count), ERROR_OKAY);
    EXPECT_EQ(count, 2u);
}

TEST(GainRamps, NodeEdits) {
    Collection ramps;
    ramps.AddNodeValue(3, 0.2, 0.0);
    ramps.AddNodeValue(3, 0.6, 1.0);
    double p = 0, v = 0;
    EXPECT_EQ(ramps.SetNodeValue(3, 1, 0.5), ERROR_OKAY);
    EXPECT_EQ(ramps.GetNodeValue(3, 1, &p, &v), ERROR_OKAY);
    EXPECT_EQ(p, 0.6);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(ramps.SetNodeValue(3, 0, 0.7, 2.0, false), ERROR_INVALID_ARG);  // across its neighbour
    EXPECT_EQ(ramps.SetNodeValue(3, 0, 0.4, 2.0, false), ERROR_OKAY);
    EXPECT_EQ(ramps.GetNodeValue(3, 0, &p, &v), ERROR_OKAY);
    EXPECT_EQ(p, 0.4);
    EXPECT_EQ(v, 2.0);
    EXPECT_EQ(ramps.SetNodeValue(3, 5, 1.0), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.SetNodeValue(4, 0, 1.0), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.SetNodeValue(4, 0, 0.5, 1.0, true), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.GetNodeValue(4, 0, &p, &v), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.RemoveNode(3, 0), ERROR_OKAY);
    EXPECT_EQ(ramps.RemoveNode(3, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.RemoveNode(4, 0), ERROR_INVALID_ARG);
    unsigned count = 0;
    EXPECT_EQ(ramps.GetNodeCount(3, &count), ERROR_OKAY);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ramps.RemoveChannel(3), ERROR_OKAY);
    EXPECT_EQ(ramps.RemoveChannel(3), ERROR_INVALID_ARG);
    EXPECT_EQ(ramps.GetValue(3, 0.5, &v), ERROR_INVALID_ARG);

    // The Unsynced twins under the caller's hold of the mutex; the mutex is
    // recursive, so a plain call under the same hold does not deadlock.
    {
        auto hold = ramps.Lock();
        EXPECT_EQ(ramps.AddNodeValueUnsynced(0, 0.5, 0.25), ERROR_OKAY);
        EXPECT_EQ(ramps.SetNodeValueUnsynced(0, 0, 0.5), ERROR_OKAY);
        EXPECT_EQ(ramps.SetNodeValueUnsynced(0, 0, 0.75, 0.5, false), ERROR_OKAY);
        EXPECT_EQ(ramps.GetNodeValueUnsynced(0, 0, &p, &v), ERROR_OKAY);
        EXPECT_EQ(p, 0.75);
        EXPECT_EQ(ramps.GetValue(0, 0.1, &v), ERROR_OKAY);
        EXPECT_EQ(v, 0.5);
        EXPECT_EQ(ramps.RemoveNodeUnsynced(0, 0), ERROR_OKAY);
        EXPECT_EQ(ramps.RemoveChannelUnsynced(0), ERROR_OKAY);
        EXPECT_EQ(ramps.RemoveChannelUnsynced(0), ERROR_INVALID_ARG);
    }
    ramps.AddNodeValue(1, 0.5, 1.0);
    EXPECT_EQ(ramps.Clear(), ERROR_OKAY);
    EXPECT_EQ(ramps.GetNodeCount(1, &count), ERROR_INVALID_ARG);
}

TEST(GainRamps, Triviality) {
    struct Case {
        double value;
        bool trivial;
    };
    for (const Case& c : {Case{1.0, true}, Case{1.0000000005, true}, Case{0.9999999995, true}, Case{1.000000001, false},
                          Case{0.999999999, false}, Case{0.0, false}, Case{2.0, false}}) {
        SCOPED_TRACE(c.value);
        Collection ramps;
        ramps.AddNodeValue(0, 0.0, 1.0);
        ramps.AddNodeValue(1, 0.0, 1.0);
        ramps.AddNodeValue(1, 1.0, c.value);  // the last node of the last channel
        EXPECT_EQ(ramps.IsTrivial(), c.trivial);
    }
    Collection empty;
    EXPECT_TRUE(empty.IsTrivial());
}

TEST(GainRamps, CopiesAndComparison) {
    Collection a;
    a.AddNodeValue(0, 0.0, 0.5);
    a.AddNodeValue(1, 1.0, 0.25);
    Collection b(a);
    EXPECT_TRUE(a == b);
    double v = 0;
    EXPECT_EQ(b.GetValue(1, 0.0, &v), ERROR_OKAY);
    EXPECT_EQ(v, 0.25);
    // The copy has ramps of its own.
    b.SetNodeValue(0, 0, 0.75);
    EXPECT_FALSE(a == b);
    a.GetValue(0, 0.0, &v);
    EXPECT_EQ(v, 0.5);

    Collection c;
    c.AddNodeValue(5, 0.5, 1.0);
    c = a;
    EXPECT_TRUE(c == a);
    EXPECT_EQ(c.GetNodeCount(5, nullptr), ERROR_INVALID_ARG);  // the old channel is gone
    const Collection& same = c;
    c = same;
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(c == c);

    // Same nodes under other channel numbers, or fewer channels, differ.
    Collection shifted;
    shifted.AddNodeValue(1, 0.0, 0.5);
    shifted.AddNodeValue(2, 1.0, 0.25);
    EXPECT_FALSE(a == shifted);
    Collection fewer;
    fewer.AddNodeValue(0, 0.0, 0.5);
    EXPECT_FALSE(a == fewer);
    EXPECT_TRUE(a != fewer);
    EXPECT_TRUE(Collection() == Collection());
}

TEST(GainRamps, SerializationWritesNothing) {
    Collection ramps;
    ramps.AddNodeValue(0, 0.5, 0.5);
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(ramps.Serialize(node.get()), ERROR_OKAY);
    EXPECT_EQ(node->GetLowLevelRepresentationType(), 0);
    EXPECT_EQ(node->GetSerializedClassName(), "");
    EXPECT_EQ(ramps.Deserialize(node.get()), ERROR_OKAY);
    double v = 0;
    EXPECT_EQ(ramps.GetValue(0, 0.5, &v), ERROR_OKAY);  // reading nothing keeps the ramps
    EXPECT_EQ(v, 0.5);
}

TEST(GainRamps, ConcurrentWritersAndReaders) {
    Collection ramps;
    constexpr int kChannels = 4;
    constexpr int kNodes = 200;
    std::vector<std::thread> threads;
    for (int ch = 0; ch < kChannels; ++ch) {
        threads.emplace_back([&ramps, ch] {
            for (int i = 0; i < kNodes; ++i)
                ramps.AddNodeValue(ch, i / double(kNodes), 1.0);
        });
        threads.emplace_back([&ramps, ch] {
            Collection snapshot;
            for (int i = 0; i < kNodes; ++i) {
                double v = 0;
                ramps.GetValue(ch, 0.5, &v);
                snapshot = ramps;
                ramps.IsTrivial();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int ch = 0; ch < kChannels; ++ch) {
        unsigned count = 0;
        EXPECT_EQ(ramps.GetNodeCount(ch, &count), ERROR_OKAY);
        EXPECT_EQ(count, unsigned(kNodes));
    }
    EXPECT_TRUE(ramps.IsTrivial());
}

}  // namespace
