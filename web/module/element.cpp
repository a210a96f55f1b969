// The container of the <vandrel-eq> element: one container::Host per
// element, with the control linked in and created through the same class
// object, the same site and the same core as on the desktop. JavaScript
// speaks to it through the small C interface below: input and sizes as
// numbers (they come often), everything else as one JSON request and answer
// (Element::Handle), so the interface stays a handful of functions.

#include "control/ocx/registration.h"
#include "framework/com/class_loader.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
#include "framework/display_list.h"
#include "hosts/core/equalizer.h"
#include "hosts/core/equalizer_state.h"
#include "hosts/core/host.h"
#include "hosts/core/json_values.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"
#include "hosts/core/property_call.h"
#include "hosts/core/settings_file.h"
#include "vandrel/Dsp.h"

#include <emscripten.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

// Hosts equalizer controls for a web page, one per integer id, and carries data between them and
// JavaScript. vandrel_create builds an Element and files it in a map; the other calls find it
// there by id. Input arrives in CSS pixels, is scaled to twips, posted and pumped. The control
// calls back into Element, which passes events and notices to the page, and the drawing is fetched
// separately through vandrel_frame. JSON answers share one static string, so a caller must copy an
// answer before making the next call.
extern "C" vandrel::com::HRESULT DllGetClassObject(
    const vandrel::com::CLSID& classId, const vandrel::com::IID& iid, void** object);

// JavaScript's side (web/module/library.js): an event's detail goes out as
// JSON and comes back, after the listeners ran, with what they assigned; the
// rest are notices.
extern "C" {
// The returned text is released with std::free in Element::Raise, so JavaScript has to allocate it
// with the module's malloc. Null means the listeners assigned nothing.
extern char* vandrel_web_dispatch(int element, const char* name, const char* detail);
extern void vandrel_web_notify(int element, const char* kind, const char* detail);
// A negative result means the page has no colour for that index; Element::OnSystemColor turns it
// into an empty optional.
extern int vandrel_web_system_color(int element, int index);
}

namespace vandrel::web {

using namespace vandrel::com;
using namespace vandrel::container;
using nlohmann::json;

namespace {

// Where the linked-in control "lives": only a name for the class loader.
constexpr const char* LinkedLibrary = "/vandrel/Vandrel.ocx";

const ClassRegistration& ControlClass()
{
    // The static runs its initializer once, on the first element. The library name is tied to
    // DllGetClassObject before the class registration naming the same library is built, so the
    // registration does not refer to a name the loader has yet to hear of. The server must list at
    // least one class, since front() is taken unchecked.
    static const ClassRegistration registration = [] {
        RegisterLinkedLibrary(LinkedLibrary, &DllGetClassObject);
        const ServerRegistration& server = vandrel::ocx::Registration();
        return ClassRegistrationOf(server, server.classes.front(), LinkedLibrary);
    }();
    return registration;
}

std::string Narrow(std::u16string_view text) { return vandrel::com::Utf16ToUtf8(text); }

json ErrorJson(const ControlError& error)
{
    // The status is widened as unsigned, so E_INVALIDARG (0x80070057) reads as 2147942487 in
    // JavaScript and not as a negative number.
    return { { "error", { { "number", error.errorNumber }, { "status", static_cast<uint32_t>(error.status) }, { "message", error.message } } } };
}

// For failures found on this side of the control, such as a bad index or a JSON exception; they
// all carry E_INVALIDARG.
json ErrorJson(const std::string& message) { return ErrorJson(ControlError { E_INVALIDARG, 0, message }); }

const char* BandTypeName(SHORT type)
{
    // Codes other than 0 and 1 read as "lowShelf", which BandTypeCode writes back as 2. The two
    // functions must change together, because a band read by Band may be handed straight to
    // SetBand.
    switch (type) {
    case 0: return "peaking";
    case 1: return "highShelf";
    default: return "lowShelf";
    }
}

SHORT BandTypeCode(const json& value)
{
    // An integer is taken as the code itself and is not range-checked here; SetEqualizer gets to
    // judge it. A value that is neither integer nor string makes get<std::string> throw, which
    // ends as an error answer.
    if (value.is_number_integer())
        return static_cast<SHORT>(value.get<int>());
    std::string name = value.get<std::string>();
    if (name == "peaking")
        return 0;
    if (name == "highShelf")
        return 1;
    if (name == "lowShelf")
        return 2;
    throw std::invalid_argument("unknown band type: " + name);
}

// A JSON number or boolean as the VARIANT a property put takes.
Variant ToVariant(const json& value)
{
    Variant v;
    // The order of the tests matters: is_number is also true for integers, so the integer case has
    // to come first. JSON.stringify writes 1000.0 as 1000, so a whole-valued frequency travels as
    // VT_I4 while 1000.5 travels as VT_R8. Null, arrays and objects are refused by the throw at
    // the end.
    if (value.is_boolean()) {
        v.vt = VT_BOOL;
        v.boolVal = value.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (value.is_number_integer()) {
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(value.get<int64_t>());
    } else if (value.is_number()) {
        v.vt = VT_R8;
        v.dblVal = value.get<double>();
    } else if (value.is_string()) {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(vandrel::com::Utf8ToUtf16(value.get<std::string>()).c_str());
    } else {
        throw std::invalid_argument("a property takes a number, a boolean or text");
    }
    return v;
}

json FromVariant(const VARIANT& v)
{
    // A VT_BOOL goes out as the number -1 or 0, not as JSON true or false, unlike the flags in
    // Model, which are compared with 0 first. Types not listed become null.
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_R4: return SingleToJson(v.fltVal);
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    case VT_BSTR: return Narrow(BstrView(v.bstrVal));
    default: return nullptr;
    }
}

// Owns one control through m_host and is also that host's listener, so calls go down through the
// host and callbacks come up through the On... overrides. The host is given a reference to this
// object at construction, so an Element must stay at one address; the map therefore holds it by
// unique_ptr.
class Element final : private HostListener {
public:
    explicit Element(int id)
        : m_id(id)
    {
    }
    // Closing in the destructor's body lets callbacks made during the close still reach Element's
    // overrides and its m_id. Once the body ends, the members start to go.
    ~Element() { m_host.Close(); }

