#pragma once

#include "framework/controls.h"
#include "framework/limits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vandrel::framework {

// One piece of input from the container. A message without a target is
// routed by hit-testing and pointer capture; one with a target goes straight
// to that element, its coordinates already relative to it.
//
// Besides pointer input the queue carries wheel turns (routed by
// hit-testing at x, y), keys and focus changes (for the control as a whole),
// so that they keep their order with the pointer input around them.
enum class InputKind : uint8_t {
    Pointer,
    Wheel,  // delta in wheel units
    Key,    // key
    Focus   // key is 1 for focus in, 0 for focus out
};

struct Message {
    MouseAction action = MouseAction::Move;
    Single x = 0;
    Single y = 0;
    Integer button = 0;
    Integer shift = 0;
    Control* target = nullptr;
    InputKind kind = InputKind::Pointer;
    double delta = 0;
    Integer key = 0;
};

class MessageDispatcher {
public:
    virtual void Dispatch(const Message&) = 0;

protected:
    ~MessageDispatcher() = default;
};

// The control's message queue: the container posts, `DoEvents` and the outer
// pump dispatch one message at a time, in order.
class MessageQueue {
public:
    // Nested `DoEvents` calls past this depth return at once and leave the
    // rest to the dispatch loops further out, so a flood of queued moves that
    // each redraw cannot grow the stack without bound.
    static constexpr int MaxDepth = 32;

    // Messages waiting at most: 2^18, about 8 MiB. A container pumps long
    // before (every turn of its event loop); one that never does is told so
    // instead of the queue growing without end.
    static constexpr size_t MaxPending = MaxPendingInput;

    explicit MessageQueue(MessageDispatcher& dispatcher)
        : m_dispatcher(dispatcher)
    {
    }

    // Queues the message; false, and nothing queued, when MaxPending
    // messages wait already.
    bool Post(const Message&);
    size_t Pending() const { return m_count; }

    // Dispatches what is pending, re-entrantly: a handler that calls
    // `DoEvents` again dispatches the next messages inside itself.
    void DoEvents();

    // The container's pump: dispatches everything queued, also the messages
    // that nested `DoEvents` calls at the depth bound left behind. Called
    // from inside a handler it is one more `DoEvents`.
    void DispatchPending();

    // How many `DoEvents` and pumps are running, the outermost included.
    int Depth() const { return m_depth; }

    // Called at the start of every `DoEvents`, so a container can post the
    // input it still holds before the queue is dispatched.
    std::function<void()> collectInput;

private:
    bool Take(Message&);

    MessageDispatcher& m_dispatcher;
    // A ring buffer that only grows, so steady-state posting never allocates.
    std::vector<Message> m_ring = std::vector<Message>(64);
    size_t m_head = 0;
    size_t m_count = 0;
    int m_depth = 0;
};

}
