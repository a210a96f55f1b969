// A library registering itself and a container loading it: DllRegisterServer
// through the framework, creation by ProgID or class id through dlopen,
// calls across the two modules, unloading, and what can go wrong.

#include "framework/com/class_loader.h"
#include "framework/com/runtime.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <sys/stat.h>

using namespace vandrel::com;
using vandrel::com::testing::ScopedEnvironment;
using vandrel::com::testing::TemporaryDirectory;

namespace {

constexpr CLSID DummyClassId = MakeGuid("{6F0B5A40-2C5E-4B7A-9D3E-5B1C0D2E7A11}");
constexpr GUID DummyLibraryId = MakeGuid("{6F0B5A43-2C5E-4B7A-9D3E-5B1C0D2E7A11}");

// The canonical path is absolute and free of symbolic links. Tests compare it with the registered
// path and pass it to IsLibraryLoaded, so one spelling has to serve throughout. canonical throws
// if the server has not been built.
std::string ServerPath()
{
    return std::filesystem::canonical(VANDREL_TEST_SERVER).string();
}

// Loads the server as a setup tool does and calls one of its exports.
HRESULT CallExport(const char* name)
{
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of the call. RTLD_LOCAL
    // keeps the server's symbols from serving libraries loaded later.
    void* library = ::dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return E_FAIL;
    // One function type does for both exports the tests name, DllRegisterServer and
    // DllUnregisterServer. A name that is not exported gives a null pointer and so E_FAIL.
    auto function = reinterpret_cast<DllRegisterServerFunction>(::dlsym(library, name));
    HRESULT result = function ? function() : E_FAIL;
    ::dlclose(library);
    return result;
}

class ClassLoading : public ::testing::Test {
protected:
    // Runs after the members below are built, so VANDREL_REGISTRY is already set when the server
    // registers itself. Every test in this fixture therefore starts with the server registered.
    void SetUp() override { ASSERT_EQ(CallExport("DllRegisterServer"), S_OK); }

    // Reads the registry file anew on each call; a Registry obtained earlier is a copy in memory
    // that the tests reload after a change. A failed load is recorded and yields an empty
    // registry, so the caller's own lookups then fail too.
    Registry Load()
    {
        auto registry = Registry::Load(m_registryPath);
        EXPECT_TRUE(registry) << registry.Error();
        return registry ? std::move(registry.Value()) : Registry();
    }

    // The order of these three members matters: the path is built from the directory, and the
    // environment variable from the path. They are destroyed in reverse, so the directory goes
    // last.
    TemporaryDirectory m_directory;
    std::filesystem::path m_registryPath = m_directory / "registry.json";
    ScopedEnvironment m_registry { "VANDREL_REGISTRY", m_registryPath.c_str() };
};

TEST_F(ClassLoading, ALibraryRegistersItselfUnderItsAbsolutePath)
{
    Registry registry = Load();
    auto entry = registry.FindClass("VandrelTest.Dummy");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->classId, DummyClassId);
    EXPECT_EQ(entry->library, ServerPath());
    EXPECT_EQ(entry->threadingModel, "Apartment");
    EXPECT_EQ(entry->kind, "control");
    EXPECT_EQ(entry->miscStatus, 131473u);
    EXPECT_EQ(entry->toolboxBitmap, 30000);
    EXPECT_TRUE(entry->eventInterface);
    EXPECT_EQ(entry->typeLibrary, DummyLibraryId);
    auto library = registry.FindTypeLibrary(DummyLibraryId, { 1, 0 });
    ASSERT_TRUE(library);
    EXPECT_EQ(library->name, "VandrelTest");
    EXPECT_EQ(registry.Interfaces().size(), 2u);

    // Registering again changes nothing; unregistering removes it all.
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    // One class after two registrations: the second replaced the first entry and did not add to
    // it.
    EXPECT_EQ(Load().Classes().size(), 1u);
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    registry = Load();
    EXPECT_TRUE(registry.Classes().empty());
    EXPECT_TRUE(registry.TypeLibraries().empty());
    EXPECT_TRUE(registry.Interfaces().empty());
}

TEST_F(ClassLoading, CreatesInstancesAndCallsAcrossModules)
{
    Registry registry = Load();
    // Taken before anything is created, so the later comparison shows that an object made in the
    // server leaves this module's count alone.
    LONG ownObjects = Module::ObjectCount();
    {
        // The ProgID was registered as VandrelTest.Dummy; the odd capitals show that lookup
        // ignores case.
        auto instance = CreateInstance(registry, "vandreltest.DUMMY");
        ASSERT_TRUE(instance) << instance.Error();
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(instance->As(dispatch), S_OK);
        // The library counts its own objects, not ours.
        EXPECT_EQ(Module::ObjectCount(), ownObjects);

        // GetIDsOfNames takes pointers to writable text, hence a string variable and not a
        // literal.
        std::u16string name = u"value";
        LPOLESTR names[] = { name.data() };
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        Variant text = Variant::String(u"17");
        // A property put passes the new value as a named argument whose id is DISPID_PROPERTYPUT,
        // so the parameters hold one argument and one named id.
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS put { &text, &putId, 1, 1 };
        ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
        Variant result;
        DISPPARAMS none { nullptr, nullptr, 0, 0 };
        ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
        // The text "17" went in and a 16-bit integer 17 comes out, so the value was converted on
        // the way into the property.
        EXPECT_EQ(result.vt, VT_I2);
        EXPECT_EQ(result.iVal, 17);

        // Strings the library allocated are freed here: one runtime serves both.
        EXCEPINFO exception {};
        // Reading member 2 fails on purpose. With DISP_E_EXCEPTION the caller owns the strings in
        // the EXCEPINFO and has to free them, as done below.
        ASSERT_EQ(dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, &exception, nullptr),
            DISP_E_EXCEPTION);
        EXPECT_EQ(BstrView(exception.bstrDescription), u"Overflow");
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);

        auto byClassId = CreateInstance(registry, FormatGuid(DummyClassId));
        ASSERT_TRUE(byClassId) << byClassId.Error();

        // Objects alive: the library stays.
        FreeUnusedLibraries();
        EXPECT_TRUE(IsLibraryLoaded(ServerPath()));
    }
    // The closing brace released instance, dispatch and byClassId, so nothing from the server is
    // alive and it can be unloaded.
    EXPECT_GE(FreeUnusedLibraries(), 1u);
    EXPECT_FALSE(IsLibraryLoaded(ServerPath()));
    // It loads again on demand.
    auto again = CreateInstance(registry, "VandrelTest.Dummy");
    ASSERT_TRUE(again) << again.Error();
    // The object must be gone before the next call, or the library would still be in use and stay
    // loaded.
    again.Value().Reset();
    FreeUnusedLibraries();
}

