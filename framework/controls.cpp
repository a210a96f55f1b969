/*
 * Keeps the state of labels, shapes, images and a drawing canvas, and reports changes that may
 * alter pixels. A typical setter returns early when the value is the one it holds, so that no
 * frame is made due for nothing; otherwise it stores the value first and announces it afterwards.
 * The announcement climbs from parent to parent until it reaches the surface, which counts it and
 * asks for a frame. Drawing calls work the same way: they append segments to a list, and nothing
 * is painted here.
 */
#include "framework/controls.h"

namespace vandrel::framework {

namespace {

// Labels are sized per character, not per byte: "Aé" is three bytes in UTF-8, but the continuation
// byte is skipped and the count is 2.
size_t CharacterCount(std::string_view text)
{
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;  // UTF-8 lead bytes only
    return count;
}

void CheckSize(Single size)
{
    // The negated comparison also catches NaN, for which a plain size < 0 would be false.
    if (!(size >= 0)) [[unlikely]]
        Raise(ErrorNumber::InvalidPropertyValue);
}

}

Control::Control(ControlKind kind, std::string name, Container& parent, Single left, Single top, Single width, Single height, bool visible)
    : m_kind(kind)
    , m_name(std::move(name))
    , m_parent(&parent)
    , m_left(left)
    , m_top(top)
    , m_width(width)
    , m_height(height)
    , m_visible(visible)
{
    // Only the address is stored, so it does not matter that the derived part is not constructed
    // yet. The parent does not own the child.
    parent.Adopt(*this);
}

void Control::Changed()
{
    m_parent->Changed();
}

void Control::SetLeft(Single left)
{
    if (left == m_left)
        return;
    m_left = left;
    Changed();
}

void Control::SetTop(Single top)
{
    if (top == m_top)
        return;
    m_top = top;
    Changed();
}

void Control::SetWidth(Single width)
{
    CheckSize(width);
    SetSize(width, m_height);
}

void Control::SetHeight(Single height)
{
    CheckSize(height);
    SetSize(m_width, height);
}

void Control::SetSize(Single width, Single height)
{
    // Both dimensions are tested together, so a change of both is announced once. Negative sizes
    // are not checked here; SetWidth and SetHeight do that before calling.
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    Changed();
}

void Control::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Changed();
}

Label::Label(std::string name, Container& parent, Single left, Single top, std::string caption, OleColor foreColor, Font font, bool visible)
    : Control(ControlKind::Label, std::move(name), parent, left, top, 0, 0, visible)
    , m_caption(std::move(caption))
    , m_foreColor(foreColor)
    , m_font(std::move(font))
{
    // Needs the caption and font already in place; the base was given a size of 0 by 0 until now.
    AutoSize();
}

void Label::SetCaption(std::string_view caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    AutoSize();
    // AutoSize announces only a changed size. Going from "10" to "20" keeps the size, so the new
    // text needs its own announcement.
    Changed();
}

void Label::SetForeColor(OleColor color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    Changed();
}

void Label::SetKeepsContrast(bool keep)
{
    if (keep == m_keepContrast)
        return;
    m_keepContrast = keep;
    Changed();
}

void Label::SetDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    Changed();
}

void Label::SetBack(bool opaque, OleColor color)
{
    if (opaque == m_opaque && color == m_backColor)
        return;
    m_opaque = opaque;
    m_backColor = color;
    Changed();
}

void Label::SetPadding(Single padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    Changed();
}

void Label::SetFloats(bool floats)
{
    if (floats == m_floats)
        return;
    m_floats = floats;
    Changed();
}

void Label::AutoSize()
{
    // With a 90 by 180 cell, "Aé" becomes 180 wide and 180 high; an empty caption has width 0 but
    // keeps the full height. A width set from outside lasts only until the caption next changes.
    SetSize(m_font.cellWidth * static_cast<Single>(CharacterCount(m_caption)), m_font.cellHeight);
}

Shape::Shape(std::string name, Container& parent, Single left, Single top, Single width, Single height, OleColor borderColor, bool visible)
    : Control(ControlKind::Shape, std::move(name), parent, left, top, width, height, visible)
    , m_borderColor(borderColor)
{
}

void Shape::SetBorderColor(OleColor color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    Changed();
}

void Shape::SetKeepsContrast(bool keep)
{
    if (keep == m_keepContrast)
        return;
    m_keepContrast = keep;
    Changed();
}

void Shape::SetStyle(BorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    Changed();
}

ImageBox::ImageBox(std::string name, Container& parent, Single left, Single top, Single width, Single height, bool visible)
    : Control(ControlKind::Image, std::move(name), parent, left, top, width, height, visible)
{
}

void ImageBox::SetPicture(Picture picture)
{
    m_picture = std::move(picture);
    Changed();
}

PictureBox::PictureBox(std::string name, Container& parent, Single left, Single top, Single width, Single height, OleColor backColor)
    : Control(ControlKind::PictureBox, std::move(name), parent, left, top, width, height, true)
    , Container(&parent)
    , m_backColor(backColor)
{
}

void PictureBox::SetBackColor(OleColor color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    Changed();
}

void PictureBox::SetDrawWidth(Integer width)
{
    if (width < 1) [[unlikely]]
        Raise(ErrorNumber::InvalidPropertyValue);
    // Nothing is announced: each recorded segment carries its own width, so this affects only
    // later lines.
    m_drawWidth = width;
}

void PictureBox::SetMousePointer(Integer shape)
{
    if (shape == m_mousePointer)
        return;
    // Stored before the callback runs, so a handler that reads the property sees the new shape,
    // and one that sets the same shape again returns at once.
    m_mousePointer = shape;
    if (onMousePointerChanged)
        onMousePointerChanged(shape);
}

void PictureBox::SetPicture(Picture picture)
{
    m_picture = std::move(picture);
    m_lines.clear();
    Changed();
}

// The lines are copied, so later drawing or Cls leaves the snapshot as it was. Passing the result
// to SetPicture therefore keeps the drawing, although that call clears the list.
Picture PictureBox::Image() const
{
    auto image = std::make_shared<PictureData>();
    image->background = m_backColor;
    image->width = Width();
    image->height = Height();
    image->base = m_picture;
    image->lines = m_lines;
    return image;
}

void PictureBox::Cls()
{
    // The picture and the background stay; only what was drawn over them goes.
    m_lines.clear();
    Changed();
}

void PictureBox::Line(Single x1, Single y1, Single x2, Single y2, OleColor color)
{
    Line(x1, y1, x2, y2, color, false);
}

void PictureBox::Line(Single x1, Single y1, Single x2, Single y2, OleColor color, bool keepContrast)
{
    m_lines.push_back({ x1, y1, x2, y2, color, m_drawWidth, keepContrast });
    Changed();
}

void PictureBox::AreaColumn(Single x, Single top, Single bottom, OleColor color)
{
    // The same x at both ends makes the segment vertical, and the final true marks it as part of
    // an area. It shares the list with ordinary lines, so Cls and Image cover it too.
    m_lines.push_back({ x, top, x, bottom, color, m_drawWidth, false, true });
    Changed();
}

void Surface::SetSize(Single width, Single height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    // A frame counts as due from construction, so before the first painted one this raises the
    // generation without calling onFrameDue.
    Changed();
}

void Surface::SetBackColor(OleColor color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    Changed();
}

}
