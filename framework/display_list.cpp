#include "framework/display_list.h"

#include "framework/limits.h"

#include <string>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vandrel::framework {

PixelRect Intersect(const PixelRect& a, const PixelRect& b)
{
    PixelRect r { std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1) };
    return r.Empty() ? PixelRect {} : r;
}

PixelRect Unite(const PixelRect& a, const PixelRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return { std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1) };
}

void DisplayList::Clear()
{
    width = height = 0;
    scale = 1;
    items.clear();
    boxes.clear();
    points.clear();
    groups.clear();
}

namespace {

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Coordinates are kept within this many pixels of the origin: far beyond any
// image, well inside Cairo's fixed-point range and an int32_t.
constexpr double Far = 1 << 20;

double Clamp(double v)
{
    return std::clamp(v, -Far, Far);
}

// The pixels a box of finite coordinates within 2 Far of the origin covers.
PixelRect Cover(double x0, double y0, double x1, double y1)
{
    auto at = [](double v) { return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -2 * Far, 2 * Far)); };
    return { at(std::floor(x0)), at(std::floor(y0)), at(std::ceil(x1)), at(std::ceil(y1)) };
}

struct Box {
    double x0, y0, x1, y1;
};

// The control's rectangle in pixels, edges rounded, relative to the parent's
// snapped origin. False for a rectangle that is not finite.
bool SnapBox(const Control& control, double ox, double oy, double k, Box& box)
{
    double left = control.Left(), top = control.Top();
    double right = left + control.Width(), bottom = top + control.Height();
    if (!Finite(left, top, right, bottom))
        return false;
    box.x0 = ox + Clamp(std::round(left * k));
    box.y0 = oy + Clamp(std::round(top * k));
    box.x1 = ox + Clamp(std::round(right * k));
    box.y1 = oy + Clamp(std::round(bottom * k));
    return true;
}

// The control's rectangle in pixels as it lies, relative to the parent's
// snapped origin. False for a rectangle that is not finite.
bool ExactBox(const Control& control, double ox, double oy, double k, Box& box)
{
    double left = control.Left(), top = control.Top();
    double right = left + control.Width(), bottom = top + control.Height();
    if (!Finite(left, top, right, bottom))
        return false;
    box.x0 = ox + Clamp(left * k);
    box.y0 = oy + Clamp(top * k);
    box.x1 = ox + Clamp(right * k);
    box.y1 = oy + Clamp(bottom * k);
    return true;
}

// Line end points lie on the pixel lattice, as with the platform's integer
// pixel coordinates: an axis-parallel line of width w across coordinate c
// covers whole pixels, the ones nearest to it, and a curve whose points
// differ by less than a pixel does not wobble. Lines between lattice points
// are anti-aliased.
double SnapAcross(double c, double w)
{
    return std::floor(c - w / 2 + 0.5) + w / 2;
}

// Cairo keeps coordinates in 24.8 fixed point, rounded half to even: a point
// on that grid is drawn exactly as the unrounded one, and two frames whose
// points differ by less than the grid draw the same pixels, so they compare
// equal.
double OnCairoGrid(double v)
{
    return std::nearbyint(v * 256) / 256;
}

// Cuts the segment to the square of half-width Far (Liang-Barsky). False
// when nothing of it is inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2)
{
    double t0 = 0, t1 = 1;
    double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { x1 + Far, Far - x1, y1 + Far, Far - y1 };
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    double sx = x1, sy = y1;
    x1 = sx + t0 * dx;
    y1 = sy + t0 * dy;
    x2 = sx + t1 * dx;
    y2 = sy + t1 * dy;
    return true;
}

