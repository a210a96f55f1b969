/*
 * Drives one embedded control for the script commands: makes or replaces it, sizes it, reads and
 * writes its properties, posts input to it, draws it to a PNG and passes on what it raises. An
 * operation typically requires a control first, calls one of its interfaces and reports a failing
 * status under the command's name. New, Load and LoadPreset share Create, during which Describe
 * reads the control's type information; Get, OnPropertyChanged and TypeLibraryIdl use that later.
 * Events arrive in the On methods, where Report first applies the assignments stored by SetHandler
 * and then sends the event to the listener.
 */
#include "hosts/cli/session.h"

#include "framework/com/embedding_testing.h"
#include "framework/com/text.h"
#include "framework/limits.h"
#include "framework/render.h"
#include "framework/text.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/control_library.h"
#include "hosts/core/embedding.h"
#include "hosts/core/equalizer_state.h"
#include "hosts/core/json_values.h"
#include "hosts/core/member_hints.h"
#include "hosts/core/persistence.h"
#include "hosts/core/property_call.h"
#include "hosts/core/replacement.h"
#include "vandrel/Vandrel.h"

#include <cairo.h>

#include <cmath>
#include <limits>

namespace vandrel::cli {

using namespace vandrel::com;
using container::ExceptionInfo;
using container::StatusText;

namespace {

// The editing members live on an interface of their own, which the first
// type library does not describe: the member list names them.
const char* EditingMemberName(DISPID property)
{
// Expands to one test for each entry of the property list, so an entry added there is named here
// without a change. The names are string literals, so the returned pointer stays valid.
#define VANDREL_CLI_EDITING_NAME(Name, Dispid, ...) \
    if (property == static_cast<DISPID>(Dispid)) \
        return #Name;
    VANDREL_EDITING_PROPERTIES(VANDREL_CLI_EDITING_NAME)
#undef VANDREL_CLI_EDITING_NAME
    return nullptr;
}

// The control reads a name only up to a NUL: it would take another name.
void RefuseNul(std::string_view what, std::string_view text)
{
    if (vandrel::framework::ContainsNul(text))
        throw CliError(ErrorCode::Usage, std::string(what) + " contains a NUL character");
}

// Frees a cairo object when the scope ends.
struct SurfaceOwner {
    // Holds one reference and must not be copied: a second owner would release the same surface
    // again.
    cairo_surface_t* surface;
    ~SurfaceOwner() { cairo_surface_destroy(surface); }
};

// Report picks between these overloads by the type of the event argument; an argument of a further
// type needs an overload of its own.
nlohmann::ordered_json ArgumentToJson(SHORT value)
{
    return value;
}

// Plain widening to double would print 0.1f as 0.10000000149011612, so singles have their own
// conversion.
nlohmann::ordered_json ArgumentToJson(float value)
{
    return container::SingleToJson(value);
}

}

Session::Session() = default;

Session::~Session()
{
    // Closed here, while the handlers and the listener pointer still exist, in case the control
    // raises something as it goes.
    Close();
}

// Comes before any use of the connection's interfaces, which are there only while a control is
// embedded. It does not vouch for the input interface, which is tested where it is used.
void Session::RequireControl() const
{
    if (!m_host.Connection().embedded)
        throw CliError(ErrorCode::NoControl, "no control: run 'new' first");
}

// A control may work and still have no description, so the two failures are told apart: no control
// at all, or type information that Describe could not read, with the reason it kept.
const ControlDescription& Session::Description() const
{
    if (!m_description) {
        if (!m_host.Connection().embedded)
            throw CliError(ErrorCode::NoControl, "no control: run 'new' first");
        throw CliError(ErrorCode::Internal, "the control describes no type information: " + m_descriptionError);
    }
    return *m_description;
}

void Session::New()
{
    Create(nullptr);
}

void Session::Load(const container::SettingsEntries& entries)
{
    Create(&entries);
}

// With neither pointer nothing is loaded; if both were given the preset would win, as the load
// step looks at it first. The description members are moved aside, refilled by the describe
// callback, and put back if anything throws.
void Session::Create(const container::SettingsEntries* entries, const container::Preset* preset)
{
    // The working control stays until the new one is made and has read its
    // settings: a load that fails leaves it as it was. What the new control
    // raises while it loads is described by its own type information.
    auto typeLibrary = std::move(m_typeLibrary);
    auto description = std::move(m_description);
    auto descriptionError = std::move(m_descriptionError);
    bool embedded = false;
    auto describe = [&](container::ControlConnection& fresh) {
        // Notes that the control got as far as being connected, which decides below how a failure
        // is worded.
        embedded = true;
        Describe(*fresh.dispatch);
    };
    container::Host::Load load;
    // For a plain New the load step stays empty, and the wording of errors below tests for that
    // too.
    if (preset || entries) {
        load = [&](container::ControlConnection& loading) -> std::optional<container::ControlError> {
            if (!preset)
                return container::LoadSettings(*loading.persist, *entries);
            ComPtr<vandrel::IEqualizerModel> model;
            if (FAILED(loading.control.As(model)))
                throw CliError(ErrorCode::Internal, "preset: the control reports no equalizer model");
            return container::ApplyPreset(*loading.persist, *model, *preset);
        };
    }
    try {
        ClassRegistration unregistered = UnregisteredControl();
        // A failure before the control is connected, or with nothing to load, is put down to
        // making it ("new: "). After that the preset or the settings are at fault; "the control's
        // " is the start of a phrase that the error's own message completes.
        if (auto error = m_host.Create(vandrel::ProgId, &unregistered, load, describe))
            Throw(*error, !embedded || !load ? "new: " : preset ? "preset: "
                                                                : "the control's ");
    } catch (...) {
        // Runs for exceptions from the callbacks as well, so the description again belongs to the
        // control that stayed.
        m_typeLibrary = std::move(typeLibrary);
        m_description = std::move(description);
        m_descriptionError = std::move(descriptionError);
        throw;
    }
}

// Keeps the reason of the first failing step in m_descriptionError and returns instead of
// throwing: missing type information must not stop a control from being made. The old description
// is cleared first, so an early return leaves nothing of the previous control behind.
void Session::Describe(IDispatch& control)
{
    m_typeLibrary.reset();
    m_description.reset();
    m_descriptionError.clear();
    ComPtr<ITypeInfo> info;
    HRESULT status = control.GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
    if (FAILED(status) || !info) {
        m_descriptionError = "GetTypeInfo: " + StatusText(status);
        return;
    }
    TYPEATTR* attributes = nullptr;
    status = info->GetTypeAttr(&attributes);
    if (FAILED(status) || !attributes) {
        m_descriptionError = "GetTypeAttr: " + StatusText(status);
        return;
    }
    // Copied out because ReleaseTypeAttr frees the structure that holds it. DescribeControl needs
    // it later to know which interface of the library is the control's default one.
    IID defaultInterface = attributes->guid;
    info->ReleaseTypeAttr(attributes);
    ComPtr<ITypeLib> library;
    UINT index = 0;
    status = info->GetContainingTypeLib(library.Put(), &index);
    if (FAILED(status) || !library) {
        m_descriptionError = "GetContainingTypeLib: " + StatusText(status);
        return;
    }
    auto data = ReadTypeLibrary(*library);
    if (!data) {
        m_descriptionError = data.Error();
        return;
    }
    auto description = DescribeControl(data.Value(), defaultInterface);
    if (!description) {
        m_descriptionError = description.Error();
        return;
    }
    // Set only after both steps have succeeded, so the library and the description are present
    // together or not at all. TypeLibraryIdl checks the description alone and relies on this.
    m_typeLibrary = std::move(data.Value());
    m_description = std::move(description.Value());
}

// The destructor calls this, and noexcept means that an exception escaping from the host would end
// the program.
void Session::Close() noexcept
{
    m_host.Close();
}

namespace {

// Checks the 64-bit numbers before they are narrowed to LONG: 4294967297 would otherwise arrive as
// 1. Zero is allowed.
void CheckExtent(std::string_view command, int64_t width, int64_t height)
{
    constexpr int64_t largest = std::numeric_limits<LONG>::max();
    if (width < 0 || height < 0 || width > largest || height > largest)
        throw CliError(ErrorCode::Usage, std::string(command) + ": width and height must be whole twips from 0 to 2147483647");
}

}

void Session::Resize(int64_t width, int64_t height)
{
    RequireControl();
    CheckExtent("resize", width, height);
    Check("resize", m_host.Connection().embedded->SetExtent(static_cast<LONG>(width), static_cast<LONG>(height)));
}

void Session::NewSized(std::optional<std::pair<int64_t, int64_t>> size)
{
    // Checked before New, so that a bad size does not cost the script its working control.
    if (size)
        CheckExtent("new", size->first, size->second);
    New();
    // Without a size the control's own extent is read and set again, so SetExtent is called either
    // way. If that call fails, the new control has already replaced the old one.
    if (!size) {
        LONG width = 0, height = 0;
        Check("new: GetExtent", m_host.Connection().embedded->GetExtent(&width, &height));
        size.emplace(width, height);
    }
    Check("new: SetExtent", m_host.Connection().embedded->SetExtent(static_cast<LONG>(size->first), static_cast<LONG>(size->second)));
}

nlohmann::json Session::State() const
{
    RequireControl();
    Bstr text;
    Check("state", m_host.Connection().embedded->GetDiagnosticState(text.Put()));
    try {
        // The text comes from the control, not from the script, so a parse failure counts as an
        // internal error and not as a usage error.
        return nlohmann::json::parse(Utf16ToUtf8(text.View()));
    } catch (const nlohmann::json::exception& error) {
        throw CliError(ErrorCode::Internal, std::string("state: the control's state is not JSON: ") + error.what());
    }
}

// Only a missing control throws; a failure to read the description is returned in the Result for
// the caller to handle.
Result<vandrel::dsp::EqualizerDescription> Session::Equalizer() const
{
    RequireControl();
    return container::ReadEqualizerDescription(*m_host.Connection().control);
}

// Works out the pixel size from the extent and the scale, draws into an image in memory and writes
// the file last, so a size that does not fit or a failing Draw leaves the path untouched.
Session::PictureSize Session::WritePng(const std::string& path, double scale) const
{
    RequireControl();
    LONG width = 0, height = 0;
    Check("png: GetExtent", m_host.Connection().embedded->GetExtent(&width, &height));
    // Whole pixels covering the extent, as the renderer sizes its images.
    double pixelWidth = std::ceil(std::max<LONG>(width, 0) / vandrel::model::TwipsPerPixel * scale);
    // A negative extent counts as zero, and a part of a pixel takes a whole one: 100.2 becomes
    // 101.
    double pixelHeight = std::ceil(std::max<LONG>(height, 0) / vandrel::model::TwipsPerPixel * scale);
    // Judged while the sizes are still doubles: a large scale could put them beyond int, where the
    // cast below would be undefined.
    switch (container::FitPicture(pixelWidth, pixelHeight)) {
    case container::PictureFit::Fits:
        break;
    case container::PictureFit::Empty:
        throw CliError(ErrorCode::Output, "png: the control has no pixels at this size; nothing written to " + path);
    case container::PictureFit::SideTooLong:
        throw CliError(ErrorCode::Output, "png: the image would be larger than " + std::to_string(vandrel::framework::MaxImageSide) + " pixels; nothing written to " + path);
    case container::PictureFit::TooManyPixels:
        throw CliError(ErrorCode::Output, "png: the image would have " + std::to_string(static_cast<int64_t>(pixelWidth)) + " x " + std::to_string(static_cast<int64_t>(pixelHeight)) + " pixels, more than " + std::to_string(vandrel::framework::MaxImagePixels) + "; nothing written to " + path);
    }
    PictureSize size { static_cast<int>(pixelWidth), static_cast<int>(pixelHeight) };
    SurfaceOwner image { cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height) };
    // Cairo returns an error surface rather than null, so the status is what tells; the owner may
    // destroy such a surface like any other.
    if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS)
        throw CliError(ErrorCode::Output, "png: cannot make a " + std::to_string(size.width) + " x " + std::to_string(size.height) + " image");
    cairo_t* context = cairo_create(image.surface);
    HRESULT status = m_host.Connection().embedded->Draw(context, scale);
    // Released before the status is tested, so that a failing Draw does not leak the context.
    cairo_destroy(context);
    if (FAILED(status))
        throw CliError(ErrorCode::Output, "png: Draw failed: " + StatusText(status));
    try {
        vandrel::framework::WritePng(image.surface, path);
    } catch (const vandrel::framework::RenderError& error) {
        // Rethrown as a CliError so that the script sees the output code for a file that could not
        // be written.
        throw CliError(ErrorCode::Output, error.what());
    }
    return size;
}

