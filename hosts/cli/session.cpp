#include "hosts/cli/session.h"

#include "framework/com/container.h"
#include "framework/com/property_bag.h"
#include "framework/com/text.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/com_error.h"
#include "hosts/cli/control_library.h"
#include "hosts/cli/values.h"
#include "vandrel/Vandrel.h"

#include <cairo.h>

#include <cmath>
#include <limits>

namespace vandrel::cli {

using namespace vandrel::com;

// The container's side of the embedding: the control's site, its event sink
// and its property notification sink in one object. It holds no reference to
// the control, so the control never keeps its container alive; it reaches the
// session through a plain pointer that the session clears when it goes.
class ContainerSite final : public EventSinkObject<IEmbeddingSite, IPropertyNotifySink, IDispatch> {
public:
    explicit ContainerSite(Session* session)
        : m_session(session)
    {
    }
    void Detach() { m_session = nullptr; }

    // IEmbeddingSite. Painting happens on request only (png), so a due frame
    // needs nothing; input is posted at once, so there is none to collect.
    HRESULT OnFrameDue() override { return S_OK; }
    HRESULT OnCollectInput() override { return S_OK; }
    HRESULT OnPointerShapeChanged(LONG shape) override
    {
        return Guarded([&] { m_session->OnPointerShape(shape); });
    }
    HRESULT OnHandlerError(LONG number, LPCOLESTR description) override
    {
        return Guarded([&] { m_session->OnHandlerError(number, description ? Utf16ToUtf8(description) : std::string()); });
    }

    // IPropertyNotifySink
    HRESULT OnChanged(DISPID property) override
    {
        return Guarded([&] { m_session->OnChanged(property); });
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

    // IDispatch: the event sink.
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, const IID&, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
        UINT*) override
    {
        if (result)
            VariantInit(result);
        HRESULT status = S_OK;
        HRESULT guarded = Guarded([&] { status = m_session->OnEvent(member, parameters); });
        return FAILED(guarded) ? guarded : status;
    }

private:
    // The sink answers the event interface's identifier as an IDispatch.
    void* FindInterface(const IID& iid) override
    {
        return iid == vandrel::DIID___UserControl1 ? static_cast<IDispatch*>(this) : nullptr;
    }

    // A detached site hears nothing.
    template<typename Call>
    HRESULT Guarded(Call&& call)
    {
        return m_session ? GuardedCall(call) : S_OK;
    }

