// Settings and presets: files written whole, and loads that make a new control
// and swap it in only once it took the file.

#include "hosts/qt/control_host.h"

#include "framework/com/registry.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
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

// Saves and loads the control's settings and presets, and reads its diagnostic state. Each save or
// load first requires a persist interface through KeepsSettings, pumps the held input, and then
// calls the core inside a CallScope. Saves pass their formatted text to WriteText; loads finish in
// Loaded. File and formatting errors only set m_error, whereas an error from the core's settings
// calls or its loads also emits controlError through Fail.
bool VandrelAutomationWidget::Host::KeepsSettings()
{
    if (m_core.Connection().persist)
        return true;
    // Without a control the earlier error stays, since it may say why there is none.
    m_error = IsLoaded() ? QStringLiteral("the control keeps no settings") : m_error;
    return false;
}

bool VandrelAutomationWidget::Host::WriteText(const QString& path, const vandrel::com::Result<std::string>& text)
{
    // A text that could not be formatted stops here, before the file at the path is touched.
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
    // Input still held belongs to what the user has done, so it reaches the control before its
    // state is read.
    PumpHeldInput();
    vandrel::container::SettingsEntries entries;
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = m_core.SaveSettings(entries);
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
    // The file is read before anything is pumped or replaced, so an unreadable one returns with
    // the control untouched.
    auto entries = vandrel::container::ReadSettingsFile(path.toStdString());
    if (!entries) {
        m_error = QString::fromStdString(entries.Error());
        return false;
    }
    // Held input was meant for the present control; left in m_held, it would be posted to the
    // replacement.
    PumpHeldInput();
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = m_core.LoadSettings(entries.Value(), false);
    }
    return Loaded(path, error);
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
    PumpHeldInput();
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = m_core.LoadPreset(preset.Value(), false);
    }
    return Loaded(path, error);
}

bool VandrelAutomationWidget::Host::SavePreset(const QString& path)
{
    if (!KeepsSettings())
        return false;
    PumpHeldInput();
    // The optional lets the result be filled inside the scope and examined after the scope has
    // closed.
    std::optional<vandrel::com::Result<vandrel::container::Preset>> preset;
    {
        CallScope scope(*this);
        preset.emplace(m_core.SavePreset());
    }
    if (!*preset) {
        m_error = QString::fromStdString(preset->Error());
        return false;
    }
    return WriteText(path, vandrel::container::FormatPreset(preset->Value()));
}

// Callers must have closed their CallScope first: ReportChange calls controlChanged only at call
// depth 0. On failure the path goes in front of the core's message, and neither a frame nor a
// change is announced.
bool VandrelAutomationWidget::Host::Loaded(const QString& path, std::optional<ControlError> error)
{
    if (error) {
        error->message = QStringLiteral("Loading %1: ").arg(path).toStdString() + error->message;
        Fail(*error);
        return false;
    }
    FrameDue();
    ReportChange();
    return true;
}

// Answers an empty array both without a control and when the call fails, setting no error. Held
// input is not pumped first, so the state may lack it.
QByteArray VandrelAutomationWidget::Host::DiagnosticState()
{
    if (!m_core.Connection().embedded)
        return {};
    Bstr json;
    {
        CallScope scope(*this);
        if (FAILED(m_core.Connection().embedded->GetDiagnosticState(json.Put())))
            return {};
    }
    return FromUtf16(json.View()).toUtf8();
}
