/*
 * Streams Cairo's PNG encoding into an AtomicFile, commits it only once the encoding succeeded,
 * and reports a failure at any step as one text naming the path.
 */
#include "framework/png_file.h"

#include "framework/atomic_file.h"

#include <string_view>

namespace vandrel::framework {

std::optional<std::string> WritePngFile(cairo_surface_t* surface, const std::string& path)
{
    const std::string prefix = "cannot write PNG '" + path + "': ";
    if (!surface)
        return prefix + "no image";
    // Cairo also answers 0 for a surface that is not an image, so such a surface is refused here.
    if (cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0)
        return prefix + "the image is empty";
    AtomicFile file;
    if (!file.Open(path))
        return prefix + file.Reason();
    // Captures nothing, so that it converts to Cairo's plain function pointer; the file travels as
    // the closure.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* target = static_cast<AtomicFile*>(closure);
        bool written = target->Write(std::string_view(reinterpret_cast<const char*>(data), length));
        return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, write, &file);
    if (status == CAIRO_STATUS_SUCCESS && file.Commit())
        return std::nullopt;
    // The file's own failure says more than Cairo's write error.
    std::string reason = file.Reason().empty() ? cairo_status_to_string(status) : file.Reason();
    file.Discard();
    return prefix + reason;
}

}
