// Input sequences as a container drives the control, in process: pointer
// input (anywhere, and on the markers and handles where drags start),
// input straight to an element, wheel, key and focus input, resizes, puts,
// pumps and paints, spectra and the analyzer switched (ISpectrumView), mixed with what a hostile container does inside the
// control's calls to it (events, property notifications, site calls): assign
// the events' by-reference arguments (also NaN and infinities), pump again,
// post more input, put, resize, paint, unadvise, advise again, release its
// last reference to the control, destroy its site, fail the call, and leave
// a sink behind that calls into the control as the control destroys it.
//
// Invariants: every status is one the calls document (E_UNEXPECTED alone
// while the control is destroyed); an event comes with
// its documented arguments, by reference; a handler error carries a run-time
// error number; the queue's pump depth never passes its bound and is 0
// between calls; no NaN reaches geometry; every reference is given back and
// the control's last Release destroys it; a refused SetSpectrum or
// SetAnalyzer changes nothing of the analyzer, and what it holds is bounded
// (at most MaxSpectrumPoints points, and a column a pixel up to 32768
// whatever the extent).

#include "fuzz/control_checks.h"
#include "fuzz/support.h"
#include "fuzz/variants.h"

#include "framework/com/embedding.h"
#include "framework/com/object.h"

#include <cairo.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vandrel::com;
using vandrel::ISpectrumView;
using vandrel::UserControl1Object;
using vandrel::fuzz::Bytes;
using vandrel::fuzz::Check;
using vandrel::fuzz::Hex;
using vandrel::fuzz::References;

void CheckStatus(HRESULT status, std::initializer_list<HRESULT> documented, std::string_view call)
{
    if (status == S_OK || vandrel::fuzz::IsRuntimeErrorStatus(status))
        return;
    for (HRESULT known : documented) {
        if (status == known)
            return;
    }
    vandrel::fuzz::Fail(std::string(call) + " = " + Hex(status) + " is not a documented status");
}

class Site;

// The container: what it holds of the control and what its handlers do.
struct Harness {
    explicit Harness(Bytes& input)
        : bytes(input)
    {
    }

    ~Harness()
    {
        if (buffer)
            cairo_surface_destroy(buffer);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Bytes& bytes;
    vandrel::fuzz::ArgumentStore store { nullptr };
    // The container's references; null once it let go of them.
    ComPtr<UserControl1Object> control;
    ComPtr<Site> site;
    DWORD events = 0;
    DWORD notify = 0;
    cairo_surface_t* buffer = nullptr;
    bool bufferWhole = true;
    // Whether the handlers act, and how many actions they may still take: a
    // handler that posts input on every event would otherwise never stop.
    bool hostile = false;
    int budget = 256;

    void CheckDepth() const
    {
        if (control)
            Check(control->Control().Queue.Depth() <= vandrel::framework::MessageQueue::MaxDepth, "the pump went deeper than its bound");
    }

    void Step();
    void HostAction();
    void Post(bool fromHandler);
    void Put();
    void Resize();
    void Pump();
    void Draw();
    // Brings a small back buffer up to date through DrawChanged: it must
    // then hold the frame drawn whole.
    void DrawChanged();
    void Spectrum();
    void Advise(bool events);
    void Unadvise(bool events);
    void DestroySite();
    void LeaveDyingCaller();
};

// A sink that only the control holds and that calls into the control through
// the plain pointer it kept when the control lets it go, which is while the
// control is destroyed: a container's object torn down with the control.
class DyingCaller final : public Object<IPropertyNotifySink> {
public:
    DyingCaller(UserControl1Object& control, Bytes& bytes)
        : m_control(control)
        , m_bytes(bytes)
    {
    }
    ~DyingCaller() override
    {
        HRESULT status = S_OK;
        switch (m_bytes.Below(6)) {
        case 0: status = m_control.SetSite(nullptr); break;
        case 1: status = m_control.Pump(); break;
        case 2: status = m_control.PostPointer(PointerAction::Down, 100, 100, 1, 0); break;
        case 3: status = m_control.PostWheel(100, 100, 120, 0); break;
        case 4: status = m_control.put_EQ_Number(3); break;
        default: {
            void* kept = nullptr;
            status = m_control.QueryInterface(IID_IUnknown, &kept);
            Check(kept == nullptr, "a control being destroyed handed out an interface");
            break;
        }
        }
        Check(status == E_UNEXPECTED, "a call into a control being destroyed = " + Hex(status) + ", not E_UNEXPECTED");
    }
    HRESULT OnChanged(DISPID) override { return S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

private:
    UserControl1Object& m_control;
    Bytes& m_bytes;
};

// One object is the control's site, its event sink and its notify sink, as
// a container's usually is.
class Site final : public Object<IEmbeddingSite, IDispatch, IPropertyNotifySink> {
public:
    explicit Site(Harness& harness)
        : m_harness(harness)
    {
    }

