// Drawing only what changed: a back buffer kept up to date through
// DrawChanged holds, after any sequence of edits, input, resizes and colour
// changes, exactly the pixels of the same frame drawn whole.

#include "control_fixture.h"
#include "framework/render.h"

#include <cairo.h>

#include <cstring>
#include <random>
#include <string>

namespace vandrel::testing {
namespace {

using vandrel::framework::RenderedImage;

// A test keeps one image as its back buffer, passes it to Update after each change and compares
// it, through SamePixels, with a fresh image from Whole.
class DamageTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(control.As(damage), S_OK);
        ASSERT_EQ(control.As(view), S_OK);
        // The extent is set before an image is made, since NewImage takes its size from the
        // control.
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    }

    void TearDown() override
    {
        // These pointers hold references to the control, so they go before the base class counts
        // the objects left.
        damage.Reset();
        view.Reset();
        ControlTest::TearDown();
    }

    RenderedImage NewImage(double scale)
    {
        auto size = vandrel::framework::ImageSize(State().UserControl, scale);
        return RenderedImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    }

    // The frame drawn whole into a new image.
    RenderedImage Whole(double scale)
    {
        RenderedImage image = NewImage(scale);
        cairo_t* context = cairo_create(image.Get());
        EXPECT_EQ(embedded->Draw(context, scale), S_OK);
        cairo_destroy(context);
        // The pixels are read straight from memory later, so cairo must finish pending drawing
        // first.
        cairo_surface_flush(image.Get());
        return image;
    }

    // Brings the back buffer up to date; the changed pixels reported.
    int64_t Update(RenderedImage& buffer, double scale, bool whole = false)
    {
        // Cairo wants a flush before a surface's memory is touched directly and a mark_dirty
        // afterwards; the pair covers writes that bypass the context.
        cairo_surface_flush(buffer.Get());
        cairo_t* context = cairo_create(buffer.Get());
        DamageRect rects[16];
        // An impossible count: if the call left it unwritten, the loop below would not run on
        // unset rectangles.
        LONG count = -1;
        EXPECT_EQ(damage->DrawChanged(context, scale, whole, rects, 16, &count), S_OK);
        cairo_destroy(context);
        cairo_surface_mark_dirty(buffer.Get());
        int64_t pixels = 0;
        for (LONG i = 0; i < count; ++i) {
            EXPECT_LE(rects[i].left, rects[i].right);
            EXPECT_GE(rects[i].left, 0);
            EXPECT_LE(rects[i].right, buffer.Width());
            // Right and bottom are exclusive: columns 10 to 30 by rows 5 to 9 add 20 * 4 = 80. The
            // areas are summed, so overlapping rectangles would count twice. Widening the first
            // factor makes the product 64-bit.
            pixels += int64_t { rects[i].right - rects[i].left } * (rects[i].bottom - rects[i].top);
        }
        return pixels;
    }

    // Compares whole rows first and looks at single pixels only in a row that differs, to name the
    // first one. On success `where` is left untouched.
    static bool SamePixels(const RenderedImage& a, const RenderedImage& b, std::string& where)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height()) {
            where = "sizes differ";
            return false;
        }
        const uint8_t* pa = a.Data();
        const uint8_t* pb = b.Data();
        for (int y = 0; y < a.Height(); ++y) {
            const size_t row = static_cast<size_t>(y);
            // Compares Width * 4 bytes, the row's ARGB32 pixels, and not the stride, since padding
            // at a row's end is not part of the picture.
            if (std::memcmp(pa + row * static_cast<size_t>(a.Stride()), pb + row * static_cast<size_t>(b.Stride()), static_cast<size_t>(a.Width()) * 4) != 0) {
                for (int x = 0; x < a.Width(); ++x) {
                    if (a.Pixel(x, y) != b.Pixel(x, y)) {
                        where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                        break;
                    }
                }
                return false;
            }
        }
        return true;
    }

    ComPtr<IEmbeddedControlDamage> damage;
    ComPtr<ISpectrumView> view;
};

