#pragma once

// The intrinsic child controls the control is composed of: a canvas with
// persistent drawing, self-sizing labels, shapes, images and control arrays.
// They hold state only; framework/render.h turns them into pixels.

#include "framework/numeric.h"
#include "framework/picture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::framework {

class Container;

enum class ControlKind {
    PictureBox,
    Label,
    Shape,
    Image
};

enum class MouseAction {
    Down,
    Move,
    Up,
    // The second press of a double-click, in place of its Down: no capture,
    // and the release after it comes as an Up.
    DoubleClick
};

// The keys the control answers to.
enum class Key : Integer {
    Tab = 1,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    Escape,
    // The context-menu key; F10 asks for the menu with Shift held. The
    // container's key codes (KeyCode): 10 is none.
    Menu = 11,
    F10
};

// Shift held, in a message's shift mask.
inline constexpr Integer ShiftMask = 1;

// Receives the mouse events of an element of a control array.
class MouseListener {
public:
    virtual void OnMouse(MouseAction, Integer index, Integer button, Integer shift, Single x, Single y) = 0;
    // A wheel turn over the element: delta in Qt's units, 120 a notch away
    // from the user. Elements that take no wheel ignore it.
    virtual void OnWheel(Integer /*index*/, Integer /*shift*/, double /*delta*/) { }

protected:
    ~MouseListener() = default;
};

class Control {
public:
    Control(ControlKind kind, std::string name, Container& parent, Single left, Single top, Single width, Single height, bool visible);
    virtual ~Control() = default;

    ControlKind Kind() const { return m_kind; }
    const std::string& Name() const { return m_name; }
    // The element's index in its control array, or -1 for a single control.
    Integer Index() const { return m_index; }
    Container& Parent() const { return *m_parent; }

    Single Left() const { return m_left; }
    Single Top() const { return m_top; }
    Single Width() const { return m_width; }
    Single Height() const { return m_height; }
    bool Visible() const { return m_visible; }

    void SetLeft(Single);
    void SetTop(Single);
    // Negative sizes are the invalid-property-value error.
    virtual void SetWidth(Single);
    virtual void SetHeight(Single);
    void SetVisible(bool);

    MouseListener* Listener() const { return m_listener; }
    void SetListener(MouseListener* listener) { m_listener = listener; }

protected:
    Control(const Control&) = default;
    void Changed();
    void SetSize(Single width, Single height);

private:
    template<typename T> friend class ControlArray;

    ControlKind m_kind;
    std::string m_name;
    Integer m_index = -1;
    Container* m_parent;
    Single m_left, m_top, m_width, m_height;
    bool m_visible;
    MouseListener* m_listener = nullptr;
};

// Receives the keyboard input and the focus changes of the control as a whole.
class KeyboardListener {
public:
    virtual void OnKey(Key, Integer shift) = 0;
    virtual void OnFocus(bool focused) = 0;

protected:
    ~KeyboardListener() = default;
};

// A font as far as layout goes: labels size themselves by a fixed character
// cell, so the layout never depends on the face found at render time.
struct Font {
    std::string name;
    Single points = 9;
    Integer charset = 0;
    Single cellWidth = 90;
    Single cellHeight = 180;
};

class Label final : public Control {
public:
    Label(std::string name, Container& parent, Single left, Single top, std::string caption, OleColor foreColor, Font font, bool visible);
    Label(const Label&) = default;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string_view);
    OleColor ForeColor() const { return m_foreColor; }
    void SetForeColor(OleColor);
    const Font& TextFont() const { return m_font; }
    // The fore colour is a default rather than the host's: it is drawn as
    // near to it as keeps contrast with the background the label lies on.
    bool KeepsContrast() const { return m_keepContrast; }
    void SetKeepsContrast(bool);
    // Drawn half-way to the background, for an item that is switched off.
    bool Dimmed() const { return m_dimmed; }
    void SetDimmed(bool);
    // A filled box behind the text (the label's own rectangle grown by
    // Padding on each side), in BackColor; the text then keeps contrast with
    // that box rather than with the canvas. None by default.
    bool Opaque() const { return m_opaque; }
    OleColor BackColor() const { return m_backColor; }
    void SetBack(bool opaque, OleColor color);
    Single Padding() const { return m_padding; }
    void SetPadding(Single);
    // Text that moves (a marker's): from scale 2 on drawn where it lies
    // rather than on whole pixels, so it keeps its place against the shapes
    // that move with it. Off by default.
    bool Floats() const { return m_floats; }
    void SetFloats(bool);

