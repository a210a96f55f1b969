#pragma once

// A Cairo image written as a PNG file, whole or not at all: what the control's
// renderer and a container that prints pictures (the command line) share,
// without the container linking the renderer.

#include <cairo.h>

#include <optional>
#include <string>

namespace vandrel::framework {

// Writes `surface` to `path` (AtomicFile); why not, or nothing.
std::optional<std::string> WritePngFile(cairo_surface_t* surface, const std::string& path);

}
