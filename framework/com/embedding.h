#pragma once

// How a container embeds a control: the in-place embedding interfaces of
// a windowless control on a Cairo surface. The container sizes the control, asks it to draw,
// posts pointer input to its message queue and pumps it; the control tells
// the container's site when a frame is due, when the pointer shape changes
// and when a run-time error was raised inside one of its event handlers,
// which has no caller of its own to return to.

#include "framework/com/interfaces.h"

namespace vandrel::framework {
struct DisplayList;
}

namespace vandrel::com {

inline constexpr IID IID_IEmbeddingSite = MakeGuid("{5B0C8E51-3C1E-4D7A-9A2F-6E4B1D0C7A10}");
inline constexpr IID IID_IEmbeddedControl = MakeGuid("{5B0C8E52-3C1E-4D7A-9A2F-6E4B1D0C7A10}");
inline constexpr IID IID_IEmbeddedControl2 = MakeGuid("{5B0C8E53-3C1E-4D7A-9A2F-6E4B1D0C7A10}");
inline constexpr IID IID_IAmbientColorSite = MakeGuid("{5B0C8E54-3C1E-4D7A-9A2F-6E4B1D0C7A10}");
inline constexpr IID IID_IEmbeddedControlDamage = MakeGuid("{5B0C8E58-3C1E-4D7A-9A2F-6E4B1D0C7A10}");
inline constexpr IID IID_IEmbeddedControlFrame = MakeGuid("{5B0C8E59-3C1E-4D7A-9A2F-6E4B1D0C7A10}");

// Implemented by the container.
struct IEmbeddingSite : IUnknown {
    static constexpr IID InterfaceId = IID_IEmbeddingSite;
    using Base = IUnknown;

    // The control's drawing changed since the last Draw: paint soon. Called
    // once per painted frame, not on every change.
    virtual HRESULT OnFrameDue() = 0;
    // The canvas pointer shape: 0 default, 5 four-way, 9 east-west.
    virtual HRESULT OnPointerShapeChanged(LONG shape) = 0;
    // A run-time error raised inside an input handler; the control goes on.
    virtual HRESULT OnHandlerError(LONG number, LPCOLESTR description) = 0;
    // The control is about to dispatch its queue inside a redraw (its
    // DoEvents): post now any input the container still holds, with
    // IEmbeddedControl::PostPointer. Do not paint or pump from here.
    virtual HRESULT OnCollectInput() = 0;

protected:
    ~IEmbeddingSite() = default;
};

// PostPointer (and the testing interface's PostPointerTo) when the control's queue holds as much
// input as it takes (MessageQueue::MaxPending of the control's framework):
// the input was not queued. Pump, then post it again.
inline constexpr HRESULT EMBED_E_INPUTQUEUEFULL = StatusFromBits(0x80040250);

enum class PointerAction : LONG {
    Down = 0,
    Move = 1,
    Up = 2,
    // The second press of a double-click, posted in place of its Down (the
    // release after it is posted as an Up). 3 is no action.
    DoubleClick = 4
};

// Implemented by the control object beside its automation interface.
struct IEmbeddedControl : IUnknown {
    static constexpr IID InterfaceId = IID_IEmbeddedControl;
    using Base = IUnknown;

