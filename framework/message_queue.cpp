#include "framework/message_queue.h"

namespace vandrel::framework {

bool MessageQueue::Post(const Message& message)
{
    if (m_count >= MaxPending)
        return false;
    if (m_count == m_ring.size()) {
        std::vector<Message> larger(m_ring.size() * 2);
        for (size_t i = 0; i < m_count; ++i)
            larger[i] = m_ring[(m_head + i) % m_ring.size()];
        m_ring = std::move(larger);
        m_head = 0;
    }
    m_ring[(m_head + m_count) % m_ring.size()] = message;
    ++m_count;
    return true;
}

bool MessageQueue::Take(Message& message)
{
    if (m_count == 0)
        return false;
    message = m_ring[m_head];
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    return true;
}

void MessageQueue::DoEvents()
{
    if (m_depth >= MaxDepth)
        return;
    ++m_depth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard { m_depth };
    if (collectInput)
        collectInput();
    Message message;
    while (Take(message))
        m_dispatcher.Dispatch(message);
}

void MessageQueue::DispatchPending()
{
    // At the top level the loop of `DoEvents` only ends on an empty queue:
    // calls deeper down that return at the bound leave their messages to it.
    DoEvents();
}

}
