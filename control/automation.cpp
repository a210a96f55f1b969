// The control object: automation over the property table, events and
// notifications through connection points, the property bag and embedding.

#include "control/automation.h"
#include "control/initialization.h"
#include "view/grid.h"

#include "control/model.h"
#include "control/persistence.h"
#include "control/properties.h"
#include "control/state_json.h"
#include "framework/com/dispatch.h"
#include "framework/com/property_bag.h"
#include "framework/com/runtime.h"
#include "framework/com/text.h"
#if !defined(__EMSCRIPTEN__)
#include "framework/render.h"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

// The renderer sits below the model's header and keeps its own copy of the
// one scale every container sizes the control by.
static_assert(vandrel::framework::TwipsPerPixel == vandrel::model::TwipsPerPixel);

namespace vandrel {

using namespace vandrel::com;

namespace {

// Built on the first call and then shared by every control object in the process. The control is
// passed into each Get, Put or Invoke, so the table itself holds no object's state.
const PropertyDispatch<UserControl1>& Properties()
{
    static const PropertyDispatch<UserControl1> dispatch(UserControl1Properties(), u"Vandrel");
    return dispatch;
}

// The editing members have a table of their own. GetIDsOfNames asks it second, and Invoke picks it
// through IsEditingMember, so a member must be in the right list to be reached.
const PropertyDispatch<UserControl1>& EditingProperties()
{
    static const PropertyDispatch<UserControl1> dispatch(UserControl1EditingProperties(), u"Vandrel");
    return dispatch;
}

// A plain search of the editing entries. An id found in neither table also gives false, so Invoke
// hands it to Properties(), which then answers for the unknown member.
bool IsEditingMember(DISPID member)
{
    for (const auto& entry : UserControl1EditingProperties()) {
        if (entry.dispid == member)
            return true;
    }
    return false;
}

// Holds a reference for the length of a call that may run the container's
// code, which may release the object meanwhile.
class KeepAlive {
public:
    // The object must already be alive here. Methods declare the guard before their other locals,
    // so it is destroyed after them, and nothing may touch a member once it has gone.
    explicit KeepAlive(IUnknown& object)
        : m_object(object)
    {
        m_object.AddRef();
    }
    // A copy would call Release a second time for a single AddRef.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;
    ~KeepAlive() { m_object.Release(); }

private:
    IUnknown& m_object;
};

// The status of an exception thrown by the control's own code.
HRESULT StatusOfCurrentException()
{
    // Rethrows the exception in flight to sort it by type, so this may be called only from inside
    // a catch block. With no exception active, the bare throw would end the process.
    try {
        throw;
    } catch (const framework::RuntimeError& error) {
        // A runtime error keeps its own code in the result, while anything unrecognised below
        // becomes a plain E_FAIL.
        return ControlErrorResult(error.code());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Enumerates a fixed list of the object's connection points; holds the
// object so the points stay valid.
class ConnectionPointEnumerator final : public Object<IEnumConnectionPoints> {
public:
    // The points are borrowed pointers without references of their own; the reference held on the
    // owner keeps them valid. The position lets Clone start a copy part way through.
    ConnectionPointEnumerator(IUnknown& owner, std::vector<IConnectionPoint*> points, size_t position = 0)
        : m_owner(&owner)
        , m_points(std::move(points))
        , m_position(position)
    {
    }

    HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!points)
            return E_POINTER;
        // Without a place to say how many came back, one at a time.
        if (!fetched && count != 1)
            return E_INVALIDARG;
        // Asked for 3 with two points left, this fills two entries, sets fetched to 2 and returns
        // S_FALSE. Asked for 0, it returns S_OK and moves nothing.
        ULONG taken = 0;
        while (taken < count && m_position < m_points.size()) {
            points[taken] = m_points[m_position++];
            // Each pointer handed out carries a reference that the caller must release.
            points[taken]->AddRef();
            ++taken;
        }
        if (fetched)
            *fetched = taken;
        return taken == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        // The position never passes the size, so this cannot wrap below zero. With two points and
        // position 1, Skip(5) finds 1 left, moves to 2 and returns S_FALSE.
        size_t left = m_points.size() - m_position;
        m_position += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumConnectionPoints** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        // The copy takes its own reference on the owner and the present position, and from then on
        // the two advance separately. Detach passes the new object's reference to the caller.
        try {
            *copy = MakeObject<ConnectionPointEnumerator>(*m_owner, m_points, m_position).Detach();
            return S_OK;
        } catch (...) {
            return StatusOfCurrentException();
        }
    }

private:
    ComPtr<IUnknown> m_owner;
    std::vector<IConnectionPoint*> m_points;
    // Index of the next point to hand out, from 0 up to and including the size of the list; at the
    // size, the enumeration is finished.
    size_t m_position;
};

}

// The hooks are connected before Initialize, so whatever it raises already arrives here. There is
// no site yet, so a frame that comes due then is announced to nobody until SetSite looks for it.
UserControl1Object::UserControl1Object()
{
    m_control.Site = this;
    m_control.Events = this;
    m_control.UserControl.onFrameDue = [this] { FrameDue(); };
    m_control.Queue.collectInput = [this] { CollectInput(); };
    Initialize(m_control);
}

UserControl1Object::~UserControl1Object()
{
    // Nothing may call out while the object goes, and every entry point
    // fails from here on (Destroying): releasing the site and the sinks runs
    // the container's code, which may still call in.
    m_control.Site = nullptr;
    m_control.Events = nullptr;
    // Both lambdas capture this and lead to m_site, so they are cut before the site is released
    // below.
    m_control.UserControl.onFrameDue = nullptr;
    m_control.Queue.collectInput = nullptr;
    m_events.Close();
    m_notify.Close();
    m_site.Reset();
    m_events.DisconnectAll();
    m_editingEvents.DisconnectAll();
    m_notify.DisconnectAll();
}

// IDispatch

HRESULT UserControl1Object::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    // The one description is the one GetTypeInfo returns for index 0.
    return S_OK;
}

