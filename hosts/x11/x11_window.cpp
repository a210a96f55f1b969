/*
 * Opens an X11 window over its own XCB connection, turns the server's events into listener calls
 * and paints through a Cairo surface. Window::Open builds everything into a Connection, whose
 * destructor also cleans up after a failure halfway. The owner's loop then calls Pump, which
 * drains the event queue through Handle and afterwards paints at most once. Handle and Invalidate
 * only mark a paint as due, and none happens before the first Expose event. Sizes follow what the
 * server reports, not what Resize asked for.
 */
#include "hosts/x11/x11_window.h"

#include <cairo-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vandrel::x11 {

namespace {

// X keysyms of the keys the control takes.
constexpr xcb_keysym_t KeyTab = 0xff09, KeyLeftTab = 0xfe20, KeyLeft = 0xff51, KeyUp = 0xff52, KeyRight = 0xff53,
                       KeyDown = 0xff54, KeyPageUp = 0xff55, KeyPageDown = 0xff56, KeyHome = 0xff50, KeyEscape = 0xff1b,
                       KeyMenu = 0xff67;

Key KeyOf(xcb_keysym_t symbol)
{
    switch (symbol) {
    case KeyTab:
    case KeyLeftTab:
        return Key::Tab;
    case KeyLeft:
        return Key::Left;
    case KeyRight:
        return Key::Right;
    case KeyUp:
        return Key::Up;
    case KeyDown:
        return Key::Down;
    case KeyPageUp:
        return Key::PageUp;
    case KeyPageDown:
        return Key::PageDown;
    case KeyHome:
        return Key::Home;
    case KeyEscape:
        return Key::Escape;
    case KeyMenu:
        return Key::Menu;
    default:
        return Key::Other;
    }
}

// Searches each depth of the screen for the visual with this id, because Cairo needs the full
// description and not just the id. The pointer leads into the connection's setup data, so it is
// valid only while the connection is open. Null if no depth lists the id.
xcb_visualtype_t* VisualOf(const xcb_screen_t& screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

// Waits for a round trip to the server. The 0 asks it to create the atom if it does not exist yet;
// without a reply the result is XCB_ATOM_NONE, and freeing the null reply is harmless.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}

struct Window::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_key_symbols_t* symbols = nullptr;
    cairo_surface_t* surface = nullptr;
    xcb_atom_t protocols = XCB_ATOM_NONE, deleteWindow = XCB_ATOM_NONE;

    // Releases in reverse order of creation: the surface draws on the window and the window
    // belongs to the connection, so the connection goes last. Each step tolerates a member that
    // Open never reached.
    ~Connection()
    {
        if (surface)
            cairo_surface_destroy(surface);
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (connection) {
            // The flush sends the destroy request before the connection closes.
            if (window)
                xcb_destroy_window(connection, window);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
    }
};

// Example of a wrap: a first press at 4294967196 and a second at 100 give an elapsed time of 200
// ms, which passes.
bool IsDoubleClick(const Press& first, const Press& second)
{
    // Unsigned: a time that wrapped round still subtracts right.
    const uint32_t elapsed = second.time - first.time;
    // The bounds are inclusive and the area is a square: 4 pixels off in both directions still
    // counts, 5 in either does not.
    return elapsed <= 400 && std::abs(second.x - first.x) <= 4 && std::abs(second.y - first.y) <= 4;
}

std::unique_ptr<Window> Window::Open(WindowListener& listener, uint32_t parent, int width, int height, const std::string& title,
    std::string& error, const char* display)
{
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; the
    // destructor then disconnects it, as XCB requires.
    if (xcb_connection_has_error(connection->connection)) {
        error = "cannot reach the X display";
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection->connection);
    auto screens = xcb_setup_roots_iterator(setup);
    // The display string chooses the screen. If the number lies beyond the list, rem reaches 0 and
    // the check below reports it.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        error = "the X display has no screen";
        return nullptr;
    }
    const xcb_screen_t& screen = *screens.data;
    // A child takes its parent's visual and depth (a toolkit's window may
    // have other ones than the screen's), which X requires of it.
    xcb_visualid_t visualId = screen.root_visual;
    if (parent) {
        // The reply is null if the parent's id names no window, which catches a stale or wrong id
        // before anything is created.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection->connection,
            xcb_get_window_attributes(connection->connection, parent), nullptr);
        if (!attributes) {
            error = "the parent window does not exist";
            return nullptr;
        }
        visualId = attributes->visual;
        std::free(attributes);
    }
    xcb_visualtype_t* visual = VisualOf(screen, visualId);
    if (!visual) {
        error = "the X screen's visual is not described";
        return nullptr;
    }
    // X refuses a window of zero width or height, and the sizes are cast to 16 bits below: 0
    // becomes 1 and 40000 becomes 32767.
    width = std::clamp(width, 1, 32767);
    height = std::clamp(height, 1, 32767);
    connection->window = xcb_generate_id(connection->connection);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    // The values must stand in the order of their mask bits, the background pixel before the event
    // mask.
    const uint32_t values[] = { screen.black_pixel,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
            | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE };
    const xcb_void_cookie_t created = xcb_create_window_checked(connection->connection, XCB_COPY_FROM_PARENT, connection->window,
        parent ? parent : screen.root, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visualId, mask, values);
    // Waiting for the check reports a refusal here, as an error text, instead of as an error event
    // in the queue later.
    if (xcb_generic_error_t* failure = xcb_request_check(connection->connection, created)) {
        error = "the X server refused the window (error " + std::to_string(failure->error_code) + ")";
        std::free(failure);
        // The id never became a window, so it is cleared to keep the destructor from destroying
        // it.
        connection->window = 0;
        return nullptr;
    }
    xcb_change_property(connection->connection, XCB_PROP_MODE_REPLACE, connection->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<uint32_t>(title.size()), title.data());
    // Only a top-level window deals with the window manager. Announcing WM_DELETE_WINDOW makes a
    // click on the close button arrive as a client message that Handle passes to OnCloseRequest.
    if (!parent) {
        connection->protocols = Atom(connection->connection, "WM_PROTOCOLS");
        connection->deleteWindow = Atom(connection->connection, "WM_DELETE_WINDOW");
        xcb_change_property(connection->connection, XCB_PROP_MODE_REPLACE, connection->window, connection->protocols, XCB_ATOM_ATOM,
            32, 1, &connection->deleteWindow);
    }
    connection->symbols = xcb_key_symbols_alloc(connection->connection);
    connection->surface = cairo_xcb_surface_create(connection->connection, connection->window, visual, width, height);
    if (cairo_surface_status(connection->surface) != CAIRO_STATUS_SUCCESS) {
        error = "Cairo cannot draw on the window";
        return nullptr;
    }
    xcb_map_window(connection->connection, connection->window);
    xcb_flush(connection->connection);
    std::unique_ptr<Window> window(new Window(listener, std::move(connection)));
    // Set before any event is handled, so a first ConfigureNotify with the same size is not
    // reported as a resize.
    window->m_width = width;
    window->m_height = height;
    return window;
}

