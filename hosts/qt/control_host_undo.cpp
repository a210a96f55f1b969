// Undo: the container core's edit history, shown as the widget's QUndoStack:
// each step of the history one command, undone and redone by the history.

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

namespace {

// A step of the history. The edit is done when the command is pushed: the
// first redo is it. Merging is the history's: a merged step stays this one
// command.
class EditCommand final : public QUndoCommand {
public:
    explicit EditCommand(std::function<void(bool undo)> step)
        : m_step(std::move(step))
    {
        setText(QObject::tr("Edit"));
    }

    void redo() override
    {
        if (m_done)
            m_step(false);
        m_done = true;
    }
    void undo() override { m_step(true); }

private:
    std::function<void(bool undo)> m_step;
    bool m_done = false;
};

}

void VandrelAutomationWidget::Host::OnEditBegin(vandrel::container::EditBeginArguments& arguments)
{
    arguments.Apply([this](auto&... values) { emit m_widget.EditBegin(values...); });
}

void VandrelAutomationWidget::Host::OnEditEnd(vandrel::container::EditEndArguments& arguments)
{
    arguments.Apply([this](auto&... values) { emit m_widget.EditEnd(values...); });
}

void VandrelAutomationWidget::Host::OnHistoryStep(vandrel::container::EditHistory::Ended ended)
{
    if (ended == vandrel::container::EditHistory::Ended::Added)
        m_undoStack.push(new EditCommand([this](bool undo) { Step(undo); }));
}

void VandrelAutomationWidget::Host::Step(bool undo)
{
    if (!m_core.HasControl())
        return;
    PumpHeldInput();
    {
        CallScope scope(*this);
        HRESULT status = S_OK;
        if (undo ? m_core.Undo(status) : m_core.Redo(status)) {
            Failed(QStringLiteral("Undo"), status);
            emit m_widget.editApplied();
        }
    }
    ReportChange();
}