// Asks the control itself, not the stored description, so names resolve even when the type
// information could not be read. The first argument is the command, which starts the messages.
DISPID Session::IdOfName(std::string_view what, std::string_view name) const
{
    RequireControl();
    RefuseNul(std::string(what) + ": the name", name);
    std::u16string wide = Utf8ToUtf16(name);
    // GetIDsOfNames takes pointers to writable strings, so this one points into wide, which has to
    // live until the call returns.
    LPOLESTR names[] = { wide.data() };
    DISPID id = DISPID_UNKNOWN;
    HRESULT status = m_host.Connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(status)) {
        container::ControlError error = container::DecodeFailure(std::string(what) + " " + std::string(name), status);
        // Only an unknown name can be a misspelling, so other failures get no suggestion.
        if (status == DISP_E_UNKNOWNNAME)
            error.message += container::Suggestion(name);
        Throw(error);
    }
    return id;
}

void Session::Put(std::string_view name, const VARIANT& value)
{
    DISPID id = IdOfName("put", name);
    ExceptionInfo exception;
    HRESULT status = container::PutProperty(*m_host.Connection().dispatch, id, value, &exception);
    if (FAILED(status)) {
        // The error is built here rather than through ThrowFailure, because AddRange has to add to
        // it, using the name and the refused value, before it is thrown.
        container::ControlError error = container::DecodeFailure("put " + std::string(name), status, &exception);
        container::AddRange(error, name, value);
        Throw(error);
    }
}

