// Undo: each edit bracket of the control one command on the widget's stack.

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

namespace {

// One edit bracket as an undo step. Wheel notches and key presses on the
// same item within half a second merge into one.
class EditCommand final : public QUndoCommand {
public:
    using Applier = std::function<void(const vandrel::container::EditValues&)>;
    EditCommand(Applier apply, const vandrel::container::EditValues& before,
        const vandrel::container::EditValues& after, short index, short kind, qint64 time)
        : m_apply(std::move(apply))
        , m_before(before)
        , m_after(after)
        , m_index(index)
        , m_kind(kind)
        , m_time(time)
    {
        setText(QObject::tr("Edit"));
    }

    // The edit is done when the command is pushed: the first redo is it.
    void redo() override
    {
        if (m_done)
            m_apply(m_after);
        m_done = true;
    }
    void undo() override { m_apply(m_before); }

    int id() const override { return m_kind >= 3 ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        auto* next = static_cast<const EditCommand*>(other);
        if (next->m_index != m_index || next->m_time - m_time > 500 || next->m_kind < 3)
            return false;
        bool edgeStep = m_after.lowPass != m_before.lowPass || m_after.highPass != m_before.highPass;
        bool nextEdgeStep = next->m_after.lowPass != next->m_before.lowPass || next->m_after.highPass != next->m_before.highPass;
        if (edgeStep != nextEdgeStep)
            return false;
        m_after = next->m_after;
        m_time = next->m_time;
        return true;
    }

private:
    Applier m_apply;
    vandrel::container::EditValues m_before, m_after;
    short m_index, m_kind;
    qint64 m_time;
    bool m_done = false;
};

}

void VandrelAutomationWidget::Host::OnEditBegin(vandrel::container::EditBeginArguments& arguments)
{
    if (m_bracketDepth++ == 0)
        m_bracketReadable = m_automation && vandrel::container::ReadEditValues(*m_automation, m_bracketBefore);
    arguments.Apply([this](auto&... values) { emit m_widget.EditBegin(values...); });
}

void VandrelAutomationWidget::Host::OnEditEnd(vandrel::container::EditEndArguments& arguments)
{
    arguments.Apply([this](auto&... values) { emit m_widget.EditEnd(values...); });
    if (m_bracketDepth == 0 || --m_bracketDepth > 0)
        return;
    vandrel::container::EditValues after;
    if (!m_bracketReadable || !m_automation || !vandrel::container::ReadEditValues(*m_automation, after))
        return;
    vandrel::container::EditValues selectionOnly = m_bracketBefore;
    selectionOnly.band = after.band;
    if (selectionOnly == after)
        return;
    auto apply = [this](const vandrel::container::EditValues& values) { Apply(values); };
    m_undoStack.push(new EditCommand(apply, m_bracketBefore, after, *arguments.Index, *arguments.Kind, m_clock.elapsed()));
}

void VandrelAutomationWidget::Host::Apply(const vandrel::container::EditValues& values)
{
    if (!m_automation)
        return;
    PumpHeldInput();
    {
        CallScope scope(*this);
        vandrel::container::EditValues current;
        if (!vandrel::container::ReadEditValues(*m_automation, current))
            current = {};
        Failed(QStringLiteral("Undo"), vandrel::container::WriteEditValues(*m_automation, values, current));
        emit m_widget.editApplied();
    }
    ReportChange();
}
