#pragma once

// UserControl1 as a component: the object a container creates through the
// class factory. It offers the dual interface `_UserControl1` over the one
// property table, the event source `__UserControl1` and property-change
// notification as connection points, IPersistPropertyBag over the saved
// settings and IEmbeddedControl for sizing, drawing and input.
//
// Ownership runs one way: the container holds the object, the object holds
// the embedding site and the advised sinks. When the container releases its
// last reference the object is destroyed and releases the site and every
// sink, so it never keeps its container alive. A site or sink that holds a
// counted reference to the object itself makes a cycle that only
// SetSite(nullptr) and Unadvise break: containers give their site and sinks a
// plain pointer to the control, or clear them before the last Release.
//
// Every entry point that can run the container's code (sinks, site) holds a
// reference to the object until it returns, so a container that releases the
// object from inside an event handler does not pull it from under the call.
// Once the last reference is gone every entry point fails with E_UNEXPECTED:
// a site or sink the destructor releases may still call in through a plain
// pointer, and must neither use nor destroy the object a second time.

#include "framework/com/connection_point.h"
#include "framework/com/embedding_testing.h"
#include "framework/com/object.h"
#include "framework/com/type_library.h"
#include "framework/display_list.h"
#include "framework/site.h"
#include "state/events.h"
#include "state/user_control.h"
#include "vandrel/Vandrel.h"

namespace vandrel {

class UserControl1Object final
    : public com::Object<vandrel::_UserControl1, vandrel::_UserControl1Editing, com::IConnectionPointContainer,
          com::IPersistPropertyBag, com::IEmbeddedControlTesting, com::IEmbeddedControlDamage, com::IEmbeddedControlFrame,
          vandrel::IEqualizerModel,
          vandrel::ISpectrumView>,
      private UserControl1Events,
      private framework::ControlSite {
public:
    // Builds the control and runs its Initialize event; a run-time error of
    // Initialize propagates as framework::RuntimeError.
    UserControl1Object();
    ~UserControl1Object() override;

    // The control behind the object, for tests and in-process tools.
    UserControl1& Control() { return m_control; }

    // IDispatch
    com::HRESULT GetTypeInfoCount(com::UINT* count) override;
    com::HRESULT GetTypeInfo(com::UINT index, com::LCID locale, com::ITypeInfo** typeInfo) override;
    com::HRESULT GetIDsOfNames(const com::IID& iid, com::LPOLESTR* names, com::UINT count, com::LCID locale,
        com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID member, const com::IID& iid, com::LCID locale, com::WORD flags,
        com::DISPPARAMS* parameters, com::VARIANT* result, com::EXCEPINFO* exception,
        com::UINT* argumentError) override;

    // _UserControl1
#define VANDREL_ACCESSORS(Name, Id, Type, ...) \
    com::HRESULT get_##Name(vandrel::ValueTypes::Type* value) override; \
    com::HRESULT put_##Name(vandrel::ValueTypes::Type value) override;
    VANDREL_PROPERTIES(VANDREL_ACCESSORS)
    // _UserControl1Editing
    VANDREL_EDITING_PROPERTIES(VANDREL_ACCESSORS)
#undef VANDREL_ACCESSORS

    // IConnectionPointContainer: the event source and IPropertyNotifySink.
    // The editing events' point is found by its identifier but not
    // enumerated: the enumeration lists the control's original two.
    com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** points) override;
    com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;

    // IPersistPropertyBag. InitNew does nothing beyond creation; Load may
    // run more than once, each time as the container's ReadProperties event.
    com::HRESULT GetClassID(com::CLSID* classId) override;
    com::HRESULT InitNew() override;
    com::HRESULT Load(com::IPropertyBag* bag, com::IErrorLog* log) override;
    com::HRESULT Save(com::IPropertyBag* bag, com::BOOL clearDirty, com::BOOL saveAllProperties) override;

    // IEmbeddedControl. A new site is told at once when a frame is due, as
    // the first one is after creation.
    com::HRESULT SetSite(com::IEmbeddingSite* site) override;
    com::HRESULT SetExtent(com::LONG widthTwips, com::LONG heightTwips) override;
    com::HRESULT GetExtent(com::LONG* widthTwips, com::LONG* heightTwips) override;
    com::HRESULT Draw(void* cairoContext, double scale) override;
    com::HRESULT PostPointer(com::PointerAction action, float x, float y, com::SHORT button, com::SHORT shift) override;
    com::HRESULT Pump() override;
    com::HRESULT GetDiagnosticState(com::BSTR* json) override;

    // IEqualizerState
    com::HRESULT GetEqualizerState(vandrel::EqualizerState* state) override;

