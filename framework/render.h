#pragma once

// Turns the control's Surface tree into pixels with Cairo.
//
// Geometry: a twip is 1/15 pixel at scale 1; at scale s a twip is s/15
// pixels (2 for HiDPI). Control rectangles are snapped to whole pixels
// (each edge rounded), children relative to their parent's snapped origin;
// line end points are snapped to the pixel lattice of their width (as the
// platform's integer pixel coordinates do), so outlines and axis-parallel
// lines stay crisp; lines between those points are anti-aliased. From scale
// 2 on, the canvas's own lines (the curve) and solid shape outlines (the Q
// marks) are drawn where they lie, anti-aliased, not snapped: the finer
// lattice would show as steps along the curve.
//
// What is drawn, bottom first: the control's back colour over its extent;
// then its children in z-order (Container::Children, bottom first), hidden
// ones skipped together with everything inside them:
// - a picture box (the canvas): clipped to its rectangle, its back colour,
//   its persistent picture (recursively: the picture's background over its
//   own size, its base picture, its lines, each clipped to the picture's
//   size), the lines drawn since, then its own children;
// - a label: each character of its caption in its own fixed character cell
//   (Font::cellWidth x cellHeight), centred in it, in the label's fore
//   colour, with a transparent background, clipped to the label;
// - a shape: the outline of its rectangle, 1 pixel x scale wide, inside it;
// - an image: its picture, if any, clipped to the image's rectangle.
// Lines are DrawWidth pixels x scale wide with round caps.
// A label, shape or line marked to keep contrast (its colour a default, not
// the host's) is drawn in ContrastingColor of its colour against the back
// colour of the container or picture it lies on, both as the container's
// system colours resolve them.
//
// Text: one face, looked up once through fontconfig and cached for the life
// of the process: the first installed of the Song/Ming faces ("AR PL UMing
// CN" and its siblings from Debian's fonts-arphic-uming, SimSun, ...),
// otherwise fontconfig's best "monospace". Its size is the label's font
// size (1 point = 20 twips); the layout never depends on it, since labels
// size themselves by their character cells.
//
// Rendering reads the controls only; it never changes one (not even the
// Surface's frame-due flag: calling FramePainted is the container's job).

#include "framework/color.h"
#include "framework/controls.h"
#include "framework/display_list.h"
#include "framework/limits.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vandrel::framework {

// Draws the whole control into the caller's context: user space units are
// the pixels of the given scale, origin at the control's top-left corner.
// The context's state is saved and restored; it draws only inside the
// control's ImageSize rectangle. Raises RenderError for a bad scale.
void Render(const Surface&, cairo_t*, double scale);
// The same with the system colours the container resolves (null: the
// classic palette).
void Render(const Surface&, cairo_t*, double scale, const AmbientColors* ambient);

// Draws a display list, the whole frame (what Render does), or only the
// items that touch the damage, clipped to it: with a target that holds the
// frame before, the pixels then equal the new frame's drawn whole.
void Play(const DisplayList&, cairo_t*);
void Play(const DisplayList&, cairo_t*, const std::vector<PixelRect>& damage);

// An owning handle of a Cairo ARGB32 image surface (premultiplied, native
// endian 0xAARRGGBB words). Move-only.
class RenderedImage {
public:
    RenderedImage() = default;
    // Takes over one reference of the surface.
    explicit RenderedImage(cairo_surface_t* surface)
        : m_surface(surface)
    {
    }
    RenderedImage(RenderedImage&& other) noexcept
        : m_surface(other.m_surface)
    {
        other.m_surface = nullptr;
    }
    RenderedImage& operator=(RenderedImage&& other) noexcept;
    RenderedImage(const RenderedImage&) = delete;
    RenderedImage& operator=(const RenderedImage&) = delete;
    ~RenderedImage();

    cairo_surface_t* Get() const { return m_surface; }
    explicit operator bool() const { return m_surface != nullptr; }

    int Width() const;
    int Height() const;
    int Stride() const;
    const uint8_t* Data() const;
    // The pixel at (x, y) as 0xAARRGGBB; raises RenderError outside the image.
    uint32_t Pixel(int x, int y) const;

private:
    cairo_surface_t* m_surface = nullptr;
};

// Renders the control into a new image of ImageSize(surface, scale).
RenderedImage RenderImage(const Surface&, double scale);

// Writes the image as a PNG file; raises RenderError naming the path and the
// reason when it cannot (a bad path, an empty image).
void WritePng(const RenderedImage&, const std::string& path);
void WritePng(cairo_surface_t*, const std::string& path);

// The family of the face labels are drawn with, as fontconfig found it.
const std::string& LabelFontFamily();

}