    // Created afresh, then the attributes read once as a property bag.
    std::optional<ControlError> Create(const SettingsEntries& bag)
    {
        // Without attributes no loader is passed. Otherwise the loader reads the bag into the
        // fresh control's persistence interface as part of Create, and the lambda refers to `bag`
        // by reference, so it must not outlive this call.
        if (bag.empty())
            return m_host.Create(ControlClass().progId, &ControlClass());
        return m_host.Create(ControlClass().progId, &ControlClass(),
            [&](ControlConnection& fresh) { return container::LoadSettings(*fresh.persist, bag); });
    }

    Host& host() { return m_host; }

    // The control's frame at `scale` flattened into numbers for the canvas
    // player (web/vandrel-eq-element.js): a header of 6, then 20 per item,
    // 4 per box and 2 per point. The buffer is reused, so a frame allocates
    // only when it is larger than any before.
    const double* Frame(double scale)
    {
        // The list belongs to the control; its contents are copied into m_frame below. The
        // returned pointer holds until the next Frame on this element or until the element is
        // destroyed, so the player has to finish with it or copy it first.
        vandrel::com::ComPtr<vandrel::com::IEmbeddedControlFrame> source;
        const vandrel::framework::DisplayList* list = nullptr;
        if (FAILED(connection().control.As(source)) || FAILED(source->GetFrame(scale, &list)) || !list)
            return nullptr;
        m_frame.clear();
        // The three counts let the player find its way: 2 items, 3 boxes and 5 points give 6 + 40
        // + 12 + 10 = 68 numbers, with boxes starting at index 46 and points at 58. A field added
        // to any record moves everything after it, so the player's strides must change along with
        // it.
        m_frame.insert(m_frame.end(), { static_cast<double>(list->items.size()), static_cast<double>(list->boxes.size()), static_cast<double>(list->points.size()), static_cast<double>(list->width), static_cast<double>(list->height), list->scale });
        for (const vandrel::framework::DisplayItem& item : list->items) {
            // Items of every kind are written with all 20 numbers, so item i starts at 6 + 20 * i.
            // CodePoint reads item.text whatever the kind, so the pointer must not be null; an
            // empty text gives 0.
            m_frame.insert(m_frame.end(),
                { static_cast<double>(item.kind), item.newPath ? 1.0 : 0.0, item.moveTo ? 1.0 : 0.0, item.exact ? 1.0 : 0.0,
                    static_cast<double>(item.color.r), static_cast<double>(item.color.g),
                    static_cast<double>(item.color.b), static_cast<double>(item.clip.x0),
                    static_cast<double>(item.clip.y0), static_cast<double>(item.clip.x1),
                    static_cast<double>(item.clip.y1), item.x1, item.y1, item.x2, item.y2, item.width, item.base,
                    static_cast<double>(item.first), static_cast<double>(item.count), CodePoint(item.text) });
        }
        for (const vandrel::framework::DisplayBox& box : list->boxes)
            m_frame.insert(m_frame.end(), { box.x, box.y, box.width, box.height });
        for (const vandrel::framework::DisplayPoint& point : list->points)
            m_frame.insert(m_frame.end(), { point.x, point.y });
        return m_frame.data();
    }
    ControlConnection& connection() { return m_host.Connection(); }

