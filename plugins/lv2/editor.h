#pragma once

// The plugin's editor: the control in an X11 window, embedded through the
// container core. It only translates: the window's sizes, input and paints
// to the control, the host's port values to one SetEqualizer, and what the
// control's edits change back to port writes, bracketed by touches while an
// edit lasts. Undo is the host's: the editor keeps no history.

#include "hosts/core/host.h"
#include "hosts/x11/x11_window.h"
#include "plugins/lv2/model_ports.h"

#include <array>
#include <memory>
#include <string>

namespace vandrel::lv2 {

// The host's side of the ports.
class PortHost {
public:
    virtual void Write(int index, float value) = 0;
    // Grabbed while an edit of the port lasts; released at its end.
    virtual void Touch(int index, bool grabbed) = 0;

protected:
    ~PortHost() = default;
};

class Editor final : private container::HostListener, private x11::WindowListener {
public:
    // The control in a window of the control's own size at `scale`, a child
    // of `parent` (0: a top-level window), showing `values`. The control's
    // class is the registry's, else `control`, else the one the activation
    // manifest in the library folder names. Nothing where the control or the
    // display cannot be had, with why in `error`.
    static std::unique_ptr<Editor> Open(PortHost&, const PortValues& values, uint32_t parent, double scale, std::string& error,
        const com::ClassRegistration* control = nullptr, const char* display = nullptr);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    uint32_t WindowId() const { return m_window->Id(); }
    int Width() const { return m_window->Width(); }
    int Height() const { return m_window->Height(); }
    void Resize(int width, int height) { m_window->Resize(width, height); }
    // What the control shows now: the equalizer and its markers in control
    // twips (a window pixel is TwipsPerPixel / scale twips).
    EqualizerModel Model() const;

    // A port's value from the host (automation, a preset, a session):
    // the markers follow at the next Idle, all such changes in one redraw.
    void PortChanged(int index, float value);
    // Applies the host's changes, handles the window's events, dispatches
    // the control's input, writes what it changed and paints. False once
    // the window is gone or asked to close.
    bool Idle();

private:
    Editor(PortHost&, const PortValues&, double scale);

    // HostListener
    void OnFrameDue() override;
    void OnEditBegin(container::EditBeginArguments&) override;
    void OnEditEnd(container::EditEndArguments&) override;

    // x11::WindowListener
    void OnResize(int width, int height) override;
    void OnPaint(cairo_t*, int width, int height) override;
    void OnPointer(x11::PointerAction, double x, double y, int button, bool shift) override;
    void OnWheel(double x, double y, double notches, bool shift) override;
    void OnKey(x11::Key, bool shift) override;
    void OnFocus(bool focused) override;
    void OnCloseRequest() override { m_closing = true; }

    // Posts input to the control, dispatching its queue first when full.
    template<typename PostCall>
    void Post(PostCall&&);
    // Window pixels to control twips.
    float Twips(double pixels) const;
    void ApplyPorts();
    // Writes each port whose value the control's model no longer matches.
    void WritePorts();
    void ReleaseTouches();

    PortHost& m_host;
    double m_scale;
    // Its history goes unused: undo is the host's.
    container::Host m_core { *this };
    com::ComPtr<IEqualizerModel> m_model;
    std::unique_ptr<x11::Window> m_window;
    // The ports as the host has them.
    PortValues m_ports;
    bool m_portsChanged = true;
    bool m_inputPosted = false;
    bool m_closing = false;
    // Inside EditBegin .. EditEnd, and the ports touched since EditBegin.
    bool m_editing = false;
    std::array<bool, ControlPortCount> m_touched {};
};

}
