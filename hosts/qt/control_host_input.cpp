// Input: held from Qt, handed to the control's queue together and pumped;
// the editing flags of the second interface.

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

// Input is held until the event loop comes round again, so that everything
// Qt delivers in one go (a burst of moves and a release that queued up while
// the control was busy) reaches the control's queue together: the first
// move's redraw then dispatches the rest inside its DoEvents, as the
// platform's message loop would. Consecutive moves with the same buttons
// merge into the last, as the platform merges pending pointer moves.
void VandrelAutomationWidget::Host::Hold(PointerAction action, QPointF position, SHORT button, SHORT shift)
{
    if (!m_core.Connection().embedded)
        return;
    HeldInput input { action, static_cast<float>(position.x() * TwipsPerPixel),
        static_cast<float>(position.y() * TwipsPerPixel), button, shift };
    if (action == PointerAction::Move && !m_held.empty() && m_held.back().action == PointerAction::Move
        && m_held.back().button == button && m_held.back().shift == shift) {
        m_held.back() = input;
        SchedulePump();
    } else {
        HoldInput(input);
    }
}

// Every kind of input is held under the one cap.
void VandrelAutomationWidget::Host::HoldInput(const HeldInput& input)
{
    if (m_held.size() >= MaxHeldInput) {
        // The event loop has not come round for this long: say so rather
        // than hold without end.
        Fail(static_cast<int>(EMBED_E_INPUTQUEUEFULL), QStringLiteral("Input is arriving faster than the control takes it; this input is lost"));
        return;
    }
    m_held.push_back(input);
    SchedulePump();
}

void VandrelAutomationWidget::Host::HoldWheel(QPointF position, double delta, SHORT shift)
{
    if (!m_core.Connection().embedded)
        return;
    HeldInput input { PointerAction::Move, static_cast<float>(position.x() * TwipsPerPixel),
        static_cast<float>(position.y() * TwipsPerPixel), 0, shift };
    input.kind = HeldInput::Kind::Wheel;
    input.delta = delta;
    HoldInput(input);
}

void VandrelAutomationWidget::Host::HoldKey(KeyCode key, SHORT shift)
{
    if (!m_core.Connection().embedded)
        return;
    HeldInput input { PointerAction::Move, 0, 0, 0, shift };
    input.kind = HeldInput::Kind::Key;
    input.code = static_cast<LONG>(key);
    HoldInput(input);
}

void VandrelAutomationWidget::Host::HoldFocus(bool focused)
{
    if (!m_core.Connection().embedded)
        return;
    HeldInput input { PointerAction::Move, 0, 0, 0, 0 };
    input.kind = HeldInput::Kind::Focus;
    input.code = focused ? 1 : 0;
    HoldInput(input);
}

bool VandrelAutomationWidget::Host::GetEditing(const char16_t* name, Variant& value)
{
    if (!m_core.Connection().dispatch)
        return false;
    // Copied into a buffer of its own (GetIDsOfNames takes it writable)
    // without allocating: the flags are read after every move of a drag.
    std::array<char16_t, 32> text {};
    std::u16string_view view(name);
    if (view.size() >= text.size())
        return false;
    std::copy(view.begin(), view.end(), text.begin());
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    return SUCCEEDED(m_core.Connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))
        && !Failed(QStringLiteral("Get"), vandrel::container::GetProperty(*m_core.Connection().dispatch, id, &value, nullptr));
}

bool VandrelAutomationWidget::Host::GetEditingFlag(const char16_t* name)
{
    Variant value;
    return GetEditing(name, value) && value.vt == VT_BOOL && value.boolVal != 0;
}

std::optional<short> VandrelAutomationWidget::Host::GetEditingInteger(const char16_t* name)
{
    Variant value;
    if (!GetEditing(name, value) || value.vt != VT_I2)
        return std::nullopt;
    return value.iVal;
}

void VandrelAutomationWidget::Host::SetEditingFlag(const char16_t* name, bool on)
{
    if (!m_core.Connection().dispatch)
        return;
    std::u16string text = name;
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_core.Connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        return;
    PumpHeldInput();
    {
        CallScope scope(*this);
        VARIANT value;
        value.vt = VT_BOOL;
        value.boolVal = on ? -1 : 0;
        Failed(QStringLiteral("Put"), vandrel::container::PutProperty(*m_core.Connection().dispatch, id, value, nullptr));
    }
    ReportChange();
}

void VandrelAutomationWidget::Host::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QCoreApplication::postEvent(&m_widget, new QEvent(vandrel::qt::PumpEvent));
}

void VandrelAutomationWidget::Host::PostHeldInput()
{
    if (!m_core.Connection().embedded)
        return;
    // Taken first: posting may not call back, but a failing post must not
    // leave input to be posted twice.
    std::vector<HeldInput> held;
    held.swap(m_held);
    size_t posted = 0;
    for (; posted < held.size(); ++posted) {
        const HeldInput& input = held[posted];
        HRESULT status = S_OK;
        switch (input.kind) {
        case HeldInput::Kind::Pointer:
            status = m_core.Connection().embedded->PostPointer(input.action, input.x, input.y, input.button, input.shift);
            break;
        case HeldInput::Kind::Wheel:
            if (m_core.Connection().input)
                status = m_core.Connection().input->PostWheel(input.x, input.y, input.delta, input.shift);
            break;
        case HeldInput::Kind::Key:
            if (m_core.Connection().input)
                status = m_core.Connection().input->PostKey(static_cast<KeyCode>(input.code), input.shift);
            break;
        case HeldInput::Kind::Focus:
            if (m_core.Connection().input)
                status = m_core.Connection().input->PostFocus(input.code);
            break;
        }
        // A full queue takes the rest once it is pumped.
        if (status == EMBED_E_INPUTQUEUEFULL) {
            held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(posted));
            held.insert(held.end(), m_held.begin(), m_held.end());
            m_held.swap(held);
            SchedulePump();
            return;
        }
        if (Failed(QStringLiteral("The control refused mouse input"), status))
            break;
    }
    held.clear();
    if (m_held.empty())
        m_held.swap(held);  // keeps the capacity
}

void VandrelAutomationWidget::Host::PumpHeldInput()
{
    // Inside a call into the control, its own DoEvents collects the input;
    // what is left then goes at the pump already scheduled.
    if (!m_core.Connection().embedded || m_callDepth > 0)
        return;
    if (m_held.empty())
        return;
    {
        CallScope scope(*this);
        m_pumping = true;
        while (!m_held.empty()) {
            size_t before = m_held.size();
            PostHeldInput();
            // A pump that fails, or a queue that took nothing, would not drain.
            if (FAILED(m_core.Connection().embedded->Pump()) || m_held.size() >= before)
                break;
        }
        m_pumping = false;
    }
    // What the input changed, for the next paint: a drag repaints each move
    // without a second turn of the event loop.
    ReportChanges();
    ReportChange(false);
}