HRESULT UserControl1Object::GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    try {
        // The library is made on the first request and kept for the life of the object. If making
        // it throws, the member stays empty and the next call tries again.
        if (!m_typeLibrary)
            m_typeLibrary = MakeTypeLibrary(UserControl1TypeLibrary());
    } catch (...) {
        return StatusOfCurrentException();
    }
    return m_typeLibrary->GetTypeInfoOfGuid(vandrel::IID__UserControl1, typeInfo);
}

HRESULT UserControl1Object::GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    // names[0] is the member and any further names are its parameters. The editing table is asked
    // only when the member itself was not found: a known member with an unknown parameter name
    // keeps this first answer.
    HRESULT status = Properties().GetIDsOfNames(iid, names, count, ids);
    // A member name the first table does not know may be an editing one.
    if (status == DISP_E_UNKNOWNNAME && count > 0 && ids && ids[0] == DISPID_UNKNOWN)
        status = EditingProperties().GetIDsOfNames(iid, names, count, ids);
    return status;
}

HRESULT UserControl1Object::Invoke(DISPID member, const IID& iid, LCID, WORD flags, DISPPARAMS* parameters,
    VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    if (Destroying())
        return E_UNEXPECTED;
    // Reading or writing a property can raise events, and a sink may drop the last outside
    // reference before Invoke has returned.
    KeepAlive self(Identity());
    const PropertyDispatch<UserControl1>& dispatch = IsEditingMember(member) ? EditingProperties() : Properties();
    return dispatch.Invoke(m_control, member, iid, flags, parameters, result, exception, argumentError);
}

// _UserControl1

template<typename Table, typename Value>
HRESULT UserControl1Object::GetProperty(const Table& table, DISPID member, Value* value)
{
    if (Destroying())
        return E_UNEXPECTED;
    KeepAlive self(Identity());
    // The direct accessors and Invoke use the same table object, so a property is described in one
    // place for both ways of calling.
    return table.Get(m_control, member, value);
}

// Value is taken by copy, as the put_ methods receive it. The guard holds the object while the
// write runs, since a changed property may notify the container.
template<typename Table, typename Value>
HRESULT UserControl1Object::PutProperty(const Table& table, DISPID member, Value value)
{
    if (Destroying())
        return E_UNEXPECTED;
    KeepAlive self(Identity());
    return table.Put(m_control, member, value);
}