    // The site is held (AddRef) until replaced or cleared with null.
    virtual HRESULT SetSite(IEmbeddingSite* site) = 0;
    // Sizes the control in twips and raises its Resize event. A run-time
    // error of Resize comes back as its failing status.
    virtual HRESULT SetExtent(LONG widthTwips, LONG heightTwips) = 0;
    virtual HRESULT GetExtent(LONG* widthTwips, LONG* heightTwips) = 0;
    // Draws the whole control into a cairo_t* (user space in pixels of the
    // scale, 1 = 15 twips a pixel); marks the frame painted.
    virtual HRESULT Draw(void* cairoContext, double scale) = 0;
    // Posts pointer input in control twips: button is the button that
    // changed for Down/Up and the held mask (1 left, 2 right, 4 middle) for
    // Move. EMBED_E_INPUTQUEUEFULL when the queue is full.
    virtual HRESULT PostPointer(PointerAction action, float x, float y, SHORT button, SHORT shift) = 0;
    // Dispatches everything posted, in order.
    virtual HRESULT Pump() = 0;
    // Everything the control holds as one JSON text (tables, scalars, child
    // controls, the last sweep), for test and diagnostic containers.
    virtual HRESULT GetDiagnosticState(BSTR* json) = 0;

protected:
    ~IEmbeddedControl() = default;
};

// The keys a container passes on.
enum class KeyCode : LONG {
    Tab = 1,
    Left = 2,
    Right = 3,
    Up = 4,
    Down = 5,
    PageUp = 6,
    PageDown = 7,
    Home = 8,
    Escape = 9,
    // The context-menu key, and F10 (Shift+F10 asks for the menu too); 10
    // is no key.
    Menu = 11,
    F10 = 12
};

// Wheel, keyboard and focus input, beside the pointer input of
// IEmbeddedControl. Posted to the same queue, so everything keeps its order.
struct IEmbeddedControl2 : IEmbeddedControl {
    static constexpr IID InterfaceId = IID_IEmbeddedControl2;
    using Base = IEmbeddedControl;

    // A wheel turn at a point in control twips: delta in Qt's angle units,
    // 120 a notch away from the user; shift 1 with Shift held.
    virtual HRESULT PostWheel(float x, float y, double delta, SHORT shift) = 0;
    virtual HRESULT PostKey(KeyCode key, SHORT shift) = 0;
    // The container gave the control the keyboard focus, or took it away.
    virtual HRESULT PostFocus(BOOL focused) = 0;

protected:
    ~IEmbeddedControl2() = default;
};

// Offered by a site whose container has colours of its own for the system
// colours 0x800000nn (a toolkit's palette, a dark theme). The control asks
// its site for it at every Draw; without it, the classic palette.
struct IAmbientColorSite : IUnknown {
    static constexpr IID InterfaceId = IID_IAmbientColorSite;
    using Base = IUnknown;

    // The container's colour for system colour `index` (the nn of
    // 0x800000nn) as 0x00BBGGRR: S_OK; S_FALSE where it has none.
    virtual HRESULT GetSystemColor(LONG index, OLE_COLOR* color) = 0;

protected:
    ~IAmbientColorSite() = default;
};

// A rectangle of device pixels, right and bottom exclusive.
struct DamageRect {
    LONG left, top, right, bottom;
};

// Drawing only what changed, for a container that keeps the control's pixels
// between frames (a back buffer) and repaints only what differs.
struct IEmbeddedControlDamage : IUnknown {
    static constexpr IID InterfaceId = IID_IEmbeddedControlDamage;
    using Base = IUnknown;

    // As Draw, but only what changed since the last DrawChanged, clipped to
    // it: the target must hold what that call left there. The rectangles
    // that changed, in device pixels of the scale, go to `rects` (at most
    // `capacity`, merged as needed; *count 0 when nothing changed). With
    // `whole` (a new target), or after a change of scale or size,
    // everything is drawn and reported. Marks the frame painted.
    virtual HRESULT DrawChanged(void* cairoContext, double scale, BOOL whole, DamageRect* rects, LONG capacity, LONG* count) = 0;
    // The rectangles DrawChanged would draw now, without drawing: a
    // container asks the window system to repaint them and draws at its
    // paint, at most once a displayed frame.
    virtual HRESULT GetChanged(double scale, DamageRect* rects, LONG capacity, LONG* count) = 0;

protected:
    ~IEmbeddedControlDamage() = default;
};

// The frame itself, for a container in the same module that plays it with a
// drawing library of its own (the browser's canvas).
struct IEmbeddedControlFrame : IUnknown {
    static constexpr IID InterfaceId = IID_IEmbeddedControlFrame;
    using Base = IUnknown;

    // The whole control at a scale as a display list (framework/
    // display_list.h), with the site's system colours; marks the frame
    // painted. The list stays the control's: valid until the next call, a
    // change of the control or its release.
    virtual HRESULT GetFrame(double scale, const vandrel::framework::DisplayList** frame) = 0;

protected:
    ~IEmbeddedControlFrame() = default;
};

}
