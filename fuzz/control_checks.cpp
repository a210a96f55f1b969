/*
 * Judges what a control holds and reports after input has been fed to it, and hands the first
 * broken rule to Fail. Settings go into a newly created control, its geometry is walked for NaN
 * and infinity, and what it saves goes into further new controls, once directly and once by way of
 * settings text. Errors are accepted when their number or status belongs to a fixed list. The
 * checks share no state, so a result depends only on the objects passed in.
 */
#include "fuzz/control_checks.h"

#include "fuzz/support.h"

#include "hosts/core/persistence.h"

#include <cmath>
#include <string>

namespace vandrel::fuzz {

using namespace vandrel::com;

namespace {

bool Finite(float value) { return std::isfinite(value); }

// The checks below run after every call: messages are made only on failure.
std::string Where(const framework::Control& control)
{
    return control.Name() + "(" + std::to_string(control.Index()) + ")";
}

void CheckLines(const std::vector<framework::LineSegment>& lines, const framework::Control& owner)
{
    for (const auto& line : lines) {
        if (!(Finite(line.x1) && Finite(line.y1) && Finite(line.x2) && Finite(line.y2)))
            Fail("a segment with a coordinate that is not finite in " + Where(owner));
    }
}

// The picture is a by-value handle, so stepping to its base leaves the owner's own picture in
// place. A null picture passes, and levels below the 64th are not examined, which bounds the walk.
void CheckPicture(framework::Picture picture, const framework::Control& owner)
{
    // Snapshots nest through their bases; each level is checked once.
    for (int depth = 0; picture && depth < 64; ++depth, picture = picture->base) {
        if (!(Finite(picture->width) && Finite(picture->height)))
            Fail("a picture of no finite size in " + Where(owner));
        CheckLines(picture->lines, owner);
    }
}

void CheckChildren(const framework::Container& container)
{
    for (const framework::Control* child : container.Children()) {
        if (!(Finite(child->Left()) && Finite(child->Top()) && Finite(child->Width()) && Finite(child->Height())))
            Fail(Where(*child) + " has a position or size that is not finite");
        // The kind must be tested before the static_cast, which checks nothing itself. Picture
        // boxes are the one kind descended into, so nested children are reached through this
        // recursion.
        if (child->Kind() == framework::ControlKind::PictureBox) {
            const auto& canvas = static_cast<const framework::PictureBox&>(*child);
            CheckLines(canvas.Lines(), canvas);
            CheckPicture(canvas.GetPicture(), canvas);
            CheckChildren(canvas);
        } else if (child->Kind() == framework::ControlKind::Image) {
            CheckPicture(static_cast<const framework::ImageBox&>(*child).GetPicture(), *child);
        }
    }
}

double NumberOf(const VARIANT& value)
{
    Variant converted;
    // A value that does not convert becomes NaN, which is unequal even to itself. SameSettings
    // therefore reports a difference when both sides hold the same unconvertible value.
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8)))
        return std::nan("");
    return converted.dblVal;
}

container::SettingsEntries LoadAndSave(const container::SettingsEntries& entries, const char* what)
{
    // A new control for each pass keeps a setting left over from an earlier load from hiding one
    // that was not saved.
    ComPtr<UserControl1Object> control = NewControl();
    if (auto error = container::LoadSettings(*control, entries))
        Fail(std::string(what) + " does not load: " + error->message);
    CheckGeometry(control->Control());
    container::SettingsEntries saved;
    if (auto error = container::SaveSettings(*control, saved))
        Fail(std::string(what) + " loads but does not save: " + error->message);
    return saved;
}

}

ComPtr<UserControl1Object> NewControl()
{
    try {
        return MakeObject<UserControl1Object>();
    } catch (const std::exception& error) {
        // This path has no return value, so it relies on Fail not returning.
        Fail(std::string("a new control cannot be created: ") + error.what());
    }
}

void CheckGeometry(const UserControl1& control)
{
    Check(Finite(control.X_Scale) && Finite(control.Y_Scale), "the grid's scale is not finite");
    Check(Finite(control.UserControl.Width()) && Finite(control.UserControl.Height()), "the control's size is not finite");
    CheckChildren(control.UserControl);
    const auto& curve = control.Curve();
    // Only the first count entries are plotted points; entries after them are not examined.
    for (size_t i = 0; i < curve.count; ++i) {
        const CurvePoint& point = curve.points[i];
        if (!(Finite(point.F) && Finite(point.dB) && Finite(point.x) && Finite(point.y)))
            Fail("plotted point " + std::to_string(i) + " is not finite");
    }
}

