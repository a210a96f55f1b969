#pragma once

#include "framework/controls.h"
#include "framework/message_queue.h"

#include <functional>

namespace vandrel::framework {

// Delivers pointer messages to the child controls: hit-testing for a press,
// capture from a press to the release, coordinates made relative to the
// receiving element's current position. The control's handlers never hit-test.
//
// Buttons are a mask, 1 left, 2 right, 4 middle. A press or a release carries
// the one button that changed; a move carries the buttons held during it.
// Untargeted messages are in the coordinates of the surface, in twips.
class MouseRouter final : public MessageDispatcher {
public:
    explicit MouseRouter(Surface& surface)
        : m_surface(surface)
    {
    }

    // Every move with no button held, before it is delivered: the control
    // under the pointer (null over none) and the point on the surface.
    std::function<void(Control* hit, Single x, Single y)> onHover;

    // Receives the key and focus messages.
    KeyboardListener* keyboard = nullptr;

    // A handler's run-time error has no caller to return to: it is handed
    // here and the next message is dispatched as usual.
    std::function<void(const RuntimeError&)> onHandlerError;

    void Dispatch(const Message&) override;

    // The topmost visible control under the point that takes the pointer: one
    // with a listener, or a container that none of its children takes it
    // from. Controls without a listener, such as shapes, let it through.
    Control* HitTest(Single x, Single y) const;

    // True from a press until the release of the last held button.
    bool Pressed() const { return m_heldButtons != 0; }
    // The control that receives every event of the current press, or null
    // when the press landed on no control.
    Control* Captured() const { return m_captured; }
    // The rest of the current press goes to no control: a cancelled drag
    // hears nothing more of it.
    void DropCapture() { m_captured = nullptr; }

private:
    void Deliver(Control* target, const Message&, double x, double y);
    void DispatchWheel(const Message&, double x, double y);
    void DispatchKeyboard(const Message&);

    Surface& m_surface;
    Control* m_captured = nullptr;
    int m_heldButtons = 0;
};

}