// The character as NUL-terminated, valid UTF-8 in `out`; an invalid
// sequence becomes U+FFFD. False for a blank or a control character,
// which draw nothing.
bool Character(const char* bytes, size_t length, char* out)
{
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    uint32_t c = 0xFFFD;
    unsigned char lead = b(0);
    if (lead < 0x80 && length == 1) {
        c = lead;
    } else {
        size_t need = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3
            : lead >= 0xC2 && lead <= 0xDF                            ? 2
                                                                      : 0;
        if (need != 0 && need == length && lead < 0xF5) {
            uint32_t value = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F
                                                                  : 0x07);
            for (size_t i = 1; i < need; ++i)
                value = (value << 6) | (b(i) & 0x3F);
            bool overlong = (need == 3 && value < 0x800) || (need == 4 && value < 0x10000);
            if (!overlong && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
                c = value;
        }
    }
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x3000)
        return false;
    size_t n = 0;
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (c >> 6));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (c >> 12));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (c >> 18));
        out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out[n] = '\0';
    return true;
}

PixelRect ClipOf(const PixelRect& outer, const Box& box)
{
    return Intersect(outer, Cover(box.x0, box.y0, std::max(box.x0, box.x1), std::max(box.y0, box.y1)));
}

struct Builder {
    DisplayList& list;
    double scale;
    double k;  // pixels per twip
    const AmbientColors* ambient;

    // Pictures of the chain being drawn; reused so a frame does not allocate.
    struct Level {
        const PictureData* picture;
        Box clip;
    };
    std::vector<Level>& levels;

    // At a device pixel ratio of 2 and more the lattice is finer than the
    // 1x pixels the drawing was laid out in, and snapping the curve's points
    // to it showed as steps: there the canvas's own lines and solid shape
    // outlines keep their exact coordinates. The grid, in the persistent
    // picture, snaps at every scale.
    bool Exact() const { return scale >= 2; }

    // Items from here on belong to the part `part` of `owner`, until the
    // next call: frames are compared part by part.
    void Group(const void* owner, uint32_t part)
    {
        list.groups.push_back({ owner, part, static_cast<uint32_t>(list.items.size()) });
    }

    DisplayItem& Add(DisplayKind kind, Rgb color, const PixelRect& clip)
    {
        DisplayItem& item = list.items.emplace_back();
        item.kind = kind;
        item.color = color;
        item.clip = clip;
        return item;
    }

    // ContrastingColor searches; a frame asks it for a handful of pairs,
    // over and over (every marker, every label), so the answers are kept.
    struct ContrastAnswer {
        Rgb preferred, background, answer;
    };
    std::array<ContrastAnswer, 16> contrasts {};
    size_t contrastCount = 0;

    Rgb Contrasting(Rgb preferred, Rgb background)
    {
        for (size_t i = 0; i < contrastCount; ++i) {
            if (contrasts[i].preferred == preferred && contrasts[i].background == background)
                return contrasts[i].answer;
        }
        const Rgb answer = ContrastingColor(preferred, background);
        contrasts[contrastCount % contrasts.size()] = { preferred, background, answer };
        contrastCount = std::min(contrastCount + 1, contrasts.size());
        return answer;
    }

    Rgb Color(OleColor color, bool keepContrast, Rgb background)
    {
        Rgb rgb = ResolveColor(color, ambient);
        return keepContrast ? Contrasting(rgb, background) : rgb;
    }

    // Filled rectangles, the ones pushed onto list.boxes since `first`.
    void Boxes(Rgb color, const PixelRect& clip, size_t first)
    {
        if (list.boxes.size() == first || clip.Empty()) {
            list.boxes.resize(first);
            return;
        }
        DisplayItem& item = Add(DisplayKind::Boxes, color, clip);
        item.first = static_cast<uint32_t>(first);
        item.count = static_cast<uint32_t>(list.boxes.size() - first);
        PixelRect bounds;
        for (size_t i = first; i < list.boxes.size(); ++i) {
            const DisplayBox& b = list.boxes[i];
            bounds = Unite(bounds, Cover(b.x, b.y, b.x + b.width, b.y + b.height));
        }
        item.bounds = Intersect(bounds, clip);
    }

    void FillBox(const Box& box, OleColor color, const PixelRect& clip)
    {
        if (box.x1 <= box.x0 || box.y1 <= box.y0)
            return;
        size_t first = list.boxes.size();
        list.boxes.push_back({ box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0 });
        Boxes(ResolveColor(color, ambient), clip, first);
    }