    HRESULT OnFrameDue() override { return React(); }
    HRESULT OnPointerShapeChanged(LONG) override { return React(); }
    HRESULT OnHandlerError(LONG number, LPCOLESTR description) override
    {
        Check(vandrel::fuzz::IsRuntimeErrorNumber(number) && description, "a handler error without a run-time error number and a description");
        return React();
    }
    HRESULT OnCollectInput() override { return React(); }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
        EXCEPINFO* exception, UINT*) override
    {
        CheckEvent(member, flags, parameters);
        if (m_harness.hostile && m_harness.budget > 0) {
            AssignArguments(*parameters);
            // A handler that fails, with a value and an exception for the
            // control to dispose of.
            if (m_harness.bytes.Below(8) == 0) {
                if (result) {
                    result->vt = VT_BSTR;
                    result->bstrVal = Bstr(u"refused").Detach();
                }
                if (exception) {
                    exception->scode = E_FAIL;
                    exception->bstrDescription = Bstr(u"the host refuses").Detach();
                }
                return DISP_E_EXCEPTION;
            }
        }
        return React();
    }

    HRESULT OnChanged(DISPID) override { return React(); }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

protected:
    void* FindInterface(const IID& iid) override
    {
        return iid == vandrel::DIID___UserControl1 ? static_cast<IDispatch*>(this) : nullptr;
    }

private:
    HRESULT React()
    {
        m_harness.CheckDepth();
        if (m_harness.hostile && m_harness.budget > 0 && m_harness.bytes.Below(4) == 0) {
            for (size_t actions = 1 + m_harness.bytes.Below(3); actions > 0 && m_harness.budget > 0; --actions) {
                --m_harness.budget;
                m_harness.HostAction();
            }
        }
        m_harness.CheckDepth();
        return S_OK;
    }

    void CheckEvent(DISPID member, WORD flags, DISPPARAMS* parameters)
    {
        Check(flags == DISPATCH_METHOD && parameters, "an event not raised as a method with arguments");
        Check(member == vandrel::Dispid::PEQOUT || member == vandrel::Dispid::HLPOUT, "an event that is not in the list");
        const UINT count = member == vandrel::Dispid::PEQOUT ? 5 : 2;
        Check(parameters->cArgs == count && parameters->cNamedArgs == 0 && parameters->rgvarg, "an event with other arguments than its list says");
        // Last to first: Index, F, Q, dB, TP (PEQOUT) or Index, F (HLPOUT).
        for (UINT i = 0; i < count; ++i) {
            const VARIANT& argument = parameters->rgvarg[count - 1 - i];
            const bool integer = i == 0 || i == 4;
            Check(argument.vt == (VT_BYREF | (integer ? VT_I2 : VT_R4)) && argument.byref, "an event argument not passed by reference as its type");
        }
    }

