/*
 * Loads a PNG through cairo, turns a failure into a RenderError with the most telling reason at
 * hand, and converts other pixel formats to ARGB32.
 */
#include "tests/support/read_png.h"

#include <cerrno>
#include <cstring>

namespace vandrel::framework {

RenderedImage ReadPng(const std::string& path)
{
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    RenderedImage png(cairo_image_surface_create_from_png(path.c_str()));
    cairo_status_t status = cairo_surface_status(png.Get());
    if (status != CAIRO_STATUS_SUCCESS) {
        int error = errno;
        std::string reason = cairo_status_to_string(status);
        if ((status == CAIRO_STATUS_FILE_NOT_FOUND || status == CAIRO_STATUS_READ_ERROR) && error != 0)
            reason = std::strerror(error);
        throw RenderError("cannot read PNG '" + path + "': " + reason);
    }
    if (cairo_image_surface_get_format(png.Get()) == CAIRO_FORMAT_ARGB32)
        return png;
    // An opaque PNG reads as RGB24: repaint it as ARGB32.
    RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, png.Width(), png.Height()));
    cairo_t* cr = cairo_create(image.Get());
    cairo_set_source_surface(cr, png.Get(), 0, 0);
    // SOURCE replaces the target's pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.Get());
    return image;
}

}
