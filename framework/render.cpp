/*
 * Draws a Surface by building a DisplayList and replaying its items in order on a Cairo context,
 * either whole or once for each damaged rectangle. PlayItems carries state from item to item: the
 * clip in force, a stroke path painted only when something ends it, and the font size last set.
 * Glyphs share one face, found through fontconfig at first use. RenderImage does the same on a
 * fresh image owned by a RenderedImage, and the PNG functions turn a returned failure text into a
 * RenderError.
 */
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
    // Never released: the one LabelFace lives in a static.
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

// Fontconfig answers with the nearest font it has, not necessarily the family asked for, so
// callers that need that family check with HasFamily. The caller destroys the returned pattern,
// which may be null.
FcPattern* MatchFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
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
    // A font may carry several family names, such as localized ones, so each is compared until the
    // index runs out.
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
            // The first family in list order that is really installed wins; a mere substitute is
            // released and the search goes on.
            if (match && HasFamily(match, family)) {
                chosen = match;
                break;
            }
            if (match)
                FcPatternDestroy(match);
        }
        // Here any substitute is welcome, so the family is not checked.
        if (!chosen)
            chosen = MatchFamily("monospace");
    }
    if (chosen) {
        // The name is copied while the pattern that owns the string still exists.
        result.family = FirstFamily(chosen);
        result.face = cairo_ft_font_face_create_for_pattern(chosen);
        FcPatternDestroy(chosen);
        // Cairo reports a failed creation through an object in an error state, so a non-null
        // pointer alone proves nothing.
        if (result.face && cairo_font_face_status(result.face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(result.face);
            result.face = nullptr;
        }
    }
    // Reached when fontconfig fails to start, matches nothing or gives a pattern Cairo cannot use.
    // The family is overwritten to name the face really used.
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
    // Made once and shared by all glyph drawing, so it must not be changed or destroyed by a user.
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        return o;
    }();
    return options;
}

void SetRgb(cairo_t* cr, Rgb rgb)
{
    cairo_set_source_rgb(cr, rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0);
}

bool Touches(const PixelRect& bounds, const PixelRect* rects, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!Intersect(bounds, rects[i]).Empty())
            return true;
    }
    return false;
}

// Plays the items, all of them or those that touch the rectangles (a path
// whole, if any of its segments does).
void PlayItems(const DisplayList& list, cairo_t* cr, const PixelRect* rects, size_t count)
{
    // The outer save gives the caller its own operator, line settings and clip back at the end.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    PixelRect clip;
    // True while an inner cairo_save, made for an item's clip, still awaits its restore.
    bool clipped = false;
    bool pathOpen = false;
    bool skipPath = false;
    // Matches no em size, so the next glyph sets the font.
    double fontSize = -1;
    cairo_font_extents_t font {};
    const auto& items = list.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const DisplayItem& item = items[i];
        // The pending path must be painted before the clip changes or another shape is added to
        // it; otherwise it would be cut by the wrong clip or filled with that shape.
        if (pathOpen && (item.kind != DisplayKind::Stroke || item.newPath || item.clip != clip)) {
            cairo_stroke(cr);
            pathOpen = false;
        }
        if (rects) {
            if (item.kind == DisplayKind::Stroke) {
                if (item.newPath) {
                    // Decided once at the head of a path and kept for its other segments. With
                    // pathLength 3 and only the third segment touching, the look-ahead clears
                    // skipPath at j = i + 2 and all three are drawn, so joins and anti-aliasing
                    // match a full replay.
                    skipPath = true;
                    for (size_t j = i; j < i + item.pathLength && j < items.size() && skipPath; ++j)
                        skipPath = !Touches(items[j].bounds, rects, count);
                }
                if (skipPath)
                    continue;
            } else if (!Touches(item.bounds, rects, count)) {
                continue;
            }
        }
        // cairo_clip can only narrow, so the old clip is undone by a restore before the new one is
        // set.
        if (!clipped || item.clip != clip) {
            if (clipped)
                cairo_restore(cr);
            cairo_save(cr);
            clip = item.clip;
            clipped = true;
            cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
            cairo_clip(cr);
            // The restore also dropped the font chosen under the old clip.
            fontSize = -1;
        }
        switch (item.kind) {
        case DisplayKind::Boxes:
            SetRgb(cr, item.color);
            for (uint32_t b = item.first; b < item.first + item.count; ++b) {
                const DisplayBox& box = list.boxes[b];
                cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            }
            cairo_fill(cr);
            break;
        case DisplayKind::Stroke:
            // Colour and width come from the segment that opens the path; those of later segments
            // are not looked at.
            if (!pathOpen) {
                SetRgb(cr, item.color);
                cairo_set_line_width(cr, item.width);
                pathOpen = true;
            }
            if (item.moveTo)
                cairo_move_to(cr, item.x1, item.y1);
            cairo_line_to(cr, item.x2, item.y2);
            break;
        case DisplayKind::Area: {
            // Without points there is no first or last x to drop to the base.
            if (item.count == 0)
                break;
            SetRgb(cr, item.color);
            const DisplayPoint* points = list.points.data() + item.first;
            cairo_move_to(cr, points[0].x, item.base);
            for (uint32_t p = 0; p < item.count; ++p)
                cairo_line_to(cr, points[p].x, points[p].y);
            cairo_line_to(cr, points[item.count - 1].x, item.base);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        }
        case DisplayKind::Glyph: {
            SetRgb(cr, item.color);
            // Setting the font and measuring it is repeated only after a change of size or clip.
            if (fontSize != item.width) {
                cairo_set_font_face(cr, Face().face);
                cairo_set_font_size(cr, item.width);
                cairo_set_font_options(cr, FontOptions());
                cairo_font_extents(cr, &font);
                fontSize = item.width;
            }
            cairo_text_extents_t extents;
            cairo_text_extents(cr, item.text, &extents);
            const double x = item.x1 + (item.x2 - extents.x_advance) / 2;
            // Uses the font's ascent and descent rather than the character's own ink, so
            // characters of one size in cells of equal height share a baseline.
            const double baseline = (item.y2 - (font.ascent + font.descent)) / 2 + font.ascent;
            if (item.exact) {
                // Outlines filled where they lie: glyph images land on whole pixels.
                cairo_move_to(cr, x, item.y1 + baseline);
                cairo_text_path(cr, item.text);
                cairo_fill(cr);
            } else {
                // Only x and the offset below y1 are rounded: an offset of 13.6 becomes 14, and y1
                // is added as it stands.
                cairo_move_to(cr, std::round(x), item.y1 + std::round(baseline));
                cairo_show_text(cr, item.text);
            }
            break;
        }
        }
    }
    // The last path has no following item to end it.
    if (pathOpen)
        cairo_stroke(cr);
    if (clipped)
        cairo_restore(cr);
    cairo_restore(cr);
}

}

