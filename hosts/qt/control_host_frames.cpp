// Sizes and frames: the control's extent from the widget's, and the frame
// rendered into an image only when one is due.

#include "hosts/qt/control_host.h"

#include "framework/com/registry.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
#include "hosts/core/embedding.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"
#include "hosts/core/property_call.h"
#include "hosts/core/settings_file.h"
#include "hosts/qt/palette_colors.h"

#include <QCoreApplication>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>

using namespace vandrel::com;
using vandrel::container::ControlError;
using vandrel::container::DecodeFailure;
using vandrel::qt::Property;
using vandrel::qt::PropertyCount;
using vandrel::qt::TwipsPerPixel;

// Passes the widget's size to the control and keeps an image of its current frame. FrameDue marks
// the image out of date and posts at most one event; ReportChanges then asks Qt to repaint the
// changed rectangles, and Frame draws them when the paint asks for the image. m_frameDue says that
// a draw is owed, m_frameWhole that it must cover the whole image. SetExtent works in twips from
// logical pixels, the drawing methods in device pixels. WholeImage draws separately and leaves the
// frame's state alone.
void VandrelAutomationWidget::Host::SetExtent(QSize logicalSize)
{
    if (!m_core.Connection().embedded)
        return;
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_core.Connection().embedded->SetExtent(static_cast<LONG>(logicalSize.width() * TwipsPerPixel),
            static_cast<LONG>(logicalSize.height() * TwipsPerPixel));
    }
    Failed(QStringLiteral("Sizing the control to %1 x %2").arg(logicalSize.width()).arg(logicalSize.height()), status);
}

