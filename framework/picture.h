#pragma once

#include "framework/numeric.h"

#include <memory>
#include <vector>

namespace vandrel::framework {

struct LineSegment {
    Single x1, y1, x2, y2;  // twips, in the canvas's coordinates
    OleColor color;
    Integer width;  // pixels
    // The colour is a default, not the host's: it is drawn as near to it as
    // keeps contrast with the background (ContrastingColor).
    bool keepContrast = false;
    // A column of a filled area from (x1, y1) down to its base (x2, y2):
    // consecutive columns of one colour are filled as one shape, under the
    // lines of the picture they lie on.
    bool area = false;
};

struct PictureData;

// An immutable snapshot of drawing; copying one only shares it. An empty
// picture (what `LoadPicture("")` yields) is the null pointer.
using Picture = std::shared_ptr<const PictureData>;

// What a canvas held when its `Image` was taken: its background, the picture
// it showed (itself a snapshot) and the lines drawn over that picture.
struct PictureData {
    OleColor background = 0;
    Single width = 0;
    Single height = 0;
    Picture base;
    std::vector<LineSegment> lines;
};

inline Picture LoadPicture() { return nullptr; }

}