// _UserControl1 and _UserControl1Editing
#define VANDREL_ACCESSORS(Table, Name, Type) \
    HRESULT UserControl1Object::get_##Name(vandrel::ValueTypes::Type* value) \
    { \
        return GetProperty(Table(), Dispid::Name, value); \
    } \
    HRESULT UserControl1Object::put_##Name(vandrel::ValueTypes::Type value) \
    { \
        return PutProperty(Table(), Dispid::Name, value); \
    }
// The list macro calls this once per property. Only the name and type matter here; the id and the
// remaining arguments are dropped, as the dispid comes from Dispid::Name.
#define VANDREL_PROPERTY_ACCESSORS(Name, Id, Type, ...) VANDREL_ACCESSORS(Properties, Name, Type)
#define VANDREL_EDITING_ACCESSORS(Name, Id, Type, ...) VANDREL_ACCESSORS(EditingProperties, Name, Type)
// Produces a get_ and a put_ method for every entry of the two lists, so a property added to a
// list needs no accessor written by hand here.
VANDREL_PROPERTIES(VANDREL_PROPERTY_ACCESSORS)
VANDREL_EDITING_PROPERTIES(VANDREL_EDITING_ACCESSORS)
#undef VANDREL_EDITING_ACCESSORS
#undef VANDREL_PROPERTY_ACCESSORS
#undef VANDREL_ACCESSORS

// IConnectionPointContainer

HRESULT UserControl1Object::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!points)
        return E_POINTER;
    *points = nullptr;
    // Making the vector or the enumerator can throw, and no exception may cross the interface. The
    // caller's pointer is already null by then, so a failure leaves nothing to release.
    try {
        *points = MakeObject<ConnectionPointEnumerator>(Identity(),
            std::vector<IConnectionPoint*> { &m_events, &m_notify })
                      .Detach();
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::FindConnectionPoint(const IID& iid, IConnectionPoint** point)
{
    if (Destroying())
        return E_UNEXPECTED;
    // Unlike the enumeration, this lookup also offers m_editingEvents, so a container reaches that
    // point by asking for its interface id.
    return vandrel::com::FindConnectionPoint({ &m_events, &m_notify, &m_editingEvents }, iid, point);
}

// IPersistPropertyBag

HRESULT UserControl1Object::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = vandrel::CLSID_UserControl1;
    return S_OK;
}

HRESULT UserControl1Object::InitNew()
{
    if (Destroying())
        return E_UNEXPECTED;
    // Nothing to do: the constructor has already run Initialize, so a new object holds its
    // defaults.
    return S_OK;
}