    // Consecutive segments of one colour and width make one path; a segment
    // that starts where the last one ended continues it. `snap` puts the end
    // points on the lattice of the line's width. Area columns are drawn by
    // Areas, not here.
    void Lines(const std::vector<LineSegment>& lines, double ox, double oy, bool snap, Rgb background, const PixelRect& clip)
    {
        if (clip.Empty())
            return;
        bool open = false;
        OleColor color = 0;
        Integer width = 0;
        bool keepContrast = false;
        Rgb rgb;
        double lastX = 0, lastY = 0;
        size_t pathStart = list.items.size();
        auto closePath = [&] {
            const uint32_t length = static_cast<uint32_t>(list.items.size() - pathStart);
            for (size_t i = pathStart; i < list.items.size(); ++i)
                list.items[i].pathLength = length;
        };
        for (const LineSegment& line : lines) {
            double x1 = line.x1, y1 = line.y1, x2 = line.x2, y2 = line.y2;
            if (line.area || !Finite(x1, y1, x2, y2))
                continue;
            bool newPath = false;
            if (open && (line.color != color || line.width != width || line.keepContrast != keepContrast)) {
                closePath();
                open = false;
            }
            if (!open) {
                color = line.color;
                width = line.width;
                keepContrast = line.keepContrast;
                rgb = Color(color, keepContrast, background);
                open = true;
                newPath = true;
                pathStart = list.items.size();
            }
            double w = std::max<Integer>(width, 1) * scale;
            x1 = ox + x1 * k;
            y1 = oy + y1 * k;
            x2 = ox + x2 * k;
            y2 = oy + y2 * k;
            if (std::fabs(x1) > Far || std::fabs(y1) > Far || std::fabs(x2) > Far || std::fabs(y2) > Far) {
                if (!ClipSegment(x1, y1, x2, y2))
                    continue;
            }
            if (snap) {
                x1 = SnapAcross(x1, w);
                y1 = SnapAcross(y1, w);
                x2 = SnapAcross(x2, w);
                y2 = SnapAcross(y2, w);
            }
            x1 = OnCairoGrid(x1);
            y1 = OnCairoGrid(y1);
            x2 = OnCairoGrid(x2);
            y2 = OnCairoGrid(y2);
            DisplayItem& item = Add(DisplayKind::Stroke, rgb, clip);
            item.newPath = newPath;
            item.moveTo = newPath || !(x1 == lastX && y1 == lastY);
            item.x1 = x1;
            item.y1 = y1;
            item.x2 = x2;
            item.y2 = y2;
            item.width = w;
            item.pathIndex = static_cast<uint32_t>(list.items.size() - 1 - pathStart);
            // Round caps and joins reach half the width from the points;
            // anti-aliasing one pixel more.
            const double reach = w / 2 + 1;
            item.bounds = Intersect(clip, Cover(std::min(x1, x2) - reach, std::min(y1, y2) - reach, std::max(x1, x2) + reach, std::max(y1, y2) + reach));
            lastX = x2;
            lastY = y2;
        }
        if (open)
            closePath();
    }