bool VandrelAutomationWidget::Host::FitFrame(QSize logicalSize, qreal devicePixelRatio)
{
    // Rounded up so that a fractional edge still has a pixel: 101 logical pixels at a ratio of
    // 1.25 give 126.25, hence 127.
    QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    if (pixels != m_framePixels || m_frame.devicePixelRatio() != devicePixelRatio) {
        m_framePixels = pixels;
        m_frame = QImage();
        auto fit = vandrel::container::FitPicture(pixels.width(), pixels.height());
        if (fit == vandrel::container::PictureFit::SideTooLong || fit == vandrel::container::PictureFit::TooManyPixels) {
            Fail(static_cast<int>(E_INVALIDARG), QStringLiteral("The widget is too large to draw: %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
            return false;
        }
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.fill(Qt::transparent);
        m_frame.setDevicePixelRatio(devicePixelRatio);
        // The new image is transparent, so it owes a draw even if the control reported no change.
        m_frameDue = true;
        m_frameWhole = true;
    }
    // A size with a zero side gives a null image, as does a failed allocation; both answer false
    // here, so neither is drawn into.
    return !m_frame.isNull();
}

const QImage& VandrelAutomationWidget::Host::Frame(QSize logicalSize, qreal devicePixelRatio)
{
    if (FitFrame(logicalSize, devicePixelRatio) && m_frameDue)
        DrawFrame(devicePixelRatio);
    return m_frame;
}

void VandrelAutomationWidget::Host::FrameDue()
{
    m_frameDue = true;
    // While pumping, the flag alone is enough, because PumpHeldInput calls ReportChanges when it
    // ends. Otherwise one posted event serves every change until it arrives.
    if (m_pumping || m_frameScheduled)
        return;
    m_frameScheduled = true;
    QCoreApplication::postEvent(&m_widget, new QEvent(vandrel::qt::FrameEvent));
}

namespace {

// Device pixels to the widget's, outwards.
QRect Logical(const vandrel::com::DamageRect& rect, qreal ratio)
{
    // Rounding outwards keeps partly covered pixels: at a ratio of 1.5, device columns 10 to 20
    // become 6 to 14, a width of 8.
    const int left = static_cast<int>(std::floor(rect.left / ratio)), top = static_cast<int>(std::floor(rect.top / ratio));
    const int right = static_cast<int>(std::ceil(rect.right / ratio)), bottom = static_cast<int>(std::ceil(rect.bottom / ratio));
    return QRect(left, top, right - left, bottom - top);
}

}

void VandrelAutomationWidget::Host::ReportChanges()
{
    // A hidden widget leaves m_frameDue set, so the change is still drawn at the next paint that
    // asks for the frame.
    if (!m_frameDue || !m_widget.isVisible() || !m_core.Connection().embedded)
        return;
    const qreal ratio = m_widget.devicePixelRatioF();
    const auto& damage = m_core.Connection().damage;
    // FitFrame has to come first: it may replace the image and thereby set m_frameWhole, which the
    // next test reads.
    if (!FitFrame(m_widget.size(), ratio) || m_frameWhole || !damage) {
        m_widget.update();
        return;
    }
    LONG count = 0;
    HRESULT status;
    {
        CallScope scope(*this);
        status = damage->GetChanged(ratio, m_changes.data(), static_cast<LONG>(m_changes.size()), &count);
    }
    // A failure shows when the frame is drawn.
    if (FAILED(status)) {
        m_widget.update();
        return;
    }
    for (LONG i = 0; i < count && i < static_cast<LONG>(m_changes.size()); ++i)
        m_widget.update(Logical(m_changes[static_cast<size_t>(i)], ratio));
}

void VandrelAutomationWidget::Host::DrawFrame(qreal ratio)
{
    m_drawnCount = 0;
    if (!m_core.Connection().embedded)
        return;
    // Cleared before the control is called, so that a frame it announces while drawing stays due.
    m_frameDue = false;
    // Cairo's ARGB32 and Qt's ARGB32_Premultiplied are the same native-endian
    // premultiplied words, so Cairo draws straight into the image's memory.
    if (m_frame.bytesPerLine() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_frame.width())) {
        Fail(static_cast<int>(E_UNEXPECTED), QStringLiteral("the frame's row length does not suit Cairo"));
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(m_frame.bits(), CAIRO_FORMAT_ARGB32,
        m_frame.width(), m_frame.height(), static_cast<int>(m_frame.bytesPerLine()));
    cairo_t* context = cairo_create(surface);
    HRESULT status;
    LONG count = 0;
    const auto& damage = m_core.Connection().damage;
    {
        CallScope scope(*this);
        if (damage) {
            // m_frameWhole tells the control that the image holds nothing to build on, so
            // unchanged parts must be drawn too.
            status = damage->DrawChanged(context, ratio, m_frameWhole, m_drawn.data(), static_cast<LONG>(m_drawn.size()), &count);
        } else {
            status = m_core.Connection().embedded->Draw(context, ratio);
            // Without the damage interface the whole image counts as the one rectangle drawn.
            m_drawn[0] = { 0, 0, m_frame.width(), m_frame.height() };
            count = SUCCEEDED(status) ? 1 : 0;
        }
    }
    // The context goes first, since it holds a reference to the surface. Finishing the surface
    // completes its drawing and ends its use of the image's memory before the image is read.
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    ++m_renderedFrames;
    if (Failed(QStringLiteral("Drawing the control"), status)) {
        // A failed draw may have left the image half done, so the next one starts over whole.
        m_frameWhole = true;
        return;
    }
    m_frameWhole = false;
    // The clamp keeps the loops over m_drawn within its 16 entries, whatever count came back.
    m_drawnCount = std::clamp<LONG>(count, 0, static_cast<LONG>(m_drawn.size()));
    for (LONG i = 0; i < m_drawnCount; ++i) {
        const vandrel::com::DamageRect& rect = m_drawn[static_cast<size_t>(i)];
        // A rectangle from (10, 5) to (30, 15) adds 20 x 10 = 200 pixels; overlapping rectangles
        // count twice.
        m_renderedPixels += static_cast<quint64>(rect.right - rect.left) * static_cast<quint64>(rect.bottom - rect.top);
    }
}

void VandrelAutomationWidget::Host::RepaintBeyond(const QRegion& painted)
{
    const qreal ratio = m_frame.devicePixelRatio();
    for (LONG i = 0; i < m_drawnCount; ++i) {
        const QRect rect = Logical(m_drawn[static_cast<size_t>(i)], ratio);
        if (!painted.contains(rect))
            m_widget.update(rect);
    }
    // Emptied so that a later paint without a new draw does not ask for the same rectangles again.
    m_drawnCount = 0;
}

// Uses Draw rather than DrawChanged and an image of its own, so a frame that is due stays due. A
// null image answers a missing control, a size that does not fit or a failed draw; only the last
// is reported.
QImage VandrelAutomationWidget::Host::WholeImage(QSize logicalSize, qreal devicePixelRatio)
{
    QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    if (!m_core.Connection().embedded || vandrel::container::FitPicture(pixels.width(), pixels.height()) != vandrel::container::PictureFit::Fits)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32,
        image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
    cairo_t* context = cairo_create(surface);
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_core.Connection().embedded->Draw(context, devicePixelRatio);
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (Failed(QStringLiteral("Drawing the control"), status))
        return {};
    return image;
}