HRESULT UserControl1Object::Load(IPropertyBag* bag, IErrorLog* log)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!bag)
        return E_POINTER;
    // The bag and the log belong to the container, so reading the settings runs its code.
    KeepAlive self(Identity());
    try {
        ComPropertyBag settings(*bag, log);
        ReadProperties(m_control, settings);
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// The two flags, clear dirty and save all, are not looked at: the same write is done whatever they
// say.
HRESULT UserControl1Object::Save(IPropertyBag* bag, BOOL, BOOL)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!bag)
        return E_POINTER;
    KeepAlive self(Identity());
    try {
        ComPropertyBag settings(*bag);
        WriteProperties(m_control, settings);
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// IEmbeddedControl

HRESULT UserControl1Object::SetSite(IEmbeddingSite* site)
{
    if (Destroying())
        return E_UNEXPECTED;
    KeepAlive self(Identity());
    // The old site is released last: its Release may call back in.
    ComPtr<IEmbeddingSite> old = std::move(m_site);
    // The new site is in place before the old one is released, so a call made from that Release
    // meets the new site. Locals go in reverse order, so self still holds the object while old is
    // released. A null site simply detaches.
    m_site = ComPtr<IEmbeddingSite>(site);
    // A frame that came due while no site was set was reported to nobody, so the new site is told
    // now.
    if (m_site && m_control.UserControl.FrameDue())
        FrameDue();
    return S_OK;
}

HRESULT UserControl1Object::SetExtent(LONG widthTwips, LONG heightTwips)
{
    if (Destroying())
        return E_UNEXPECTED;
    // Zero is accepted for either side; only negative sizes are refused.
    if (widthTwips < 0 || heightTwips < 0)
        return E_INVALIDARG;
    KeepAlive self(Identity());
    // Kept as the whole twips given, so GetExtent returns exactly these and not values that went
    // through Single. They are stored before the resize and stay even if it throws.
    m_widthTwips = widthTwips;
    m_heightTwips = heightTwips;
    try {
        m_control.UserControl.SetSize(static_cast<Single>(widthTwips), static_cast<Single>(heightTwips));
        Resize(m_control);
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::GetExtent(LONG* widthTwips, LONG* heightTwips)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!widthTwips || !heightTwips)
        return E_POINTER;
    *widthTwips = m_widthTwips;
    *heightTwips = m_heightTwips;
    return S_OK;
}

namespace {

// The site's system colours for one Draw, each asked once.
class SiteColors final : public framework::AmbientColors {
public:
    // Takes no reference on the site; BuildFrame's ComPtr must outlive this object. A null site is
    // allowed and gives no colours.
    explicit SiteColors(IAmbientColorSite* site)
        : m_site(site)
    {
    }

    std::optional<framework::Rgb> SystemColor(int index) const override
    {
        if (!m_site || index < 0 || index >= framework::SystemColorCount)
            return std::nullopt;
        auto& cached = m_cache[static_cast<size_t>(index)];
        if (!cached.asked) {
            // Marked before the call, so a refusal is remembered as well and the site is not asked
            // again for that index in this frame.
            cached.asked = true;
            OLE_COLOR color = 0;
            // Only a plain colour with a zero top byte is taken; a value such as 0x80000005,
            // itself a system colour index, is treated as no answer. Red is the lowest byte:
            // 0x00C08040 gives red 0x40, green 0x80, blue 0xC0.
            if (m_site->GetSystemColor(index, &color) == S_OK && (color >> 24) == 0)
                cached.rgb = framework::Rgb { static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                    static_cast<uint8_t>((color >> 16) & 0xFF) };
        }
        return cached.rgb;
    }

private:
    struct Entry {
        bool asked = false;
        std::optional<framework::Rgb> rgb;
    };
    IAmbientColorSite* m_site;
    // Mutable because SystemColor is const but fills the cache as colours are asked for.
    mutable std::array<Entry, framework::SystemColorCount> m_cache {};
};

}

namespace {

// Runs drawing work as an entry point answers: a frame beyond the limits or a
// bad scale is E_INVALIDARG, anything else its own status.
template<typename Work>
HRESULT Drawing(Work&& work)
{
    try {
        work();
    } catch (const framework::RenderError&) {
        return E_INVALIDARG;
    } catch (...) {
        return StatusOfCurrentException();
    }
    return S_OK;
}

}

// Common to GetFrame, Draw and BuildChanges, so all of them see the site's colours in the same
// way. The cache lives for one build only, so a changed system colour shows in the next frame.
void UserControl1Object::BuildFrame(double scale, framework::DisplayList& list)
{
    ComPtr<IAmbientColorSite> site;
    // The colour interface is optional. When the site does not offer it, the pointer stays null
    // and the builder is given no ambient colours at all.
    if (m_site)
        m_site.As(site);
    SiteColors ambient(site.Get());
    framework::BuildDisplayList(m_control.UserControl, scale, site ? &ambient : nullptr, list);
}

// The list returned belongs to the object and is valid only until the next GetFrame or Draw, which
// rebuild it in place. The caller must not free it.
HRESULT UserControl1Object::GetFrame(double scale, const framework::DisplayList** frame)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    if (HRESULT status = Drawing([&] { BuildFrame(scale, m_frame); }); FAILED(status))
        return status;
    // Reported only after the list was built; a failed build has already returned.
    m_control.UserControl.FramePainted();
    *frame = &m_frame;
    return S_OK;
}

