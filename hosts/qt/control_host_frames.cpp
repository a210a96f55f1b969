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

const QImage& VandrelAutomationWidget::Host::Frame(QSize logicalSize, qreal devicePixelRatio)
{
    QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    if (pixels != m_framePixels || m_frame.devicePixelRatio() != devicePixelRatio) {
        m_framePixels = pixels;
        m_frame = QImage();
        auto fit = vandrel::container::FitPicture(pixels.width(), pixels.height());
        if (fit == vandrel::container::PictureFit::SideTooLong || fit == vandrel::container::PictureFit::TooManyPixels) {
            Fail(static_cast<int>(E_INVALIDARG), QStringLiteral("The widget is too large to draw: %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
            return m_frame;
        }
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.fill(Qt::transparent);
        m_frame.setDevicePixelRatio(devicePixelRatio);
        m_frameDue = true;
    }
    if (m_frameDue && !m_frame.isNull())
        Render(devicePixelRatio);
    return m_frame;
}

void VandrelAutomationWidget::Host::Render(qreal devicePixelRatio)
{
    m_frameDue = false;
    if (!m_core.Connection().embedded)
        return;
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
    {
        CallScope scope(*this);
        status = m_core.Connection().embedded->Draw(context, devicePixelRatio);
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    ++m_renderedFrames;
    Failed(QStringLiteral("Drawing the control"), status);
}
