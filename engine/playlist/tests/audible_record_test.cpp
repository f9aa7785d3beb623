// The audible render record and its nodes: defaults, ownership of the nodes
// and the nodes' debug lines.
#include <gtest/gtest.h>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"

namespace {

using Node = SXMediaPlayerPlayListRenderInfoAudibleNode;

// One node serves for both debug forms: it prints as silence while fileName is empty and as clip
// audio once a name is set.
TEST(AudibleRecord, DefaultsAndDebugLines) {
    Node node;
    EXPECT_TRUE(node.fileName.empty());
    EXPECT_EQ(node.clipGUID, SXMediaPlayerCrossPlatformGUID::NULLGUID);
    EXPECT_EQ(node.clipGain, 1.0);
    EXPECT_EQ(node.startGain, 1.0);
    EXPECT_EQ(node.endGain, 1.0);
    EXPECT_TRUE(node.pitchCorrectRetimedAudio);
    EXPECT_EQ(node.chunk, nullptr);
    EXPECT_TRUE(node.gainRamps.IsTrivial());
    EXPECT_EQ(node.requestedNumChannels, 0u);

    node.numFrames = 1601;
    node.sampleRate = 48000;
    testing::internal::CaptureStdout();
    node.DebugOutput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tSilence - NumFrames:1601  SampleRate:48000\n");

    node.fileName = "/clips/a b.mp4";
    node.startFrame = -3;
    // The expected 0.76 shows that the gain is printed with two decimals.
    node.clipGain = 0.755;
    testing::internal::CaptureStdout();
    node.DebugOutput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\tClip Audio - FileName:/clips/a b.mp4  FrameIndex:-3  NumFrames:1601  SampleRate:48000 "
              "ClipGain:0.76\n");
}

// The record lives on the heap so that its deletion is a step of the test. The nodes are never
// deleted here, since the record owns them.
TEST(AudibleRecord, OwnsItsNodes) {
    auto* record = new SXMediaPlayerPlayListRenderInfoAudible;
    EXPECT_TRUE(record->initialised);
    EXPECT_EQ(record->GetKey(), 0u);
    record->SetPlayListFrameIndex(42);
    unsigned index = 0;
    EXPECT_EQ(record->GetPlayListFrameIndex(&index), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(index, 42u);
    EXPECT_EQ(record->GetKey(), 42u);
    EXPECT_EQ(record->GetPlayListFrameIndex(nullptr), SXMediaPlayerError::ERROR_INVALID_ARG);
    for (int i = 0; i < 3; ++i) {
        record->nodes.push_back(new Node);
        record->nodes.back()->gainRamps.AddNodeValue(i, 0.5, 0.25);
    }
    // The lock is released before the record goes, because POSIX leaves destroying a locked mutex
    // undefined.
    pthread_mutex_lock(&record->lock);
    EXPECT_EQ(record->nodes.size(), 3u);
    pthread_mutex_unlock(&record->lock);
    delete record;  // the sanitizer build sees every node go with it
}

// Pushing takes the address of the caller's pointer. Success moves ownership to the record and
// sets that pointer to null, so the caller can't use or free the node by mistake.
TEST(AudibleRecord, PushPopAndClear) {
    SXMediaPlayerPlayListRenderInfoAudible record;
    EXPECT_EQ(record.PushBackRenderInfoAudibleNode(nullptr, true), SXMediaPlayerError::ERROR_INVALID_ARG);
    // A null address and a pointer that is itself null are separate cases with the same status.
    Node* none = nullptr;
    EXPECT_EQ(record.PushBackRenderInfoAudibleNode(&none, true), SXMediaPlayerError::ERROR_INVALID_ARG);
    EXPECT_EQ(record.PopFrontRenderInfoAudibleNode(true), SXMediaPlayerError::ERROR_OP_FAILED);
    // The middle count differs from its neighbours, so finding 1602 at the front proves that the
    // pop removed the oldest node.
    for (uint32_t frames : {1601u, 1602u, 1601u}) {
        Node* node = new Node;
        node->numFrames = frames;
        ASSERT_EQ(record.PushBackRenderInfoAudibleNode(&node, true), SXMediaPlayerError::ERROR_OKAY);
        EXPECT_EQ(node, nullptr);
    }
    ASSERT_EQ(record.PopFrontRenderInfoAudibleNode(true), SXMediaPlayerError::ERROR_OKAY);
    ASSERT_EQ(record.nodes.size(), 2u);
    EXPECT_EQ(record.nodes.front()->numFrames, 1602u);
    // The lock is free again after every operation.
    ASSERT_EQ(pthread_mutex_trylock(&record.lock), 0);
    // A successful trylock holds the mutex, so it has to be given back before the record is used
    // again.
    pthread_mutex_unlock(&record.lock);

    // The frame index and sample count are made nonzero first, so that Clear has something to
    // reset.
    record.SetPlayListFrameIndex(9);
    record.numAudioSamples = 1602;
    record.Clear(true);
    EXPECT_TRUE(record.nodes.empty());
    EXPECT_EQ(record.numAudioSamples, 0u);
    EXPECT_EQ(record.GetKey(), 0u);
}

}  // namespace