    // IEqualizerModel
    com::HRESULT GetModel(vandrel::EqualizerModel* model) override;
    com::HRESULT SetEqualizer(const vandrel::ModelEqualizer* equalizer) override;

    // IEmbeddedControl2
    com::HRESULT PostWheel(float x, float y, double delta, com::SHORT shift) override;
    com::HRESULT PostKey(com::KeyCode key, com::SHORT shift) override;
    com::HRESULT PostFocus(com::BOOL focused) override;

    // IEmbeddedControlDamage
    com::HRESULT DrawChanged(void* cairoContext, double scale, com::BOOL whole, com::DamageRect* rects, com::LONG capacity,
        com::LONG* count) override;
    com::HRESULT GetChanged(double scale, com::DamageRect* rects, com::LONG capacity, com::LONG* count) override;

    // IEmbeddedControlFrame
    com::HRESULT GetFrame(double scale, const framework::DisplayList** frame) override;

    // IEmbeddedControlTesting
    com::HRESULT PostPointerTo(com::LPCOLESTR arrayName, com::SHORT index, com::PointerAction action,
        com::SHORT button, float x, float y) override;
    com::HRESULT HasPendingInput(com::BOOL* pending) override;

    // ISpectrumView
    com::HRESULT SetAnalyzer(com::BOOL show, com::OLE_COLOR color) override;
    com::HRESULT GetAnalyzer(com::BOOL* show, com::OLE_COLOR* color) override;
    com::HRESULT SetSpectrum(const double* frequencies, const double* levels, com::ULONG count) override;

private:
    // UserControl1Events: raised through the event point with every argument
    // by reference to the caller's storage.
    void PEQOUT(Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP) override;
    void HLPOUT(Integer& Index, Single& F) override;
    void EditBegin(Integer& Index, Integer& Kind) override;
    void EditEnd(Integer& Index, Integer& Kind) override;
    void ContextMenu(Integer& Index, Single& X, Single& Y) override;

    // framework::ControlSite
    void PropertyChanged(std::string_view name) override;
    void HandlerError(const framework::RuntimeError&) override;
    void PointerShapeChanged(int shape) override;

    void FrameDue();
    void CollectInput();

    com::IUnknown& Identity() { return static_cast<vandrel::_UserControl1&>(*this); }

    // A typed accessor of either dual interface, through its dispatch table.
    template<typename Table, typename Value>
    com::HRESULT GetProperty(const Table&, com::DISPID, Value* value);
    template<typename Table, typename Value>
    com::HRESULT PutProperty(const Table&, com::DISPID, Value value);

    com::EventConnectionPoint m_events { Identity(), vandrel::DIID___UserControl1 };
    com::EventConnectionPoint m_editingEvents { Identity(), vandrel::DIID___UserControl1Editing };
    com::PropertyNotifyConnectionPoint m_notify { Identity() };
    com::ComPtr<com::IEmbeddingSite> m_site;
    com::ComPtr<com::ITypeLib> m_typeLibrary;
    // The extent as the container gave it: the surface keeps floats, which
    // cannot hold every LONG.
    com::LONG m_widthTwips = static_cast<com::LONG>(UserControl1::DesignWidth);
    com::LONG m_heightTwips = static_cast<com::LONG>(UserControl1::DesignHeight);
    UserControl1 m_control;
    // The frame DrawChanged last drew, and the one it builds next; reused,
    // so a frame does not allocate.
    framework::DisplayList m_frames[2];
    bool m_frameKept = false;
    std::vector<framework::PixelRect> m_damage;
    // The frame GetFrame gave out last (and Draw drew).
    framework::DisplayList m_frame;
    // Builds the next frame into m_frames[1] and what it changes since the
    // one drawn into m_damage.
    void BuildChanges(double scale, bool whole, size_t capacity);
    // The frame at a scale with the site's system colours.
    void BuildFrame(double scale, framework::DisplayList& list);
};

// The class factory's create function: a new, initialized UserControl1
// answering `iid`. A run-time error of Initialize is 0x800A0000 | number.
com::HRESULT CreateUserControl1(const com::IID& iid, void** object);

// The type library `Vandrel` 1.0 as data: `_UserControl1` from the property
// table, the event interface `__UserControl1` and the class.
com::TypeLibraryData UserControl1TypeLibrary();

// The type library `VandrelEditing` 1.0: `_UserControl1Editing` from the
// editing property table and the event interface `__UserControl1Editing`.
// A library of its own, so that `Vandrel` stays as it is.
com::TypeLibraryData UserControl1EditingTypeLibrary();

}
