#pragma once

// The component model's interfaces as abstract classes.
//
// Binary contract: on Linux x86-64 a C++ object with virtual functions starts
// with a pointer to its table of function addresses, entries in declaration
// order, base interface first (Itanium C++ ABI), and calls pass `this` as the
// first argument (System V AMD64 convention). Every module of a process
// agrees on this layout and this one calling convention, so these classes
// are the interfaces: declare no other virtual functions in them and
// no virtual destructor (it would add table entries). Objects are destroyed
// through Release, never through an interface pointer.
//
// Each interface names its identifier (InterfaceId) and the interface it
// extends (Base), which QueryInterface implementations use.

#include "framework/com/guid.h"
#include "framework/com/variant.h"

namespace vandrel::com {

struct ITypeInfo;
struct IConnectionPoint;
struct IConnectionPointContainer;

struct IUnknown {
    static constexpr IID InterfaceId = IID_IUnknown;

    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    static constexpr IID InterfaceId = IID_IClassFactory;
    using Base = IUnknown;

    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IDispatch : IUnknown {
    static constexpr IID InterfaceId = IID_IDispatch;
    using Base = IUnknown;

    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const IID& iid, LCID locale, WORD flags, DISPPARAMS* parameters,
        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID InterfaceId = IID_IEnumConnections;
    using Base = IUnknown;

    virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID InterfaceId = IID_IEnumConnectionPoints;
    using Base = IUnknown;

    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID InterfaceId = IID_IConnectionPointContainer;
    using Base = IUnknown;

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID InterfaceId = IID_IConnectionPoint;
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

// Told by an object when one of its bindable properties changed.
struct IPropertyNotifySink : IUnknown {
    static constexpr IID InterfaceId = IID_IPropertyNotifySink;
    using Base = IUnknown;

    virtual HRESULT OnChanged(DISPID property) = 0;
    // S_OK lets the change happen, S_FALSE vetoes it.
    virtual HRESULT OnRequestEdit(DISPID property) = 0;

protected:
    ~IPropertyNotifySink() = default;
};

struct IErrorLog : IUnknown {
    static constexpr IID InterfaceId = IID_IErrorLog;
    using Base = IUnknown;

    virtual HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* exception) = 0;

protected:
    ~IErrorLog() = default;
};

// Named values a container keeps for an object in its own documents.
struct IPropertyBag : IUnknown {
    static constexpr IID InterfaceId = IID_IPropertyBag;
    using Base = IUnknown;

    // On entry value->vt names the wanted type (VT_EMPTY: as stored).
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersist : IUnknown {
    static constexpr IID InterfaceId = IID_IPersist;
    using Base = IUnknown;

    virtual HRESULT GetClassID(CLSID* classId) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistPropertyBag : IPersist {
    static constexpr IID InterfaceId = IID_IPersistPropertyBag;
    using Base = IPersist;

    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

}
