// Settings and presets: files written whole, and loads that make a new control
// and swap it in only once it took the file.

#include "hosts/qt/control_host.h"

#include "framework/com/registry.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
#include "framework/render.h"
#include "hosts/core/embedding.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"
#include "hosts/core/property_call.h"
#include "hosts/core/replacement.h"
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
using vandrel::qt::FromUtf16;
using vandrel::qt::Property;
using vandrel::qt::PropertyCount;
using vandrel::qt::TwipsPerPixel;

bool VandrelAutomationWidget::Host::KeepsSettings()
{
    if (m_connection.persist)
        return true;
    m_error = IsLoaded() ? QStringLiteral("the control keeps no settings") : m_error;
    return false;
}

bool VandrelAutomationWidget::Host::WriteText(const QString& path, const vandrel::com::Result<std::string>& text)
{
    if (!text) {
        m_error = QString::fromStdString(text.Error());
        return false;
    }
    if (auto written = vandrel::container::WriteSettingsFile(path.toStdString(), text.Value()); !written) {
        m_error = QString::fromStdString(written.Error());
        return false;
    }
    return true;
}

bool VandrelAutomationWidget::Host::SaveSettings(const QString& path)
{
    if (!KeepsSettings())
        return false;
    PumpHeldInput();
    vandrel::container::SettingsEntries entries;
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = vandrel::container::SaveSettings(*m_connection.persist, entries);
    }
    if (error) {
        Fail(*error);
        return false;
    }
    return WriteText(path, vandrel::container::FormatSettings(entries));
}

bool VandrelAutomationWidget::Host::LoadSettings(const QString& path)
{
    if (!KeepsSettings())
        return false;
    auto entries = vandrel::container::ReadSettingsFile(path.toStdString());
    if (!entries) {
        m_error = QString::fromStdString(entries.Error());
        return false;
    }
    return Replace(path, [&](vandrel::container::ControlConnection& fresh) {
        return vandrel::container::LoadSettings(*fresh.persist, entries.Value());
    });
}

bool VandrelAutomationWidget::Host::LoadPreset(const QString& path)
{
    if (!KeepsSettings())
        return false;
    auto preset = vandrel::container::ReadPresetFile(path.toStdString());
    if (!preset) {
        m_error = QString::fromStdString(preset.Error());
        return false;
    }
    return Replace(path, [&](vandrel::container::ControlConnection& fresh) -> std::optional<ControlError> {
        ComPtr<vandrel::IEqualizerModel> model;
        if (FAILED(fresh.control.As(model)))
            return ControlError { E_NOINTERFACE, 0, "the control reports no equalizer model" };
        return vandrel::container::ApplyPreset(*fresh.persist, *model, preset.Value());
    });
}

bool VandrelAutomationWidget::Host::SavePreset(const QString& path)
{
    if (!KeepsSettings())
        return false;
    PumpHeldInput();
    std::optional<vandrel::com::Result<vandrel::container::Preset>> preset;
    {
        CallScope scope(*this);
        preset.emplace(vandrel::container::CapturePreset(*m_connection.persist, *m_connection.embedded));
    }
    if (!*preset) {
        m_error = QString::fromStdString(preset->Error());
        return false;
    }
    return WriteText(path, vandrel::container::FormatPreset(preset->Value()));
}

bool VandrelAutomationWidget::Host::Replace(const QString& path,
    const std::function<std::optional<ControlError>(vandrel::container::ControlConnection&)>& load)
{
    PumpHeldInput();
    // A new control of the same class, at the working one's size, loads;
    // the working control is replaced only once it has.
    vandrel::container::ControlConnection fresh;
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = vandrel::container::Embed(fresh, m_registration, *this);
        if (!error && !fresh.persist)
            error = ControlError { E_NOINTERFACE, 0, "the control keeps no settings" };
        if (!error)
            error = vandrel::container::ReplaceControl(m_connection, fresh, load, { m_spectrumFrequencies, m_spectrumLevels });
    }
    if (error) {
        error->message = QStringLiteral("Loading %1: ").arg(path).toStdString() + error->message;
        Fail(*error);
        return false;
    }
    fresh.Close();
    // Undo and redo reach the control now working.
    m_automation.Reset();
    m_connection.control.As(m_automation);
    m_frameDue = true;
    m_widget.update();
    ReportChange();
    return true;
}

QByteArray VandrelAutomationWidget::Host::DiagnosticState()
{
    if (!m_connection.embedded)
        return {};
    Bstr json;
    {
        CallScope scope(*this);
        if (FAILED(m_connection.embedded->GetDiagnosticState(json.Put())))
            return {};
    }
    return FromUtf16(json.View()).toUtf8();
}
