#include "framework/render.h"

#include "framework/png_file.h"

#include "framework/color.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// GCC says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VANDREL_ADDRESS_SANITIZER)
// Fontconfig 2.14 loses a few blocks while it parses its configuration in
// FcInit; they are not ours to free. LeakSanitizer reads this hook for its
// default suppressions in every binary that renders.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace vandrel::framework {

namespace {

// ---------------------------------------------------------------------------
// The label face.

struct LabelFace {
    cairo_font_face_t* face = nullptr;
    std::string family;
};

// Song/Ming faces first: Debian's fonts-arphic-uming names, then the faces of
// the design fonts and other CJK serif faces that may be installed.
constexpr const char* PreferredFamilies[] = {
    "AR PL UMing CN",
    "AR PL UMing TW",
    "AR PL UMing HK",
    "AR PL UMing TW MBE",
    "AR PL SungtiL GB",
    "SimSun",
    "NSimSun",
    "Noto Serif CJK SC",
    "Source Han Serif SC",
};

FcPattern* MatchFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

bool HasFamily(FcPattern* match, const char* family)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0)
            return true;
    }
    return false;
}

std::string FirstFamily(FcPattern* match)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

LabelFace FindLabelFace()
{
    LabelFace result;
    FcPattern* chosen = nullptr;
    if (FcInit()) {
        for (const char* family : PreferredFamilies) {
            FcPattern* match = MatchFamily(family);
            if (match && HasFamily(match, family)) {
                chosen = match;
                break;
            }
            if (match)
                FcPatternDestroy(match);
        }
        if (!chosen)
            chosen = MatchFamily("monospace");
    }
    if (chosen) {
        result.family = FirstFamily(chosen);
        result.face = cairo_ft_font_face_create_for_pattern(chosen);
        FcPatternDestroy(chosen);
        if (result.face && cairo_font_face_status(result.face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(result.face);
            result.face = nullptr;
        }
    }
    if (!result.face) {
        result.face = cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        result.family = "monospace";
    }
    return result;
}

// Looked up once; kept for the life of the process.
const LabelFace& Face()
{
    static const LabelFace face = FindLabelFace();
    return face;
}

// Font options fixed here rather than taken from the desktop, so that a
// frame looks the same on every machine that has the same face.
cairo_font_options_t* FontOptions()
{
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        return o;
    }();
    return options;
}

// ---------------------------------------------------------------------------
// Geometry.

struct Box {
    double x0, y0, x1, y1;
};

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Coordinates are kept within this many pixels of the origin: far beyond any
// image, well inside Cairo's fixed-point range.
constexpr double Far = 1 << 20;

double Clamp(double v)
{
    return std::clamp(v, -Far, Far);
}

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

void SetRgb(cairo_t* cr, Rgb rgb)
{
    cairo_set_source_rgb(cr, rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0);
}

void SetColor(cairo_t* cr, OleColor color, const AmbientColors* ambient)
{
    SetRgb(cr, ResolveColor(color, ambient));
}

// A default colour is drawn as near to itself as keeps contrast with what
// it lies on, as the container's palette resolves both.
void SetColor(cairo_t* cr, OleColor color, bool keepContrast, Rgb background, const AmbientColors* ambient)
{
    Rgb rgb = ResolveColor(color, ambient);
    SetRgb(cr, keepContrast ? ContrastingColor(rgb, background) : rgb);
}

void FillBox(cairo_t* cr, const Box& box, OleColor color, const AmbientColors* ambient)
{
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        return;
    SetColor(cr, color, ambient);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_fill(cr);
}