TEST_F(DamageTest, ABufferKeptByDamageEqualsTheWholeFrameAfterEveryStep)
{
    const double frequencies[] = { 20, 100, 1000, 5000, 20000 };
    const double levels[] = { -10, -20, -15, -40, -60 };
    ASSERT_EQ(view->SetSpectrum(frequencies, levels, 5), S_OK);
    for (double scale : { 1.0, 2.0 }) {
        // A fixed seed for each scale repeats the same steps on every run with the same standard
        // library, so a failing step can be reproduced.
        std::mt19937 random(scale == 1 ? 7 : 11);
        auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
        auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
        // The resizes and band counts of the previous scale's run are still in force, so both are
        // put back before the buffer is sized.
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(control->put_EQ_Number(8), S_OK);
        RenderedImage buffer = NewImage(scale);
        // A new buffer holds no earlier frame, so the first update must draw everything.
        Update(buffer, scale, true);
        bool pressed = false;
        for (int step = 0; step < 160; ++step) {
            std::string what;
            // Three of the ten cases are pointer steps, so about 30 percent of the steps press or
            // drag.
            switch (pick(10)) {
            case 0:
                what = "band values";
                // The puts' results are not checked: case 8 may have left fewer bands than this
                // index asks for, and the buffer must match whether a put is taken or refused.
                control->put_EQ_Index(static_cast<short>(pick(8)));
                // Picking the logarithm evenly gives each octave the same chance: the midpoint
                // between 20 and 20000 is about 632, not 10010.
                control->put_EQ_F(static_cast<float>(std::exp(uniform(std::log(20.0), std::log(20000.0)))));
                control->put_EQ_Q(static_cast<float>(uniform(0.2, 12)));
                control->put_EQ_dB(static_cast<float>(uniform(-20, 12)));
                control->put_EQ_Type(static_cast<short>(pick(3)));
                break;
            case 1:
            case 2:
            case 3: {
                what = "pointer";
                const auto& marker = State().LabelPEQ(pick(8));
                auto [x, y] = CentreOf(marker);
                // A drag spans several steps: one presses, later ones move, and about one move in
                // three also releases. Other changes can therefore fall in the middle of a drag.
                if (!pressed) {
                    embedded->PostPointer(PointerAction::Down, x, y, 1, 0);
                    pressed = true;
                } else {
                    const float tx = static_cast<float>(uniform(0, 10380)), ty = static_cast<float>(uniform(0, 3765));
                    embedded->PostPointer(PointerAction::Move, tx, ty, 1, 0);
                    if (pick(3) == 0) {
                        embedded->PostPointer(PointerAction::Up, tx, ty, 1, 0);
                        pressed = false;
                    }
                }
                break;
            }
            case 4:
                what = "wheel";
                embedded->PostWheel(static_cast<float>(uniform(500, 9000)), static_cast<float>(uniform(100, 3000)), pick(2) ? 120 : -120, static_cast<SHORT>(pick(2)));
                break;
            case 5:
                what = "keys";
                // Gives the codes 1 to 9, the range PostKey accepts.
                embedded->PostKey(static_cast<KeyCode>(1 + pick(9)), static_cast<SHORT>(pick(2)));
                break;
            case 6:
                what = "edges";
                control->put_LP_Enable(pick(2) ? -1 : 0);
                control->put_HP_Enable(pick(2) ? -1 : 0);
                // The upper limit of 20000 fits a short, which ends at 32767.
                control->put_LP_F(static_cast<short>(uniform(2000, 20000)));
                control->put_HP_F(static_cast<short>(uniform(20, 500)));
                break;
            case 7:
                what = "colours and analyzer";
                // The mask keeps the high byte zero, so the value is a plain colour and not a
                // system colour index.
                control->put_Curve_BackColor(static_cast<OLE_COLOR>(random() & 0xFFFFFF));
                view->SetAnalyzer(pick(2), 0x00503C28);
                break;
            case 8:
                what = "band count";
                control->put_EQ_Number(static_cast<short>(1 + pick(15)));
                break;
            case 9:
                what = "resize";
                ASSERT_EQ(embedded->SetExtent(static_cast<LONG>(uniform(6000, 12000)), static_cast<LONG>(uniform(2500, 4500))), S_OK);
                break;
            }
            // Posted input waits in a queue until Pump handles it, so this comes before the size
            // check and the drawing.
            embedded->Pump();
            // After a resize the old pixels no longer fit, so the buffer is replaced and drawn
            // whole; otherwise only the damage is drawn over it.
            if (buffer.Width() != vandrel::framework::ImageSize(State().UserControl, scale).width
                || buffer.Height() != vandrel::framework::ImageSize(State().UserControl, scale).height) {
                buffer = NewImage(scale);
                Update(buffer, scale, true);
            } else {
                Update(buffer, scale);
            }
            std::string where;
            // Stops at the first mismatch, because later steps would build on the same wrong
            // buffer.
            ASSERT_TRUE(SamePixels(buffer, Whole(scale), where)) << "scale " << scale << ", step " << step << " (" << what << "): " << where;
        }
        // Ends a drag left open by the last step, so the next scale starts with no button held, as
        // its own `pressed` assumes.
        if (pressed)
            embedded->PostPointer(PointerAction::Up, 0, 0, 1, 0);
        embedded->Pump();
    }
}

