#include "hosts/cli/session.h"

#include "control/state_json.h"
#include "control/user_control.h"
#include "hosts/cli/cli_error.h"

#include <cmath>

namespace vandrel::cli {

Session::Session() = default;
Session::~Session() = default;

UserControl1& Session::Control() const
{
    if (!m_control)
        throw CliError(ErrorCode::NoControl, "no control: run 'new' first");
    return *m_control;
}

void Session::New()
{
    m_control.reset();
    auto control = std::make_unique<UserControl1>();
    control->Initialize();
    m_control = std::move(control);
}

void Session::Resize(double width, double height)
{
    UserControl1& control = Control();
    // A float holds the size; anything that does not fit is no size a
    // container would give.
    if (!(std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 && width <= 3.0e38 && height <= 3.0e38))
        throw CliError(ErrorCode::Usage, "resize: width and height must be finite twips >= 0");
    control.UserControl.SetSize(static_cast<framework::Single>(width), static_cast<framework::Single>(height));
    control.Resize();
}

nlohmann::json Session::State() const
{
    return StateToJson(Control());
}

framework::PixelSize Session::WritePng(const std::string& path, double scale) const
{
    const UserControl1& control = Control();
    try {
        framework::RenderedImage image = framework::RenderImage(control.UserControl, scale);
        framework::WritePng(image, path);
        return { image.Width(), image.Height() };
    } catch (const framework::RenderError& error) {
        throw CliError(ErrorCode::Output, error.what());
    }
}

}