// Intersects the clip with the box (an empty box clips everything away).
void ClipBox(cairo_t* cr, const Box& box)
{
    cairo_rectangle(cr, box.x0, box.y0, std::max(0.0, box.x1 - box.x0), std::max(0.0, box.y1 - box.y0));
    cairo_clip(cr);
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

struct Renderer {
    cairo_t* cr;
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

    // Consecutive segments of one colour and width make one path; a segment
    // that starts where the last one ended continues it. `snap` puts the end
    // points on the lattice of the line's width.
    void Lines(const std::vector<LineSegment>& lines, double ox, double oy, bool snap, Rgb background)
    {
        bool open = false;
        OleColor color = 0;
        Integer width = 0;
        bool keepContrast = false;
        double lastX = 0, lastY = 0;
        for (const LineSegment& line : lines) {
            double x1 = line.x1, y1 = line.y1, x2 = line.x2, y2 = line.y2;
            if (!Finite(x1, y1, x2, y2))
                continue;
            if (open && (line.color != color || line.width != width || line.keepContrast != keepContrast)) {
                cairo_stroke(cr);
                open = false;
            }
            if (!open) {
                color = line.color;
                width = line.width;
                keepContrast = line.keepContrast;
                SetColor(cr, color, keepContrast, background, ambient);
                cairo_set_line_width(cr, std::max<Integer>(width, 1) * scale);
                open = true;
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
            if (!(cairo_has_current_point(cr) && x1 == lastX && y1 == lastY))
                cairo_move_to(cr, x1, y1);
            cairo_line_to(cr, x2, y2);
            lastX = x2;
            lastY = y2;
        }
        if (open)
            cairo_stroke(cr);
    }

    // A picture at (ox, oy): its background over its own size, its base
    // picture, its lines; each level clipped to its own size and those of
    // the pictures it lies in.
    void Picture(const PictureData* top, double ox, double oy)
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
            FillBox(cr, level.clip, level.picture->background, ambient);
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            if (level->picture->lines.empty())
                continue;
            cairo_save(cr);
            ClipBox(cr, level->clip);
            Lines(level->picture->lines, ox, oy, true, ResolveColor(level->picture->background, ambient));
            cairo_restore(cr);
        }
    }

    // `background` is what the children lie on: the container's back colour.
    void Children(const Container& container, double ox, double oy, Rgb background)
    {
        for (const Control* child : container.Children()) {
            if (!child->Visible())
                continue;
            Box box;
            if (!SnapBox(*child, ox, oy, k, box))
                continue;
            switch (child->Kind()) {
            case ControlKind::PictureBox:
                Canvas(static_cast<const PictureBox&>(*child), box);
                break;
            case ControlKind::Label:
                Text(static_cast<const Label&>(*child), box, background);
                break;
            case ControlKind::Shape: {
                // Solid outlines (the Q marks, the highlights) lie where they
                // are; the dotted ring keeps its dots on the lattice.
                const Shape& shape = static_cast<const Shape&>(*child);
                if (Exact() && shape.Style() != BorderStyle::Dot && !ExactBox(shape, ox, oy, k, box))
                    continue;
                Outline(shape, box, background);
                break;
            }
            case ControlKind::Image:
                Image(static_cast<const ImageBox&>(*child), box);
                break;
            }
        }
    }

    void Canvas(const PictureBox& canvas, const Box& box)
    {
        cairo_save(cr);
        ClipBox(cr, box);
        FillBox(cr, box, canvas.BackColor(), ambient);
        if (canvas.GetPicture())
            Picture(canvas.GetPicture().get(), box.x0, box.y0);
        const Rgb background = ResolveColor(canvas.BackColor(), ambient);
        Lines(canvas.Lines(), box.x0, box.y0, !Exact(), background);
        Children(canvas, box.x0, box.y0, background);
        cairo_restore(cr);
    }

    void Image(const ImageBox& image, const Box& box)
    {
        if (!image.GetPicture())
            return;
        cairo_save(cr);
        ClipBox(cr, box);
        Picture(image.GetPicture().get(), box.x0, box.y0);
        cairo_restore(cr);
    }

    // Four strips inside the rectangle, 1 pixel x scale wide: filled
    // rectangles, so pixel-aligned edges cover their pixels exactly.
    void Outline(const Shape& shape, const Box& box, Rgb background)
    {
        double width = box.x1 - box.x0, height = box.y1 - box.y0;
        if (width <= 0 || height <= 0)
            return;
        SetColor(cr, shape.BorderColor(), shape.KeepsContrast(), background, ambient);
        double w = scale;
        if (shape.Style() == BorderStyle::Dot) {
            Dots(box, w);
            return;
        }
        if (width <= 2 * w || height <= 2 * w) {
            cairo_rectangle(cr, box.x0, box.y0, width, height);
        } else {
            cairo_rectangle(cr, box.x0, box.y0, width, w);
            cairo_rectangle(cr, box.x0, box.y1 - w, width, w);
            cairo_rectangle(cr, box.x0, box.y0 + w, w, height - 2 * w);
            cairo_rectangle(cr, box.x1 - w, box.y0 + w, w, height - 2 * w);
        }
        cairo_fill(cr);
    }

    // Every other pixel along the four sides, the colour already set.
    void Dots(const Box& box, double w)
    {
        double width = box.x1 - box.x0, height = box.y1 - box.y0;
        if (!(w > 0))
            return;
        for (double x = 0; x + w <= width; x += 2 * w) {
            cairo_rectangle(cr, box.x0 + x, box.y0, w, w);
            cairo_rectangle(cr, box.x0 + x, box.y1 - w, w, w);
        }
        for (double y = 2 * w; y + w <= height - w; y += 2 * w) {
            cairo_rectangle(cr, box.x0, box.y0 + y, w, w);
            cairo_rectangle(cr, box.x1 - w, box.y0 + y, w, w);
        }
        cairo_fill(cr);
    }

    void Text(const Label& label, const Box& box, Rgb background)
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
            FillBox(cr, back, label.BackColor(), ambient);
            background = ResolveColor(label.BackColor(), ambient);
        }
        cairo_save(cr);
        ClipBox(cr, box);
        Rgb color = ResolveColor(label.ForeColor(), ambient);
        if (label.KeepsContrast())
            color = ContrastingColor(color, background);
        if (label.Dimmed())
            color = Blend(color, background, 128);
        SetRgb(cr, color);
        cairo_set_font_face(cr, Face().face);
        cairo_set_font_size(cr, em);
        cairo_set_font_options(cr, FontOptions());
        cairo_font_extents_t font_extents;
        cairo_font_extents(cr, &font_extents);
        double baseline = box.y0 + std::round((cellHeight - (font_extents.ascent + font_extents.descent)) / 2 + font_extents.ascent);

        size_t cell = 0;
        for (size_t i = 0; i < caption.size(); ++cell) {
            // One character: a lead byte and its continuation bytes, as
            // Label counts them for its width.
            size_t end = i + 1;
            while (end < caption.size() && (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80)
                ++end;
            char text[8];
            if (Character(caption.data() + i, end - i, text)) {
                cairo_text_extents_t extents;
                cairo_text_extents(cr, text, &extents);
                double x = box.x0 + static_cast<double>(cell) * cellWidth + (cellWidth - extents.x_advance) / 2;
                cairo_move_to(cr, std::round(x), baseline);
                cairo_show_text(cr, text);
            }
            i = end;
        }
        cairo_restore(cr);
    }

    // The character as NUL-terminated, valid UTF-8 in `out`; an invalid
    // sequence becomes U+FFFD. False for a blank or a control character,
    // which draw nothing.
    static bool Character(const char* bytes, size_t length, char* out)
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
};