// Skips the name lookup, so any number goes to the control as it is. With no name at hand, the
// failure is reported by the id alone.
void Session::PutId(DISPID id, const VARIANT& value)
{
    RequireControl();
    ExceptionInfo exception;
    HRESULT status = container::PutProperty(*m_host.Connection().dispatch, id, value, &exception);
    if (FAILED(status))
        ThrowFailure("putid " + std::to_string(id), status, &exception);
}

nlohmann::json Session::Get(std::string_view name) const
{
    DISPID id = IdOfName("get", name);
    Variant result;
    ExceptionInfo exception;
    HRESULT status = container::GetProperty(*m_host.Connection().dispatch, id, &result, &exception);
    if (FAILED(status))
        ThrowFailure("get " + std::string(name), status, &exception);
    // The declared type guides the conversion to JSON. Without a description, or for a member it
    // does not list, Variant is passed as the type instead.
    const PropertyDescription* property = m_description ? m_description->Property(id) : nullptr;
    auto value = container::ValueToJson(result, property ? property->type : ValueType::Variant);
    // A value with no JSON form is reported by its VARTYPE number.
    if (!value)
        throw CliError(ErrorCode::Internal, "get " + std::string(name) + ": a value of type " + std::to_string(result.vt));
    return *value;
}

container::SettingsEntries Session::Save() const
{
    RequireControl();
    container::SettingsEntries entries;
    if (auto error = m_host.SaveSettings(entries))
        Throw(*error, "save: ");
    return entries;
}