    Session* m_session;
};

namespace {

VARTYPE VariantTypeOf(ValueType type)
{
    switch (type) {
    case ValueType::Integer: return VT_I2;
    case ValueType::Long: return VT_I4;
    case ValueType::Single: return VT_R4;
    case ValueType::Double: return VT_R8;
    case ValueType::Boolean: return VT_BOOL;
    case ValueType::Color: return VT_I4;
    case ValueType::String: return VT_BSTR;
    default: return VT_EMPTY;
    }
}

bool SameName(std::string_view a, std::string_view b)
{
    return NamesEqual(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

// Frees a cairo object when the scope ends.
struct SurfaceOwner {
    cairo_surface_t* surface;
    ~SurfaceOwner() { cairo_surface_destroy(surface); }
};

}

Session::Session()
    : m_site(MakeObject<ContainerSite>(this))
{
}

Session::~Session()
{
    Close();
    m_site->Detach();
}

void Session::RequireControl() const
{
    if (!m_connection.embedded)
        throw CliError(ErrorCode::NoControl, "no control: run 'new' first");
}

const ControlDescription& Session::Description() const
{
    if (!m_description) {
        if (!m_connection.embedded)
            throw CliError(ErrorCode::NoControl, "no control: run 'new' first");
        throw CliError(ErrorCode::Internal, "the control describes no type information: " + m_descriptionError);
    }
    return *m_description;
}

void Session::New()
{
    Create(nullptr);
}

void Session::Load(const BagEntries& entries)
{
    auto bag = MakeObject<MemoryPropertyBag>();
    for (const auto& [name, value] : entries) {
        Variant copy = value;
        Check("bag entry \"" + name + "\"", bag->Write(Utf8ToUtf16(name).c_str(), &copy));
    }
    Create(bag.Get());
}

void Session::Create(IPropertyBag* bag)
{
    Close();
    m_connection.control = CreateControl();
    try {
        Check("new: IEmbeddedControl", m_connection.control.As(m_connection.embedded));
        Check("new: IDispatch", m_connection.control.As(m_connection.dispatch));
        Check("new: IPersistPropertyBag", m_connection.control.As(m_connection.persist));
        ComPtr<IConnectionPointContainer> points;
        Check("new: IConnectionPointContainer", m_connection.control.As(points));
        Describe();

        Check("new: SetSite", m_connection.embedded->SetSite(m_site.Get()));
        Check("new: the event source", m_connection.events.Find(*points, vandrel::DIID___UserControl1));
        Check("new: Advise", m_connection.events.Advise(static_cast<IDispatch*>(m_site.Get())));
        Check("new: property notification", m_connection.notify.Find(*points, IID_IPropertyNotifySink));
        Check("new: Advise", m_connection.notify.Advise(static_cast<IPropertyNotifySink*>(m_site.Get())));

        if (bag)
            Check("the control's Load", m_connection.persist->Load(bag, nullptr));
        else
            Check("new: InitNew", m_connection.persist->InitNew());
    } catch (...) {
        Close();
        throw;
    }
}

void Session::Describe()
{
    m_typeLibrary.reset();
    m_description.reset();
    m_descriptionError.clear();
    ComPtr<ITypeInfo> info;
    HRESULT status = m_connection.dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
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
    m_typeLibrary = std::move(data.Value());
    m_description = std::move(description.Value());
}

void Session::Close() noexcept
{
    m_connection.Close();
}

void Session::Resize(int64_t width, int64_t height)
{
    RequireControl();
    constexpr int64_t largest = std::numeric_limits<LONG>::max();
    if (width < 0 || height < 0 || width > largest || height > largest)
        throw CliError(ErrorCode::Usage, "resize: width and height must be whole twips from 0 to 2147483647");
    Check("resize", m_connection.embedded->SetExtent(static_cast<LONG>(width), static_cast<LONG>(height)));
}

nlohmann::json Session::State() const
{
    RequireControl();
    Bstr text;
    Check("state", m_connection.embedded->GetDiagnosticState(text.Put()));
    try {
        return nlohmann::json::parse(Utf16ToUtf8(text.View()));
    } catch (const nlohmann::json::exception& error) {
        throw CliError(ErrorCode::Internal, std::string("state: the control's state is not JSON: ") + error.what());
    }
}

vandrel::framework::PixelSize Session::WritePng(const std::string& path, double scale) const
{
    RequireControl();
    LONG width = 0, height = 0;
    Check("png: GetExtent", m_connection.embedded->GetExtent(&width, &height));
    // Whole pixels covering the extent, as the renderer sizes its images.
    double pixelWidth = std::ceil(std::max<LONG>(width, 0) / vandrel::framework::TwipsPerPixel * scale);
    double pixelHeight = std::ceil(std::max<LONG>(height, 0) / vandrel::framework::TwipsPerPixel * scale);
    if (!(pixelWidth >= 1 && pixelHeight >= 1))
        throw CliError(ErrorCode::Output, "png: the control has no pixels at this size; nothing written to " + path);
    if (pixelWidth > 32767 || pixelHeight > 32767)
        throw CliError(ErrorCode::Output, "png: the image would be larger than 32767 pixels; nothing written to " + path);
    vandrel::framework::PixelSize size { static_cast<int>(pixelWidth), static_cast<int>(pixelHeight) };
    SurfaceOwner image { cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height) };
    if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS)
        throw CliError(ErrorCode::Output, "png: cannot make a " + std::to_string(size.width) + " x " + std::to_string(size.height) + " image");
    cairo_t* context = cairo_create(image.surface);
    HRESULT status = m_connection.embedded->Draw(context, scale);
    cairo_destroy(context);
    if (FAILED(status))
        throw CliError(ErrorCode::Output, "png: Draw failed: " + StatusText(status));
    try {
        vandrel::framework::WritePng(image.surface, path);
    } catch (const vandrel::framework::RenderError& error) {
        throw CliError(ErrorCode::Output, error.what());
    }
    return size;
}

DISPID Session::IdOfName(std::string_view what, std::string_view name) const
{
    RequireControl();
    std::u16string wide = Utf8ToUtf16(name);
    LPOLESTR names[] = { wide.data() };
    DISPID id = DISPID_UNKNOWN;
    Check(std::string(what) + " " + std::string(name), m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

void Session::Put(std::string_view name, const VARIANT& value)
{
    DISPID id = IdOfName("put", name);
    ExceptionInfo exception;
    HRESULT status = PutProperty(*m_connection.dispatch, id, value, &exception);
    if (FAILED(status))
        ThrowFailure("put " + std::string(name), status, &exception);
}

void Session::PutId(DISPID id, const VARIANT& value)
{
    RequireControl();
    ExceptionInfo exception;
    HRESULT status = PutProperty(*m_connection.dispatch, id, value, &exception);
    if (FAILED(status))
        ThrowFailure("putid " + std::to_string(id), status, &exception);
}

nlohmann::json Session::Get(std::string_view name) const
{
    DISPID id = IdOfName("get", name);
    Variant result;
    ExceptionInfo exception;
    HRESULT status = GetProperty(*m_connection.dispatch, id, &result, &exception);
    if (FAILED(status))
        ThrowFailure("get " + std::string(name), status, &exception);
    const PropertyDescription* property = m_description ? m_description->Property(id) : nullptr;
    auto value = ValueToJson(result, property ? property->type : ValueType::Variant);
    if (!value)
        throw CliError(ErrorCode::Internal, "get " + std::string(name) + ": a value of type " + std::to_string(result.vt));
    return *value;
}

nlohmann::ordered_json Session::Save() const
{
    RequireControl();
    auto bag = MakeObject<MemoryPropertyBag>();
    Check("save", m_connection.persist->Save(bag.Get(), 1, 1));
    nlohmann::ordered_json saved = nlohmann::ordered_json::object();
    for (const auto& [name, value] : bag->Entries()) {
        auto json = ValueToJson(value);
        if (!json)
            throw CliError(ErrorCode::Internal, "save: entry \"" + Utf16ToUtf8(name) + "\" has a type a file cannot hold (" + std::to_string(value.vt) + ")");
        saved[Utf16ToUtf8(name)] = *json;
    }
    return saved;
}

void Session::PostPointer(PointerAction action, float x, float y, SHORT button, SHORT shift)
{
    RequireControl();
    Check("mouse", m_connection.embedded->PostPointer(action, x, y, button, shift));
}

void Session::PostPointerTo(std::string_view array, SHORT index, PointerAction action, SHORT button, float x, float y)
{
    RequireControl();
    std::u16string name = Utf8ToUtf16(array);
    Check("fire", m_connection.embedded->PostPointerTo(name.c_str(), index, action, button, x, y));
}

void Session::Pump()
{
    RequireControl();
    Check("pump", m_connection.embedded->Pump());
}

void Session::SetHandler(std::string_view eventName, const Assignments& assignments)
{
    const EventDescription* event = Description().Event(eventName);
    if (!event)
        throw CliError(ErrorCode::Usage, "handler: the control raises no event " + std::string(eventName));
    Assignments typed;
    for (const auto& [name, value] : assignments) {
        const ArgumentDescription* argument = nullptr;
        for (const auto& candidate : event->arguments) {
            if (SameName(candidate.name, name))
                argument = &candidate;
        }
        if (!argument)
            throw CliError(ErrorCode::Usage, "handler: " + event->name + " has no argument " + name);
        Variant converted;
        HRESULT status = VariantChangeType(&converted, &value, 0, VariantTypeOf(argument->type));
        if (FAILED(status))
            throw CliError(ErrorCode::Usage, "handler: " + name + " does not fit the argument's type: " + StatusText(status));
        typed.emplace_back(argument->name, converted);
    }
    if (typed.empty())
        m_handlers.erase(event->name);
    else
        m_handlers[event->name] = std::move(typed);
}

std::string Session::TypeLibraryIdl() const
{
    Description();
    return FormatIdl(*m_typeLibrary);
}

void Session::Emit(const nlohmann::ordered_json& output)
{
    if (m_listener)
        m_listener->OnOutput(output);
}

HRESULT Session::OnEvent(DISPID member, DISPPARAMS* parameters)
{
    if (!parameters || (parameters->cArgs > 0 && !parameters->rgvarg))
        return E_INVALIDARG;
    const EventDescription* event = m_description ? m_description->Event(member) : nullptr;
    const UINT count = parameters->cArgs;
    // DISPPARAMS holds the arguments last to first.
    auto argument = [&](size_t i) -> VARIANT& { return parameters->rgvarg[count - 1 - i]; };

    // The host's handler runs first and assigns through the references.
    if (event) {
        if (auto handler = m_handlers.find(event->name); handler != m_handlers.end()) {
            for (const auto& [name, value] : handler->second) {
                for (size_t i = 0; i < event->arguments.size() && i < count; ++i) {
                    if (event->arguments[i].name != name)
                        continue;
                    HRESULT status = AssignThrough(argument(i), value);
                    if (FAILED(status))
                        OnHandlerError(static_cast<uint32_t>(status), "handler " + event->name + ": cannot assign " + name + ": " + StatusText(status));
                }
            }
        }
    }

    nlohmann::ordered_json output;
    output["event"] = event ? nlohmann::ordered_json(event->name) : nlohmann::ordered_json(member);
    for (size_t i = 0; i < count; ++i) {
        bool described = event && i < event->arguments.size();
        std::string name = described ? event->arguments[i].name : "argument " + std::to_string(i);
        auto value = ValueToJson(argument(i), described ? event->arguments[i].type : ValueType::Variant);
        output[name] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    }
    Emit(output);
    return S_OK;
}

void Session::OnChanged(DISPID property)
{
    const PropertyDescription* described = m_description ? m_description->Property(property) : nullptr;
    Emit({ { "changed", described ? nlohmann::ordered_json(described->name) : nlohmann::ordered_json(property) } });
}

void Session::OnPointerShape(LONG shape)
{
    Emit({ { "pointer", shape } });
}

void Session::OnHandlerError(int64_t number, std::string description)
{
    if (m_listener)
        m_listener->OnHandlerError(number, description);
}

}
