/*
 * These tests draw small control trees and check the result pixel by pixel, mostly through
 * RenderImage() and twice through Render() into a cairo context the test made itself. A test
 * builds a Surface, hangs controls on it by passing the parent to their constructors, renders, and
 * compares Pixel() with a colour put through Argb(). Positions are given in twips, 15 to a pixel
 * at scale 1, so expected pixels follow by division, plus 10 for whatever lies on the Scene
 * canvas. The controls are locals found through their parent, so they have to be alive when the
 * render call runs.
 */
#include "framework/render.h"

#include "framework/color.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/read_png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using namespace vandrel::framework;

namespace {

// These values hold red in the lowest byte and blue in the third, the reverse of the order Argb()
// returns; Yellow, 0x0000FFFF, is full red plus full green.
constexpr OleColor Blue = 0x00FF0000;
constexpr OleColor Green = 0x0000FF00;
constexpr OleColor Red = 0x000000FF;
constexpr OleColor Yellow = 0x0000FFFF;
constexpr OleColor White = 0x00FFFFFF;
constexpr OleColor Black = 0x00000000;

// Turns a control colour into the value Pixel() gives for an opaque pixel: alpha 0xFF on top, then
// red, green, blue. Red, 0x000000FF, becomes 0xFFFF0000.
uint32_t Argb(OleColor color)
{
    Rgb rgb = ResolveColor(color);
    return 0xFF000000u | (uint32_t { rgb.r } << 16) | (uint32_t { rgb.g } << 8) | rgb.b;
}

// 1500 x 1500 twips = 100 x 100 pixels at scale 1; the canvas from pixel 10
// to 70 each way.
struct Scene {
    Surface surface { 1500, 1500, Blue };
    // Has to stay declared after surface: members are built in declaration order and destroyed in
    // reverse, and the canvas is constructed on the surface.
    PictureBox canvas { "Canvas", surface, 150, 150, 900, 900, Green };
};

// The last two numbers are the character cell in twips, 120 x 240, or 8 x 16 pixels at scale 1.
// The label tests work out where each character lies from them.
Font CellFont()
{
    return Font { "宋体", 12, 134, 120, 240 };
}

}

TEST(Render, ImageSizeIsTwipsOver15TimesScaleRoundedUp)
{
    // 10380 / 15 = 692 and 3765 / 15 = 251, both exact, so at scales 1 and 2 rounding plays no
    // part. Scale 1.5 gives the first fraction.
    Surface surface(10380, 3765, Blue);
    EXPECT_EQ(ImageSize(surface, 1).width, 692);
    EXPECT_EQ(ImageSize(surface, 1).height, 251);
    EXPECT_EQ(ImageSize(surface, 2).width, 1384);
    EXPECT_EQ(ImageSize(surface, 2).height, 502);
    EXPECT_EQ(ImageSize(surface, 1.5).width, 1038);
    EXPECT_EQ(ImageSize(surface, 1.5).height, 377);  // 376.5 up
    // 16 / 15 is just over 1 and gives 2, while 14 / 15 is just under 1 and gives 1; rounding to
    // nearest would turn the 2 into 1.
    Surface odd(16, 14, Blue);
    EXPECT_EQ(ImageSize(odd, 1).width, 2);
    EXPECT_EQ(ImageSize(odd, 1).height, 1);
}

TEST(Render, BadScaleOrSizeIsAnError)
{
    Surface surface(1500, 1500, Blue);
    EXPECT_THROW(ImageSize(surface, 0), RenderError);
    EXPECT_THROW(ImageSize(surface, -1), RenderError);
    // NAN compares false with everything, so a plain "scale <= 0" test would let it through.
    EXPECT_THROW(ImageSize(surface, NAN), RenderError);
    EXPECT_THROW(RenderImage(surface, INFINITY), RenderError);
    EXPECT_THROW(RenderImage(surface, 1000), RenderError);  // 100000 pixels
    // A negative or zero size is not an error, unlike a bad scale: it counts as 0 pixels, and
    // rendering still returns an image, of width 0.
    Surface empty(-10, 0, Blue);
    EXPECT_EQ(ImageSize(empty, 1).width, 0);
    RenderedImage image = RenderImage(empty, 1);
    EXPECT_EQ(image.Width(), 0);
}

