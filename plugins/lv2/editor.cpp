/*
 * Shows the equalizer control in an X11 window and keeps its model in step with the host's port
 * values. PortChanged gathers host values, and the next Idle puts them into the control as one
 * model. Window events go the other way: they are posted to the control and dispatched by Idle,
 * and what they changed is found by comparing the control's model with m_ports and written to the
 * host. Both directions record their values in m_ports, so neither mistakes the other's change for
 * a new one.
 */
#include "plugins/lv2/editor.h"

#include "framework/com/registry.h"
#include "framework/com/server.h"
#include "hosts/core/persistence.h"
#include "plugins/lv2/equalizer_ports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

namespace vandrel::lv2 {

using namespace vandrel::com;

namespace {

// The largest window the editor asks for, in pixels a side.
constexpr int MaxSide = 8192;

// The activation manifest that names the control library: installed in the
// library folder that holds the LV2 folder with this bundle, as the build
// tree lays them out too.
Registry ManifestOfLibraries(std::string& problem)
{
    auto module = ModulePath(reinterpret_cast<const void*>(&ManifestOfLibraries));
    if (!module) {
        problem = module.Error();
        return {};
    }
    // The first step up drops the file name, the second the bundle and the third the LV2 folder:
    // a/lv2/b/ui.so gives a.
    const auto libraries = std::filesystem::path(module.Value()).parent_path().parent_path().parent_path();
    auto manifest = Registry::LoadManifest(libraries / VANDREL_LV2_UI_MANIFEST);
    if (!manifest) {
        problem = manifest.Error();
        return {};
    }
    return std::move(manifest.Value());
}

std::optional<KeyCode> KeyCodeOf(x11::Key key)
{
    switch (key) {
    case x11::Key::Tab:
        return KeyCode::Tab;
    case x11::Key::Left:
        return KeyCode::Left;
    case x11::Key::Right:
        return KeyCode::Right;
    case x11::Key::Up:
        return KeyCode::Up;
    case x11::Key::Down:
        return KeyCode::Down;
    case x11::Key::PageUp:
        return KeyCode::PageUp;
    case x11::Key::PageDown:
        return KeyCode::PageDown;
    case x11::Key::Home:
        return KeyCode::Home;
    case x11::Key::Escape:
        return KeyCode::Escape;
    case x11::Key::Menu:
    case x11::Key::Other:
        break;
    }
    return std::nullopt;
}

// X's buttons (1 left, 2 middle, 3 right) as the control's codes (1 left,
// 2 right, 4 middle).
SHORT ButtonCode(int button)
{
    switch (button) {
    case 1:
        return 1;
    case 2:
        return 4;
    case 3:
        return 2;
    default:
        return 0;
    }
}

int Pixels(LONG twips, double scale)
{
    // Rounds up so that a part pixel gets a whole one: 1.2 gives 2. A NaN would pass through the
    // clamp and has no int value, hence the finite test.
    const double pixels = std::ceil(static_cast<double>(twips) / model::TwipsPerPixel * scale);
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(MaxSide))) : 1;
}

}

// The host is kept by reference and called from the destructor too, so it must outlive the editor.
// Twips divides by the scale, so an unusable one becomes 1.
Editor::Editor(PortHost& host, const PortValues& values, double scale)
    : m_host(host)
    , m_scale(std::isfinite(scale) && scale >= 0.25 && scale <= 8 ? scale : 1.0)
    , m_ports(values)
{
}

// Touches are released first, so that the host is not left with a grabbed port. The window goes
// before the core because its callbacks call the control.
Editor::~Editor()
{
    ReleaseTouches();
    m_window.reset();
    m_model.Reset();
    m_core.Close();
}

std::unique_ptr<Editor> Editor::Open(PortHost& host, const PortValues& values, uint32_t parent, double scale, std::string& error,
    const ClassRegistration* control, const char* display)
{
    std::unique_ptr<Editor> editor(new Editor(host, values, scale));
    // The registry wins where it names the class.
    std::string manifestProblem;
    std::optional<ClassRegistration> installed;
    if (!control) {
        if (auto found = ManifestOfLibraries(manifestProblem).FindClass(ProgId))
            installed = *found;
        control = installed ? &*installed : nullptr;
    }
    if (auto failure = editor->m_core.Create(ProgId, control)) {
        error = failure->message;
        if (failure->status == S_OK && !manifestProblem.empty())
            error += "; " + manifestProblem;
        return nullptr;
    }
    if (FAILED(editor->m_core.Connection().control.As(editor->m_model))) {
        error = "the control has no equalizer model";
        return nullptr;
    }
    LONG width = 0, height = 0;
    if (FAILED(editor->m_core.Connection().embedded->GetExtent(&width, &height))) {
        error = "the control has no size";
        return nullptr;
    }
    editor->m_window = x11::Window::Open(*editor, parent, Pixels(width, editor->m_scale), Pixels(height, editor->m_scale),
        "Vandrel EQ", error, display);
    if (!editor->m_window)
        return nullptr;
    // The control's extent follows the size the window really has. m_portsChanged starts out true,
    // so ApplyPorts puts the opening values into the control before Open returns.
    editor->OnResize(editor->m_window->Width(), editor->m_window->Height());
    editor->ApplyPorts();
    return editor;
}

