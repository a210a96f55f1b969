#pragma once

// The control's frame as a flat list of drawing items in device pixels, made
// from the Surface tree at a scale: what a player draws (Cairo on the
// desktop, framework/render.h), and what two frames are compared by, so a
// container repaints only the pixels that changed.
//
// Every item carries the integer clip it is drawn in and the pixels it can
// touch (its bounds, within that clip, grown for anti-aliasing). Colours are
// resolved (system colours, contrast, dimming), so a palette change shows
// as changed items. Consecutive strokes make one path, as the canvas's
// consecutive lines of one colour do.

#include "framework/color.h"
#include "framework/controls.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vandrel::framework {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr double TwipsPerPixel = 15;

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The image size of a surface at a scale: ceil(twips / 15 x scale) each way,
// 0 for a negative or non-finite size. Raises RenderError for a scale that is
// not finite and positive, for more than MaxImageSide pixels either way or
// for more than MaxImagePixels in all.
PixelSize ImageSize(const Surface&, double scale);

// Device pixels, right and bottom exclusive.
struct PixelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t Area() const { return Empty() ? 0 : int64_t { x1 - x0 } * (y1 - y0); }
    bool operator==(const PixelRect&) const = default;
};

PixelRect Intersect(const PixelRect&, const PixelRect&);
// The smallest rectangle holding both; an empty one adds nothing.
PixelRect Unite(const PixelRect&, const PixelRect&);

// A rectangle by its corner and size, as Cairo takes one.
struct DisplayBox {
    double x, y, width, height;
    bool operator==(const DisplayBox&) const = default;
};

struct DisplayPoint {
    double x, y;
    bool operator==(const DisplayPoint&) const = default;
};

enum class DisplayKind : uint8_t {
    // Filled rectangles, boxes[first, first + count), one fill.
    Boxes,
    // One line segment of a path: (x1, y1) to (x2, y2), `width` pixels wide
    // with round caps and joins. `newPath` ends the path before it; `moveTo`
    // starts a new piece of the path at (x1, y1), else it continues from
    // the last segment's end.
    Stroke,
    // A filled area: the polygon from (points[first].x, base) up through
    // points[first, first + count) and down to (points[last].x, base).
    Area,
    // One character, centred in its cell: cell left x1, width x2 - x1,
    // top y1, height y2 - y1, `width` the em size. `exact` draws it where it
    // lies rather than on whole pixels.
    Glyph
};

struct DisplayItem {
    DisplayKind kind = DisplayKind::Boxes;
    bool newPath = false;
    bool moveTo = false;
    bool exact = false;
    Rgb color;
    PixelRect clip;
    PixelRect bounds;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0;
    double base = 0;
    uint32_t first = 0, count = 0;
    // A stroke's place in its path and the path's length: a segment is the
    // same only in the same place of a path as long.
    uint32_t pathIndex = 0, pathLength = 0;
    char text[8] = {};
};

// Where the items of one part of one control start: frames are compared
// part by part while they have the same parts.
struct DisplayGroup {
    const void* owner;
    uint32_t part;
    uint32_t first;
};

struct DisplayList {
    int width = 0, height = 0;  // the image, in pixels
    double scale = 1;
    std::vector<DisplayItem> items;
    std::vector<DisplayBox> boxes;
    std::vector<DisplayPoint> points;
    std::vector<DisplayGroup> groups;

    void Clear();
};

// The frame of the surface at a scale with the container's system colours
// (null: the classic palette). Reuses the list's storage. Raises RenderError
// for a bad scale or a frame larger than the limits (framework/limits.h).
void BuildDisplayList(const Surface&, double scale, const AmbientColors*, DisplayList&);

// Whether two items draw the same pixels wherever they lie in a frame.
bool SameItem(const DisplayItem& a, const DisplayItem& b, const DisplayList& listA, const DisplayList& listB);

// The pixels that differ between two frames of the same size: the bounds of
// every item of one that the other does not draw in the same order. A frame
// of another size or scale differs everywhere. Appends to `damage` the rows
// (the image's whole width, top to bottom, apart) that hold every changed
// pixel, at most `maxRects` of them (neighbours joined as needed, at least 1).
void Damage(const DisplayList& before, const DisplayList& after, std::vector<PixelRect>& damage, size_t maxRects);

}