TEST(Render, AnImageBeyondThePixelBudgetIsAnError)
{
    // 20000 x 20000 pixels: within Cairo's limit each way, far over the budget.
    Surface large(300000, 300000, Blue);
    // Caught by hand because the message is compared as well, with the computed size and the
    // budget in it; EXPECT_THROW would check the type alone.
    try {
        ImageSize(large, 1);
        FAIL() << "no error";
    } catch (const RenderError& error) {
        EXPECT_EQ(std::string(error.what()), "render size of 20000 x 20000 pixels exceeds the budget of 134217728 pixels");
    }
    // RenderImage() has to refuse the same size itself, since callers need not ask ImageSize()
    // first.
    EXPECT_THROW(RenderImage(large, 1), RenderError);
    // 16384 x 8192 is the most it allows.
    Surface widest(16384 * 15, 8192 * 15, Blue);
    // 16384 x 8192 is exactly 134217728, so the limit itself is still allowed.
    EXPECT_EQ(ImageSize(widest, 1).width, 16384);
    // Scale 1.001 rounds up to 16401 x 8201, which is over the budget although each side grew by
    // only a few pixels.
    EXPECT_THROW(ImageSize(widest, 1.001), RenderError);
}

TEST(Render, BackgroundsOfControlAndCanvas)
{
    Scene scene;
    RenderedImage image = RenderImage(scene.surface, 1);
    ASSERT_EQ(image.Width(), 100);
    ASSERT_EQ(image.Height(), 100);
    EXPECT_EQ(image.Pixel(0, 0), Argb(Blue));
    EXPECT_EQ(image.Pixel(99, 99), Argb(Blue));
    // Pixels 9 and 70 are the neighbours just outside the canvas: it starts at 150 / 15 = 10 and
    // ends before (150 + 900) / 15 = 70.
    EXPECT_EQ(image.Pixel(9, 40), Argb(Blue));
    EXPECT_EQ(image.Pixel(10, 10), Argb(Green));
    EXPECT_EQ(image.Pixel(69, 69), Argb(Green));
    EXPECT_EQ(image.Pixel(70, 40), Argb(Blue));
}

TEST(Render, SystemColourBackground)
{
    // The high bit marks a system colour, so the low part is an index to look up and not a red,
    // green, blue value.
    Surface surface(1500, 1500, 0x8000000F);
    RenderedImage image = RenderImage(surface, 1);
    // Written out in full, because Argb() goes through ResolveColor() too and would agree with a
    // wrong lookup.
    EXPECT_EQ(image.Pixel(50, 50), 0xFFD4D0C8u);
}

TEST(Render, LineColourAtItsMidpoint)
{
    Scene scene;
    scene.canvas.SetDrawWidth(2);
    // Row 20 of the canvas is row 30 of the image. A width of 2 centred there fills rows 29 and
    // 30; the checks at 27 and 32 leave one row free on either side.
    scene.canvas.Line(0, 300, 900, 300, Red);       // y = 20 px in the canvas
    scene.canvas.Line(450, 450, 450, 900, Yellow);  // x = 30 px, width 2
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(image.Pixel(40, 30), Argb(Red));
    EXPECT_EQ(image.Pixel(40, 29), Argb(Red));
    EXPECT_EQ(image.Pixel(40, 27), Argb(Green));
    EXPECT_EQ(image.Pixel(40, 32), Argb(Green));
    // The yellow line covers columns 39 and 40 of the image and starts only at row 40, so it does
    // not touch the red checks above.
    EXPECT_EQ(image.Pixel(40, 55), Argb(Yellow));
    EXPECT_EQ(image.Pixel(35, 55), Argb(Green));
}

TEST(Render, OneTwipLineIsOnePixelWide)
{
    Scene scene;
    // SetDrawWidth() is not called, so this is the canvas's initial width. It has to fill one
    // whole row, not be smeared over rows 45 and 46 because of the .4.
    scene.canvas.Line(0, 681, 900, 681, Red);  // 45.4 px: pixel row 45
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(image.Pixel(30, 10 + 45), Argb(Red));
    EXPECT_EQ(image.Pixel(30, 10 + 44), Argb(Green));
    EXPECT_EQ(image.Pixel(30, 10 + 46), Argb(Green));
}