container::Preset Session::SavePreset() const
{
    RequireControl();
    auto preset = m_host.SavePreset();
    if (!preset)
        throw CliError(ErrorCode::Internal, "preset: " + preset.Error());
    // Value() gives a reference into the local result, so the move saves copying the preset.
    return std::move(preset.Value());
}

// Goes through Create, so a preset is applied to a new control and not to the current one, which
// stays if the preset fails.
void Session::LoadPreset(const container::Preset& preset)
{
    Create(nullptr, &preset);
}

void Session::PostPointer(PointerAction action, float x, float y, SHORT button, SHORT shift)
{
    RequireControl();
    Check("mouse", m_host.Connection().embedded->PostPointer(action, x, y, button, shift));
}

// Names the element by its array and index. This needs the testing interface, which is asked for
// at each call; a control without it gives an internal error, since the script's line is not at
// fault.
void Session::PostPointerTo(std::string_view array, SHORT index, PointerAction action, SHORT button, float x, float y)
{
    RequireControl();
    RefuseNul("fire: the array name", array);
    std::u16string name = Utf8ToUtf16(array);
    ComPtr<IEmbeddedControlTesting> hooks;
    if (FAILED(m_host.Connection().control.As(hooks)))
        throw CliError(ErrorCode::Internal, "fire: the control takes no input for its elements");
    Check("fire " + std::string(array) + " " + std::to_string(index), hooks->PostPointerTo(name.c_str(), index, action, button, x, y));
}

