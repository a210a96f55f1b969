// A dummy in-process server: one class with two properties, registered and
// created the way a control library is.

#include "framework/com/dispatch.h"
#include "framework/com/export.h"
#include "framework/com/server.h"
#include "framework/error.h"

using namespace vandrel::com;

namespace {

// Builds a small component library for tests to load, with the four entry points a COM client
// expects. Each of them except the unload query passes the same registration record to shared
// server code, which creates or registers the class described there. The object itself answers
// IDispatch through a static property table, so names and calls are resolved in one place for all
// instances.
constexpr CLSID DummyClassId = MakeGuid("{6F0B5A40-2C5E-4B7A-9D3E-5B1C0D2E7A11}");
constexpr IID DummyInterfaceId = MakeGuid("{6F0B5A41-2C5E-4B7A-9D3E-5B1C0D2E7A11}");
constexpr IID DummyEventsId = MakeGuid("{6F0B5A42-2C5E-4B7A-9D3E-5B1C0D2E7A11}");
constexpr GUID DummyLibraryId = MakeGuid("{6F0B5A43-2C5E-4B7A-9D3E-5B1C0D2E7A11}");

class Dummy final : public Object<IDispatch> {
public:
    // Backs the "Value" property; a new object reads 3 until a caller sets it.
    SHORT value = 3;

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        // Zero tells callers that there is no type information, in line with GetTypeInfo below, so
        // they have to go through GetIDsOfNames.
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        // The output is cleared even on failure, so the caller is not left with a stale pointer.
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return Properties().GetIDsOfNames(iid, names, count, ids);
    }
    HRESULT Invoke(DISPID member, const IID& iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
        EXCEPINFO* exception, UINT* argumentError) override
    {
        // The dispatch table is shared by all objects, so the instance to act on is passed in with
        // every call.
        return Properties().Invoke(*this, member, iid, flags, parameters, result, exception, argumentError);
    }

private:
    // Only declared here: the definition needs the property table, whose accessors use the
    // finished class.
    static const PropertyDispatch<Dummy>& Properties();
};

// "Value" can be read and written. The getter of "Broken" always throws, which gives tests an
// error that has to travel out through Invoke, and its null in the last place means it has no
// setter.
const vandrel::framework::PropertyEntry<Dummy> DummyProperties[] = {
    { "Value", 1, vandrel::framework::PropertyType::Integer, "",
        [](Dummy& dummy) { return vandrel::framework::PropertyValue::OfInteger(dummy.value); },
        [](Dummy& dummy, const vandrel::framework::PropertyValue& value) { dummy.value = value.integer; } },
    { "Broken", 2, vandrel::framework::PropertyType::Integer, "",
        [](Dummy&) -> vandrel::framework::PropertyValue { throw vandrel::framework::RuntimeError(vandrel::framework::ErrorNumber::Overflow, "Overflow"); },
        nullptr },
};

const PropertyDispatch<Dummy>& Dummy::Properties()
{
    // Built once, on first use, and then shared for as long as the library is loaded.
    static const PropertyDispatch<Dummy> dispatch(DummyProperties, u"VandrelTest");
    return dispatch;
}

// The single record behind creating, registering and unregistering, so what is registered cannot
// drift from what is created.
const ServerRegistration& Registration()
{
    // Designated initialisers must follow the order in which the fields are declared.
    static const ServerRegistration server {
        .projectName = "VandrelTest",
        .description = "VandrelTest",
        .helpDirectory = {},
        .typeLibraryId = DummyLibraryId,
        .typeLibraryVersion = { 1, 0 },
        .classes = { {
            .name = "Dummy",
            .classId = DummyClassId,
            .defaultInterface = DummyInterfaceId,
            .eventInterface = DummyEventsId,
            .hasEvents = true,
            .miscStatus = 131473,
            .toolboxBitmap = 30000,
            .create = CreateInstanceOf<Dummy>,
        } },
        .interfaces = { { DummyInterfaceId, "_Dummy" }, { DummyEventsId, "__Dummy" } },
        .version = { .fileVersion = "1.0.0.0", .productName = "VandrelTest" },
    };
    return server;
}

}

extern "C" {

VANDREL_EXPORT HRESULT DllGetClassObject(const CLSID& classId, const IID& iid, void** object)
{
    return DllGetClassObjectFor(Registration(), classId, iid, object);
}

VANDREL_EXPORT HRESULT DllCanUnloadNow()
{
    // Asks the module-wide state, not the registration, because the answer concerns the whole
    // library.
    return Module::CanUnloadNow();
}

VANDREL_EXPORT HRESULT DllRegisterServer()
{
    // The address of a function inside this library identifies the library itself, as opposed to
    // the program that loaded it.
    return DllRegisterServerFor(Registration(), reinterpret_cast<const void*>(&DllRegisterServer));
}

VANDREL_EXPORT HRESULT DllUnregisterServer()
{
    return DllUnregisterServerFor(Registration(), reinterpret_cast<const void*>(&DllUnregisterServer));
}
}
