#pragma once

// A window on the X server through XCB, drawn with Cairo: what an X11
// container needs and no more. It reports sizes, input and paints to a
// listener in window pixels and leaves what they mean to the container; it
// may be a child of a window it did not make (a plugin host's).

#include "framework/com/embedding.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vandrel::x11 {

enum class Key {
    Tab,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    Escape,
    Menu,
    Other,
};

// Pointer actions are the control's own, as every container posts them.
using vandrel::com::PointerAction;

// A left press as the window saw it: the server's time (ms) and where.
struct Press {
    uint32_t time = 0;
    int x = 0, y = 0;
};

// Whether `second` completes a double-click begun by `first`: within 400 ms
// and 4 pixels either way of it, the usual desktop settings.
bool IsDoubleClick(const Press& first, const Press& second);

class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void OnResize(int width, int height) = 0;
    // Draws the whole window; the context is clipped to what needs it.
    virtual void OnPaint(cairo_t*, int width, int height) = 0;
    // button: 1 left, 2 middle, 3 right. The second left press of a
    // double-click comes as DoubleClick instead of Down.
    virtual void OnPointer(PointerAction, double x, double y, int button, bool shift) = 0;
    // notches > 0: away from the user.
    virtual void OnWheel(double x, double y, double notches, bool shift) = 0;
    virtual void OnKey(Key, bool shift) = 0;
    virtual void OnFocus(bool focused) = 0;
    // The window manager asked a top-level window to close.
    virtual void OnCloseRequest() { }
};

class Window {
public:
    // A window of width x height pixels, top-level (parent 0) or a child of
    // parent; nothing where the display cannot be reached, with why in error.
    static std::unique_ptr<Window> Open(WindowListener&, uint32_t parent, int width, int height, const std::string& title,
        std::string& error, const char* display = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    uint32_t Id() const;
    // The connection's file descriptor, for a loop that waits on it.
    int FileDescriptor() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Resize(int width, int height);
    // The next Pump paints.
    void Invalidate();
    // Handles every event waiting and paints if due; never blocks. False once
    // the connection to the server is lost.
    bool Pump();
    // Waits until the server has carried out everything sent so far.
    void Sync();

private:
    struct Connection;
    Window(WindowListener&, std::unique_ptr<Connection>);
    void Paint();
    void Handle(const void* event);

    WindowListener& m_listener;
    std::unique_ptr<Connection> m_connection;
    int m_width = 0, m_height = 0;
    bool m_paintDue = true;
    // The last left press that was not itself the end of a double-click.
    std::optional<Press> m_firstPress;
    // Drawing before the server has shown the window would be lost.
    bool m_exposed = false;
};

}