void Session::PostWheel(float x, float y, double delta, SHORT shift)
{
    RequireControl();
    // The input interface is separate from the embedded one that RequireControl tests, so it has
    // its own check, here and in PostKey and PostFocus.
    if (!m_host.Connection().input)
        throw CliError(ErrorCode::Internal, "wheel: the control takes no wheel input");
    Check("wheel", m_host.Connection().input->PostWheel(x, y, delta, shift));
}

void Session::PostKey(KeyCode key, SHORT shift)
{
    RequireControl();
    if (!m_host.Connection().input)
        throw CliError(ErrorCode::Internal, "key: the control takes no key input");
    Check("key", m_host.Connection().input->PostKey(key, shift));
}

void Session::PostFocus(bool focused)
{
    RequireControl();
    if (!m_host.Connection().input)
        throw CliError(ErrorCode::Internal, "focus: the control takes no focus");
    Check("focus", m_host.Connection().input->PostFocus(focused ? 1 : 0));
}

void Session::Undo()
{
    RequireControl();
    HRESULT status = S_OK;
    // False means there was no step to take back. Only when there was one does status say how the
    // control took it.
    if (!m_host.Undo(status))
        throw CliError(ErrorCode::NothingToUndo, "undo: nothing to undo");
    Check("undo", status);
}

void Session::Redo()
{
    RequireControl();
    HRESULT status = S_OK;
    // Shares its error code with an empty undo; the message tells them apart.
    if (!m_host.Redo(status))
        throw CliError(ErrorCode::NothingToUndo, "redo: nothing to redo");
    Check("redo", status);
}

void Session::Pump()
{
    RequireControl();
    Check("pump", m_host.Connection().embedded->Pump());
}

// Replaces the whole handler of an event, and an empty list removes it. Names and values are
// checked into a separate list first, so a failing line leaves the earlier handler in place and
// the mistake shows now, not when the event is raised.
void Session::SetHandler(std::string_view eventName, const Assignments& assignments)
{
    RequireControl();
    const container::EventInfo* event = container::FindEvent(eventName);
    if (!event)
        throw CliError(ErrorCode::Usage, "handler: the control raises no event " + std::string(eventName));
    Assignments typed;
    for (const auto& [name, value] : assignments) {
        const container::ArgumentInfo* argument = event->Argument(name);
        if (!argument)
            throw CliError(ErrorCode::Usage, "handler: " + std::string(event->name) + " has no argument " + name);
        Variant converted;
        // Converts to the argument's declared type: for a 16-bit argument 5.0 becomes 5, while
        // 40000 fails with an overflow, as 32767 is the largest.
        HRESULT status = VariantChangeType(&converted, &value, 0, argument->type);
        if (FAILED(status))
            throw CliError(ErrorCode::Usage, "handler: " + name + " does not fit the argument's type: " + StatusText(status));
        typed.emplace_back(argument->name, converted);
    }
    // Stored under the event's declared name, not the script's spelling, because Report looks
    // handlers up by that name.
    if (typed.empty())
        m_handlers.erase(std::string(event->name));
    else
        m_handlers[std::string(event->name)] = std::move(typed);
}