private:
    void AutoSize();

    std::string m_caption;
    OleColor m_foreColor;
    bool m_keepContrast = false;
    bool m_dimmed = false;
    bool m_opaque = false;
    OleColor m_backColor = 0;
    Single m_padding = 0;
    bool m_floats = false;
    Font m_font;
};

enum class BorderStyle {
    Solid,
    Dot
};

// A rectangle outline; the fill is never drawn.
class Shape final : public Control {
public:
    Shape(std::string name, Container& parent, Single left, Single top, Single width, Single height, OleColor borderColor, bool visible);
    Shape(const Shape&) = default;

    OleColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(OleColor);
    BorderStyle Style() const { return m_borderStyle; }
    void SetStyle(BorderStyle);
    // As Label's: the border colour keeps contrast with the background.
    bool KeepsContrast() const { return m_keepContrast; }
    void SetKeepsContrast(bool);

private:
    OleColor m_borderColor;
    bool m_keepContrast = false;
    BorderStyle m_borderStyle = BorderStyle::Solid;
};

class ImageBox final : public Control {
public:
    ImageBox(std::string name, Container& parent, Single left, Single top, Single width, Single height, bool visible);
    ImageBox(const ImageBox&) = default;

    const Picture& GetPicture() const { return m_picture; }
    void SetPicture(Picture);

private:
    Picture m_picture;
};

// Holds child controls in z-order, bottom first; a newly loaded one goes on top.
class Container {
public:
    explicit Container(Container* root)
        : m_root(root ? root : this)
    {
    }
    virtual ~Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    const std::vector<Control*>& Children() const { return m_children; }
    void Adopt(Control& child) { m_children.push_back(&child); }
    // Puts a child on top of the others (VB's ZOrder 0); nothing for a
    // control that is not a child.
    void BringToFront(const Control& child)
    {
        auto found = std::find(m_children.begin(), m_children.end(), &child);
        if (found == m_children.end() || found + 1 == m_children.end())
            return;
        std::rotate(found, found + 1, m_children.end());
        Changed();
    }

    // Any change of a control's state that can change its pixels lands here.
    virtual void Changed() { m_root->Changed(); }

protected:
    Container* m_root;

private:
    std::vector<Control*> m_children;
};

// The canvas: a picture box whose drawing is persistent. `Line` records into
// the persistent image; pixels are made only when a frame is rendered.
class PictureBox final : public Control, public Container {
public:
    PictureBox(std::string name, Container& parent, Single left, Single top, Single width, Single height, OleColor backColor);

    OleColor BackColor() const { return m_backColor; }
    void SetBackColor(OleColor);
    Integer DrawWidth() const { return m_drawWidth; }
    void SetDrawWidth(Integer);
    Integer MousePointer() const { return m_mousePointer; }
    void SetMousePointer(Integer);
    // Called with the new shape whenever `MousePointer` changes.
    std::function<void(Integer)> onMousePointerChanged;

    const Picture& GetPicture() const { return m_picture; }
    // Replaces the persistent drawing by the picture.
    void SetPicture(Picture);
    // The current drawing as a picture: background, picture and lines.
    Picture Image() const;

    void Cls();
    void Line(Single x1, Single y1, Single x2, Single y2, OleColor color);
    // A line whose colour is a default that keeps contrast with the background.
    void Line(Single x1, Single y1, Single x2, Single y2, OleColor color, bool keepContrast);
    const std::vector<LineSegment>& Lines() const { return m_lines; }
    // A column of a filled area, from (x, top) down to (x, bottom): a run of
    // them is drawn as one shape, under the picture's lines.
    void AreaColumn(Single x, Single top, Single bottom, OleColor color);