// A move of a narrow band redraws the rows of its hump, the marker and
// their old places, not the graph.
TEST_F(DamageTest, ANarrowBandMoveRedrawsLittle)
{
    ASSERT_EQ(control->put_EQ_Number(8), S_OK);
    ASSERT_EQ(control->put_EQ_Index(3), S_OK);
    ASSERT_EQ(control->put_EQ_Q(4), S_OK);
    ASSERT_EQ(control->put_EQ_dB(9), S_OK);
    RenderedImage buffer = NewImage(2);
    const int64_t all = Update(buffer, 2, true);
    EXPECT_EQ(all, int64_t { buffer.Width() } * buffer.Height());
    // No change since the whole draw means no damage, so that draw must have been remembered as
    // the current frame.
    EXPECT_EQ(Update(buffer, 2), 0) << "nothing changed";
    for (float f : { 1000.f, 1050.f, 1100.f }) {
        ASSERT_EQ(control->put_EQ_F(f), S_OK);
        // Asked first, then drawn: the same rows.
        DamageRect asked[16];
        LONG count = 0;
        // Asking must not use up the damage: if it did, the Update below would report 0 and both
        // checks after it would fail.
        ASSERT_EQ(damage->GetChanged(2, asked, 16, &count), S_OK);
        int64_t askedPixels = 0;
        for (LONG i = 0; i < count; ++i)
            askedPixels += int64_t { asked[i].right - asked[i].left } * (asked[i].bottom - asked[i].top);
        const int64_t changed = Update(buffer, 2);
        EXPECT_EQ(askedPixels, changed);
        EXPECT_GT(changed, 0);
        // The limit is 30 percent of the frame; multiplying before dividing keeps the integer
        // arithmetic from rounding early.
        EXPECT_LT(changed, all * 3 / 10) << f;
    }
    // By now the buffer has taken three partial updates on top of one whole frame, so an area
    // missed in any of them would show here.
    std::string where;
    EXPECT_TRUE(SamePixels(buffer, Whole(2), where)) << where;
}

TEST_F(DamageTest, BadArgumentsDrawNothing)
{
    RenderedImage buffer = NewImage(1);
    cairo_t* context = cairo_create(buffer.Get());
    DamageRect rects[2];
    // Starts at 5, so the check for 0 below passes only if a refused call cleared it.
    LONG count = 5;
    EXPECT_EQ(damage->DrawChanged(nullptr, 1, true, rects, 2, &count), E_POINTER);
    EXPECT_EQ(damage->DrawChanged(context, 1, true, nullptr, 2, &count), E_POINTER);
    EXPECT_EQ(damage->DrawChanged(context, 1, true, rects, 2, nullptr), E_POINTER);
    EXPECT_EQ(damage->DrawChanged(context, 1, true, rects, 0, &count), E_INVALIDARG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(damage->DrawChanged(context, 0, true, rects, 2, &count), E_INVALIDARG);
    EXPECT_EQ(damage->GetChanged(1, nullptr, 2, &count), E_POINTER);
    EXPECT_EQ(damage->GetChanged(1, rects, 0, &count), E_INVALIDARG);
    // One rectangle is enough: everything that changed, merged.
    EXPECT_EQ(damage->DrawChanged(context, 1, true, rects, 1, &count), S_OK);
    // Two changes at once with room for one rectangle: the count must still come back as 1.
    ASSERT_EQ(control->put_EQ_F(3000), S_OK);
    ASSERT_EQ(control->put_LP_Enable(-1), S_OK);
    EXPECT_EQ(damage->DrawChanged(context, 1, false, rects, 1, &count), S_OK);
    EXPECT_EQ(count, 1);
    cairo_destroy(context);
}

}
}
