// The default foreground colours against the canvas under a light, a dark
// and a high-contrast palette, measured from rendered pixels at device pixel
// ratio 1 and 2: each element's own pixels (those that change when it is
// hidden) must reach 4.5:1 against the colour it lies on. Colours the host
// set, by a put or a bag that stores them, are drawn as set.

#include "control/initialization.h"
#include "control/persistence.h"
#include "control/properties.h"
#include "framework/color.h"
#include "framework/render.h"
#include "state/user_control.h"
#include "tests/support/json_property_bag.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

using namespace vandrel;
using vandrel::framework::ContrastRatio;
using vandrel::framework::Rgb;

namespace {

// A container's system colours by index, as the Qt container maps its
// palette's roles: 5 window (Base), 6 window frame (Shadow), 7 menu text
// (WindowText), 8 window text (Text), 14 highlighted text, 15 button face (Window).
class Palette final : public framework::AmbientColors {
public:
    explicit Palette(std::map<int, Rgb> colours)
        : m_colours(std::move(colours))
    {
    }
    std::optional<Rgb> SystemColor(int index) const override
    {
        auto found = m_colours.find(index);
        return found == m_colours.end() ? std::nullopt : std::optional<Rgb>(found->second);
    }

private:
    std::map<int, Rgb> m_colours;
};

struct NamedPalette {
    const char* name;
    const framework::AmbientColors* ambient;  // null: the classic, light palette
};

const Palette Dark({ { 5, { 42, 42, 42 } }, { 6, { 20, 20, 20 } }, { 7, { 255, 255, 255 } }, { 8, { 255, 255, 255 } },
    { 13, { 42, 130, 218 } }, { 14, { 255, 255, 255 } }, { 15, { 53, 53, 53 } } });
const Palette HighContrast({ { 5, { 0, 0, 0 } }, { 6, { 255, 255, 255 } }, { 7, { 255, 255, 255 } }, { 8, { 255, 255, 255 } },
    { 13, { 26, 235, 255 } }, { 14, { 0, 0, 0 } }, { 15, { 0, 0, 0 } } });
const NamedPalette Palettes[] = { { "light", nullptr }, { "dark", &Dark }, { "high contrast", &HighContrast } };
const double Scales[] = { 1, 2 };

framework::RenderedImage Render(const UserControl1& uc, double scale, const framework::AmbientColors* ambient)
{
    framework::PixelSize size = framework::ImageSize(uc.UserControl, scale);
    framework::RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    cairo_t* cr = cairo_create(image.Get());
    framework::Render(uc.UserControl, cr, scale, ambient);
    cairo_destroy(cr);
    cairo_surface_flush(image.Get());
    return image;
}

Rgb PixelRgb(uint32_t pixel)
{
    return { static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel) };
}

// The element's own pixels: those that differ between the two frames.
struct Difference {
    double contrast = 0;  // the highest against the background; 0 when none differs
};

Difference Compare(const framework::RenderedImage& with, const framework::RenderedImage& without, Rgb background)
{
    Difference difference;
    for (int y = 0; y < with.Height(); ++y) {
        for (int x = 0; x < with.Width(); ++x) {
            if (with.Pixel(x, y) == without.Pixel(x, y))
                continue;
            difference.contrast = std::max(difference.contrast, ContrastRatio(PixelRgb(with.Pixel(x, y)), background));
        }
    }
    return difference;
}

// Six bands shown, both edge markers, band 3 selected with its Q marks, the
// focus ring on band 2's marker: every element the palette could hide.
class Contrast : public ::testing::Test {
protected:
    void SetUp() override
    {
        Initialize(uc);
        uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
        Resize(uc);
        Put_EQ_Number(uc, 6);
        Put_LP_Enable(uc, -1);
        Put_HP_Enable(uc, -1);
        Put_EQ_Index(uc, 2);
        uc.Editing.hasFocus = true;
        uc.Editing.focused = { EditItem::Kind::Band, 1 };
        PlaceFocusRing(uc);
    }

    Rgb Canvas(const framework::AmbientColors* ambient) const { return framework::ResolveColor(uc.Picture1.BackColor(), ambient); }
    Rgb Surface(const framework::AmbientColors* ambient) const { return framework::ResolveColor(uc.UserControl.BackColor(), ambient); }

    // The element's contrast: the frame as it is against the frame with the
    // element hidden.
    Difference ContrastOf(framework::Control& element, Rgb background, double scale, const framework::AmbientColors* ambient)
    {
        framework::RenderedImage with = Render(uc, scale, ambient);
        element.SetVisible(false);
        framework::RenderedImage without = Render(uc, scale, ambient);
        element.SetVisible(true);
        return Compare(with, without, background);
    }

    Difference CurveContrast(double scale, const framework::AmbientColors* ambient)
    {
        framework::RenderedImage with = Render(uc, scale, ambient);
        uc.Picture1.Cls();  // the curve alone: the grid is the canvas's picture
        framework::RenderedImage without = Render(uc, scale, ambient);
        Integer band = uc.Sel_Band;
        DrawCurve(uc, band);
        return Compare(with, without, Canvas(ambient));
    }