void CheckScale(double scale)
{
    if (!(std::isfinite(scale) && scale > 0))
        throw RenderError("render scale must be a finite number greater than 0");
}

int PixelExtent(double twips, double scale)
{
    double pixels = std::ceil(twips / TwipsPerPixel * scale);
    if (!(pixels > 0))
        return 0;  // negative, zero or NaN
    if (pixels > MaxImageSide)
        throw RenderError("render size of " + std::to_string(static_cast<long long>(std::min(pixels, 1e15))) + " pixels exceeds the image limit of " + std::to_string(MaxImageSide));
    return static_cast<int>(pixels);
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

void Render(const Surface& surface, cairo_t* cr, double scale)
{
    Render(surface, cr, scale, nullptr);
}

void Render(const Surface& surface, cairo_t* cr, double scale, const AmbientColors* ambient)
{
    PixelSize size = ImageSize(surface, scale);
    thread_local std::vector<Renderer::Level> levels;
    Renderer renderer { cr, scale, scale / TwipsPerPixel, ambient, levels };
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    Box box { 0, 0, static_cast<double>(size.width), static_cast<double>(size.height) };
    ClipBox(cr, box);
    FillBox(cr, box, surface.BackColor(), ambient);
    renderer.Children(surface, 0, 0, ResolveColor(surface.BackColor(), ambient));
    cairo_restore(cr);
}

RenderedImage& RenderedImage::operator=(RenderedImage&& other) noexcept
{
    if (this != &other) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = other.m_surface;
        other.m_surface = nullptr;
    }
    return *this;
}

RenderedImage::~RenderedImage()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

int RenderedImage::Width() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }
int RenderedImage::Height() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }
int RenderedImage::Stride() const { return m_surface ? cairo_image_surface_get_stride(m_surface) : 0; }

const uint8_t* RenderedImage::Data() const
{
    if (!m_surface)
        return nullptr;
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

uint32_t RenderedImage::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        throw RenderError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " + std::to_string(Width()) + " x " + std::to_string(Height()) + " image");
    uint32_t pixel;
    std::memcpy(&pixel, Data() + static_cast<size_t>(y) * static_cast<size_t>(Stride()) + static_cast<size_t>(x) * 4, sizeof pixel);
    return pixel;
}

RenderedImage RenderImage(const Surface& surface, double scale)
{
    PixelSize size = ImageSize(surface, scale);
    RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (cairo_surface_status(image.Get()) != CAIRO_STATUS_SUCCESS)
        throw RenderError(std::string("cannot create the image: ") + cairo_status_to_string(cairo_surface_status(image.Get())));
    cairo_t* cr = cairo_create(image.Get());
    Render(surface, cr, scale);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        throw RenderError(std::string("rendering failed: ") + cairo_status_to_string(status));
    cairo_surface_flush(image.Get());
    return image;
}

void WritePng(cairo_surface_t* surface, const std::string& path)
{
    if (auto failure = WritePngFile(surface, path))
        throw RenderError(*failure);
}

void WritePng(const RenderedImage& image, const std::string& path)
{
    WritePng(image.Get(), path);
}

const std::string& LabelFontFamily()
{
    return Face().family;
}

}
