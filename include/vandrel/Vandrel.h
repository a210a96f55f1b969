#pragma once

// The public contract of the Vandrel control library: identifiers, the dual
// automation interface `_UserControl1` and the dispatch identifiers of its
// properties and events. A client needs this header, the component-model
// headers it includes and the runtime library; it reaches the control
// through the exports of Vandrel.ocx or the registry.

#include "framework/com/embedding.h"
#include "framework/com/interfaces.h"
#include "vandrel/Members.h"

namespace Vandrel {

using namespace framework::com;

// Fixed once; never change them.
inline constexpr GUID LIBID_Vandrel = MakeGuid("{874B5677-64FF-4667-B749-571988F17A87}");
inline constexpr GUID CLSID_UserControl1 = MakeGuid("{01F93216-D2B6-4565-93CA-0CCB575133D7}");
inline constexpr IID IID__UserControl1 = MakeGuid("{346D15E1-D59F-4DB3-8DF5-50B9C033A511}");
inline constexpr IID DIID___UserControl1 = MakeGuid("{B666D0C5-6851-4E56-B0DA-04583F6C1D9C}");

inline constexpr char ProgId[] = "Vandrel.UserControl1";

// The C++ type of each value type of the lists.
namespace ValueTypes {
using Integer = SHORT;
using Single = float;
using Boolean = VARIANT_BOOL;
using Color = OLE_COLOR;
}

namespace Dispid {
#define VANDREL_DISPID(Name, Id, ...) inline constexpr DISPID Name = Id;
VANDREL_PROPERTIES(VANDREL_DISPID)
VANDREL_EVENTS(VANDREL_DISPID)
#undef VANDREL_DISPID
}

// The dual interface: IDispatch, then a get (value through the final
// out-parameter) and a put accessor for each property, in list order.
struct _UserControl1 : IDispatch {
    static constexpr IID InterfaceId = IID__UserControl1;
    using Base = IDispatch;

#define VANDREL_ACCESSORS(Name, Id, Type, ...)                            \
    virtual HRESULT get_##Name(ValueTypes::Type* value) = 0; \
    virtual HRESULT put_##Name(ValueTypes::Type value) = 0;
    VANDREL_PROPERTIES(VANDREL_ACCESSORS)
#undef VANDREL_ACCESSORS

protected:
    ~_UserControl1() = default;
};

}

// The library's exports, with C linkage.
extern "C" {
framework::com::HRESULT DllCanUnloadNow();
framework::com::HRESULT DllGetClassObject(const framework::com::GUID& clsid, const framework::com::IID& iid, void** object);
framework::com::HRESULT DllRegisterServer();
framework::com::HRESULT DllUnregisterServer();
}
