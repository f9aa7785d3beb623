// The keyed queue: first-in first-out order by push, keyed look-ups and
// takes, walks under a held lock, and what it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"

namespace {

namespace E = SXMediaPlayerError;

// The queue learns an element's key through the GetKey override, so the same element type serves
// for text and for number keys.
template <typename Key>
struct Item : SXMediaPlayerKeyedQueueEntry<Key> {
    explicit Item(Key k) : key(std::move(k)) {}
    Key GetKey() const override { return key; }
    Key key;
};

using TextItem = Item<std::string>;
using TextQueue = SXMediaPlayerKeyedQueueHeapObjects<std::string, TextItem>;

// Keys of the queue's elements, oldest first, read by a walk that takes
// nothing.
std::vector<std::string> Walk(TextQueue& queue) {
    // The keys are copied while the lock is held, so the returned list stays valid after other
    // threads change the queue.
    std::vector<std::string> keys;
    TextItem* item = nullptr;
    // The second argument false leaves the element queued, and the third asks GetFront to return
    // with the mutex still locked. That holds on failure too, which is why the empty case below
    // also has to release it.
    if (queue.GetFront(&item, false, true) != E::ERROR_OKAY) {
        std::lock_guard<std::mutex> held(queue.Mutex(), std::adopt_lock);
        return keys;
    }
    // adopt_lock takes over the mutex that GetFront already locked; locking it again on this
    // thread would be undefined for a std::mutex. The guard then unlocks it on return.
    std::lock_guard<std::mutex> held(queue.Mutex(), std::adopt_lock);
    keys.push_back(item->key);
    // The unsynced form does not lock, as the mutex is already held. It moves the cursor by one
    // and fails after the last element, which ends the loop.
    while (queue.GetNextUnsynced(&item) == E::ERROR_OKAY)
        keys.push_back(item->key);
    return keys;
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        for (const char* k : {"a", "b", "c"}) {
            items.push_back(std::make_unique<TextItem>(k));
            TextItem* p = items.back().get();
            // The second argument tells PushBack to lock the mutex itself; it is false only where
            // the caller already holds it.
            ASSERT_EQ(queue.PushBack(p, true), E::ERROR_OKAY);
        }
    }
    // The fixture owns the elements and the queue holds bare pointers. Members are destroyed in
    // reverse order, so the queue goes first and does not outlive the elements it points to.
    std::vector<std::unique_ptr<TextItem>> items;
    TextQueue queue;
};

