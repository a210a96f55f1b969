/*
 * Puts a new control in the place of the working one only when every step succeeds. ReplaceControl
 * gives the new control the old size, runs the caller's load on it, carries over the analyzer and
 * the editing settings, and then swaps the two connections. The first error skips the remaining
 * steps and is returned with `working` still in place. Without an embedded working control, only
 * the load and the swap run.
 */
#include "hosts/core/replacement.h"

#include "vandrel/Vandrel.h"

namespace vandrel::container {

using namespace vandrel::com;

namespace {

std::optional<ControlError> SizeLike(ControlConnection& working, ControlConnection& fresh)
{
    LONG width = 0, height = 0;
    HRESULT status = working.embedded->GetExtent(&width, &height);
    if (SUCCEEDED(status))
        status = fresh.embedded->SetExtent(width, height);
    if (FAILED(status))
        return DecodeFailure("sizing the new control", status);
    return std::nullopt;
}

std::optional<ControlError> CarryAnalyzer(ControlConnection& working, ControlConnection& fresh, CarriedSpectrum spectrum)
{
    ComPtr<ISpectrumView> from, to;
    // A working control without a spectrum has nothing to carry, which is no error; a new control
    // that lacks one would lose the display, so that fails.
    if (FAILED(working.control.As(from)))
        return std::nullopt;
    if (FAILED(fresh.control.As(to)))
        return ControlError { E_NOINTERFACE, 0, "the new control shows no spectrum" };
    BOOL show = 0;
    OLE_COLOR color = 0;
    HRESULT status = from->GetAnalyzer(&show, &color);
    if (SUCCEEDED(status))
        status = to->SetAnalyzer(show, color);
    // SetSpectrum gets one count for both arrays, so they are sent only when equally long and not
    // empty.
    if (SUCCEEDED(status) && spectrum.frequencies.size() == spectrum.levels.size() && !spectrum.frequencies.empty())
        status = to->SetSpectrum(spectrum.frequencies.data(), spectrum.levels.data(), static_cast<ULONG>(spectrum.frequencies.size()));
    if (FAILED(status))
        return DecodeFailure("showing the spectrum on the new control", status);
    return std::nullopt;
}

std::optional<ControlError> CarryEditing(ControlConnection& working, ControlConnection& fresh)
{
    ComPtr<vandrel::_UserControl1Editing> from, to;
    if (FAILED(working.control.As(from)) || FAILED(fresh.control.As(to)))
        return std::nullopt;
    VARIANT_BOOL readout = 0, grabOffset = 0;
    HRESULT status = from->get_ShowReadout(&readout);
    if (SUCCEEDED(status))
        status = from->get_KeepGrabOffset(&grabOffset);
    // Only a setting that is on is carried; one that is off leaves what the load gave the new
    // control.
    if (SUCCEEDED(status) && readout != 0)
        status = to->put_ShowReadout(readout);
    if (SUCCEEDED(status) && grabOffset != 0)
        status = to->put_KeepGrabOffset(grabOffset);
    if (FAILED(status))
        return DecodeFailure("carrying the editing settings to the new control", status);
    return std::nullopt;
}

}

std::optional<ControlError> ReplaceControl(ControlConnection& working, ControlConnection& fresh, const ControlLoad& load,
    CarriedSpectrum spectrum)
{
    if (!fresh.embedded)
        return ControlError { E_NOINTERFACE, 0, "the new control cannot be embedded" };
    const bool carry = static_cast<bool>(working.embedded);
    std::optional<ControlError> error;
    if (carry)
        error = SizeLike(working, fresh);
    if (!error)
        error = load(fresh);
    if (!error && carry)
        error = CarryAnalyzer(working, fresh, spectrum);
    if (!error && carry)
        error = CarryEditing(working, fresh);
    if (!error)
        working.Swap(fresh);
    return error;
}

}