TEST(Render, DiagonalLinesAreAntiAliased)
{
    Scene scene;
    scene.canvas.SetDrawWidth(1);
    // Falls 20 pixels over 60 columns, so the edges cut through pixels and leave shades between
    // green and white.
    scene.canvas.Line(0, 0, 900, 300, White);
    RenderedImage image = RenderImage(scene.surface, 1);
    int partial = 0;
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 70; ++x) {
            uint32_t p = image.Pixel(x, y);
            // Adds 1 for a pixel that is neither pure background nor pure line. Without
            // anti-aliasing the count would stay 0.
            partial += p != Argb(Green) && p != Argb(White);
        }
    }
    EXPECT_GT(partial, 20);
}

TEST(Render, CanvasClipsItsLinesAndChildren)
{
    Scene scene;
    scene.canvas.SetDrawWidth(3);
    // Runs from 200 pixels left of the canvas's origin to 200 right of it, so without clipping it
    // would cross the blue surface on both sides.
    scene.canvas.Line(-3000, 300, 3000, 300, Red);
    // Starts at canvas pixel 40, image pixel 50, and is 100 pixels wide, so its top edge goes on
    // past the canvas's end at 70.
    Shape shape("Shape", scene.canvas, 600, 600, 1500, 1500, Yellow, true);
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(image.Pixel(12, 30), Argb(Red));
    EXPECT_EQ(image.Pixel(68, 30), Argb(Red));
    EXPECT_EQ(image.Pixel(5, 30), Argb(Blue));
    EXPECT_EQ(image.Pixel(80, 30), Argb(Blue));
    // The shape's top edge inside the canvas; its right edge (x = 110 px) and
    // the part of the top edge beyond the canvas are cut off.
    EXPECT_EQ(image.Pixel(60, 50), Argb(Yellow));
    EXPECT_EQ(image.Pixel(75, 50), Argb(Blue));
}

TEST(Render, HiddenControlsAreNotDrawn)
{
    Scene scene;
    Shape shape("Shape", scene.canvas, 150, 150, 300, 300, Red, false);
    Label label("Label", scene.canvas, 450, 450, "88", White, CellFont(), false);
    // Both controls lie wholly inside the canvas, so while they are hidden all of its 60 x 60
    // pixels have to be plain green.
    RenderedImage hidden = RenderImage(scene.surface, 1);
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 70; ++x)
            ASSERT_EQ(hidden.Pixel(x, y), Argb(Green)) << x << ", " << y;
    }
    // Visibility is read at render time: the same control appears in the next image without being
    // rebuilt. It covers pixels 20 to 39, so column 20 is its left edge and (25, 25) its inside.
    shape.SetVisible(true);
    RenderedImage shown = RenderImage(scene.surface, 1);
    EXPECT_EQ(shown.Pixel(20, 25), Argb(Red));    // left edge of the outline
    EXPECT_EQ(shown.Pixel(25, 25), Argb(Green));  // not filled

    // A hidden canvas hides everything on it.
    scene.canvas.SetVisible(false);
    // The shape itself is still set visible here, yet its edge at (20, 25) shows the surface's
    // blue, because a hidden parent takes its children with it.
    RenderedImage none = RenderImage(scene.surface, 1);
    EXPECT_EQ(none.Pixel(20, 25), Argb(Blue));
    EXPECT_EQ(none.Pixel(40, 40), Argb(Blue));
}

TEST(Render, ShapeOutlineIsInsideItsRectangle)
{
    Surface surface(1500, 1500, Black);
    Shape shape("Shape", surface, 150, 150, 135, 135, Red, true);  // 9 x 9 px at (10, 10)
    RenderedImage image = RenderImage(surface, 1);
    // Walks the four sides at once, 10 to 18, corners included. An outline centred on the
    // rectangle's edge would spill over to pixel 9 or 19.
    for (int i = 10; i < 19; ++i) {
        EXPECT_EQ(image.Pixel(i, 10), Argb(Red));
        EXPECT_EQ(image.Pixel(i, 18), Argb(Red));
        EXPECT_EQ(image.Pixel(10, i), Argb(Red));
        EXPECT_EQ(image.Pixel(18, i), Argb(Red));
    }
    EXPECT_EQ(image.Pixel(9, 10), Argb(Black));
    EXPECT_EQ(image.Pixel(19, 10), Argb(Black));
    EXPECT_EQ(image.Pixel(14, 14), Argb(Black));
}