#if !defined(__EMSCRIPTEN__)
// The pointer must be a cairo_t; only null can be detected. This uses m_frame and leaves m_frames
// alone, so a Draw in between does not change what DrawChanged compares with.
HRESULT UserControl1Object::Draw(void* cairoContext, double scale)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!cairoContext)
        return E_POINTER;
    HRESULT status = Drawing([&] {
        BuildFrame(scale, m_frame);
        framework::Play(m_frame, static_cast<cairo_t*>(cairoContext));
    });
    if (FAILED(status))
        return status;
    m_control.UserControl.FramePainted();
    return S_OK;
}
#else
// No Cairo in the browser: its container plays GetFrame's list.
HRESULT UserControl1Object::Draw(void*, double) { return E_NOTIMPL; }
#endif

// Builds the new frame in m_frames[1] and leaves in m_damage where it differs from the last drawn
// one in m_frames[0]. It does not swap the two; that is left to DrawChanged, once the frame has
// been played.
void UserControl1Object::BuildChanges(double scale, bool whole, size_t capacity)
{
    const framework::DisplayList& before = m_frames[0];
    framework::DisplayList& after = m_frames[1];
    BuildFrame(scale, after);
    m_damage.clear();
    // With no kept frame there is nothing to compare with, so the whole image counts as changed.
    // An image of no size gives an empty list.
    if (whole || !m_frameKept) {
        const framework::PixelRect image { 0, 0, after.width, after.height };
        if (!image.Empty())
            m_damage.push_back(image);
    } else {
        // Capacity is passed down because CopyDamage checks no bound: the rectangles made here
        // must fit the caller's array.
        framework::Damage(before, after, m_damage, capacity);
    }
}

namespace {

// Count serves as the write index too, so the caller must have set it to 0. Rectangles are passed
// as two corners, not as a corner and a size.
void CopyDamage(const std::vector<framework::PixelRect>& damage, DamageRect* rects, LONG* count)
{
    for (const framework::PixelRect& rect : damage)
        rects[(*count)++] = { rect.x0, rect.y0, rect.x1, rect.y1 };
}

}

#if !defined(__EMSCRIPTEN__)
// Draws only the changed rectangles, so unless whole is set the target must still hold the frame
// from the previous call. A container with a new or cleared surface passes whole.
HRESULT UserControl1Object::DrawChanged(void* cairoContext, double scale, BOOL whole, DamageRect* rects, LONG capacity, LONG* count)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!cairoContext || !rects || !count)
        return E_POINTER;
    *count = 0;
    // The whole-image case writes one rectangle, so room for at least one is needed.
    if (capacity < 1)
        return E_INVALIDARG;
    auto* cr = static_cast<cairo_t*>(cairoContext);
    try {
        BuildChanges(scale, whole != 0, static_cast<size_t>(capacity));
        framework::Play(m_frames[1], cr, m_damage);
        // A context in error drew nothing: the next frame is drawn whole.
        m_frameKept = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        // The frame just played becomes the one to compare with. After A was drawn, B is built in
        // slot 1 and compared with A in slot 0; the swap puts B in slot 0 and leaves A's list to
        // be rebuilt next time.
        std::swap(m_frames[0], m_frames[1]);
    } catch (const framework::RenderError&) {
        // The swap was not reached and m_frameKept is unchanged, so the next call compares with
        // the same earlier frame.
        return E_INVALIDARG;
    } catch (...) {
        // How much reached the surface is unknown after any other failure, so the next frame is
        // drawn whole.
        m_frameKept = false;
        return StatusOfCurrentException();
    }
    m_control.UserControl.FramePainted();
    CopyDamage(m_damage, rects, count);
    return S_OK;
}
#else
HRESULT UserControl1Object::DrawChanged(void*, double, BOOL, DamageRect*, LONG, LONG* count)
{
    if (count)
        *count = 0;
    return E_NOTIMPL;
}
#endif

// Only looks: it neither swaps the lists nor reports the frame as painted, so repeated calls still
// compare with the last frame DrawChanged drew. Before there is such a frame, it reports the whole
// image.
HRESULT UserControl1Object::GetChanged(double scale, DamageRect* rects, LONG capacity, LONG* count)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!rects || !count)
        return E_POINTER;
    *count = 0;
    if (capacity < 1)
        return E_INVALIDARG;
    if (HRESULT status = Drawing([&] { BuildChanges(scale, false, static_cast<size_t>(capacity)); }); FAILED(status))
        return status;
    CopyDamage(m_damage, rects, count);
    return S_OK;
}