    // Consecutive area columns of one colour and one base make one filled
    // area: the spectrum behind the curve as one shape rather than a line a
    // column.
    void Areas(const std::vector<LineSegment>& lines, double ox, double oy, const PixelRect& clip)
    {
        if (clip.Empty())
            return;
        const size_t start = list.items.size();
        size_t open = SIZE_MAX;
        OleColor color = 0;
        for (const LineSegment& line : lines) {
            if (!line.area)
                continue;
            if (!Finite(line.x1, line.y1, line.x2, line.y2)) {
                open = SIZE_MAX;
                continue;
            }
            const double x = OnCairoGrid(Clamp(ox + line.x1 * k)), top = OnCairoGrid(Clamp(oy + line.y1 * k)),
                         base = OnCairoGrid(Clamp(oy + line.y2 * k));
            if (open != SIZE_MAX && (line.color != color || base != list.items[open].base))
                open = SIZE_MAX;
            if (open == SIZE_MAX) {
                open = list.items.size();
                DisplayItem& item = Add(DisplayKind::Area, ResolveColor(line.color, ambient), clip);
                item.base = base;
                item.first = static_cast<uint32_t>(list.points.size());
                color = line.color;
            }
            list.points.push_back({ x, top });
            ++list.items[open].count;
        }
        for (size_t i = start; i < list.items.size(); ++i) {
            DisplayItem& item = list.items[i];
            double x0 = Far, y0 = item.base, x1 = -Far, y1 = item.base;
            for (uint32_t p = item.first; p < item.first + item.count; ++p) {
                x0 = std::min(x0, list.points[p].x);
                x1 = std::max(x1, list.points[p].x);
                y0 = std::min(y0, list.points[p].y);
                y1 = std::max(y1, list.points[p].y);
            }
            item.bounds = Intersect(item.clip, Cover(x0 - 1, y0 - 1, x1 + 1, y1 + 1));
        }
    }