std::string Session::TypeLibraryIdl() const
{
    // Called only for its exception: once it returns, the type library is known to be there.
    Description();
    return FormatIdl(*m_typeLibrary);
}

void Session::Emit(const nlohmann::ordered_json& output)
{
    if (m_listener)
        m_listener->OnOutput(output);
}

// Serves the events whose argument structures offer EventName and ForEach. The JSON is built after
// the handler has run, so it shows the values as assigned, not as first raised.
template<typename Arguments>
void Session::Report(Arguments& arguments)
{
    const std::string name(Arguments::EventName);
    // The host's handler runs first and assigns through the references.
    if (auto handler = m_handlers.find(name); handler != m_handlers.end()) {
        // Named pairs, not structured bindings: clang before 16 cannot capture
        // those in a lambda.
        for (const auto& assignment : handler->second) {
            const std::string& argumentName = assignment.first;
            const Variant& value = assignment.second;
            arguments.ForEach([&](std::string_view candidate, auto& argument) {
                // ForEach visits each argument; this return only passes on to the next one.
                // Assignments run in stored order, so of two for the same argument the later wins.
                if (candidate != argumentName)
                    return;
                // A refused value is reported and not thrown: the remaining assignments are still
                // made and the event is still printed. The cast to unsigned prints 0x8002000A as
                // 2147614730 instead of a negative number.
                HRESULT status = argument.Assign(value);
                if (FAILED(status))
                    HandlerError(static_cast<uint32_t>(status), "handler " + name + ": cannot assign " + argumentName + ": " + StatusText(status));
            });
        }
    }
    nlohmann::ordered_json output;
    output["event"] = name;
    arguments.ForEach([&](std::string_view argumentName, auto& argument) {
        output[std::string(argumentName)] = ArgumentToJson(*argument);
    });
    Emit(output);
}

// Defines one On method for each entry of the event list, all of them plain calls of Report. The
// bracket and context menu events are written out below because they depend on a switch.
#define VANDREL_CLI_EVENT_HANDLER(Event, Dispid, ArgumentsOf) \
    void Session::On##Event(container::Event##Arguments& arguments) \
    { \
        Report(arguments); \
    }
VANDREL_EVENTS(VANDREL_CLI_EVENT_HANDLER)
#undef VANDREL_CLI_EVENT_HANDLER

// The brackets are reported like the other events; the host makes the
// history's steps of them.
void Session::OnEditBegin(container::EditBeginArguments& arguments)
{
    // With the switch off the event is not printed, and a handler set for it does not run either,
    // since Report does both.
    if (m_printBrackets)
        Report(arguments);
}

void Session::OnEditEnd(container::EditEndArguments& arguments)
{
    if (m_printBrackets)
        Report(arguments);
}

// Reported with the brackets: a script that never asked for the editing
// events prints what it printed before.
void Session::OnContextMenu(container::ContextMenuArguments& arguments)
{
    if (m_printBrackets)
        Report(arguments);
}

// Tries the type library's name, then the editing members, and falls back to the bare DISPID. So
// "changed" holds a string for a known member and a number for an unknown one.
void Session::OnPropertyChanged(DISPID property)
{
    const PropertyDescription* described = m_description ? m_description->Property(property) : nullptr;
    if (described)
        Emit({ { "changed", described->name } });
    else if (const char* editing = EditingMemberName(property))
        Emit({ { "changed", editing } });
    else
        Emit({ { "changed", property } });
}

void Session::OnPointerShapeChanged(LONG shape)
{
    Emit({ { "pointer", shape } });
}

void Session::OnHandlerError(LONG number, std::u16string_view description)
{
    HandlerError(number, Utf16ToUtf8(description));
}

// Common end for errors the control raises and for assignments Report could not make. Without a
// listener the error is dropped; with one the command goes on, as nothing is thrown here.
void Session::HandlerError(int64_t number, const std::string& description)
{
    if (m_listener)
        m_listener->OnHandlerError(number, description);
}

}