Window::Window(WindowListener& listener, std::unique_ptr<Connection> connection)
    : m_listener(listener)
    , m_connection(std::move(connection))
{
}

// Defined here because deleting the Connection needs its full type, which the header only
// declares.
Window::~Window() = default;

uint32_t Window::Id() const
{
    return m_connection->window;
}

// Call Pump before waiting on the descriptor: waiting for a reply, as Sync does, may already have
// moved events from the socket into XCB's queue, and Invalidate sends nothing that would wake the
// loop.
int Window::FileDescriptor() const
{
    return xcb_get_file_descriptor(m_connection->connection);
}

// Only asks the server. Width() and Height() keep the old size until Pump handles the
// ConfigureNotify that answers.
void Window::Resize(int width, int height)
{
    width = std::clamp(width, 1, 32767);
    height = std::clamp(height, 1, 32767);
    const uint32_t size[] = { static_cast<uint32_t>(width), static_cast<uint32_t>(height) };
    xcb_configure_window(m_connection->connection, m_connection->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(m_connection->connection);
}

void Window::Invalidate()
{
    m_paintDue = true;
}

bool Window::Pump()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->connection)) {
        Handle(event);
        std::free(event);
    }
    // Tested after the loop, so events that arrived before the connection broke are still
    // delivered.
    if (xcb_connection_has_error(m_connection->connection))
        return false;
    // Painting after the queue is empty merges many exposures and resizes into one frame at the
    // latest size. Until the first Expose the paint stays due.
    if (m_paintDue && m_exposed)
        Paint();
    return true;
}

void Window::Sync()
{
    // The focus itself does not matter: the server handles a connection's requests in order, so
    // any reply proves the earlier ones are done.
    std::free(xcb_get_input_focus_reply(m_connection->connection, xcb_get_input_focus(m_connection->connection), nullptr));
}