    // Every element and its contrast under one palette and scale.
    std::map<std::string, Difference> Measure(double scale, const framework::AmbientColors* ambient)
    {
        std::map<std::string, Difference> measured;
        const Rgb canvas = Canvas(ambient);
        for (Integer b = 0; b < 6; ++b)
            measured["band marker " + std::to_string(b + 1)] = ContrastOf(uc.LabelPEQ(b), canvas, scale, ambient);
        measured["L"] = ContrastOf(uc.LabelHLP(0), canvas, scale, ambient);
        measured["H"] = ContrastOf(uc.LabelHLP(1), canvas, scale, ambient);
        measured["left Q mark"] = ContrastOf(uc.Shape2(0), canvas, scale, ambient);
        measured["right Q mark"] = ContrastOf(uc.Shape2(1), canvas, scale, ambient);
        measured["focus ring"] = ContrastOf(uc.FocusRing, canvas, scale, ambient);
        measured["dB label"] = ContrastOf(uc.LabeldB(2), Surface(ambient), scale, ambient);
        measured["frequency label"] = ContrastOf(uc.LabelF(3), Surface(ambient), scale, ambient);
        measured["curve"] = CurveContrast(scale, ambient);
        return measured;
    }

    UserControl1 uc;
};

TEST_F(Contrast, DefaultColoursReadUnderEveryPaletteAtEveryScale)
{
    for (const NamedPalette& palette : Palettes) {
        for (double scale : Scales) {
            for (const auto& [element, difference] : Measure(scale, palette.ambient))
                EXPECT_GE(difference.contrast, 4.5) << element << ", " << palette.name << " palette, scale " << scale;
        }
    }
}

// The dark palette makes the canvas ("window text") white: exactly where
// the white markers vanished before.
TEST_F(Contrast, TheDarkPaletteTurnsTheCanvasLight)
{
    EXPECT_EQ(Canvas(&Dark), (Rgb { 255, 255, 255 }));
    EXPECT_EQ(uc.Number_BackColor, 0x00FFFFFFu);
}

TEST_F(Contrast, ColoursTheHostSetAreDrawnAsSet)
{
    // White markers and curve, set on purpose, on the dark palette's white
    // canvas: drawn white, so nothing of them reads; the host's to answer for.
    Put_Number_BackColor(uc, 0x00FFFFFF);
    Put_Curve_BackColor(uc, 0x00FFFFFF);
    Put_dBF_BackColor(uc, 0x80000006);
    for (double scale : Scales) {
        std::map<std::string, Difference> measured = Measure(scale, &Dark);
        for (const char* element : { "band marker 1", "L", "H", "left Q mark", "curve" })
            EXPECT_LT(measured[element].contrast, 4.5) << element << ", scale " << scale;
        EXPECT_LT(measured["dB label"].contrast, 4.5) << "scale " << scale;
        // The ring is the control's own: it keeps contrast whatever the marker's colour.
        EXPECT_GE(measured["focus ring"].contrast, 4.5) << "scale " << scale;
    }
}

// A bag that stores a colour makes it the host's; one that leaves it out
// keeps the default, which follows the palette.
TEST_F(Contrast, ABagThatStoresAColourMakesItExplicit)
{
    auto loaded = [&](const char* json) {
        auto parsed = framework::JsonPropertyBag::Parse(json);
        EXPECT_TRUE(parsed.bag) << parsed.error;
        ReadProperties(uc, *parsed.bag);
        Put_LP_Enable(uc, -1);
        Put_HP_Enable(uc, -1);
        Put_EQ_Index(uc, 2);
        return Measure(1, &Dark);
    };
    // Canvas stored as "window text": white under the dark palette.
    std::map<std::string, Difference> stored = loaded(R"({"EQ_Number": 6, "BackColor1": 2147483656, "Number_BackColor": 16777215, "Curve_BackColor": 16777215})");
    EXPECT_EQ(uc.DefaultColours.markers, false);
    EXPECT_EQ(uc.DefaultColours.curve, false);
    EXPECT_EQ(uc.DefaultColours.axisLabels, true);
    for (const char* element : { "band marker 2", "curve" })
        EXPECT_LT(stored[element].contrast, 4.5) << element;

    std::map<std::string, Difference> absent = loaded(R"({"EQ_Number": 6, "BackColor1": 2147483656})");
    EXPECT_EQ(uc.DefaultColours.markers, true);
    EXPECT_EQ(uc.Number_BackColor, 0x00FFFFFFu);
    for (const auto& [element, difference] : absent)
        EXPECT_GE(difference.contrast, 4.5) << element;
}

// The same control follows a palette change at its next frame: nothing is
// stored per palette.
TEST_F(Contrast, APaletteChangeNeedsOnlyTheNextFrame)
{
    framework::RenderedImage light = Render(uc, 1, nullptr);
    framework::RenderedImage dark = Render(uc, 1, &Dark);
    framework::RenderedImage lightAgain = Render(uc, 1, nullptr);
    bool changed = false;
    for (int row = 0; row < light.Height(); ++row) {
        for (int column = 0; column < light.Width(); ++column) {
            changed = changed || light.Pixel(column, row) != dark.Pixel(column, row);
            ASSERT_EQ(light.Pixel(column, row), lightAgain.Pixel(column, row));
        }
    }
    EXPECT_TRUE(changed);
}

}