void Play(const DisplayList& list, cairo_t* cr)
{
    // Null rectangles switch the filtering off, so every item is played.
    PlayItems(list, cr, nullptr, 0);
}

void Play(const DisplayList& list, cairo_t* cr, const std::vector<PixelRect>& damage)
{
    // One rectangle at a time: Cairo cuts a stroke's outline at every box
    // of a clip, and only a clip of one box of whole rows keeps its pixels.
    for (const PixelRect& rect : damage) {
        // Item clips set inside PlayItems narrow this one further and cannot escape it. Nothing is
        // erased first: old pixels vanish only where the replayed items cover them.
        cairo_save(cr);
        cairo_rectangle(cr, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
        cairo_clip(cr);
        PlayItems(list, cr, &rect, 1);
        cairo_restore(cr);
    }
}

void Render(const Surface& surface, cairo_t* cr, double scale)
{
    Render(surface, cr, scale, nullptr);
}

void Render(const Surface& surface, cairo_t* cr, double scale, const AmbientColors* ambient)
{
    // Keeps its storage from frame to frame, and each thread has its own, so concurrent renders do
    // not share a list.
    thread_local DisplayList list;
    BuildDisplayList(surface, scale, ambient, list);
    Play(list, cr);
}

RenderedImage& RenderedImage::operator=(RenderedImage&& other) noexcept
{
    // Without this test, assigning an image to itself would destroy the surface it is about to
    // keep.
    if (this != &other) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = other.m_surface;
        // Leaves one owner, so the surface is not destroyed twice.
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
    // Completes any pending drawing before the memory is read. The pointer is good only while this
    // image holds the surface.
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

uint32_t RenderedImage::Pixel(int x, int y) const
{
    // An empty image has width and height 0, so every position raises and the null Data() is never
    // read.
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        throw RenderError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " + std::to_string(Width()) + " x " + std::to_string(Height()) + " image");
    uint32_t pixel;
    // Rows are Stride() bytes apart, which may exceed 4 x width. With a stride of 400, pixel (3,
    // 2) starts at byte 2 x 400 + 3 x 4 = 812. The result is Cairo's ARGB32 word: native byte
    // order, colours premultiplied by alpha.
    std::memcpy(&pixel, Data() + static_cast<size_t>(y) * static_cast<size_t>(Stride()) + static_cast<size_t>(x) * 4, sizeof pixel);
    return pixel;
}

RenderedImage RenderImage(const Surface& surface, double scale)
{
    // Raises for a bad scale or an oversized image before any pixels are allocated.
    PixelSize size = ImageSize(surface, scale);
    // Owned from the start, so the throws below release the surface.
    RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (cairo_surface_status(image.Get()) != CAIRO_STATUS_SUCCESS)
        throw RenderError(std::string("cannot create the image: ") + cairo_status_to_string(cairo_surface_status(image.Get())));
    cairo_t* cr = cairo_create(image.Get());
    Render(surface, cr, scale);
    // Cairo errors stick to the context, so one check after all the drawing finds a failure at any
    // step. It is read before the context is destroyed.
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
    // The first call, here or from a glyph, runs the font search.
    return Face().family;
}

}
