#pragma once

#include "framework/controls.h"
#include "framework/message_queue.h"
#include "framework/site.h"

namespace framework {

// Delivers pointer messages to the child controls: hit-testing for a press,
// capture from a press to the release, coordinates made relative to the
// receiving element's current position. The control's handlers never hit-test.
class MouseRouter final : public MessageDispatcher {
public:
    explicit MouseRouter(Surface& surface)
        : m_surface(surface)
    {
    }

    void SetSite(ControlSite* site) { m_site = site; }
    void Dispatch(const Message&) override;

    Control* Captured() const { return m_captured; }

private:
    Surface& m_surface;
    ControlSite* m_site = nullptr;
    Control* m_captured = nullptr;
};

}
