// The spectrum behind the curve, through the control's ISpectrumView.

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

// Reads and sets the spectrum display of the control. The two analyzer methods ask the control for
// ISpectrumView on each call, while SetSpectrum hands its vectors to the core. A CallScope
// surrounds each call into the control, so PumpHeldInput does nothing if a callback reaches it
// meanwhile. Reading answers nothing on failure and leaves the error text alone; both setters
// report theirs.
std::optional<std::pair<bool, OLE_COLOR>> VandrelAutomationWidget::Host::Analyzer()
{
    ComPtr<vandrel::ISpectrumView> view;
    if (!m_core.Connection().control || FAILED(m_core.Connection().control.As(view)))
        return std::nullopt;
    BOOL show = 0;
    OLE_COLOR color = 0;
    CallScope scope(*this);
    if (FAILED(view->GetAnalyzer(&show, &color)))
        return std::nullopt;
    return std::pair { show != 0, color };
}

bool VandrelAutomationWidget::Host::SetAnalyzer(bool show, OLE_COLOR color)
{
    ComPtr<vandrel::ISpectrumView> view;
    if (!m_core.Connection().control || FAILED(m_core.Connection().control.As(view))) {
        Fail(static_cast<int>(E_NOINTERFACE), QStringLiteral("the control shows no spectrum"));
        return false;
    }
    HRESULT status;
    {
        // The scope closes before the status is examined, so a slot on controlError runs with
        // m_callDepth back at its earlier value.
        CallScope scope(*this);
        status = view->SetAnalyzer(show ? 1 : 0, color);
    }
    return !Failed(QStringLiteral("SetAnalyzer"), status);
}

bool VandrelAutomationWidget::Host::SetSpectrum(std::vector<double> frequencies, std::vector<double> levels)
{
    std::optional<ControlError> error;
    {
        // The vectors are moved on into the core, so they must not be read after this call, even
        // when it refuses them.
        CallScope scope(*this);
        error = m_core.SetSpectrum(std::move(frequencies), std::move(levels));
    }
    if (error) {
        Fail(*error);
        return false;
    }
    return true;
}