TEST(Render, ZOrderBottomFirst)
{
    Surface surface(1500, 1500, Black);
    Shape first("First", surface, 150, 150, 150, 150, Red, true);
    // Same rectangle as the first shape, so the colour left at the shared corner tells which was
    // drawn last: the one constructed later.
    Shape second("Second", surface, 150, 150, 150, 150, Yellow, true);
    RenderedImage image = RenderImage(surface, 1);
    EXPECT_EQ(image.Pixel(10, 10), Argb(Yellow));
}

TEST(Render, LabelTextInItsCellsWithTransparentBackground)
{
    Scene scene;
    Label label("Label", scene.canvas, 150, 150, "88", White, CellFont(), true);  // 16 x 16 px at (20, 20)
    // Two characters of 120 twips each, so the label's width comes from its text and cell, not
    // from a constructor argument.
    ASSERT_EQ(label.Width(), 240);
    RenderedImage image = RenderImage(scene.surface, 1);
    int inkLeft = 0, inkRight = 0, background = 0, outside = 0;
    for (int y = 20; y < 36; ++y) {
        for (int x = 20; x < 36; ++x) {
            uint32_t p = image.Pixel(x, y);
            // Counts half-covered edge pixels as ink too, since anything but the exact canvas
            // green was touched by the text.
            bool ink = p != Argb(Green);
            (x < 28 ? inkLeft : inkRight) += ink;
            background += p == Argb(Green);
        }
    }
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 70; ++x) {
            // Any change outside the label's 16 x 16 pixels would mean a glyph leaving its cells
            // or a background painted too far.
            if (!(x >= 20 && x < 36 && y >= 20 && y < 36))
                outside += image.Pixel(x, y) != Argb(Green);
        }
    }
    EXPECT_GT(inkLeft, 5);       // a character in the first cell
    EXPECT_GT(inkRight, 5);      // and one in the second
    // Out of 256 pixels in the label. A filled label background would leave none of them green.
    EXPECT_GT(background, 100);  // the background shows through
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(LabelFontFamily().empty());
}

TEST(Render, BlankAndInvalidCharactersDoNotStopTheFrame)
{
    Scene scene;
    Label blank("Blank", scene.canvas, 0, 0, "  ", White, CellFont(), true);
    // The explicit length fixes the text at these four bytes. As UTF-8 they are broken: 0xFF never
    // occurs in it, and 0xC3 needs a continuation byte, which 0x28 is not.
    Label invalid("Invalid", scene.canvas, 0, 300, std::string("\xFF\xC3\x28\x01", 4), White, CellFont(), true);
    Shape after("After", scene.canvas, 600, 600, 150, 150, Red, true);
    RenderedImage image = RenderImage(scene.surface, 1);
    // A cairo context that has entered an error state ignores further drawing, so this outline
    // would be missing if a label had caused one.
    EXPECT_EQ(image.Pixel(50, 55), Argb(Red));    // drawn after the labels
    EXPECT_EQ(image.Pixel(12, 12), Argb(Green));  // blanks draw nothing
}

// A tiny control drawn at a huge scale makes its labels larger than any
// image; the font rasterizer fails at such sizes and would leave the
// context in an error that stops the rest of the frame.
TEST(Render, TextTooLargeForAnyImageDoesNotStopTheFrame)
{
    Surface surface(1, 1, Blue);
    Label label("Label", surface, 0, 0, "8", White, CellFont(), true);
    Shape after("After", surface, 0, 0, 1, 1, Red, true);
    // An 8 x 8 corner is enough to look at, since the whole control would be 2000 pixels each way.
    RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    cairo_t* cr = cairo_create(image.Get());
    // Two frames on one context, because cairo's error status sticks: a failure left by the first
    // would silence the second.
    for (int frame = 0; frame < 2; ++frame)
        Render(surface, cr, 30000);  // 1 twip = 2000 pixels; the label's em 480000
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    // The outline thickens with the scale, so although the shape is not filled its border covers
    // this whole corner.
    EXPECT_EQ(image.Pixel(4, 4), Argb(Red));
}