bool IsRuntimeErrorNumber(int64_t number)
{
    using framework::ErrorNumber;
    for (ErrorNumber known : { ErrorNumber::InvalidProcedureCall, ErrorNumber::Overflow,
             ErrorNumber::SubscriptOutOfRange, ErrorNumber::DivisionByZero, ErrorNumber::InvalidPropertyValue,
             ErrorNumber::ControlArrayElementMissing, ErrorNumber::ObjectAlreadyLoaded }) {
        if (number == static_cast<int64_t>(known))
            return true;
    }
    return false;
}

bool IsRuntimeErrorStatus(HRESULT status)
{
    // The halves are compared unsigned: 0x800A0009 gives 0x800A0000 and number 9, which is then
    // looked up, while 0x80020009 is turned away by its upper half.
    uint32_t bits = static_cast<uint32_t>(status);
    return (bits & 0xFFFF0000u) == 0x800A0000u && IsRuntimeErrorNumber(bits & 0xFFFF);
}

bool IsDocumentedInvokeStatus(HRESULT status, bool withException)
{
    // The two forms exclude each other. With an EXCEPINFO a bare 0x800A status is refused, and
    // without one DISP_E_EXCEPTION is refused, as the list below holds neither.
    if (withException ? status == DISP_E_EXCEPTION : IsRuntimeErrorStatus(status))
        return true;
    for (HRESULT known : { S_OK, DISP_E_UNKNOWNINTERFACE, E_POINTER, E_INVALIDARG, DISP_E_MEMBERNOTFOUND,
             DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, DISP_E_PARAMNOTFOUND, DISP_E_NONAMEDARGS,
             DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE, E_OUTOFMEMORY }) {
        if (status == known)
            return true;
    }
    return false;
}

void CheckControlError(const container::ControlError& error, std::string_view what)
{
    // A nonzero number decides alone and the status is not consulted. With number 0 the status
    // must be in the list below, so a failure carrying S_OK is itself reported.
    if (error.errorNumber != 0) {
        Check(IsRuntimeErrorNumber(error.errorNumber), std::string(what) + ": an unknown run-time error: " + error.message);
        return;
    }
    for (HRESULT known : { E_INVALIDARG, E_POINTER, E_OUTOFMEMORY, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW,
             DISP_E_BADVARTYPE }) {
        if (error.status == known)
            return;
    }
    Fail(std::string(what) + ": a status outside the documented set: " + error.message);
}

bool SameSettings(const container::SettingsEntries& a, const container::SettingsEntries& b, bool sameTypes)
{
    // Entries are compared by position, so equal sizes keep b[i] in range, and the same settings
    // in another order count as different.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || (sameTypes && a[i].second.vt != b[i].second.vt))
            return false;
        if (NumberOf(a[i].second) != NumberOf(b[i].second))
            return false;
    }
    return true;
}

void CheckLoadSaveRoundTrip(const container::SettingsEntries& entries)
{
    ComPtr<UserControl1Object> control = NewControl();
    if (auto error = container::LoadSettings(*control, entries)) {
        CheckControlError(*error, "Load");
        // A refused load must still leave finite geometry, even if some entries were applied
        // before the failure.
        CheckGeometry(control->Control());
        return;
    }
    CheckGeometry(control->Control());
    container::SettingsEntries saved;
    if (auto error = container::SaveSettings(*control, saved))
        Fail("a loaded control does not save: " + error->message);

    // The first save is the baseline, not the input, so the control may normalise what it was
    // given, but a second pass must change nothing.
    Check(SameSettings(LoadAndSave(saved, "the saved bag"), saved, true), "the saved bag does not save back as it is");

    auto text = container::FormatSettings(saved);
    Check(static_cast<bool>(text), "the saved bag cannot be written as a settings file");
    auto reread = container::ParseSettings(text.Value(), "the saved file");
    Check(static_cast<bool>(reread), "the saved settings file does not read back");
    // Value types may differ after the trip through text, so only names and numbers are compared
    // here. The types must match again once a control has loaded and saved them.
    Check(SameSettings(reread.Value(), saved, false), "the saved settings file reads back other numbers");
    Check(SameSettings(LoadAndSave(reread.Value(), "the saved file"), saved, true),
        "the saved settings file does not load as the bag it was written from");
}

}