TEST_F(Fixture, FrontTakesInPushOrderAndStampsCounters) {
    EXPECT_EQ(queue.Size(), 3u);
    // The counter is stamped on the element by PushBack, starts at 0 and goes up by one with each
    // push.
    EXPECT_EQ(items[0]->GetBigCounter(), 0u);
    EXPECT_EQ(items[1]->GetBigCounter(), 1u);
    EXPECT_EQ(items[2]->GetBigCounter(), 2u);
    for (const char* want : {"a", "b", "c"}) {
        TextItem* out = nullptr;
        ASSERT_EQ(queue.GetFront(&out, true, false), E::ERROR_OKAY);
        EXPECT_EQ(out->key, want);
    }
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Size(), 0u);
    // The pointer starts with a known value to show that a failed take leaves the caller's
    // variable as it was.
    TextItem* untouched = items[0].get();
    EXPECT_EQ(queue.GetFront(&untouched, true, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(untouched, items[0].get());
}

TEST_F(Fixture, KeyedTakeAndRepushKeepOrder) {
    TextItem* out = nullptr;
    ASSERT_EQ(queue.Get("b", &out, true, false), E::ERROR_OKAY);
    EXPECT_EQ(out, items[1].get());
    EXPECT_EQ(Walk(queue), (std::vector<std::string>{"a", "c"}));
    // Taking without take leaves it queued.
    ASSERT_EQ(queue.Get("c", &out, false, false), E::ERROR_OKAY);
    EXPECT_EQ(queue.Size(), 2u);
    // A taken element pushed again goes behind every queued one.
    ASSERT_EQ(queue.PushBack(out = items[1].get(), true), E::ERROR_OKAY);
    // The counter goes on from 3 even though only two elements were queued: it counts pushes and
    // is not reused after a take, so a repushed element sorts last.
    EXPECT_EQ(items[1]->GetBigCounter(), 3u);
    EXPECT_EQ(Walk(queue), (std::vector<std::string>{"a", "c", "b"}));
    TextItem* missing = nullptr;
    EXPECT_EQ(queue.Get("zz", &missing, true, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(Fixture, DuplicateKeyIsRefusedAndLeavesQueueAlone) {
    TextItem other("b");
    TextItem* p = &other;
    EXPECT_EQ(queue.PushBack(p, true), E::ERROR_OP_FAILED);
    // An accepted push would have stamped 3 here, so the 0 shows that the refusal came before the
    // element was changed.
    EXPECT_EQ(other.GetBigCounter(), 0u);
    EXPECT_EQ(Walk(queue), (std::vector<std::string>{"a", "b", "c"}));
    TextItem* out = nullptr;
    ASSERT_EQ(queue.Get("b", &out, false, false), E::ERROR_OKAY);
    EXPECT_EQ(out, items[1].get());
}

TEST_F(Fixture, WalkCursorEndsOnKeyedLookupAndRestartsOnFront) {
    TextItem* out = nullptr;
    // GetFront puts the cursor on the first element even when it takes nothing, and GetNext
    // continues from there.
    ASSERT_EQ(queue.GetFront(&out, false, false), E::ERROR_OKAY);
    ASSERT_EQ(queue.GetNext(&out, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, "b");
    ASSERT_EQ(queue.Get("a", &out, false, false), E::ERROR_OKAY);
    EXPECT_EQ(queue.GetNext(&out, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    // GetNext failed, so out still points to the element that the keyed lookup returned.
    EXPECT_EQ(out->key, "a");
    // A failed keyed lookup ends a walk too.
    ASSERT_EQ(queue.GetFront(&out, false, false), E::ERROR_OKAY);
    EXPECT_EQ(queue.Get("zz", &out, false, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(queue.GetNext(&out, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    // Taking the front moves the cursor to the element after it.
    ASSERT_EQ(queue.GetFront(&out, true, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, "a");
    ASSERT_EQ(queue.GetNext(&out, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, "b");
    ASSERT_EQ(queue.GetNext(&out, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, "c");
    EXPECT_EQ(queue.GetNext(&out, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
}

TEST_F(Fixture, SeveralTakesInOneHeldSection) {
    TextItem* out = nullptr;
    ASSERT_EQ(queue.GetFront(&out, true, true), E::ERROR_OKAY);
    {
        // The guard takes over the lock left by GetFront, and the block ends before Walk is
        // called, because Walk locks the mutex itself and would otherwise block on its own thread.
        std::lock_guard<std::mutex> held(queue.Mutex(), std::adopt_lock);
        EXPECT_EQ(out->key, "a");
        ASSERT_EQ(queue.GetUnsynced("c", &out, true), E::ERROR_OKAY);
        TextItem* again = items[0].get();
        // With "a" and "c" taken, this push leaves "b" in front of "a", so the next take gives "b"
        // and only "a" remains.
        ASSERT_EQ(queue.PushBack(again, false), E::ERROR_OKAY);
        ASSERT_EQ(queue.GetFrontUnsynced(&out, true), E::ERROR_OKAY);
        EXPECT_EQ(out->key, "b");
    }
    EXPECT_EQ(Walk(queue), (std::vector<std::string>{"a"}));
}

TEST(KeyedQueue, EmptyQueueAndNullArguments) {
    TextQueue queue;
    TextItem* out = nullptr;
    EXPECT_TRUE(queue.Empty());
    // With no walk started there is no cursor, so GetNext reports the same failure as at the end
    // of a walk.
    EXPECT_EQ(queue.GetNext(&out, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(queue.GetFront(&out, false, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    TextItem a("a");
    TextItem* p = &a;
    ASSERT_EQ(queue.PushBack(p, true), E::ERROR_OKAY);
    // A push into an empty queue starts no walk.
    EXPECT_EQ(queue.GetNext(&out, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(out, nullptr);

    TextItem* none = nullptr;
    // A null element is refused before its key is asked for, as GetKey is a virtual call on the
    // element.
    EXPECT_EQ(queue.PushBack(none, true), E::ERROR_INVALID_ARG);
    EXPECT_EQ(queue.GetFront(nullptr, true, false), E::ERROR_INVALID_ARG);
    EXPECT_EQ(queue.Get("a", nullptr, true, false), E::ERROR_INVALID_ARG);
    EXPECT_EQ(queue.GetNext(nullptr, false), E::ERROR_INVALID_ARG);
    // The refused calls asked for a take, but "a" is still queued: the output pointer is checked
    // before anything is removed.
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(KeyedQueue, FrameIndexKeysAndDestructionFreesNothing) {
    auto queue = std::make_unique<SXMediaPlayerKeyedQueueHeapObjects<unsigned int, Item<unsigned int>>>();
    std::vector<std::unique_ptr<Item<unsigned int>>> items;
    for (unsigned int frame : {30u, 10u, 20u}) {
        items.push_back(std::make_unique<Item<unsigned int>>(frame));
        Item<unsigned int>* p = items.back().get();
        ASSERT_EQ(queue->PushBack(p, true), E::ERROR_OKAY);
    }
    Item<unsigned int>* out = nullptr;
    ASSERT_EQ(queue->GetFront(&out, false, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, 30u);  // push order, not key order
    // A keyed take works in the middle of the order and leaves 30 and 10 queued, so the queue is
    // not empty when it is destroyed below.
    ASSERT_EQ(queue->Get(20u, &out, true, false), E::ERROR_OKAY);
    EXPECT_EQ(out->key, 20u);
    queue.reset();  // the elements stay the caller's; the sanitizer build sees any double free
    EXPECT_EQ(items[0]->key, 30u);
}

}  // namespace