    // A picture at (ox, oy): its background over its own size, its base
    // picture, its lines; each level clipped to its own size and those of
    // the pictures it lies in. `areas`, the canvas's own columns, lie on the
    // backgrounds, under the picture's lines.
    void Picture(const PictureData* top, double ox, double oy, const PixelRect& clip, const std::vector<LineSegment>* areas)
    {
        levels.clear();
        double width = Far, height = Far;
        for (const PictureData* p = top; p; p = p->base.get()) {
            double w = p->width * k, h = p->height * k;
            width = std::isfinite(w) ? std::min(width, std::round(w)) : 0;
            height = std::isfinite(h) ? std::min(height, std::round(h)) : 0;
            levels.push_back({ p, { ox, oy, ox + std::max(0.0, width), oy + std::max(0.0, height) } });
        }
        for (const Level& level : levels)
            FillBox(level.clip, level.picture->background, clip);
        if (areas)
            Areas(*areas, ox, oy, clip);
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            if (level->picture->lines.empty())
                continue;
            const PixelRect levelClip = ClipOf(clip, level->clip);
            Areas(level->picture->lines, ox, oy, levelClip);
            Lines(level->picture->lines, ox, oy, true, ResolveColor(level->picture->background, ambient), levelClip);
        }
    }

    // `background` is what the children lie on: the container's back colour.
    void Children(const Container& container, double ox, double oy, Rgb background, const PixelRect& clip)
    {
        for (const Control* child : container.Children()) {
            Group(child, 0);
            if (!child->Visible())
                continue;
            Box box;
            if (!SnapBox(*child, ox, oy, k, box))
                continue;
            switch (child->Kind()) {
            case ControlKind::PictureBox:
                Canvas(static_cast<const PictureBox&>(*child), box, clip);
                break;
            case ControlKind::Label: {
                const Label& label = static_cast<const Label&>(*child);
                if (Exact() && label.Floats() && !ExactBox(label, ox, oy, k, box))
                    continue;
                Text(label, box, background, clip);
                break;
            }
            case ControlKind::Shape: {
                // Solid outlines (the Q marks, the highlights) lie where they
                // are; the dotted ring keeps its dots on the lattice.
                const Shape& shape = static_cast<const Shape&>(*child);
                if (Exact() && shape.Style() != BorderStyle::Dot && !ExactBox(shape, ox, oy, k, box))
                    continue;
                Outline(shape, box, background, clip);
                break;
            }
            case ControlKind::Image:
                Image(static_cast<const ImageBox&>(*child), box, clip);
                break;
            }
        }
    }

    void Canvas(const PictureBox& canvas, const Box& box, const PixelRect& outer)
    {
        const PixelRect clip = ClipOf(outer, box);
        FillBox(box, canvas.BackColor(), clip);
        const bool hasPicture = static_cast<bool>(canvas.GetPicture());
        if (hasPicture)
            Picture(canvas.GetPicture().get(), box.x0, box.y0, clip, &canvas.Lines());
        const Rgb background = ResolveColor(canvas.BackColor(), ambient);
        Group(&canvas, 1);
        if (!hasPicture)
            Areas(canvas.Lines(), box.x0, box.y0, clip);
        Lines(canvas.Lines(), box.x0, box.y0, !Exact(), background, clip);
        Children(canvas, box.x0, box.y0, background, clip);
    }

    void Image(const ImageBox& image, const Box& box, const PixelRect& outer)
    {
        if (!image.GetPicture())
            return;
        Picture(image.GetPicture().get(), box.x0, box.y0, ClipOf(outer, box), nullptr);
    }

    // Four strips inside the rectangle, 1 pixel x scale wide: filled
    // rectangles, so pixel-aligned edges cover their pixels exactly.
    void Outline(const Shape& shape, const Box& box, Rgb background, const PixelRect& clip)
    {
        double width = box.x1 - box.x0, height = box.y1 - box.y0;
        if (width <= 0 || height <= 0)
            return;
        const Rgb color = Color(shape.BorderColor(), shape.KeepsContrast(), background);
        double w = scale;
        size_t first = list.boxes.size();
        auto rect = [&](double x, double y, double rw, double rh) { list.boxes.push_back({ x, y, rw, rh }); };
        if (shape.Style() == BorderStyle::Dot) {
            // Every other pixel along the four sides.
            if (w > 0) {
                for (double x = 0; x + w <= width; x += 2 * w) {
                    rect(box.x0 + x, box.y0, w, w);
                    rect(box.x0 + x, box.y1 - w, w, w);
                }
                for (double y = 2 * w; y + w <= height - w; y += 2 * w) {
                    rect(box.x0, box.y0 + y, w, w);
                    rect(box.x1 - w, box.y0 + y, w, w);
                }
            }
        } else if (width <= 2 * w || height <= 2 * w) {
            rect(box.x0, box.y0, width, height);
        } else {
            rect(box.x0, box.y0, width, w);
            rect(box.x0, box.y1 - w, width, w);
            rect(box.x0, box.y0 + w, w, height - 2 * w);
            rect(box.x1 - w, box.y0 + w, w, height - 2 * w);
        }
        Boxes(color, clip, first);
    }

    void Text(const Label& label, const Box& box, Rgb background, const PixelRect& outer)
    {
        const std::string& caption = label.Caption();
        const Font& font = label.TextFont();
        double em = static_cast<double>(font.points) * 20 * k;
        double cellWidth = static_cast<double>(font.cellWidth) * k;
        double cellHeight = static_cast<double>(font.cellHeight) * k;
        // Nothing larger than any image: the font rasterizer fails at such
        // sizes and leaves the context in an error that stops the frame.
        if (caption.empty() || !(em > 0 && em <= MaxImageSide) || !(cellWidth >= 0 && cellWidth < Far) || !(cellHeight >= 0 && cellHeight < Far))
            return;
        if (label.Opaque()) {
            // The box behind the text: whatever lies below stays out of it.
            const double pad = std::clamp(static_cast<double>(label.Padding()) * k, 0.0, Far);
            const Box back { box.x0 - pad, box.y0 - pad, box.x1 + pad, box.y1 + pad };
            FillBox(back, label.BackColor(), outer);
            background = ResolveColor(label.BackColor(), ambient);
        }
        const PixelRect clip = ClipOf(outer, box);
        if (clip.Empty())
            return;
        Rgb color = ResolveColor(label.ForeColor(), ambient);
        if (label.KeepsContrast())
            color = Contrasting(color, background);
        if (label.Dimmed())
            color = Blend(color, background, 128);
        const bool exact = Exact() && label.Floats();
        size_t cell = 0;
        for (size_t i = 0; i < caption.size(); ++cell) {
            // One character: a lead byte and its continuation bytes, as
            // Label counts them for its width.
            size_t end = i + 1;
            while (end < caption.size() && (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80)
                ++end;
            char text[8];
            if (Character(caption.data() + i, end - i, text)) {
                DisplayItem& item = Add(DisplayKind::Glyph, color, clip);
                std::memcpy(item.text, text, sizeof text);
                item.x1 = box.x0 + static_cast<double>(cell) * cellWidth;
                item.y1 = box.y0;
                item.x2 = cellWidth;
                item.y2 = cellHeight;
                item.width = em;
                item.exact = exact;
                item.bounds = clip;
            }
            i = end;
        }
    }
};