namespace {

bool ToMouseAction(PointerAction action, framework::MouseAction& result)
{
    switch (action) {
    case PointerAction::Down: result = framework::MouseAction::Down; return true;
    case PointerAction::Move: result = framework::MouseAction::Move; return true;
    case PointerAction::Up: result = framework::MouseAction::Up; return true;
    case PointerAction::DoubleClick: result = framework::MouseAction::DoubleClick; return true;
    }
    // Reached when a caller passes a number that is no PointerAction; the result is then left
    // unset and must not be used.
    return false;
}

}

HRESULT UserControl1Object::PostPointer(PointerAction action, float x, float y, SHORT button, SHORT shift)
{
    if (Destroying())
        return E_UNEXPECTED;
    framework::MouseAction mouseAction;
    // The action is tested first, so mouseAction is read only once it has been set. NaN and
    // infinite coordinates are refused before they enter the queue.
    if (!ToMouseAction(action, mouseAction) || !std::isfinite(x) || !std::isfinite(y))
        return E_INVALIDARG;
    try {
        // This only queues the input, and Pump dispatches it later. A full queue is reported to
        // the caller, who may pump and post again.
        return m_control.PostMouse(mouseAction, x, y, button, shift) ? S_OK : EMBED_E_INPUTQUEUEFULL;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::PostPointerTo(LPCOLESTR arrayName, SHORT index, PointerAction action, SHORT button,
    float x, float y)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!arrayName)
        return E_POINTER;
    framework::MouseAction mouseAction;
    if (!ToMouseAction(action, mouseAction) || !std::isfinite(x) || !std::isfinite(y))
        return E_INVALIDARG;
    std::u16string_view name(arrayName);
    framework::Control* element = nullptr;
    // Existence is tested before the element is taken. An unknown array name or a missing index
    // leaves element null, which is refused below. Names must match exactly, including case.
    if (name == u"LabelPEQ" && m_control.LabelPEQ.Exists(index))
        element = &m_control.LabelPEQ(index);
    else if (name == u"LabelHLP" && m_control.LabelHLP.Exists(index))
        element = &m_control.LabelHLP(index);
    else if (name == u"Image2" && m_control.Image2.Exists(index))
        element = &m_control.Image2(index);
    if (!element)
        return E_INVALIDARG;
    try {
        // This entry point has no shift argument, so the input is always posted with no modifier
        // keys.
        return m_control.PostMouseTo(*element, mouseAction, x, y, button, 0) ? S_OK : EMBED_E_INPUTQUEUEFULL;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::Pump()
{
    if (Destroying())
        return E_UNEXPECTED;
    // Dispatching input runs the control's handlers, whose events reach the container, and that
    // may release the object before the loop is done.
    KeepAlive self(Identity());
    try {
        m_control.DispatchPending();
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::HasPendingInput(BOOL* pending)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!pending)
        return E_POINTER;
    *pending = m_control.Queue.Pending() > 0;
    return S_OK;
}

HRESULT UserControl1Object::GetEqualizerState(EqualizerState* state)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!state)
        return E_POINTER;
    *state = EqualizerState {};
    const ControlState& s = m_control;
    // A set index no table has cannot be read.
    if (s.Set_Index < 0 || s.Set_Index >= ParameterSets)
        return E_UNEXPECTED;
    state->bandCount = s.Band_Count;
    state->selectedBand = s.Sel_Band;
    // The loops use the sizes of the public structure. It may hold fewer bands than the control's
    // tables but never more, and the edges must agree exactly; otherwise the reads could run past
    // a table.
    static_assert(EqualizerState::Bands <= Bands && EqualizerState::Edges == Edges);
    // Fills every slot of the structure, whatever bandCount says, so a reader must use bandCount
    // to tell which bands are in use.
    for (int b = 0; b < EqualizerState::Bands; ++b) {
        state->bandF[b] = s.Band_F(s.Set_Index, b);
        state->bandQ[b] = s.Band_Q(s.Set_Index, b);
        state->banddB[b] = s.Band_dB(s.Set_Index, b);
        state->bandType[b] = s.Band_Type(s.Set_Index, b);
    }
    for (int e = 0; e < EqualizerState::Edges; ++e) {
        state->edgeF[e] = s.Edge_F(s.Set_Index, e);
        state->edgeMinimum[e] = s.Edge_Min(s.Set_Index, e);
        state->edgeMaximum[e] = s.Edge_Max(s.Set_Index, e);
        state->edgeOn[e] = s.Edge_On(s.Set_Index, e);
        state->edgeType[e] = s.Edge_Type(s.Set_Index, e);
    }
    return S_OK;
}

