// The rendered default control against tests/control/default.png.
//
// Pixels may differ by a small amount per channel anywhere; outside the
// labels' character cells almost none may differ beyond that, inside them a
// larger share may (another rasteriser or version of the face draws glyphs a
// little differently). On failure the actual image and a difference image
// are written to <build>/golden/ for inspection.

#include "control/initialization.h"
#include "framework/color.h"
#include "framework/render.h"
#include "state/user_control.h"
#include "tests/support/read_png.h"
#include "view/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vandrel;

namespace {

const std::string GoldenPath = VANDREL_SOURCE_DIR "/tests/control/default.png";
const std::filesystem::path OutputDir = std::filesystem::path(VANDREL_BINARY_DIR) / "golden";

constexpr int ChannelTolerance = 40;
constexpr double MaxOutsideTextShare = 0.0002;  // of all pixels outside the text cells
constexpr double MaxTextShare = 0.35;           // of the pixels of the text cells

struct Mask {
    int width, height;
    std::vector<bool> text;
    void Add(double x0, double y0, double x1, double y1)
    {
        // The cells in pixels, grown by 2 pixels for glyph overhang.
        int left = std::max(0, static_cast<int>(x0 / 15) - 2), top = std::max(0, static_cast<int>(y0 / 15) - 2);
        int right = std::min(width, static_cast<int>(x1 / 15) + 3), bottom = std::min(height, static_cast<int>(y1 / 15) + 3);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x)
                text[static_cast<size_t>(y * width + x)] = true;
        }
    }
};

void AddLabels(Mask& mask, const vandrel::framework::ControlArray<vandrel::framework::Label>& labels, double ox, double oy)
{
    labels.ForEach([&](const vandrel::framework::Label& label) {
        if (label.Visible())
            mask.Add(ox + label.Left(), oy + label.Top(), ox + label.Left() + label.Width(), oy + label.Top() + label.Height());
    });
}

int ChannelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

void WriteDiagnostics(const vandrel::framework::RenderedImage& actual, const std::vector<bool>& differs)
{
    std::filesystem::create_directories(OutputDir);
    vandrel::framework::WritePng(actual, (OutputDir / "default.actual.png").string());
    vandrel::framework::RenderedImage diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, actual.Width(), actual.Height()));
    uint8_t* data = cairo_image_surface_get_data(diff.Get());
    int stride = diff.Stride();
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            uint32_t p = actual.Pixel(x, y);
            // Differences in magenta over a dimmed copy of the actual image.
            uint32_t out = differs[static_cast<size_t>(y * actual.Width() + x)] ? 0xFFFF00FFu : 0xFF000000u | ((p >> 2) & 0x3F3F3F);
            std::memcpy(data + y * stride + x * 4, &out, 4);
        }
    }
    cairo_surface_mark_dirty(diff.Get());
    vandrel::framework::WritePng(diff, (OutputDir / "default.diff.png").string());
}

}

TEST(Golden, DefaultControl)
{
    UserControl1 uc;
    Initialize(uc);
    uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
    Resize(uc);
    vandrel::framework::RenderedImage actual = vandrel::framework::RenderImage(uc.UserControl, 1);
    ASSERT_EQ(actual.Width(), 692);
    ASSERT_EQ(actual.Height(), 251);

    if (std::getenv("VANDREL_UPDATE_GOLDEN")) {
        vandrel::framework::WritePng(actual, GoldenPath);
        GTEST_SKIP() << "wrote " << GoldenPath;
    }

    // Independent of the golden: the flat curve is 2 red pixel rows at the
    // 0 dB line (canvas y 1362 twips + top 90 = 96.8 pixels).
    for (int x : { 100, 300, 500, 650 }) {
        std::vector<int> red;
        for (int y = 0; y < actual.Height(); ++y) {
            if (actual.Pixel(x, y) == 0xFFFF0000u)
                red.push_back(y);
        }
        EXPECT_EQ(red, (std::vector<int> { 96, 97 })) << "x = " << x;
    }

    vandrel::framework::RenderedImage golden = vandrel::framework::ReadPng(GoldenPath);
    ASSERT_EQ(golden.Width(), actual.Width());
    ASSERT_EQ(golden.Height(), actual.Height());

    Mask mask { actual.Width(), actual.Height(), std::vector<bool>(static_cast<size_t>(actual.Width() * actual.Height())) };
    AddLabels(mask, uc.LabeldB, 0, 0);
    AddLabels(mask, uc.LabelF, 0, 0);
    AddLabels(mask, uc.LabelPEQ, uc.Picture1.Left(), uc.Picture1.Top());
    AddLabels(mask, uc.LabelHLP, uc.Picture1.Left(), uc.Picture1.Top());

    std::vector<bool> differs(mask.text.size());
    long textPixels = 0, textDiffering = 0, otherPixels = 0, otherDiffering = 0;
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            size_t i = static_cast<size_t>(y * actual.Width() + x);
            differs[i] = ChannelDifference(actual.Pixel(x, y), golden.Pixel(x, y)) > ChannelTolerance;
            (mask.text[i] ? textPixels : otherPixels) += 1;
            (mask.text[i] ? textDiffering : otherDiffering) += differs[i];
        }
    }
    bool ok = otherDiffering <= MaxOutsideTextShare * static_cast<double>(otherPixels)
        && textDiffering <= MaxTextShare * static_cast<double>(textPixels);
    if (!ok)
        WriteDiagnostics(actual, differs);
    EXPECT_TRUE(ok) << otherDiffering << " of " << otherPixels << " pixels outside the text differ, "
                    << textDiffering << " of " << textPixels << " in it; see " << (OutputDir / "default.actual.png") << " and default.diff.png";
}