int PixelExtent(double twips, double scale)
{
    double pixels = std::ceil(twips / TwipsPerPixel * scale);
    if (!(pixels > 0))
        return 0;  // negative, zero or NaN
    if (pixels > MaxImageSide)
        throw RenderError("render size of " + std::to_string(static_cast<long long>(std::min(pixels, 1e15))) + " pixels exceeds the image limit of " + std::to_string(MaxImageSide));
    return static_cast<int>(pixels);
}

void CheckScale(double scale)
{
    if (!(std::isfinite(scale) && scale > 0))
        throw RenderError("render scale must be a finite number greater than 0");
}

}

PixelSize ImageSize(const Surface& surface, double scale)
{
    CheckScale(scale);
    PixelSize size { PixelExtent(surface.Width(), scale), PixelExtent(surface.Height(), scale) };
    if (int64_t { size.width } * size.height > MaxImagePixels) {
        throw RenderError("render size of " + std::to_string(size.width) + " x " + std::to_string(size.height)
            + " pixels exceeds the budget of " + std::to_string(MaxImagePixels) + " pixels");
    }
    return size;
}

void BuildDisplayList(const Surface& surface, double scale, const AmbientColors* ambient, DisplayList& list)
{
    PixelSize size = ImageSize(surface, scale);
    list.Clear();
    list.width = size.width;
    list.height = size.height;
    list.scale = scale;
    thread_local std::vector<Builder::Level> levels;
    Builder builder { list, scale, scale / TwipsPerPixel, ambient, levels };
    const PixelRect image { 0, 0, size.width, size.height };
    builder.Group(&surface, 0);
    builder.FillBox({ 0, 0, static_cast<double>(size.width), static_cast<double>(size.height) }, surface.BackColor(), image);
    builder.Children(surface, 0, 0, ResolveColor(surface.BackColor(), ambient), image);
}

bool SameItem(const DisplayItem& a, const DisplayItem& b, const DisplayList& listA, const DisplayList& listB)
{
    // Bounds follow from the geometry and the clip compared below.
    if (a.kind != b.kind || !(a.color == b.color) || a.clip != b.clip)
        return false;
    switch (a.kind) {
    case DisplayKind::Boxes:
        return std::equal(listA.boxes.begin() + a.first, listA.boxes.begin() + a.first + a.count,
            listB.boxes.begin() + b.first, listB.boxes.begin() + b.first + b.count);
    case DisplayKind::Stroke:
        return a.newPath == b.newPath && a.moveTo == b.moveTo && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2
            && a.width == b.width && a.pathIndex == b.pathIndex && a.pathLength == b.pathLength;
    case DisplayKind::Area:
        return a.base == b.base
            && std::equal(listA.points.begin() + a.first, listA.points.begin() + a.first + a.count,
                listB.points.begin() + b.first, listB.points.begin() + b.first + b.count);
    case DisplayKind::Glyph:
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.width == b.width && a.exact == b.exact
            && std::memcmp(a.text, b.text, sizeof a.text) == 0;
    }
    return false;
}

