#pragma once

// Reading back the PNG files the product writes, for comparing pixels.

#include "framework/render.h"

#include <string>

namespace vandrel::framework {

// A PNG file as an ARGB32 image; raises RenderError when it cannot be read.
RenderedImage ReadPng(const std::string& path);

}