TEST(Render, PersistentPictureChain)
{
    Scene scene;
    // A picture smaller than the canvas: its background over its own size,
    // its base picture inside it, then its lines; the lines drawn since on top.
    auto base = std::make_shared<PictureData>();
    // In image pixels the base covers 10 to 29 and the picture on top of it 10 to 49, inside a
    // canvas of 10 to 69. The checks below pick one point in each ring.
    base->background = Yellow;
    base->width = 300;
    base->height = 300;
    base->lines.push_back({ 0, 0, 0, 0, White, 1 });
    auto top = std::make_shared<PictureData>();
    top->background = Red;
    top->width = 600;
    top->height = 600;
    top->base = base;
    top->lines.push_back({ 0, 450, 900, 450, Black, 1 });  // cut off at its 600 twips
    scene.canvas.SetPicture(top);
    // Column 40 of the image, from top to bottom of the canvas; it crosses the picture and the
    // bare canvas, and both parts have to show.
    scene.canvas.Line(450, 0, 450, 900, Blue);
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(image.Pixel(15, 15), Argb(Yellow));  // base
    EXPECT_EQ(image.Pixel(35, 35), Argb(Red));     // picture background
    EXPECT_EQ(image.Pixel(60, 60), Argb(Green));   // canvas outside the picture
    EXPECT_EQ(image.Pixel(20, 40), Argb(Black));   // picture line
    EXPECT_EQ(image.Pixel(60, 40), Argb(Green));   // ... clipped to the picture
    EXPECT_EQ(image.Pixel(40, 60), Argb(Blue));    // canvas line on top
    EXPECT_EQ(image.Pixel(40, 20), Argb(Blue));
}

TEST(Render, ImageOfTheCanvasRendersTheSame)
{
    Scene scene;
    scene.canvas.SetDrawWidth(2);
    scene.canvas.Line(0, 100, 900, 800, Red);
    scene.canvas.Line(0, 600, 900, 600, Yellow);
    RenderedImage before = RenderImage(scene.surface, 1);
    // Moves the lines drawn so far into the persistent picture. The image has to look the same
    // whether they are drawn from there or from the canvas.
    scene.canvas.SetPicture(scene.canvas.Image());
    // If the canvas kept its lines it would draw them again over the picture, and the comparison
    // below would show nothing about the picture.
    ASSERT_TRUE(scene.canvas.Lines().empty());
    RenderedImage after = RenderImage(scene.surface, 1);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(before.Pixel(x, y), after.Pixel(x, y)) << x << ", " << y;
    }
}

TEST(Render, DeepPictureChainDoesNotRecurse)
{
    Scene scene;
    // Each round makes the current image the new picture, with the former picture as its base. One
    // stack frame for each link would overflow the stack at this depth.
    for (int i = 0; i < 200000; ++i)
        scene.canvas.SetPicture(scene.canvas.Image());
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(image.Pixel(40, 40), Argb(Green));
    // Tear the chain down from the top so its destructors do not recurse
    // deeply either (the PictureData destructor is the platform's).
    Picture picture = scene.canvas.GetPicture();
    // The canvas has to let go first; its reference would keep use_count() at 2 and end the loop
    // below before it began.
    scene.canvas.SetPicture(nullptr);
    while (picture && picture.use_count() == 1) {
        // Holding the next link before the current one is released means that destroying the
        // current one only lowers the next one's count. Exactly one link dies in each round.
        Picture next = picture->base;
        picture = std::move(next);
    }
}