    json Handle(const json& request);

private:
    json Put(const std::string& name, const json& value);
    json Get(const std::string& name);
    DISPID Dispid(const std::string& name);
    json Model();
    json Band(int index);
    json SetBand(int index, const json& values);
    json Edge(int index);
    json SetEdge(int index, const json& values);
    template<typename Change>
    json ChangeEqualizer(const char* call, Change&& change);
    json Sections(double sampleRate);

    void Notify(const char* kind, const json& detail)
    {
        vandrel_web_notify(m_id, kind, detail.dump().c_str());
    }

    // HostListener
    void OnFrameDue() override { Notify("frame", nullptr); }
    void OnPointerShapeChanged(LONG shape) override { Notify("cursor", shape); }
    void OnHandlerError(LONG number, std::u16string_view description) override
    {
        Notify("error", { { "number", number }, { "message", Narrow(description) } });
    }
    void OnPropertyChanged(DISPID property) override { Notify("property", property); }
    std::optional<OLE_COLOR> OnSystemColor(LONG index) override
    {
        // Colours come back as a non-negative int, which leaves the negative range free to mean
        // "no answer". An OLE_COLOR of the form 0x00BBGGRR fits in that.
        int color = vandrel_web_system_color(m_id, index);
        if (color < 0)
            return std::nullopt;
        return static_cast<OLE_COLOR>(color);
    }
    void OnHistoryStep(EditHistory::Ended) override { Notify("history", nullptr); }

    // Each event's arguments go out as the detail; what the listeners
    // assigned comes back into the control's cells, as by-reference
    // arguments carry a handler's assignments on the desktop.
    template<typename Arguments>
    void Raise(const char* name, Arguments& arguments)
    {
        json detail = json::object();
        // Singles go through SingleToJson and other types as they are. The lambda reads through
        // each reference, so the listeners see the values the arguments hold at this moment.
        arguments.ForEach([&](std::string_view argument, auto& reference) {
            using T = std::remove_reference_t<decltype(*reference)>;
            if constexpr (std::is_floating_point_v<T>)
                detail[std::string(argument)] = SingleToJson(*reference);
            else
                detail[std::string(argument)] = *reference;
        });
        char* answer = vandrel_web_dispatch(m_id, name, detail.dump().c_str());
        if (!answer)
            return;
        // Parsing with exceptions turned off yields a discarded value on bad text, which is not an
        // object, so a malformed answer leaves the arguments as they were. The buffer can be freed
        // straight after, because the parsed value keeps its own copy.
        json back = json::parse(answer, nullptr, false);
        std::free(answer);
        if (!back.is_object())
            return;
        arguments.ForEach([&](std::string_view argument, auto& reference) {
            // Arguments absent from the answer, or answered with text, null or an object, are left
            // alone. A number or boolean goes through the same ToVariant as a property put.
            auto it = back.find(std::string(argument));
            if (it == back.end() || !(it->is_number() || it->is_boolean()))
                return;
            Variant value = ToVariant(*it);
            reference.Assign(value);
        });
    }
// Expands to one override per event in the table. The event's name is both pasted into On... and
// turned into the string the page receives, so renaming an event in the table renames it for
// listeners too.
#define VANDREL_WEB_EVENT(Event, Dispid, ArgumentsOf) \
    void On##Event(Event##Arguments& arguments) override { Raise(#Event, arguments); }
    VANDREL_ALL_EVENTS(VANDREL_WEB_EVENT)
#undef VANDREL_WEB_EVENT