EqualizerModel Editor::Model() const
{
    EqualizerModel model;
    m_model->GetModel(&model);
    return model;
}

void Editor::PortChanged(int index, float value)
{
    if (index < 0 || index >= ControlPortCount)
        return;
    // Normalised as PortsFromModel does it, so that WritePorts compares like with like: an edge
    // switch sent as 0.7 is kept as 1 and matches the model's 1.
    m_ports[static_cast<size_t>(index)] = PortValue(index, value);
    m_portsChanged = m_portsChanged || EditedByGraph(index);
}

bool Editor::Idle()
{
    // Has to come before input is dispatched: with a port moved from 0 to 5 and the model still at
    // 0, WritePorts would take the 0 for an edit and send it back.
    ApplyPorts();
    if (!m_window->Pump())
        return false;
    if (m_inputPosted) {
        m_inputPosted = false;
        m_core.Connection().embedded->Pump();
        WritePorts();
        // What the input changed is painted now, not a host's idle later.
        if (!m_window->Pump())
            return false;
    }
    return !m_closing;
}

void Editor::ApplyPorts()
{
    if (!m_portsChanged)
        return;
    m_portsChanged = false;
    EqualizerModel model;
    if (FAILED(m_model->GetModel(&model)))
        return;
    // Starts from the control's own model, so that what the ports do not cover, such as the
    // selection, survives.
    const ModelEqualizer wanted = ModelFromPorts(m_ports, model.equalizer);
    // A value the control refuses leaves its markers where they were.
    m_model->SetEqualizer(&wanted);
}

void Editor::WritePorts()
{
    EqualizerModel model;
    if (FAILED(m_model->GetModel(&model)))
        return;
    const PortValues values = PortsFromModel(model.equalizer, m_ports);
    for (int i = 0; i < ControlPortCount; ++i) {
        const auto index = static_cast<size_t>(i);
        if (values[index] == m_ports[index] || !EditedByGraph(i))
            continue;
        // The grab goes out once per edit, before the port's first write in it.
        if (m_editing && !m_touched[index]) {
            m_touched[index] = true;
            m_host.Touch(i, true);
        }
        m_ports[index] = values[index];
        m_host.Write(i, values[index]);
    }
}

void Editor::ReleaseTouches()
{
    for (int i = 0; i < ControlPortCount; ++i) {
        // The flag is cleared as it is read, so calling this again releases nothing twice.
        if (std::exchange(m_touched[static_cast<size_t>(i)], false))
            m_host.Touch(i, false);
    }
}

void Editor::OnFrameDue()
{
    if (m_window)
        m_window->Invalidate();
}

void Editor::OnEditBegin(container::EditBeginArguments&)
{
    // What changed before the edit is not part of it.
    WritePorts();
    m_editing = true;
}

// The last changes are written while m_editing still holds, so a port first changed here is
// grabbed before its write and released after it.
void Editor::OnEditEnd(container::EditEndArguments&)
{
    WritePorts();
    m_editing = false;
    ReleaseTouches();
}

float Editor::Twips(double pixels) const
{
    // At scale 2, 100 pixels make 50 * TwipsPerPixel twips. The limits keep the result within a
    // LONG, to which OnResize casts it.
    return static_cast<float>(std::clamp(pixels / m_scale * model::TwipsPerPixel, -1e7, 1e7));
}

void Editor::OnResize(int width, int height)
{
    m_core.Connection().embedded->SetExtent(static_cast<LONG>(Twips(width)), static_cast<LONG>(Twips(height)));
    if (m_window)
        m_window->Invalidate();
}

void Editor::OnPaint(cairo_t* context, int, int)
{
    m_core.Connection().embedded->Draw(context, m_scale);
}

// The callable may run twice, so it must be repeatable; results other than a full queue are not
// looked at.
template<typename PostCall>
void Editor::Post(PostCall&& post)
{
    m_inputPosted = true;
    // A full queue takes the input once it has been dispatched.
    if (post() == EMBED_E_INPUTQUEUEFULL) {
        m_core.Connection().embedded->Pump();
        post();
    }
}

void Editor::OnPointer(x11::PointerAction action, double x, double y, int button, bool shift)
{
    // A move carries the held button as a mask, which has the same bits.
    const SHORT code = ButtonCode(button);
    // A press or release of a button without a code is dropped, but a move needs no button held.
    if (action != x11::PointerAction::Move && code == 0)
        return;
    Post([&] { return m_core.Connection().embedded->PostPointer(action, Twips(x), Twips(y), code, shift ? 1 : 0); });
}

void Editor::OnWheel(double x, double y, double notches, bool shift)
{
    if (!m_core.Connection().input)
        return;
    Post([&] { return m_core.Connection().input->PostWheel(Twips(x), Twips(y), notches * 120, shift ? 1 : 0); });
}

void Editor::OnKey(x11::Key key, bool shift)
{
    const auto code = KeyCodeOf(key);
    if (!m_core.Connection().input || !code)
        return;
    Post([&] { return m_core.Connection().input->PostKey(*code, shift ? 1 : 0); });
}

void Editor::OnFocus(bool focused)
{
    if (!m_core.Connection().input)
        return;
    Post([&] { return m_core.Connection().input->PostFocus(focused ? 1 : 0); });
}

}