TEST(Render, ImageBoxDrawsItsPictureOnly)
{
    Surface surface(1500, 1500, Black);
    // Without a picture the box draws nothing, not even a background, so pixel (20, 20) inside it
    // stays the surface's black.
    ImageBox empty("Empty", surface, 0, 0, 600, 600, true);
    auto picture = std::make_shared<PictureData>();
    picture->background = Red;
    picture->width = 3000;
    picture->height = 3000;
    // Covers pixels 50 to 69, while its picture is 200 pixels each way, so (75, 75) would be red
    // without the clip.
    ImageBox full("Full", surface, 750, 750, 300, 300, true);
    full.SetPicture(picture);
    RenderedImage image = RenderImage(surface, 1);
    EXPECT_EQ(image.Pixel(20, 20), Argb(Black));
    EXPECT_EQ(image.Pixel(55, 55), Argb(Red));
    EXPECT_EQ(image.Pixel(75, 75), Argb(Black));  // clipped to the image box
}

TEST(Render, ScaleTwoDoublesTheImage)
{
    Scene scene;
    scene.canvas.SetDrawWidth(2);
    scene.canvas.Line(0, 300, 900, 300, Red);
    RenderedImage one = RenderImage(scene.surface, 1);
    RenderedImage two = RenderImage(scene.surface, 2);
    ASSERT_EQ(two.Width(), 2 * one.Width());
    ASSERT_EQ(two.Height(), 2 * one.Height());
    EXPECT_EQ(two.Pixel(19, 19), Argb(Blue));
    // The canvas's pixels 10 to 69 become 20 to 139 at scale 2.
    EXPECT_EQ(two.Pixel(20, 20), Argb(Green));
    EXPECT_EQ(two.Pixel(139, 139), Argb(Green));
    EXPECT_EQ(two.Pixel(140, 139), Argb(Blue));
    // The 2-pixel line is 4 pixels wide.
    EXPECT_EQ(two.Pixel(80, 58), Argb(Red));
    // The line's centre moves from row 30 to row 60, so it fills 58 to 61; rows 56 and 63 leave
    // one row free either side.
    EXPECT_EQ(two.Pixel(80, 61), Argb(Red));
    EXPECT_EQ(two.Pixel(80, 56), Argb(Green));
    EXPECT_EQ(two.Pixel(80, 63), Argb(Green));
    // Compares each pixel with the lower right one of its 2 x 2 block. Row 29 of the line, for
    // example, is checked against row 59.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(one.Pixel(x, y), two.Pixel(2 * x + 1, 2 * y + 1)) << x << ", " << y;
    }
}

// A canvas line at 20.25 pixels: at scale 1 on the pixel lattice, from
// scale 2 on where it lies, its edges anti-aliased. The grid beneath, in the
// persistent picture, keeps to the lattice at every scale.
TEST(Render, CanvasLinesKeepTheirExactPlaceFromScaleTwo)
{
    Scene scene;
    scene.canvas.SetDrawWidth(1);
    scene.canvas.Line(0, 603.75f, 900, 603.75f, Yellow);
    // Order matters here: the yellow line goes into the picture, while the red one drawn
    // afterwards stays a line of the canvas, so each follows its own snapping rule.
    scene.canvas.SetPicture(scene.canvas.Image());
    scene.canvas.Line(0, 303.75f, 900, 303.75f, Red);

    RenderedImage one = RenderImage(scene.surface, 1);
    EXPECT_EQ(one.Pixel(40, 10 + 20), Argb(Red));
    EXPECT_EQ(one.Pixel(40, 10 + 19), Argb(Green));
    EXPECT_EQ(one.Pixel(40, 10 + 21), Argb(Green));

    // 40.5 device pixels, 2 wide: half of row 39, all of 40, half of 41.
    RenderedImage two = RenderImage(scene.surface, 2);
    EXPECT_EQ(two.Pixel(80, 20 + 40), Argb(Red));
    // A half-covered row mixes red and green, so it equals neither; the exact shade is left open.
    for (int row : { 20 + 39, 20 + 41 }) {
        uint32_t blend = two.Pixel(80, row);
        EXPECT_NE(blend, Argb(Red)) << row;
        EXPECT_NE(blend, Argb(Green)) << row;
    }
    // The yellow line of the picture at 80.5 device pixels snaps to 81: rows
    // 80 and 81, whole.
    EXPECT_EQ(two.Pixel(80, 20 + 80), Argb(Yellow));
    EXPECT_EQ(two.Pixel(80, 20 + 81), Argb(Yellow));
    EXPECT_EQ(two.Pixel(80, 20 + 79), Argb(Green));
    EXPECT_EQ(two.Pixel(80, 20 + 82), Argb(Green));
}

