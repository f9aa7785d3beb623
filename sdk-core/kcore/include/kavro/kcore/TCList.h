// A doubly linked queue of element pointers. The queue owns its elements:
// Truncate() and the destructor delete whatever is still queued.
#pragma once

namespace TCList {

// PutTail paired with GetHead gives first-in, first-out order, while PutHead lets an element jump
// the queue. No lock is taken here, so threads sharing a list must serialise their calls, as
// EventThreadBase does with mLock.
template <class T>
class FIFOList {
public:
    struct Node {
        T* element;
        Node* next;
        Node* prev;
    };

    FIFOList() = default;
    // With arrayMode true, Truncate uses delete[], so elements must come from new[]; otherwise
    // they must come from plain new.
    explicit FIFOList(bool arrayMode) : mArrayMode(arrayMode) {}
    FIFOList(const FIFOList&) = delete;
    FIFOList& operator=(const FIFOList&) = delete;
    virtual ~FIFOList() { Truncate(); }

    // A stored null would make GetHead's result look like an empty queue.
    void PutTail(T* element) {
        Node* n = new Node{element, nullptr, mTail};
        if (mTail) {
            mTail->next = n;
        } else {
            mHead = n;
        }
        mTail = n;
        mCursor = n;
        ++mCount;
    }

    void PutHead(T* element) {
        Node* n = new Node{element, mHead, nullptr};
        if (mHead) {
            mHead->prev = n;
        } else {
            mTail = n;
        }
        mHead = n;
        mCursor = n;
        ++mCount;
    }

    // Unlinks the head node and returns its element; null when empty.
    T* GetHead() {
        Node* n = mHead;
        if (!n) {
            return nullptr;
        }
        mHead = n->next;
        if (mHead) {
            mHead->prev = nullptr;
        } else {
            mTail = nullptr;
        }
        // Clears the cursor before its node is freed, so it cannot dangle.
        if (mCursor == n) {
            mCursor = nullptr;
        }
        --mCount;
        // Only the node is freed; the caller now owns the element.
        T* e = n->element;
        delete n;
        return e;
    }

    virtual void Truncate() {
        Node* n = mHead;
        while (n) {
            Node* next = n->next;
            if (mArrayMode) {
                delete[] n->element;
            } else {
                delete n->element;
            }
            delete n;
            n = next;
        }
        // Resetting everything lets the destructor run after an explicit Truncate without deleting
        // twice.
        mHead = mTail = mCursor = nullptr;
        mCount = 0;
    }

    int Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

private:
    Node* mHead = nullptr;
    Node* mTail = nullptr;
    Node* mCursor = nullptr;
    int mCount = 0;
    bool mArrayMode = false;
};

}  // namespace TCList