void Window::Paint()
{
    // Cleared before the listener draws, so an Invalidate made inside OnPaint asks for another
    // frame at the next Pump.
    m_paintDue = false;
    cairo_t* context = cairo_create(m_connection->surface);
    // Drawn off screen first, so the window never shows half a frame.
    cairo_push_group(context);
    m_listener.OnPaint(context, m_width, m_height);
    cairo_pop_group_to_source(context);
    // SOURCE replaces the window's old pixels instead of blending the group over them.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_destroy(context);
    // Cairo may hold drawing back; it must reach XCB's buffer before xcb_flush sends that buffer
    // to the server.
    cairo_surface_flush(m_connection->surface);
    xcb_flush(m_connection->connection);
}

void Window::Handle(const void* generic)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    // The top bit marks events sent by another client, such as the window manager's close message;
    // masking it off treats them like the server's own.
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
        m_exposed = true;
        m_paintDue = true;
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(generic);
        // ConfigureNotify also reports moves, which leave the size alone and need no new frame.
        if (configure->window != m_connection->window || (configure->width == m_width && configure->height == m_height))
            break;
        m_width = std::max<int>(1, configure->width);
        m_height = std::max<int>(1, configure->height);
        // Cairo does not learn of the new size by itself and would go on drawing to the old
        // bounds.
        cairo_xcb_surface_set_size(m_connection->surface, m_width, m_height);
        m_listener.OnResize(m_width, m_height);
        m_paintDue = true;
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* button = static_cast<const xcb_button_press_event_t*>(generic);
        const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
        const bool shift = button->state & XCB_MOD_MASK_SHIFT;
        // Buttons 4 and 5 are the wheel's notches, pressed and released at once.
        if (button->detail == 4 || button->detail == 5) {
            if (press)
                m_listener.OnWheel(button->event_x, button->event_y, button->detail == 4 ? 1 : -1, shift);
            break;
        }
        if (button->detail >= 1 && button->detail <= 3) {
            PointerAction action = press ? PointerAction::Down : PointerAction::Up;
            if (press) {
                // X does not move the focus on a click by itself. If the window stops being
                // viewable, the focus reverts to its parent.
                xcb_set_input_focus(m_connection->connection, XCB_INPUT_FOCUS_PARENT, m_connection->window, XCB_CURRENT_TIME);
                const Press now { button->time, button->event_x, button->event_y };
                if (button->detail != 1) {
                    // A middle or right press between two left ones breaks the pair.
                    m_firstPress.reset();
                } else if (m_firstPress && IsDoubleClick(*m_firstPress, now)) {
                    action = PointerAction::DoubleClick;
                    // Forgotten, so a third quick press comes as Down and starts a new pair; three
                    // quick clicks give Down, DoubleClick, Down.
                    m_firstPress.reset();
                } else {
                    m_firstPress = now;
                }
            }
            m_listener.OnPointer(action, button->event_x, button->event_y, button->detail, shift);
        }
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = static_cast<const xcb_motion_notify_event_t*>(generic);
        // One button is reported even if several are held: left before right before middle, and 0
        // when none is down.
        const int button = motion->state & XCB_BUTTON_MASK_1 ? 1 : motion->state & XCB_BUTTON_MASK_3 ? 3
            : motion->state & XCB_BUTTON_MASK_2                                                      ? 2
                                                                                                     : 0;
        m_listener.OnPointer(PointerAction::Move, motion->event_x, motion->event_y, button, motion->state & XCB_MOD_MASK_SHIFT);
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* key = static_cast<const xcb_key_press_event_t*>(generic);
        // Column 0 is the key's symbol without modifiers, so Shift+Tab normally arrives as Tab
        // with the shift flag set.
        const xcb_keysym_t symbol = xcb_key_symbols_get_keysym(m_connection->symbols, key->detail, 0);
        m_listener.OnKey(KeyOf(symbol), key->state & XCB_MOD_MASK_SHIFT);
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        m_listener.OnFocus((event->response_type & 0x7f) == XCB_FOCUS_IN);
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* message = static_cast<const xcb_client_message_event_t*>(generic);
        // A child window leaves protocols at XCB_ATOM_NONE, so a message with a real type never
        // matches there.
        if (message->type == m_connection->protocols && message->data.data32[0] == m_connection->deleteWindow)
            m_listener.OnCloseRequest();
        break;
    }
    case XCB_MAPPING_NOTIFY:
        // Reloads the key table after a layout change; otherwise later key presses would be looked
        // up in the old layout.
        xcb_refresh_keyboard_mapping(m_connection->symbols, static_cast<xcb_mapping_notify_event_t*>(const_cast<void*>(generic)));
        break;
    default:
        break;
    }
}

}
