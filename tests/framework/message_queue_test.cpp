/*
 * Checks that a message queue keeps its order and its bounds when handlers call back into it. Each
 * test posts moves whose x is a running number, and its dispatcher compares or records those
 * numbers, so that a lost, repeated or reordered message shows. The dispatchers pump or post again
 * from inside Dispatch, or only count. Those that call back need a pointer to the queue, set after
 * construction because the queue itself is built on the dispatcher.
 */
#include "framework/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vandrel::framework;

namespace {

// Dispatches like a drag: every move pumps the queue again, as a redraw does.
class PumpingDispatcher final : public MessageDispatcher {
public:
    void Dispatch(const Message& message) override
    {
        if (static_cast<int>(message.x) != expected++)
            ++outOfOrder;
        deepest = std::max(deepest, queue->Depth());
        // Re-enters the queue, so the next message is dispatched one level deeper until the
        // queue's depth limit stops the nesting.
        queue->DoEvents();
    }

    MessageQueue* queue = nullptr;
    int expected = 0;
    int outOfOrder = 0;
    int deepest = 0;
};

}

TEST(MessageQueue, AFloodOfNestedPumpsStaysWithinTheDepthBoundAndLosesNothing)
{
    PumpingDispatcher dispatcher;
    MessageQueue queue(dispatcher);
    dispatcher.queue = &queue;
    constexpr int messages = 100000;
    for (int i = 0; i < messages; ++i)
        queue.Post({ MouseAction::Move, static_cast<Single>(i), 0, 1, 0, nullptr });

    queue.DispatchPending();
    EXPECT_EQ(dispatcher.expected, messages);
    EXPECT_EQ(dispatcher.outOfOrder, 0);
    // Equality shows both that the limit was reached and that it was not passed.
    EXPECT_EQ(dispatcher.deepest, MessageQueue::MaxDepth);
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(queue.Depth(), 0);
}

TEST(MessageQueue, PostingWhileDispatchingKeepsTheOrder)
{
    // The first 100 messages add 100 to 199, and those add 200 to 299, where it stops: 300 in all.
    // First in, first out makes them arrive as 0 to 299.
    struct Reposting final : MessageDispatcher {
        void Dispatch(const Message& message) override
        {
            seen.push_back(static_cast<int>(message.x));
            if (message.x < 200)
                queue->Post({ MouseAction::Move, message.x + 100, 0, 0, 0, nullptr });
        }
        MessageQueue* queue = nullptr;
        std::vector<int> seen;
    } dispatcher;
    MessageQueue queue(dispatcher);
    dispatcher.queue = &queue;
    // More than the ring holds at first, so it grows mid-dispatch.
    for (int i = 0; i < 100; ++i)
        queue.Post({ MouseAction::Move, static_cast<Single>(i), 0, 0, 0, nullptr });
    queue.DispatchPending();
    ASSERT_EQ(dispatcher.seen.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(dispatcher.seen[static_cast<size_t>(i)], i);
}

TEST(MessageQueue, PostingBeyondTheBoundFailsAndDropsNothingQueued)
{
    struct Counting final : MessageDispatcher {
        void Dispatch(const Message& message) override
        {
            if (static_cast<size_t>(message.x) != seen++)
                ++outOfOrder;
        }
        size_t seen = 0;
        int outOfOrder = 0;
    } dispatcher;
    MessageQueue queue(dispatcher);
    for (size_t i = 0; i < MessageQueue::MaxPending; ++i)
        ASSERT_TRUE(queue.Post({ MouseAction::Move, static_cast<Single>(i), 0, 1, 0, nullptr }));
    // The refused message has x = -1, so it would upset the count or the order if it had been
    // queued after all.
    EXPECT_FALSE(queue.Post({ MouseAction::Up, -1, 0, 1, 0, nullptr }));
    EXPECT_EQ(queue.Pending(), MessageQueue::MaxPending);

    queue.DispatchPending();
    EXPECT_EQ(dispatcher.seen, MessageQueue::MaxPending);
    EXPECT_EQ(dispatcher.outOfOrder, 0);
    // Pumped, it takes input again.
    EXPECT_TRUE(queue.Post({ MouseAction::Up, static_cast<Single>(MessageQueue::MaxPending), 0, 1, 0, nullptr }));
}