namespace {

// Adds a changed item's pixels to the damage, into the last rectangle when
// the two overlap in rows (consecutive items of a curve mostly do); rows are
// sorted and joined at the end.
void AddDamage(std::vector<PixelRect>& damage, size_t from, const PixelRect& rect)
{
    if (rect.Empty())
        return;
    if (damage.size() > from && rect.y0 <= damage.back().y1 && damage.back().y0 <= rect.y1) {
        damage.back() = Unite(damage.back(), rect);
        return;
    }
    damage.push_back(rect);
}

// Compares items [b0, b1) of `before` with [a0, a1) of `after`: equal ends
// match in order, then the rest pairwise if as many, else not at all. Any
// matching that keeps the order is sound: a pixel outside every unmatched
// item's bounds has the same items over it in the same order.
void DiffRange(const DisplayList& before, size_t b0, size_t b1, const DisplayList& after, size_t a0, size_t a1,
    std::vector<PixelRect>& damage, size_t from)
{
    auto same = [&](size_t b, size_t a) { return SameItem(before.items[b], after.items[a], before, after); };
    while (b0 < b1 && a0 < a1 && same(b0, a0)) {
        ++b0;
        ++a0;
    }
    while (b0 < b1 && a0 < a1 && same(b1 - 1, a1 - 1)) {
        --b1;
        --a1;
    }
    if (b1 - b0 == a1 - a0) {
        for (; b0 < b1; ++b0, ++a0) {
            if (!same(b0, a0)) {
                AddDamage(damage, from, before.items[b0].bounds);
                AddDamage(damage, from, after.items[a0].bounds);
            }
        }
        return;
    }
    for (; b0 < b1; ++b0)
        AddDamage(damage, from, before.items[b0].bounds);
    for (; a0 < a1; ++a0)
        AddDamage(damage, from, after.items[a0].bounds);
}

}

void Damage(const DisplayList& before, const DisplayList& after, std::vector<PixelRect>& damage, size_t maxRects)
{
    const size_t from = damage.size();
    const PixelRect image { 0, 0, after.width, after.height };
    maxRects = std::max<size_t>(maxRects, 1);
    if (before.width != after.width || before.height != after.height || before.scale != after.scale) {
        AddDamage(damage, from, image);
        return;
    }
    // Part by part while both frames have the same parts in the same order
    // (the usual case: the same controls, some moved or changed), else the
    // frames as wholes.
    const auto& gb = before.groups;
    const auto& ga = after.groups;
    bool sameParts = gb.size() == ga.size();
    for (size_t i = 0; sameParts && i < gb.size(); ++i)
        sameParts = gb[i].owner == ga[i].owner && gb[i].part == ga[i].part;
    if (sameParts) {
        for (size_t i = 0; i < gb.size(); ++i) {
            const size_t b1 = i + 1 < gb.size() ? gb[i + 1].first : before.items.size();
            const size_t a1 = i + 1 < ga.size() ? ga[i + 1].first : after.items.size();
            DiffRange(before, gb[i].first, b1, after, ga[i].first, a1, damage, from);
        }
    } else {
        DiffRange(before, 0, before.items.size(), after, 0, after.items.size(), damage, from);
    }
    // Whole rows: Cairo's anti-aliasing of a stroke under a clip depends on
    // the clip's left and right edges (it cuts the stroke's outline there),
    // not on its top and bottom, so only rows the image's width give the
    // pixels of the frame drawn whole.
    size_t kept = from;
    for (size_t i = from; i < damage.size(); ++i) {
        const PixelRect r = Intersect(damage[i], image);
        if (!r.Empty())
            damage[kept++] = { 0, r.y0, after.width, r.y1 };
    }
    damage.resize(kept);
    const auto first = damage.begin() + static_cast<std::ptrdiff_t>(from);
    std::sort(first, damage.end(), [](const PixelRect& a, const PixelRect& b) { return a.y0 < b.y0; });
    kept = from;
    for (size_t i = from; i < damage.size(); ++i) {
        if (kept > from && damage[i].y0 <= damage[kept - 1].y1)
            damage[kept - 1].y1 = std::max(damage[kept - 1].y1, damage[i].y1);
        else
            damage[kept++] = damage[i];
    }
    damage.resize(kept);
    // At most maxRects: join the two neighbours with the least between them.
    while (damage.size() - from > maxRects) {
        size_t best = from;
        for (size_t i = from; i + 1 < damage.size(); ++i) {
            if (damage[i + 1].y0 - damage[i].y1 < damage[best + 1].y0 - damage[best].y1)
                best = i;
        }
        damage[best].y1 = damage[best + 1].y1;
        damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

}