// A solid outline at 10.25 pixels: at scale 1 it starts at pixel 10, at
// scale 2 at 20.5, its 2-pixel side half over column 20, all over 21, half
// over 22.
TEST(Render, SolidOutlinesKeepTheirExactPlaceFromScaleTwo)
{
    Surface surface(1500, 1500, Black);
    Shape shape("Shape", surface, 153.75f, 150, 135, 135, Red, true);
    RenderedImage one = RenderImage(surface, 1);
    EXPECT_EQ(one.Pixel(10, 14), Argb(Red));
    EXPECT_EQ(one.Pixel(9, 14), Argb(Black));
    EXPECT_EQ(one.Pixel(11, 14), Argb(Black));

    RenderedImage two = RenderImage(surface, 2);
    // Row 28 is about halfway down the side, away from the top and bottom edges, which would
    // colour these columns as well.
    EXPECT_EQ(two.Pixel(21, 28), Argb(Red));
    for (int column : { 20, 22 }) {
        uint32_t blend = two.Pixel(column, 28);
        EXPECT_NE(blend, Argb(Red)) << column;
        EXPECT_NE(blend, Argb(Black)) << column;
    }
}

TEST(Render, IntoTheCallersContextKeepingItsState)
{
    Scene scene;
    RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120));
    cairo_t* cr = cairo_create(image.Get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The caller's offset has to be kept: the surface lands on pixels 20 to 119 and the canvas on
    // 30 to 89.
    cairo_translate(cr, 20, 20);
    cairo_set_line_width(cr, 7);
    Render(scene.surface, cr, 1);
    // The width of 7 is a marker. Drawing the scene uses line widths of its own, so the value
    // survives only if Render() restores the state.
    EXPECT_EQ(cairo_get_line_width(cr), 7);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    EXPECT_EQ(image.Pixel(10, 10), 0xFFFFFFFFu);  // outside the control: untouched
    EXPECT_EQ(image.Pixel(20, 20), Argb(Blue));
    EXPECT_EQ(image.Pixel(40, 40), Argb(Green));
    EXPECT_EQ(image.Pixel(119, 119), Argb(Blue));
}

TEST(Render, ReadsOnlyAndChangesNothing)
{
    Scene scene;
    scene.canvas.Line(0, 0, 900, 900, Red);
    // Drawing the line changed the surface, so the frame is first marked as painted. From here on
    // a frame can become due only through the render itself.
    scene.surface.FramePainted();
    uint64_t generation = scene.surface.Generation();
    RenderedImage image = RenderImage(scene.surface, 1);
    EXPECT_EQ(scene.surface.Generation(), generation);
    EXPECT_FALSE(scene.surface.FrameDue());
}

TEST(Render, PngRoundTripAndBadPath)
{
    Scene scene;
    scene.canvas.Line(0, 300, 900, 300, Red);
    RenderedImage image = RenderImage(scene.surface, 1);
    std::string path = VANDREL_BINARY_DIR "/render_test_roundtrip.png";
    WritePng(image, path);
    RenderedImage back = ReadPng(path);
    ASSERT_EQ(back.Width(), 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(back.Pixel(x, y), image.Pixel(x, y));
    }
    std::remove(path.c_str());

    try {
        WritePng(image, "/nonexistent-directory/x.png");
        FAIL() << "no error";
    } catch (const RenderError& error) {
        // The message has to name the path, so that the user can see which file failed.
        EXPECT_NE(std::string(error.what()).find("/nonexistent-directory/x.png"), std::string::npos) << error.what();
    }
    EXPECT_THROW(ReadPng("/nonexistent-directory/x.png"), RenderError);
    EXPECT_THROW(WritePng(RenderedImage(), path), RenderError);
    // The image is 100 pixels wide, so x = 100 is the first column outside; reading there is an
    // error and not a stray value.
    EXPECT_THROW(image.Pixel(100, 0), RenderError);
}