HRESULT UserControl1Object::GetModel(EqualizerModel* model)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!model)
        return E_POINTER;
    *model = EqualizerModel {};
    return ReadModel(m_control, *model) ? S_OK : E_UNEXPECTED;
}

HRESULT UserControl1Object::SetEqualizer(const ModelEqualizer* equalizer)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!equalizer)
        return E_POINTER;
    KeepAlive self(Identity());
    try {
        // The whole equalizer is checked before anything is stored, so a refused one leaves the
        // control as it was.
        if (!IsStorableEqualizer(m_control, *equalizer))
            return E_INVALIDARG;
        StoreEqualizer(m_control, *equalizer);
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::GetDiagnosticState(BSTR* json)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!json)
        return E_POINTER;
    *json = nullptr;
    try {
        Bstr text(Utf8ToUtf16(StateToJson(m_control).dump()));
        // A failed string allocation shows as a null pointer here and not as an exception, so it
        // needs its own test. On success the caller owns the string and frees it.
        if (!text.Get())
            return E_OUTOFMEMORY;
        *json = text.Detach();
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::PostWheel(float x, float y, double delta, SHORT shift)
{
    if (Destroying())
        return E_UNEXPECTED;
    // The position must be finite, while delta is only tested for NaN.
    if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(delta))
        return E_INVALIDARG;
    try {
        return m_control.PostWheel(x, y, delta, shift) ? S_OK : EMBED_E_INPUTQUEUEFULL;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::PostKey(KeyCode key, SHORT shift)
{
    if (Destroying())
        return E_UNEXPECTED;
    LONG code = static_cast<LONG>(key);
    // Accepts two unbroken ranges of codes, Tab to Escape and Menu to F10. A key added outside
    // them is refused until this test is widened.
    const bool known = (code >= static_cast<LONG>(KeyCode::Tab) && code <= static_cast<LONG>(KeyCode::Escape))
        || (code >= static_cast<LONG>(KeyCode::Menu) && code <= static_cast<LONG>(KeyCode::F10));
    if (!known)
        return E_INVALIDARG;
    try {
        // The cast keeps the number, so KeyCode and framework::Key must give each key the same
        // value.
        return m_control.PostKey(static_cast<framework::Key>(code), shift) ? S_OK : EMBED_E_INPUTQUEUEFULL;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::SetAnalyzer(BOOL show, OLE_COLOR color)
{
    if (Destroying())
        return E_UNEXPECTED;
    try {
        // The qualified name is needed because the method of the same name hides the free
        // function. Any nonzero BOOL becomes True.
        vandrel::SetAnalyzer(m_control, show != 0 ? framework::True : framework::False, color);
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::GetAnalyzer(BOOL* show, OLE_COLOR* color)
{
    if (Destroying())
        return E_UNEXPECTED;
    if (!show || !color)
        return E_POINTER;
    *show = m_control.Analyzer.show != 0;
    *color = m_control.Analyzer.color;
    return S_OK;
}

HRESULT UserControl1Object::SetSpectrum(const double* frequencies, const double* levels, ULONG count)
{
    if (Destroying())
        return E_UNEXPECTED;
    // Null arrays are allowed with a count of 0, which shows an empty spectrum.
    if (count > 0 && (!frequencies || !levels))
        return E_POINTER;
    if (count > ISpectrumView::MaxSpectrumPoints)
        return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i) {
        const bool ascending = i == 0 || frequencies[i] > frequencies[i - 1];
        // Frequencies must rise strictly: 100, 200, 200 fails at the third point. The test is
        // written as a negation so that a NaN level, for which the comparison is false, is refused
        // too.
        if (!(std::isfinite(frequencies[i]) && frequencies[i] > 0 && ascending && std::fabs(levels[i]) <= ISpectrumView::MaxSpectrumLevel))
            return E_INVALIDARG;
    }
    try {
        // The points are copied, so the caller's arrays are not needed after the call. Everything
        // was checked first, so a bad point never replaces the spectrum on show.
        std::vector<SpectrumPoint> spectrum(count);
        for (ULONG i = 0; i < count; ++i)
            spectrum[i] = { frequencies[i], levels[i] };
        ShowSpectrum(m_control, std::move(spectrum));
        return S_OK;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

HRESULT UserControl1Object::PostFocus(BOOL focused)
{
    if (Destroying())
        return E_UNEXPECTED;
    try {
        // Focus changes pass through the queue like pointer and key input, and can be refused in
        // the same way when it is full.
        return m_control.PostFocus(focused != 0) ? S_OK : EMBED_E_INPUTQUEUEFULL;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// The control's events and host services

void UserControl1Object::PEQOUT(Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP)
{
    // The arguments are passed as references to the caller's variables, not as copies, so those
    // must stay alive until Raise returns.
    m_events.Raise(Dispid::PEQOUT,
        { IntegerReference(Index), SingleReference(F), SingleReference(Q), SingleReference(dB), IntegerReference(TP) });
}

void UserControl1Object::HLPOUT(Integer& Index, Single& F)
{
    m_events.Raise(Dispid::HLPOUT, { IntegerReference(Index), SingleReference(F) });
}

void UserControl1Object::EditBegin(Integer& Index, Integer& Kind)
{
    // The editing events have their own connection point, so a sink connected only to m_events
    // does not receive them.
    m_editingEvents.Raise(Dispid::EditBegin, { IntegerReference(Index), IntegerReference(Kind) });
}

void UserControl1Object::EditEnd(Integer& Index, Integer& Kind)
{
    m_editingEvents.Raise(Dispid::EditEnd, { IntegerReference(Index), IntegerReference(Kind) });
}

void UserControl1Object::ContextMenu(Integer& Index, Single& X, Single& Y)
{
    m_editingEvents.Raise(Dispid::ContextMenu, { IntegerReference(Index), SingleReference(X), SingleReference(Y) });
}

void UserControl1Object::PropertyChanged(std::string_view name)
{
    const PropertyEntry* entry = FindProperty(name);
    if (!entry) {
        for (const PropertyEntry& editing : UserControl1EditingProperties()) {
            if (editing.name == name)
                entry = &editing;
        }
    }
    // A name in neither table is still announced, with DISPID_UNKNOWN, which tells a property sink
    // that something changed without saying which property.
    m_notify.Changed(entry ? entry->dispid : DISPID_UNKNOWN);
}

void UserControl1Object::HandlerError(const framework::RuntimeError& error)
{
    // The local copy holds the site through the call, since the site may answer by calling
    // SetSite, which replaces m_site.
    if (ComPtr<IEmbeddingSite> site = m_site) {
        std::u16string description = Utf8ToUtf16(error.what());
        // The text belongs to the local string and is gone after the call, so a site that wants to
        // keep it must copy it.
        site->OnHandlerError(error.code(), description.c_str());
    }
}

void UserControl1Object::PointerShapeChanged(int shape)
{
    if (ComPtr<IEmbeddingSite> site = m_site)
        site->OnPointerShapeChanged(shape);
}

void UserControl1Object::FrameDue()
{
    if (ComPtr<IEmbeddingSite> site = m_site)
        site->OnFrameDue();
}

// Called by the input queue through the hook set in the constructor; it gives the site a chance to
// post input it still holds. Without a site nothing happens.
void UserControl1Object::CollectInput()
{
    if (ComPtr<IEmbeddingSite> site = m_site)
        site->OnCollectInput();
}

HRESULT CreateUserControl1(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    try {
        ComPtr<UserControl1Object> instance = MakeObject<UserControl1Object>();
        // QueryInterface gives the caller a reference of its own, and the local one is dropped on
        // return. If the interface is not supported, that was the last one and the new object is
        // destroyed.
        return instance->QueryInterface(iid, object);
    } catch (...) {
        return StatusOfCurrentException();
    }
}

}
