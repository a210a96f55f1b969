/*
 * Holds one working control and exchanges it for a new one only after that one has been made and
 * loaded. Create, Replace, LoadSettings and LoadPreset all go through Make, which prepares the new
 * control in a second connection. Undo, Redo and the edit brackets reach the control through
 * m_automation, which Make fetches again after each exchange. The last accepted spectrum is kept
 * here so that a load can hand it on.
 */
#include "hosts/core/host.h"

#include "hosts/core/embedding.h"
#include "hosts/core/replacement.h"

#include <cmath>
#include <utility>

namespace vandrel::container {

using namespace vandrel::com;

PictureFit FitPicture(double width, double height)
{
    // Written as a negation because comparisons with NaN are false; `width < 1` would let NaN
    // through.
    if (!(width >= 1 && height >= 1))
        return PictureFit::Empty;
    if (width > vandrel::framework::MaxImageSide || height > vandrel::framework::MaxImageSide)
        return PictureFit::SideTooLong;
    // Multiplied as doubles, so the product can't overflow an integer.
    if (width * height > static_cast<double>(vandrel::framework::MaxImagePixels))
        return PictureFit::TooManyPixels;
    return PictureFit::Fits;
}

std::optional<ControlError> Host::Create(std::string_view className, const ClassRegistration* unregistered,
    const Load& load, const Embedded& embedded)
{
    auto registration = FindControlClass(className, unregistered);
    if (!registration)
        return ControlError { S_OK, 0, registration.Error() };
    return Make(registration.Value(), load, true, embedded);
}

std::optional<ControlError> Host::Replace(const Load& load, bool clearHistory, const Embedded& embedded)
{
    if (!HasControl())
        return ControlError { E_UNEXPECTED, 0, "no control to replace" };
    // Passes the stored registration itself; Make compares addresses and then skips the
    // assignment.
    return Make(m_registration, load, clearHistory, embedded);
}

std::optional<ControlError> Host::Make(const ClassRegistration& registration, const Load& load, bool clearHistory,
    const Embedded& embedded)
{
    // The new control stays in this local connection at first, so the returns before
    // ReplaceControl or the swap leave m_connection alone.
    ControlConnection fresh;
    if (auto error = Embed(fresh, registration, *this))
        return error;
    if (!fresh.persist)
        return ControlError { E_NOINTERFACE, 0, "the control keeps no settings" };
    if (embedded)
        embedded(fresh);
    // Either branch ends with the new control in m_connection and the former one in `fresh`. Only
    // the load branch passes the kept spectrum on.
    if (load) {
        if (auto error = ReplaceControl(m_connection, fresh, load, { m_spectrumFrequencies, m_spectrumLevels }))
            return error;
    } else if (auto error = InitNew(*fresh.persist)) {
        return error;
    } else {
        m_connection.Swap(fresh);
    }
    // `fresh` holds the control that was working: it goes now, and its
    // steps with it unless they are to reach the new one.
    if (&registration != &m_registration)
        m_registration = registration;
    fresh.Close();
    // The old pointer still refers to the control just closed, so it is dropped before the new one
    // is asked for.
    m_automation.Reset();
    // The status is not tested: without the interface m_automation stays null, and undo, redo and
    // the edit brackets do nothing.
    m_connection.control.As(m_automation);
    if (clearHistory)
        m_history.Clear();
    return std::nullopt;
}

std::optional<ControlError> Host::LoadSettings(const SettingsEntries& entries, bool clearHistory, const Embedded& embedded)
{
    // The qualifier is needed because the member of the same name hides the free function.
    // `persist` can't be null here, as Make returns earlier in that case.
    return Replace([&](ControlConnection& fresh) { return container::LoadSettings(*fresh.persist, entries); },
        clearHistory, embedded);
}

std::optional<ControlError> Host::LoadPreset(const Preset& preset, bool clearHistory, const Embedded& embedded)
{
    return Replace(
        [&](ControlConnection& fresh) -> std::optional<ControlError> {
            // The model is fetched before the bag is applied, so a control without one fails
            // before anything is loaded into it.
            ComPtr<vandrel::IEqualizerModel> model;
            if (FAILED(fresh.control.As(model)))
                return ControlError { E_NOINTERFACE, 0, "the control reports no equalizer model" };
            return ApplyPreset(*fresh.persist, *model, preset);
        },
        clearHistory, embedded);
}

std::optional<ControlError> Host::SaveSettings(SettingsEntries& entries) const
{
    if (!m_connection.persist)
        return ControlError { E_NOINTERFACE, 0, "the control keeps no settings" };
    return container::SaveSettings(*m_connection.persist, entries);
}

Result<Preset> Host::SavePreset() const
{
    if (!m_connection.persist)
        return Failure { "the control keeps no settings" };
    return CapturePreset(*m_connection.persist, *m_connection.embedded);
}

void Host::Close() noexcept
{
    // The control may hold the site a little longer; it calls nobody now.
    m_automation.Reset();
    m_history.Clear();
    m_connection.Close();
}

bool Host::Undo(HRESULT& status)
{
    // Without an automation interface this is false and `status` is left as it was.
    return m_automation && m_history.Undo(*m_automation, status);
}

bool Host::Redo(HRESULT& status)
{
    return m_automation && m_history.Redo(*m_automation, status);
}

std::optional<ControlError> Host::SetSpectrum(std::vector<double> frequencies, std::vector<double> levels)
{
    ComPtr<vandrel::ISpectrumView> view;
    if (!m_connection.control || FAILED(m_connection.control.As(view)))
        return ControlError { E_NOINTERFACE, 0, "the control shows no spectrum" };
    // One count is passed for both arrays, so their sizes must agree; the upper limit also bounds
    // the cast to ULONG. Two empty vectors pass this check.
    if (frequencies.size() != levels.size() || frequencies.size() > vandrel::ISpectrumView::MaxSpectrumPoints) {
        return ControlError { E_INVALIDARG, 0,
            "a spectrum takes up to " + std::to_string(vandrel::ISpectrumView::MaxSpectrumPoints) + " points" };
    }
    HRESULT status = view->SetSpectrum(frequencies.data(), levels.data(), static_cast<ULONG>(frequencies.size()));
    if (FAILED(status))
        return DecodeFailure("SetSpectrum", status);
    // Stored only after the control accepted them, so a refusal keeps the previous spectrum for
    // the next load.
    m_spectrumFrequencies = std::move(frequencies);
    m_spectrumLevels = std::move(levels);
    return std::nullopt;
}

// Chosen over the empty template for this event, and called before the container's listener hears
// it.
void Host::Before(EditBeginArguments&)
{
    if (m_automation)
        m_history.Begin(*m_automation);
}

// Runs after the container's handler has returned, so Index and Kind are read as that handler left
// them.
void Host::After(EditEndArguments& arguments)
{
    if (!m_automation)
        return;
    // Stays empty without a clock, which End receives as no time at all.
    std::optional<int64_t> time;
    if (m_clock)
        time = m_clock();
    m_listener.OnHistoryStep(m_history.End(*m_automation, *arguments.Index, *arguments.Kind, time));
}

}
