#pragma once

// The command-line host's one access path to the control. Commands never
// touch the control directly: when the control comes from a class factory
// and is reached through its interfaces, only this class changes.

#include "framework/render.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vandrel {
class UserControl1;
}

namespace vandrel::cli {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Creates a control and runs its Initialize, replacing any control that
    // exists. A run-time error of Initialize discards the new control and
    // goes on to the caller.
    void New();
    bool HasControl() const { return m_control != nullptr; }

    // The container sizes the control (twips) and raises its Resize event.
    // Negative or non-finite sizes are usage errors: no container makes them.
    void Resize(double width, double height);

    nlohmann::json State() const;

    // Renders the control at the scale and writes a PNG file; returns the
    // image size.
    framework::PixelSize WritePng(const std::string& path, double scale) const;

private:
    // The control, or the NoControl error.
    UserControl1& Control() const;

    std::unique_ptr<UserControl1> m_control;
};

}