TEST(Render, DottedOutlineLightsEveryOtherPixelOfItsSides)
{
    Surface surface(1500, 1500, Blue);
    Shape shape("Shape", surface, 150, 150, 135, 135, Red, true);  // 9 x 9 px at (10, 10)
    shape.SetStyle(BorderStyle::Dot);
    RenderedImage image = RenderImage(surface, 1);
    for (int i = 0; i < 9; ++i) {
        // A side of 9 pixels is odd, so dots at 0, 2, 4, 6 and 8 light both of its ends, and the
        // two sides meeting at a corner agree on its colour.
        uint32_t expected = i % 2 == 0 ? Argb(Red) : Argb(Blue);
        EXPECT_EQ(image.Pixel(10 + i, 10), expected) << "top " << i;
        EXPECT_EQ(image.Pixel(10 + i, 18), expected) << "bottom " << i;
        EXPECT_EQ(image.Pixel(10, 10 + i), expected) << "left " << i;
        EXPECT_EQ(image.Pixel(18, 10 + i), expected) << "right " << i;
    }
    EXPECT_EQ(image.Pixel(14, 14), Argb(Blue)) << "no fill";
}

TEST(Render, APngThatCannotBeWrittenWholeLeavesTheOldFile)
{
    Scene scene;
    std::string path = VANDREL_BINARY_DIR "/render_test_kept.png";
    WritePng(RenderImage(scene.surface, 1), path);
    RenderedImage old = ReadPng(path);
    // An image of noise, which does not compress below the file-size limit.
    RenderedImage noise(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256));
    // A fixed start value makes the noise, and so the size of the PNG, the same on each run.
    uint32_t state = 1;
    unsigned char* pixels = cairo_image_surface_get_data(noise.Get());
    for (int i = 0; i < noise.Stride() * 256; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods
        // and would compress well.
        pixels[i] = static_cast<unsigned char>(state >> 24);
    }
    // The pixels were written behind cairo's back, so it has to be told before the surface is used
    // again.
    cairo_surface_mark_dirty(noise.Get());
    // The check runs in a child so that the limit does not bind this process. It reports through
    // its status: 0 for the expected message, 1 for another one, 2 for no error at all.
    int status = vandrel::testing::InChildWithFileSizeLimit(8192, [&] {
        try {
            WritePng(noise, path);
        } catch (const RenderError& error) {
            return std::string(error.what()) == "cannot write PNG '" + path + "': File too large" ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
    // After the failed write the path still has to hold the complete earlier picture, not a
    // cut-off file or none.
    RenderedImage back = ReadPng(path);
    ASSERT_EQ(back.Width(), old.Width());
    EXPECT_EQ(back.Pixel(50, 50), old.Pixel(50, 50));
    std::remove(path.c_str());
}

// Marker text floats: at scale 1 it lies on whole pixels as any label does;
// from scale 2 on a quarter pixel moves it, where snapped text stays put.
TEST(Render, FloatingTextLiesBetweenPixelsFromScaleTwo)
{
    // The surface and label end with the call; the returned image holds the finished pixels, so
    // two results can be compared afterwards.
    auto draw = [](float left, bool floats, double scale) {
        Surface surface(1500, 1500, Black);
        Label label("Label", surface, left, 150, "8", White, CellFont(), true);
        label.SetFloats(floats);
        return RenderImage(surface, scale);
    };
    // Goes by the size of the first image alone, so both have to be drawn at the same scale.
    auto same = [](const RenderedImage& a, const RenderedImage& b) {
        for (int y = 0; y < a.Height(); ++y) {
            for (int x = 0; x < a.Width(); ++x) {
                if (a.Pixel(x, y) != b.Pixel(x, y))
                    return false;
            }
        }
        return true;
    };
    // 153.75 twips are 10.25 pixels, which both kinds of text bring to the same whole pixel at
    // scale 1.
    EXPECT_TRUE(same(draw(153.75f, true, 1), draw(153.75f, false, 1)));
    // 1.875 twips are a quarter pixel at scale 2.
    EXPECT_TRUE(same(draw(150, false, 2), draw(151.875f, false, 2)));
    // The same quarter-pixel move that left the snapped text alone has to change the floating
    // text.
    EXPECT_FALSE(same(draw(150, true, 2), draw(151.875f, true, 2)));
}