    // The first character of a glyph's UTF-8 text (a glyph is one).
    static double CodePoint(const char* text)
    {
        // Picks the sequence length from the lead byte and joins the low six bits of the bytes
        // after it: E2 99 AD gives 0x2000 | 0x640 | 0x2D = 0x266D. The continuation bytes are not
        // checked, so the text must be well-formed UTF-8.
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        if (s[0] < 0x80)
            return s[0];
        if ((s[0] & 0xE0) == 0xC0)
            return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        if ((s[0] & 0xF0) == 0xE0)
            return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    }

    int m_id;
    std::vector<double> m_frame;
    Host m_host { *this };
    dsp::Designer m_designer;
};

// Throws instead of returning an error, so Put and Get need no check of their own; vandrel_call
// catches the exception and answers with its message.
DISPID Element::Dispid(const std::string& name)
{
    if (!connection().dispatch)
        throw std::runtime_error("no control");
    std::u16string wide = vandrel::com::Utf8ToUtf16(name);
    LPOLESTR names[] = { wide.data() };
    DISPID id = DISPID_UNKNOWN;
    HRESULT status = connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(status))
        throw std::invalid_argument("the control has no member " + name);
    return id;
}

json Element::Put(const std::string& name, const json& value)
{
    DISPID id = Dispid(name);
    // The conversion may throw on an unsupported JSON type, before the control is touched.
    // ExceptionInfo receives what the control says about a refusal, and DecodeFailure makes the
    // error answer from it.
    Variant v = ToVariant(value);
    ExceptionInfo exception;
    HRESULT status = PutProperty(*connection().dispatch, id, v, &exception);
    if (FAILED(status))
        return ErrorJson(DecodeFailure("Put " + name, status, &exception));
    return { { "ok", true } };
}

json Element::Get(const std::string& name)
{
    DISPID id = Dispid(name);
    Variant result;
    ExceptionInfo exception;
    HRESULT status = GetProperty(*connection().dispatch, id, &result, &exception);
    if (FAILED(status))
        return ErrorJson(DecodeFailure("Get " + name, status, &exception));
    return { { "value", FromVariant(result) } };
}

json Element::Model()
{
    ComPtr<vandrel::IEqualizerModel> model;
    if (FAILED(connection().control.As(model)))
        return ErrorJson("the control has no model");
    auto state = std::make_unique<vandrel::EqualizerModel>();
    if (HRESULT status = model->GetModel(state.get()); FAILED(status))
        return ErrorJson(DecodeFailure("GetModel", status));
    // Marker rectangles are held in twips and go out in CSS pixels, 15 to the pixel. Dividing by
    // 15.0 keeps fractions, so 100 twips become about 6.67.
    auto rect = [](const vandrel::ModelRect& r) {
        return json { { "left", r.left / 15.0 }, { "top", r.top / 15.0 }, { "width", r.width / 15.0 },
            { "height", r.height / 15.0 }, { "visible", r.visible != 0 } };
    };
    json bands = json::array(), edges = json::array();
    const vandrel::ModelEqualizer& eq = state->equalizer;
    // Lists every slot, whatever bandCount says, so an index into "bands" is the slot number that
    // SetBand takes.
    for (int i = 0; i < vandrel::ModelEqualizer::Bands; ++i) {
        const vandrel::ModelBand& b = eq.bands[i];
        bands.push_back({ { "frequency", SingleToJson(b.F) }, { "q", SingleToJson(b.Q) }, { "gain", SingleToJson(b.dB) },
            { "type", BandTypeName(b.type) }, { "enabled", b.enabled != 0 }, { "marker", rect(state->bandMarkers[i]) } });
    }
    for (int i = 0; i < vandrel::ModelEqualizer::Edges; ++i) {
        const vandrel::ModelEdge& e = eq.edges[i];
        edges.push_back({ { "frequency", SingleToJson(e.F) }, { "minimum", SingleToJson(e.minimum) },
            { "maximum", SingleToJson(e.maximum) }, { "enabled", e.on != 0 }, { "slope", e.slopeCode },
            { "marker", rect(state->edgeMarkers[i]) } });
    }
    std::u16string readout(state->readoutText);
    return { { "bandCount", eq.bandCount }, { "selectedBand", eq.selectedBand }, { "bypass", eq.bypass != 0 },
        { "bands", bands }, { "edges", edges },
        { "focus",
            state->focus == vandrel::EqualizerModel::Focus::None
                ? json(nullptr)
                : json { { "kind", state->focus == vandrel::EqualizerModel::Focus::Band ? "band" : "edge" },
                    { "index", state->focusIndex } } },
        { "hasFocus", state->hasFocus != 0 }, { "readout", Narrow(readout) } };
}

json Element::Band(int index)
{
    json model = Model();
    if (model.contains("error"))
        return model;
    if (index < 0 || index >= BandSlots)
        return ErrorJson("band index out of range: " + std::to_string(index));
    json band = model["bands"][static_cast<size_t>(index)];
    // The marker is a place on the drawing, not a setting. What remains has the same keys SetBand
    // reads, so an answer can be edited and passed back.
    band.erase("marker");
    return { { "value", band } };
}

json Element::Edge(int index)
{
    json model = Model();
    if (model.contains("error"))
        return model;
    if (index < 0 || index >= EdgeSlots)
        return ErrorJson("edge index out of range: " + std::to_string(index));
    json edge = model["edges"][static_cast<size_t>(index)];
    edge.erase("marker");
    return { { "value", edge } };
}

// One band or edge changed in one SetEqualizer: the equalizer as the control
// holds it, changed by `change`, refused whole on a bad value, one redraw.
template<typename Change>
json Element::ChangeEqualizer(const char* call, Change&& change)
{
    ComPtr<vandrel::IEqualizerModel> model;
    if (FAILED(connection().control.As(model)))
        return ErrorJson("the control has no model");
    auto state = std::make_unique<vandrel::EqualizerModel>();
    if (HRESULT status = model->GetModel(state.get()); FAILED(status))
        return ErrorJson(DecodeFailure("GetModel", status));
    // The change is made on a copy. If `change` throws on a wrongly typed value, SetEqualizer is
    // never reached and the control keeps what it had. Fields that `change` leaves alone go back
    // with the values just read.
    vandrel::ModelEqualizer eq = state->equalizer;
    change(eq);
    if (HRESULT status = model->SetEqualizer(&eq); FAILED(status))
        return ErrorJson(DecodeFailure(call, status));
    return { { "ok", true } };
}

json Element::SetBand(int index, const json& values)
{
    if (index < 0 || index >= BandSlots)
        return ErrorJson("band index out of range: " + std::to_string(index));
    // Missing keys keep their values: {"gain": 3} moves the gain and nothing else. A NaN becomes
    // null in JSON.stringify, and get<float> throws on null, so the whole change is refused. Flags
    // are stored as -1 or 0.
    return ChangeEqualizer("setBand", [&](vandrel::ModelEqualizer& eq) {
        vandrel::ModelBand& b = eq.bands[index];
        if (values.contains("frequency"))
            b.F = values["frequency"].get<float>();
        if (values.contains("q"))
            b.Q = values["q"].get<float>();
        if (values.contains("gain"))
            b.dB = values["gain"].get<float>();
        if (values.contains("type"))
            b.type = BandTypeCode(values["type"]);
        if (values.contains("enabled"))
            b.enabled = values["enabled"].get<bool>() ? -1 : 0;
    });
}

json Element::SetEdge(int index, const json& values)
{
    if (index < 0 || index >= EdgeSlots)
        return ErrorJson("edge index out of range: " + std::to_string(index));
    return ChangeEqualizer("setEdge", [&](vandrel::ModelEqualizer& eq) {
        vandrel::ModelEdge& e = eq.edges[index];
        if (values.contains("frequency"))
            e.F = values["frequency"].get<float>();
        if (values.contains("minimum"))
            e.minimum = values["minimum"].get<float>();
        if (values.contains("maximum"))
            e.maximum = values["maximum"].get<float>();
        if (values.contains("enabled"))
            e.on = values["enabled"].get<bool>() ? -1 : 0;
        if (values.contains("slope"))
            e.slopeCode = values["slope"].get<SHORT>();
    });
}

// The digital sections of the equalizer the control holds, designed as the
// desktop's plugin designs them, for the audio worklet.
json Element::Sections(double sampleRate)
{
    auto description = ReadEqualizerDescription(*connection().control);
    if (!description)
        return ErrorJson(description.Error());
    // The description is checked against this sample rate before the designer sees it, so a
    // problem comes back as an error and m_designer is left untouched.
    if (auto problem = dsp::CheckDescription(description.Value(), sampleRate))
        return ErrorJson(*problem);
    const dsp::SectionSet& set = m_designer.Update(description.Value(), sampleRate);
    json coefficients = json::array();
    for (size_t i = 0; i < set.sections.size(); ++i) {
        const dsp::Coefficients& c = set.sections[i];
        // Six numbers per section, in the order the worklet's coefficient buffer uses: active, b0,
        // b1, b2, a1, a2. Inactive sections are written too, so section i always starts at 6 * i;
        // the third begins at index 12. The sample rate travels beside the array and has to be
        // placed after the last section.
        coefficients.push_back(set.active[i] ? 1 : 0);
        for (double value : { c.b0, c.b1, c.b2, c.a1, c.a2 })
            coefficients.push_back(value);
    }
    return { { "sampleRate", set.sampleRate }, { "sections", coefficients } };
}

json Element::Handle(const json& request)
{
    // A missing key makes at() throw, and vandrel_call turns that into an error answer. Successful
    // operations answer with "value" or "ok".
    const std::string op = request.at("op").get<std::string>();
    if (op == "put")
        return Put(request.at("name").get<std::string>(), request.at("value"));
    if (op == "get")
        return Get(request.at("name").get<std::string>());
    if (op == "model")
        return { { "value", Model() } };
    if (op == "band")
        return Band(request.at("index").get<int>());
    if (op == "setBand")
        return SetBand(request.at("index").get<int>(), request.at("values"));
    if (op == "edge")
        return Edge(request.at("index").get<int>());
    if (op == "setEdge")
        return SetEdge(request.at("index").get<int>(), request.at("values"));
    if (op == "preset") {
        auto preset = m_host.SavePreset();
        if (!preset)
            return ErrorJson(preset.Error());
        auto text = FormatPreset(preset.Value());
        if (!text)
            return ErrorJson(text.Error());
        return { { "value", text.Value() } };
    }
    if (op == "setPreset") {
        auto preset = ParsePreset(request.at("text").get<std::string>(), "preset");
        if (!preset)
            return ErrorJson(preset.Error());
        if (auto error = m_host.LoadPreset(preset.Value(), false))
            return ErrorJson(*error);
        return { { "ok", true } };
    }
    if (op == "undo" || op == "redo") {
        HRESULT status = S_OK;
        // The step's outcome and the status are separate: a failed status becomes an error, while
        // false with a good status is an ordinary answer.
        bool done = op == "undo" ? m_host.Undo(status) : m_host.Redo(status);
        if (FAILED(status))
            return ErrorJson(DecodeFailure(op, status));
        return { { "value", done } };
    }
    if (op == "members") {
        // Built from the property tables at compile time, without asking the control, so a
        // property added to either table appears here by itself.
        json properties = json::array();
#define VANDREL_WEB_MEMBER(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices) \
    properties.push_back({ { "name", #Name }, { "type", #Type }, { "persisted", Persisted } });
        VANDREL_PROPERTIES(VANDREL_WEB_MEMBER)
        VANDREL_EDITING_PROPERTIES(VANDREL_WEB_MEMBER)
#undef VANDREL_WEB_MEMBER
        return { { "value", properties } };
    }
    if (op == "spectrum") {
        auto error = m_host.SetSpectrum(request.at("frequencies").get<std::vector<double>>(),
            request.at("levels").get<std::vector<double>>());
        if (error)
            return ErrorJson(*error);
        return { { "ok", true } };
    }
    if (op == "analyzer") {
        ComPtr<vandrel::ISpectrumView> view;
        if (FAILED(connection().control.As(view)))
            return ErrorJson("the control shows no spectrum");
        // Both keys are read whatever "show" says, so "color" must be sent even when the analyzer
        // is being hidden.
        HRESULT status = view->SetAnalyzer(request.at("show").get<bool>() ? -1 : 0,
            static_cast<OLE_COLOR>(request.at("color").get<uint32_t>()));
        if (FAILED(status))
            return ErrorJson(DecodeFailure("SetAnalyzer", status));
        return { { "ok", true } };
    }
    if (op == "sections")
        return Sections(request.at("sampleRate").get<double>());
    if (op == "state") {
        BSTR text = nullptr;
        if (HRESULT status = connection().embedded->GetDiagnosticState(&text); FAILED(status))
            return ErrorJson(DecodeFailure("GetDiagnosticState", status));
        // The text is copied and the BSTR freed before the parse, since json::parse can throw and
        // would otherwise leave the BSTR behind.
        std::string state = Narrow(BstrView(text));
        SysFreeString(text);
        return { { "value", json::parse(state) } };
    }
    return ErrorJson("unknown request: " + op);
}

std::map<int, std::unique_ptr<Element>>& Elements()
{
    static std::map<int, std::unique_ptr<Element>> elements;
    return elements;
}

Element* Find(int id)
{
    // Uses find, not operator[], which would add an empty entry for an unknown id.
    auto it = Elements().find(id);
    return it == Elements().end() ? nullptr : it->second.get();
}

std::string& Answer()
{
    static std::string answer;
    return answer;
}

const char* Reply(const json& value)
{
    // The returned pointer lasts until the next Reply, for whichever element that is.
    Answer() = value.dump();
    return Answer().c_str();
}

// The failure of a call as the error answer: nothing escapes into the page.
const char* ReplyToCurrentException()
{
    // The bare throw rethrows the exception being handled, so this may be called only from inside
    // a catch block; elsewhere it would end the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return Reply(ErrorJson(e.what()));
    } catch (...) {
        return Reply(ErrorJson("unexpected failure"));
    }
}

HRESULT Checked(HRESULT status, int id, const char* step)
{
    if (FAILED(status)) {
        // Looks the id up again, so a failure is not announced for an element that is no longer in
        // the map. The notice carries the inner error object, without the "error" wrapper that
        // answers have.
        if (Element* element = Find(id)) {
            (void)element;
            ControlError error = DecodeFailure(step, status);
            vandrel_web_notify(id, "error", ErrorJson(error)["error"].dump().c_str());
        }
    }
    return status;
}

}

}

using namespace vandrel::web;
using namespace vandrel::com;

extern "C" {

// A new element's control from a bag of attributes (a JSON object of
// names and values); the answer is {"id": n} or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* vandrel_create(int id, const char* bagJson)
{
    try {
        // Malformed text throws here and is answered as an error before any control exists.
        json bag = json::parse(bagJson);
        vandrel::container::SettingsEntries entries;
        auto parsed = vandrel::container::ParseSettings(bag.dump(), "attributes");
        if (!parsed)
            return Reply(ErrorJson(parsed.Error()));
        entries = parsed.Value();
        auto element = std::make_unique<Element>(id);
        if (auto error = element->Create(entries))
            return Reply(ErrorJson(*error));
        // Filed only after Create succeeded, so while it runs vandrel_call answers "no such
        // element" for a new id. If the id was already in use, the assignment destroys the earlier
        // Element, which closes its host.
        Elements()[id] = std::move(element);
        return Reply({ { "id", id } });
    } catch (...) {
        return ReplyToCurrentException();
    }
}

// An unknown id is ignored. A frame pointer obtained from the destroyed element is invalid from
// here on.
EMSCRIPTEN_KEEPALIVE void vandrel_destroy(int id) { Elements().erase(id); }

EMSCRIPTEN_KEEPALIVE const char* vandrel_call(int id, const char* requestJson)
{
    try {
        Element* element = Find(id);
        if (!element)
            return Reply(ErrorJson("no such element"));
        return Reply(element->Handle(json::parse(requestJson)));
    } catch (...) {
        return ReplyToCurrentException();
    }
}

// The frame at `scale` device pixels a CSS pixel (Element::Frame), or null.
EMSCRIPTEN_KEEPALIVE const double* vandrel_frame(int id, double scale)
{
    try {
        Element* element = Find(id);
        return element ? element->Frame(scale) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Sizes in CSS pixels; the control works in twips (15 a pixel).
EMSCRIPTEN_KEEPALIVE int vandrel_set_extent(int id, double width, double height)
{
    Element* element = Find(id);
    if (!element || !element->connection().embedded)
        return E_UNEXPECTED;
    // Stated as a negated "all are in range" so that NaN, which fails every comparison, is refused
    // as well. A width of 300.5 becomes 4507.5 twips and is rounded to 4508.
    if (!(width >= 0 && height >= 0 && width < 32767 / 15.0 * 15 && height < 32767 / 15.0 * 15))
        return E_INVALIDARG;
    return Checked(element->connection().embedded->SetExtent(static_cast<LONG>(std::lround(width * 15)),
                       static_cast<LONG>(std::lround(height * 15))),
        id, "SetExtent");
}

// Input in CSS pixels, posted and pumped at once.
EMSCRIPTEN_KEEPALIVE int vandrel_pointer(int id, int action, double x, double y, int button, int shift)
{
    Element* element = Find(id);
    if (!element || !element->connection().embedded)
        return E_UNEXPECTED;
    // Only finiteness is asked for: negative points and points beyond the control's size pass
    // through. Twips stay fractional here, so 12.5 pixels become 187.5.
    if (!std::isfinite(x) || !std::isfinite(y))
        return E_INVALIDARG;
    auto& embedded = element->connection().embedded;
    HRESULT status = embedded->PostPointer(static_cast<PointerAction>(action), static_cast<float>(x * 15),
        static_cast<float>(y * 15), static_cast<SHORT>(button), static_cast<SHORT>(shift));
    // Pumps only when the post succeeded, so Checked sees the first failure. It is reported under
    // the post's name even if the pump failed.
    if (SUCCEEDED(status))
        status = embedded->Pump();
    return Checked(status, id, "PostPointer");
}

EMSCRIPTEN_KEEPALIVE int vandrel_wheel(int id, double x, double y, double delta, int shift)
{
    Element* element = Find(id);
    if (!element || !element->connection().input)
        return E_UNEXPECTED;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(delta))
        return E_INVALIDARG;
    auto& input = element->connection().input;
    // The position is scaled to twips, while delta goes through in the caller's unit.
    HRESULT status = input->PostWheel(static_cast<float>(x * 15), static_cast<float>(y * 15), delta, static_cast<SHORT>(shift));
    if (SUCCEEDED(status))
        status = input->Pump();
    return Checked(status, id, "PostWheel");
}

EMSCRIPTEN_KEEPALIVE int vandrel_key(int id, int key, int shift)
{
    Element* element = Find(id);
    if (!element || !element->connection().input)
        return E_UNEXPECTED;
    auto& input = element->connection().input;
    HRESULT status = input->PostKey(static_cast<KeyCode>(key), static_cast<SHORT>(shift));
    if (SUCCEEDED(status))
        status = input->Pump();
    return Checked(status, id, "PostKey");
}

EMSCRIPTEN_KEEPALIVE int vandrel_focus(int id, int focused)
{
    Element* element = Find(id);
    if (!element || !element->connection().input)
        return E_UNEXPECTED;
    auto& input = element->connection().input;
    // Any non-zero value counts as focused and is passed on as 1.
    HRESULT status = input->PostFocus(focused ? 1 : 0);
    if (SUCCEEDED(status))
        status = input->Pump();
    return Checked(status, id, "PostFocus");
}
}