    void AssignArguments(DISPPARAMS& parameters)
    {
        Bytes& bytes = m_harness.bytes;
        for (UINT i = 0; i < parameters.cArgs; ++i) {
            if (bytes.Below(4) != 0)
                continue;
            VARIANT& argument = parameters.rgvarg[i];
            if (argument.vt == (VT_BYREF | VT_R4)) {
                *argument.pfltVal = bytes.Single();
            } else if (argument.vt == (VT_BYREF | VT_I2)) {
                *argument.piVal = static_cast<SHORT>(bytes.Word());
            }
        }
    }

    Harness& m_harness;
};

void Harness::Post(bool fromHandler)
{
    if (!control)
        return;
    static constexpr std::array<PointerAction, 5> actions { PointerAction::Down, PointerAction::Move, PointerAction::Up, static_cast<PointerAction>(3),
        PointerAction::DoubleClick };
    const PointerAction action = actions[bytes.Below(actions.size())];
    const SHORT button = bytes.Below(8) == 0 ? static_cast<SHORT>(bytes.Word()) : static_cast<SHORT>(1 << bytes.Below(3));
    auto& state = control->Control();
    HRESULT status;
    switch (bytes.Below(fromHandler ? 6 : 7)) {
    case 0: {
        // Near the centre of a marker or a handle, where its drag starts.
        const size_t array = bytes.Below(3);
        const int index = static_cast<int>(bytes.Below(16));
        const vandrel::framework::Control* element = nullptr;
        if (array == 0 && state.LabelPEQ.Exists(index))
            element = &state.LabelPEQ(index);
        else if (array == 1 && state.LabelHLP.Exists(index))
            element = &state.LabelHLP(index);
        else if (array == 2 && state.Image2.Exists(index))
            element = &state.Image2(index);
        if (!element)
            return;
        const float x = state.Picture1.Left() + element->Left() + element->Width() / 2 + static_cast<int8_t>(bytes.Byte()) * 4.0f;
        const float y = state.Picture1.Top() + element->Top() + element->Height() / 2 + static_cast<int8_t>(bytes.Byte()) * 4.0f;
        status = control->PostPointer(action, x, y, button, 0);
        break;
    }
    case 1: {
        const auto x = static_cast<float>(bytes.Below(10380));
        const auto y = static_cast<float>(bytes.Below(3765));
        const auto shift = static_cast<SHORT>(bytes.Below(8));
        status = control->PostPointer(action, x, y, button, shift);
        break;
    }
    case 2: {
        static constexpr std::array<const char16_t*, 6> names { u"LabelPEQ", u"LabelHLP", u"Image2", u"Shape2", u"", u"labelpeq" };
        const char16_t* name = bytes.Below(16) != 0 ? names[bytes.Below(names.size())] : nullptr;
        const auto index = bytes.Flip() ? static_cast<SHORT>(bytes.Below(16)) : static_cast<SHORT>(bytes.Word());
        const float x = bytes.Single();
        const float y = bytes.Single();
        status = control->PostPointerTo(name, index, action, button, x, y);
        break;
    }
    case 3: {
        // Whole and partial notches and wild deltas, on a marker or anywhere.
        static constexpr std::array<double, 6> deltas { 120, -120, 40, -15, 240, 1e308 };
        const double delta = bytes.Below(8) == 0 ? bytes.Double() : deltas[bytes.Below(deltas.size())];
        float x = static_cast<float>(bytes.Below(10380));
        float y = static_cast<float>(bytes.Below(3765));
        const int index = static_cast<int>(bytes.Below(16));
        if (bytes.Flip() && state.LabelPEQ.Exists(index)) {
            x = state.Picture1.Left() + state.LabelPEQ(index).Left() + state.LabelPEQ(index).Width() / 2;
            y = state.Picture1.Top() + state.LabelPEQ(index).Top() + state.LabelPEQ(index).Height() / 2;
        }
        status = control->PostWheel(x, y, delta, static_cast<SHORT>(bytes.Below(3)));
        break;
    }
    case 4: status = control->PostKey(static_cast<vandrel::com::KeyCode>(bytes.Below(14)), static_cast<SHORT>(bytes.Below(3))); break;
    case 5: status = control->PostFocus(static_cast<BOOL>(bytes.Below(3))); break;
    default: {
        const float x = bytes.Single();
        const float y = bytes.Single();
        const auto shift = static_cast<SHORT>(bytes.Word());
        status = control->PostPointer(action, x, y, button, shift);
        break;
    }
    }
    CheckStatus(status, { E_INVALIDARG, E_POINTER, E_OUTOFMEMORY, EMBED_E_INPUTQUEUEFULL }, "Post");
}

void Harness::Put()
{
    if (!control)
        return;
    static constexpr std::array<DISPID, 24> properties {
#define VANDREL_ID(Name, Id, ...) Id,
        VANDREL_PROPERTIES(VANDREL_ID)
#undef VANDREL_ID
    };
    VARIANT value = store.MakeValue(bytes);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters { &value, &named, 1, 1 };
    EXCEPINFO exception {};
    HRESULT status = control->Invoke(properties[bytes.Below(properties.size())], IID_NULL, LOCALE_USER_DEFAULT,
        DISPATCH_PROPERTYPUT, &parameters, nullptr, &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    Check(vandrel::fuzz::IsDocumentedInvokeStatus(status, true), "put = " + Hex(status) + " is not a documented status");
}

void Harness::Resize()
{
    if (!control)
        return;
    static constexpr std::array<LONG, 8> sizes { 10380, 3765, 0, 1, 15, 100000, 2147483647, -1 };
    const LONG width = bytes.Below(4) == 0 ? static_cast<LONG>(bytes.Dword()) : sizes[bytes.Below(sizes.size())];
    const LONG height = bytes.Below(4) == 0 ? static_cast<LONG>(bytes.Dword()) : sizes[bytes.Below(sizes.size())];
    CheckStatus(control->SetExtent(width, height), { E_INVALIDARG, E_OUTOFMEMORY }, "SetExtent");
}

void Harness::Pump()
{
    if (!control)
        return;
    // Through the pointer alone, as a container calls: a handler may drop the
    // container's reference meanwhile.
    CheckStatus(control->Pump(), { E_OUTOFMEMORY }, "Pump");
}

void Harness::Draw()
{
    if (!control)
        return;
    static constexpr std::array<double, 5> scales { 0.05, 0.1, 0.25, 1, 2 };
    const double scale = bytes.Below(8) == 0 ? bytes.Double() : scales[bytes.Below(scales.size())];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 32);
    cairo_t* context = cairo_create(surface);
    HRESULT status = control->Draw(bytes.Below(32) == 0 ? nullptr : context, scale);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    CheckStatus(status, { E_INVALIDARG, E_POINTER, E_OUTOFMEMORY }, "Draw");
}

void Harness::DrawChanged()
{
    if (!control)
        return;
    // A quarter scale keeps the pictures small; larger extents are skipped.
    constexpr double scale = 0.25;
    vandrel::framework::PixelSize size;
    try {
        size = vandrel::framework::ImageSize(control->Control().UserControl, scale);
    } catch (const vandrel::framework::RenderError&) {
        return;
    }
    const int width = size.width, height = size.height;
    if (width < 1 || width > 256 || height < 1 || height > 256)
        return;
    if (!buffer || cairo_image_surface_get_width(buffer) != width || cairo_image_surface_get_height(buffer) != height) {
        if (buffer)
            cairo_surface_destroy(buffer);
        buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        bufferWhole = true;
    }
    DamageRect rects[4];
    LONG count = 0;
    cairo_t* context = cairo_create(buffer);
    HRESULT status = control->DrawChanged(context, scale, bufferWhole, rects, 4, &count);
    cairo_destroy(context);
    CheckStatus(status, { E_INVALIDARG, E_OUTOFMEMORY }, "DrawChanged");
    if (FAILED(status)) {
        bufferWhole = true;
        return;
    }
    bufferWhole = false;
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    context = cairo_create(whole);
    status = control->Draw(context, scale);
    cairo_destroy(context);
    if (SUCCEEDED(status)) {
        cairo_surface_flush(buffer);
        cairo_surface_flush(whole);
        const int stride = cairo_image_surface_get_stride(whole);
        Check(std::memcmp(cairo_image_surface_get_data(buffer), cairo_image_surface_get_data(whole), static_cast<size_t>(stride) * static_cast<size_t>(height)) == 0,
            "a frame drawn from its damage differs from the frame drawn whole");
    }
    cairo_surface_destroy(whole);
}

void Harness::Spectrum()
{
    ComPtr<ISpectrumView> view;
    if (!control || FAILED(control.As(view)))
        return;
    auto& analyzer = control->Control().Analyzer;
    const auto before = analyzer.spectrum;
    const auto show = analyzer.show;
    const auto color = analyzer.color;
    HRESULT status;
    if (bytes.Below(4) == 0) {
        const BOOL on = static_cast<BOOL>(bytes.Below(3));
        const OLE_COLOR colour = bytes.Flip() ? 0x00503C28 : bytes.Dword();
        status = view->SetAnalyzer(on, colour);
        CheckStatus(status, { E_OUTOFMEMORY }, "SetAnalyzer");
    } else {
        // Mostly ascending frequencies and levels near the graph's, with
        // the values at and past the bounds.
        static constexpr std::array<double, 8> levels { -200, -30, 0, 12, 1000, -1000, 1000.5, 1e307 };
        const size_t count = bytes.Below(16) == 0 ? ISpectrumView::MaxSpectrumPoints + bytes.Below(2) : bytes.Below(64);
        std::vector<double> frequencies(count), values(count);
        double frequency = bytes.Flip() ? 20 : bytes.Double();
        for (size_t i = 0; i < count; ++i) {
            frequencies[i] = frequency;
            frequency = bytes.Below(16) == 0 ? bytes.Double() : frequency * (1 + bytes.Byte() / 32.0);
            values[i] = bytes.Below(8) == 0 ? bytes.Double() : levels[bytes.Below(levels.size())];
        }
        const bool nulls = bytes.Below(16) == 0;
        status = view->SetSpectrum(nulls ? nullptr : frequencies.data(), nulls ? nullptr : values.data(), static_cast<ULONG>(count));
        CheckStatus(status, { E_INVALIDARG, E_POINTER, E_OUTOFMEMORY }, "SetSpectrum");
    }
    if (!control)
        return;
    // A refusal before any drawing, or a failed redraw no handler acted in,
    // leaves the analyzer as it was.
    if (status == E_INVALIDARG || status == E_POINTER || (FAILED(status) && !hostile)) {
        auto& after = control->Control().Analyzer;
        bool same = after.spectrum.size() == before.size() && after.show == show && after.color == color;
        for (size_t i = 0; same && i < before.size(); ++i)
            same = after.spectrum[i].frequency == before[i].frequency && after.spectrum[i].level == before[i].level;
        Check(same, "a refused SetSpectrum or SetAnalyzer changed the analyzer");
    }
    const auto& held = control->Control().Analyzer;
    Check(held.spectrum.size() <= ISpectrumView::MaxSpectrumPoints, "more spectrum points held than a spectrum takes");
    Check(held.placed.columns.size() <= 32769, "more analyzer columns held than the widest picture has");
}

void Harness::Advise(bool toEvents)
{
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    if (!control || !site || FAILED(control.As(points))
        || FAILED(points->FindConnectionPoint(toEvents ? vandrel::DIID___UserControl1 : IID_IPropertyNotifySink, point.Put())))
        return;
    DWORD cookie = 0;
    CheckStatus(point->Advise(static_cast<IEmbeddingSite*>(site.Get()), &cookie), {}, "Advise");
    (toEvents ? events : notify) = cookie;
}

void Harness::Unadvise(bool fromEvents)
{
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    if (!control || FAILED(control.As(points))
        || FAILED(points->FindConnectionPoint(fromEvents ? vandrel::DIID___UserControl1 : IID_IPropertyNotifySink, point.Put())))
        return;
    DWORD& cookie = fromEvents ? events : notify;
    CheckStatus(point->Unadvise(cookie), { CONNECT_E_NOCONNECTION }, "Unadvise");
    cookie = 0;
}

void Harness::LeaveDyingCaller()
{
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    if (!control || FAILED(control.As(points)) || FAILED(points->FindConnectionPoint(IID_IPropertyNotifySink, point.Put())))
        return;
    DWORD cookie = 0;
    CheckStatus(point->Advise(MakeObject<DyingCaller>(*control, bytes).Get(), &cookie), {}, "Advise");
}

void Harness::DestroySite()
{
    if (control)
        CheckStatus(control->SetSite(nullptr), {}, "SetSite");
    site.Reset();
}

// What a hostile container does from inside a call the control makes to it.
void Harness::HostAction()
{
    switch (bytes.Below(13)) {
    case 11: Spectrum(); break;
    case 0: Pump(); break;
    case 1: Post(true); break;
    case 2: Put(); break;
    case 3: Resize(); break;
    case 4: Draw(); break;
    case 5: Unadvise(true); break;
    case 6: Unadvise(false); break;
    case 7: Advise(bytes.Flip()); break;
    case 8: control.Reset(); break;
    case 9: DestroySite(); break;
    case 10: LeaveDyingCaller(); break;
    default: hostile = false; break;
    }
}

// One call of the container's own.
void Harness::Step()
{
    switch (bytes.Below(14)) {
    case 13: Spectrum(); break;
    case 0:
    case 1:
    case 2:
    case 3: Post(false); break;
    case 4:
    case 5: Pump(); break;
    case 6: Resize(); break;
    case 7: Put(); break;
    case 8:
        Draw();
        DrawChanged();
        break;
    case 9: hostile = !hostile; break;
    case 10: DestroySite(); break;
    case 11: LeaveDyingCaller(); break;
    default: {
        // The container hands the control a site again (a new one, or the
        // one it had).
        if (!site)
            site = MakeObject<Site>(*this);
        if (control)
            CheckStatus(control->SetSite(site.Get()), {}, "SetSite");
        break;
    }
    }
    if (control) {
        Check(control->Control().Queue.Depth() == 0, "the pump is still running after the call returned");
        vandrel::fuzz::CheckGeometry(control->Control());
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    const LONG objectsBefore = Module::ObjectCount();
    {
        Harness harness(bytes);
        harness.control = vandrel::fuzz::NewControl();
        harness.site = MakeObject<Site>(harness);
        CheckStatus(harness.control->SetSite(harness.site.Get()), {}, "SetSite");
        harness.Advise(true);
        harness.Advise(false);
        harness.CheckDepth();
        for (int steps = 0; !bytes.Empty() && harness.control && steps < 256; ++steps)
            harness.Step();
        if (harness.control) {
            // The container closes as containers do, and then the control is gone.
            harness.hostile = false;
            harness.Unadvise(true);
            harness.Unadvise(false);
            CheckStatus(harness.control->SetSite(nullptr), {}, "SetSite");
            Check(References(*harness.control) == 1, "the control holds a reference to itself after the container closed");
            harness.control.Reset();
        }
        if (harness.site)
            Check(References(*harness.site) == 1, "the control kept a reference to the site after it was gone");
    }
    Check(Module::ObjectCount() == objectsBefore, "an object outlived the control");
    return 0;
}