// A program with the control linked in (the browser's module) names a
// library that is not there: its class objects come from the linked entry
// point and nothing is loaded.
HRESULT linkedStatus = S_OK;
// The entry point is registered as a plain function pointer and cannot carry state, so the test
// steers it through these two globals: the status to fail with, and the real function to forward
// to.
DllGetClassObjectFunction linkedTarget = nullptr;
HRESULT LinkedGetClassObject(const CLSID& classId, const IID& iid, void** object)
{
    if (FAILED(linkedStatus)) {
        *object = nullptr;
        return linkedStatus;
    }
    return linkedTarget(classId, iid, object);
}

TEST_F(ClassLoading, ALinkedLibraryServesItsClassesWithoutLoading)
{
    // This handle keeps the server mapped, and with it the address in linkedTarget, until the
    // dlclose at the end of the test.
    void* server = ::dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(server, nullptr);
    linkedTarget = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(server, "DllGetClassObject"));
    ASSERT_NE(linkedTarget, nullptr);
    // The folder "linked" is never created, so an attempt to load this path could only fail.
    const std::string linked = (m_directory / "linked" / "Dummy.ocx").string();
    RegisterLinkedLibrary(linked, &LinkedGetClassObject);

    // Copies the registered entry while the temporary registry still exists, then changes only the
    // library path; class id and the rest stay as the server wrote them.
    ClassRegistration entry = *Load().FindClass("VandrelTest.Dummy");
    entry.library = linked;
    {
        // The inner block releases the factory and the instance, whose code lives in the server,
        // before the server is closed.
        auto factory = GetClassObject(entry);
        ASSERT_TRUE(factory) << factory.Error();
        ComPtr<IUnknown> instance;
        EXPECT_EQ(factory.Value()->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid()), S_OK);
        EXPECT_TRUE(instance);
    }
    EXPECT_FALSE(IsLibraryLoaded(linked));

    // From here the linked entry point refuses, which has to surface as an error from
    // GetClassObject and not as an empty factory.
    linkedStatus = CLASS_E_CLASSNOTAVAILABLE;
    auto refused = GetClassObject(entry);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.Error().find("no class object"), std::string::npos) << refused.Error();
    // The status is a global, so it is put back for whatever uses the entry point next.
    linkedStatus = S_OK;
    ::dlclose(server);
}

TEST_F(ClassLoading, ReportsWhatCannotBeLoaded)
{
    Registry registry = Load();
    auto unknown = CreateInstance(registry, "VandrelTest.Nothing");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.Error().find("not registered"), std::string::npos);

    // One valid entry serves all the cases below; each row overwrites its library and class id.
    ClassRegistration entry = *registry.FindClass("VandrelTest.Dummy");
    // dlopen would wait on a FIFO for a writer.
    const auto fifo = m_directory / "fifo.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto folder = m_directory / "folder.so";
    std::filesystem::create_directory(folder);
    // Each row fails at a different step. The runtime library is a real one that loads but lacks
    // the export, and DummyLibraryId is a well-formed GUID that names a type library, not a class.
    const struct {
        const char* name;
        std::string library;
        CLSID classId;
        const char* mentions;
    } cases[] = {
        { "relative path", "vandrel_com_test_server.so", DummyClassId, "not absolute" },
        { "missing file", (m_directory / "absent.so").string(), DummyClassId, "cannot load" },
        { "no DllGetClassObject", std::filesystem::canonical(VANDREL_RUNTIME_LIBRARY).string(), DummyClassId, "does not export DllGetClassObject" },
        { "class the library does not serve", ServerPath(), DummyLibraryId, "no class object" },
        { "a FIFO", fifo.string(), DummyClassId, "not a regular file" },
        { "a folder", folder.string(), DummyClassId, "not a regular file" },
    };
    for (const auto& row : cases) {
        entry.library = row.library;
        entry.classId = row.classId;
        auto factory = GetClassObject(entry);
        ASSERT_FALSE(factory) << row.name;
        EXPECT_NE(factory.Error().find(row.mentions), std::string::npos) << row.name << ": " << factory.Error();
    }

    // A file that is not a library.
    std::ofstream(m_directory / "garbage.so") << "not an ELF file";
    // This is a regular file, so it gets past the check that stops the FIFO and the folder and
    // fails only when it is loaded.
    entry.library = (m_directory / "garbage.so").string();
    auto garbage = GetClassObject(entry);
    ASSERT_FALSE(garbage);
    EXPECT_NE(garbage.Error().find("cannot load"), std::string::npos);
    FreeUnusedLibraries();
}

}