    void Changed() override { Control::Changed(); }

private:
    OleColor m_backColor;
    Integer m_drawWidth = 1;
    Integer m_mousePointer = 0;
    Picture m_picture;
    std::vector<LineSegment> m_lines;
};

// The control's own surface: its background and size. It counts changes so a
// container knows when a new frame is due.
class Surface final : public Container {
public:
    Surface(Single width, Single height, OleColor backColor)
        : Container(nullptr)
        , m_width(width)
        , m_height(height)
        , m_backColor(backColor)
    {
    }

    Single Width() const { return m_width; }
    Single Height() const { return m_height; }
    // Sizes are the container's to set; the control reacts in its Resize.
    void SetSize(Single width, Single height);
    OleColor BackColor() const { return m_backColor; }
    void SetBackColor(OleColor);

    // Counts the changes that can alter the rendered frame.
    uint64_t Generation() const { return m_generation; }
    // Called once when the first change after a painted frame makes a new
    // frame due, not on every change: a redraw records hundreds of lines.
    std::function<void()> onFrameDue;
    bool FrameDue() const { return m_frameDue; }
    void FramePainted() { m_frameDue = false; }

    void Changed() override
    {
        ++m_generation;
        if (!m_frameDue) {
            m_frameDue = true;
            if (onFrameDue)
                onFrameDue();
        }
    }

private:
    Single m_width, m_height;
    OleColor m_backColor;
    uint64_t m_generation = 0;
    bool m_frameDue = true;
};

// Elements by index; `Load` makes a hidden copy of element 0 on top of the
// z-order. A missing element, or loading one that exists, is an error.
template<typename T>
class ControlArray {
public:
    // The elements that exist at design time, from index 0 on.
    template<typename... Elements>
    explicit ControlArray(std::unique_ptr<Elements>... designElements)
    {
        (Add(std::move(designElements)), ...);
    }

    T& operator()(int32_t index) const
    {
        if (!Exists(index)) [[unlikely]]
            Raise(ErrorNumber::ControlArrayElementMissing, "Control array element '" + std::to_string(index) + "' doesn't exist");
        return *m_elements[static_cast<size_t>(index)];
    }

    bool Exists(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_elements.size() && m_elements[static_cast<size_t>(index)];
    }

    void Load(int32_t index)
    {
        if (Exists(index))
            Raise(ErrorNumber::ObjectAlreadyLoaded);
        if (index < 0 || index > 32767 || !Exists(0))
            Raise(ErrorNumber::ControlArrayElementMissing, "Control array element '" + std::to_string(index) + "' doesn't exist");
        auto element = std::make_unique<T>(*m_elements[0]);
        element->m_index = static_cast<Integer>(index);
        element->m_visible = false;
        element->Parent().Adopt(*element);
        if (static_cast<size_t>(index) >= m_elements.size())
            m_elements.resize(static_cast<size_t>(index) + 1);
        m_elements[static_cast<size_t>(index)] = std::move(element);
        m_elements[static_cast<size_t>(index)]->Changed();
    }

    Integer Count() const
    {
        Integer count = 0;
        for (auto& element : m_elements)
            count += element ? 1 : 0;
        return count;
    }

    // Existing elements in index order.
    template<typename Function>
    void ForEach(Function&& function) const
    {
        for (auto& element : m_elements) {
            if (element)
                function(*element);
        }
    }

    void SetListener(MouseListener* listener)
    {
        ForEach([&](T& element) { element.SetListener(listener); });
    }

private:
    void Add(std::unique_ptr<T> element)
    {
        element->m_index = static_cast<Integer>(m_elements.size());
        m_elements.push_back(std::move(element));
    }

    std::vector<std::unique_ptr<T>> m_elements;
};

}
