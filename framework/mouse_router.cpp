/*
 * Cleans each message of non-finite coordinates, splits by kind and ends in at most one listener
 * or keyboard call. Untargeted pointer input finds its control by hit-testing or from the capture,
 * updates the held-button mask, and then goes to Deliver in coordinates relative to that control.
 * Wheel turns and keys branch off early and leave the press state alone. A RuntimeError from a
 * handler stops here and goes to onHandlerError, so the loop that dispatches messages carries on.
 */
#include "framework/mouse_router.h"

#include <cfloat>
#include <cmath>

namespace vandrel::framework {

namespace {

constexpr int AllButtons = 1 | 2 | 4;

// Container input is untrusted: a NaN becomes 0 and an infinity the largest
// float, so handlers only ever see finite coordinates.
double Sanitized(double coordinate)
{
    if (std::isnan(coordinate))
        return 0;
    // Finite values beyond float range are clamped too. In Deliver, x = 3e38 less a left of -3e38
    // gives 6e38, which a Single cannot hold.
    return std::fmax(-FLT_MAX, std::fmin(FLT_MAX, coordinate));
}

// The position of the control's top-left corner on the surface, from the
// positions it and its enclosing controls hold now.
void SurfaceOrigin(const Control& control, double& left, double& top)
{
    left = control.Left();
    top = control.Top();
    // Ends at the first parent that is not itself a control. A child at (100, 50) inside a control
    // at (300, 200) comes out at (400, 250).
    for (const Container* parent = &control.Parent(); auto* enclosing = dynamic_cast<const Control*>(parent); parent = &enclosing->Parent()) {
        left += enclosing->Left();
        top += enclosing->Top();
    }
}

Control* HitTestIn(const Container& container, double x, double y)
{
    const auto& children = container.Children();
    // Later children lie over earlier ones, so the walk runs backwards and the first hit wins.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        Control& control = **child;
        if (!control.Visible())
            continue;
        double left = control.Left();
        double top = control.Top();
        // Right and bottom edges are excluded, so neighbours never share a point: left 100 and
        // width 50 take x from 100 to just below 150.
        if (!(x >= left && x < left + control.Width() && y >= top && y < top + control.Height()))
            continue;
        if (auto* inner = dynamic_cast<const Container*>(&control)) {
            if (Control* hit = HitTestIn(*inner, x - left, y - top))
                return hit;
            // The container is the hit even without a listener, so it hides what lies beneath it.
            return &control;
        }
        if (control.Listener())
            return &control;
    }
    return nullptr;
}

}

Control* MouseRouter::HitTest(Single x, Single y) const
{
    return HitTestIn(m_surface, Sanitized(x), Sanitized(y));
}

void MouseRouter::Dispatch(const Message& message)
{
    double x = Sanitized(message.x);
    double y = Sanitized(message.y);

    switch (message.kind) {
    case InputKind::Pointer:
        break;
    case InputKind::Wheel:
        DispatchWheel(message, x, y);
        return;
    case InputKind::Key:
    case InputKind::Focus:
        DispatchKeyboard(message);
        return;
    }

    // A targeted message neither consults nor changes the capture and the held buttons.
    if (message.target) {
        Deliver(message.target, message, x, y);
        return;
    }

    // Capture changes before the handler runs: a handler that pumps messages
    // (a redraw does) must see the press already begun or ended.
    Control* target = nullptr;
    int changed = message.button & AllButtons;
    switch (message.action) {
    case MouseAction::Down:
        // Further buttons join the press under way. Left down on A, right down, left up, right up
        // takes the mask through 1, 3, 2, 0, and A receives all four.
        if (Pressed()) {
            target = m_captured;
        } else {
            target = HitTest(static_cast<Single>(x), static_cast<Single>(y));
            // A press naming none of the three buttons leaves the mask at 0, so it must not leave
            // a capture behind either.
            m_captured = changed ? target : nullptr;
        }
        m_heldButtons |= changed;
        break;
    case MouseAction::Move:
        target = Pressed() ? m_captured : HitTest(static_cast<Single>(x), static_cast<Single>(y));
        // Both masks must be empty: a button held since before the pointer arrived shows only in
        // the message.
        if (!Pressed() && (message.button & AllButtons) == 0 && onHover) {
            try {
                onHover(target, static_cast<Single>(x), static_cast<Single>(y));
            } catch (const RuntimeError& error) {
                if (onHandlerError)
                    onHandlerError(error);
            }
        }
        break;
    case MouseAction::DoubleClick:
        // Takes no capture: the release after it finds its own target.
        target = Pressed() ? nullptr : HitTest(static_cast<Single>(x), static_cast<Single>(y));
        break;
    case MouseAction::Up:
        if (Pressed()) {
            target = m_captured;
            // The target is read before the capture is cleared, so the last release still reaches
            // the pressed control.
            m_heldButtons &= ~changed;
            if (!Pressed())
                m_captured = nullptr;
        } else {
            target = HitTest(static_cast<Single>(x), static_cast<Single>(y));
        }
        break;
    }
    if (!target)
        return;
    double left, top;
    // Computed after onHover, which may have moved the control.
    SurfaceOrigin(*target, left, top);
    Deliver(target, message, x - left, y - top);
}

void MouseRouter::Deliver(Control* target, const Message& message, double x, double y)
{
    MouseListener* listener = target->Listener();
    if (!listener)
        return;
    try {
        listener->OnMouse(message.action, target->Index(), message.button, message.shift, static_cast<Single>(Sanitized(x)), static_cast<Single>(Sanitized(y)));
    } catch (const RuntimeError& error) {
        if (onHandlerError)
            onHandlerError(error);
    }
}

void MouseRouter::DispatchWheel(const Message& message, double x, double y)
{
    // A wheel turn during a press would edit under a drag in progress.
    if (Pressed())
        return;
    // The position serves only the hit-test; OnWheel receives none. A hit without a listener drops
    // the turn instead of offering it to an enclosing control.
    Control* target = message.target ? message.target : HitTest(static_cast<Single>(x), static_cast<Single>(y));
    if (!target || !target->Listener())
        return;
    try {
        target->Listener()->OnWheel(target->Index(), message.shift, message.delta);
    } catch (const RuntimeError& error) {
        if (onHandlerError)
            onHandlerError(error);
    }
}

void MouseRouter::DispatchKeyboard(const Message& message)
{
    if (!keyboard)
        return;
    try {
        // Key codes outside the two ranges are dropped silently, before any cast to Key.
        if (message.kind == InputKind::Focus)
            keyboard->OnFocus(message.key != 0);
        else if ((message.key >= static_cast<Integer>(Key::Tab) && message.key <= static_cast<Integer>(Key::Escape))
            || (message.key >= static_cast<Integer>(Key::Menu) && message.key <= static_cast<Integer>(Key::F10)))
            keyboard->OnKey(static_cast<Key>(message.key), message.shift);
    } catch (const RuntimeError& error) {
        if (onHandlerError)
            onHandlerError(error);
    }
}

}
