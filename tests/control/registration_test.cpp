// Vandrel.ocx registering itself, a container creating the control by name
// through the registry and the class loader, and unregistering, which
// removes exactly what registering wrote. Links the null container, not the
// control.

#include "framework/com/class_loader.h"
#include "framework/com/runtime.h"
#include "hosts/null/null_container.h"
#include "tests/framework/com/test_objects.h"
#include "vandrel/Vandrel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

using namespace vandrel::com;
using vandrel::com::testing::ScopedEnvironment;

namespace {

std::string LibraryPath()
{
    return std::filesystem::canonical(VANDREL_OCX).string();
}

// Loads the library as a setup tool does and calls one of its exports.
HRESULT CallExport(const char* name)
{
    void* library = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return E_FAIL;
    auto function = reinterpret_cast<DllRegisterServerFunction>(::dlsym(library, name));
    HRESULT result = function ? function() : E_FAIL;
    ::dlclose(library);
    return result;
}

// Each test has a registry file of its own beside the one the test run
// names, so tests running side by side never share one.
std::string RegistryPathForThisTest()
{
    const char* base = std::getenv("VANDREL_REGISTRY");
    std::string path = (base ? std::string(base)
                             : (std::filesystem::temp_directory_path() / "vandrel-automation-registry.json").string())
        + "."
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove(path);
    return path;
}

// The files a test wrote are removed with it.
struct RemovedAfterwards {
    std::string path;
    ~RemovedAfterwards()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path + ".lock", ignored);
    }
};

class Registration : public ::testing::Test {
protected:
    Registry Load()
    {
        auto registry = Registry::Load(m_path);
        EXPECT_TRUE(registry) << registry.Error();
        return registry ? std::move(registry.Value()) : Registry();
    }

    std::string m_path = RegistryPathForThisTest();
    RemovedAfterwards m_cleanup { m_path };
    ScopedEnvironment m_registry { "VANDREL_REGISTRY", m_path.c_str() };
};

TEST_F(Registration, RegistersTheClassWithItsSettingsAndRemovesExactlyThat)
{
    // Someone else's library, registered before.
    ASSERT_TRUE(UpdateRegistry(m_path, [](Registry& registry) -> Result<void> {
        const std::string library = "/opt/other/Other.ocx";
        const GUID typeLibrary = MakeGuid("{0A1B2C3D-0000-4000-8000-000000000002}");
        ClassRegistration other;
        other.progId = "Other.Widget";
        other.classId = MakeGuid("{0A1B2C3D-0000-4000-8000-000000000001}");
        other.library = library;
        if (auto result = registry.RegisterClass(other); !result)
            return result;
        if (auto result = registry.RegisterTypeLibrary({ typeLibrary, { 2, 1 }, "Other", library }); !result)
            return result;
        return registry.RegisterInterface(
            { MakeGuid("{0A1B2C3D-0000-4000-8000-000000000003}"), "_Widget", typeLibrary, { 2, 1 }, library });
    }));
    std::string before = Load().Serialize();

    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    Registry registry = Load();
    auto entry = registry.FindClass("vandrel.usercontrol1");
    ASSERT_TRUE(entry) << "class lookup by name, without case";
    EXPECT_EQ(entry->progId, vandrel::ProgId);
    EXPECT_EQ(entry->classId, vandrel::CLSID_UserControl1);
    EXPECT_EQ(entry->library, LibraryPath());
    EXPECT_EQ(entry->threadingModel, "Apartment");
    EXPECT_EQ(entry->kind, "control");
    EXPECT_EQ(entry->miscStatus, 131473u);
    EXPECT_EQ(entry->toolboxBitmap, 30000);
    EXPECT_EQ(entry->defaultInterface, vandrel::IID__UserControl1);
    EXPECT_EQ(entry->eventInterface, vandrel::DIID___UserControl1);
    EXPECT_EQ(entry->typeLibrary, vandrel::LIBID_Vandrel);
    EXPECT_EQ(entry->typeLibraryVersion, (Version { 1, 0 }));
    ASSERT_TRUE(registry.FindClass("{01F93216-D2B6-4565-93CA-0CCB575133D7}"));

    auto typeLibrary = registry.FindTypeLibrary(vandrel::LIBID_Vandrel, { 1, 0 });
    ASSERT_TRUE(typeLibrary);
    EXPECT_EQ(typeLibrary->name, "Vandrel");
    EXPECT_EQ(typeLibrary->library, LibraryPath());
    auto dual = registry.FindInterface(vandrel::IID__UserControl1);
    auto events = registry.FindInterface(vandrel::DIID___UserControl1);
    ASSERT_TRUE(dual && events);
    EXPECT_EQ(dual->name, "_UserControl1");
    EXPECT_EQ(events->name, "__UserControl1");
    EXPECT_EQ(registry.Classes().size(), 2u);

    // Registering again replaces; unregistering leaves the registry as it was.
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(Load().Classes().size(), 2u);
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    EXPECT_EQ(Load().Serialize(), before);
}

TEST_F(Registration, AContainerCreatesTheControlByName)
{
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    {
        vandrel::container::NullContainer container;
        auto error = container.Embed(vandrel::ProgId);
        ASSERT_FALSE(error) << error->message;
        ComPtr<vandrel::_UserControl1> control;
        ASSERT_EQ(container.Connection().control.As(control), S_OK);
        SHORT count = 0;
        ASSERT_EQ(control->get_EQ_Number(&count), S_OK);
        EXPECT_EQ(count, 6);
        EXPECT_TRUE(IsLibraryLoaded(LibraryPath()));
        EXPECT_EQ(FreeUnusedLibraries(), 0u) << "unloaded while the control is alive";
    }
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
    EXPECT_FALSE(IsLibraryLoaded(LibraryPath()));

    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    vandrel::container::NullContainer container;
    auto missing = container.Embed(vandrel::ProgId);
    EXPECT_TRUE(missing);
}

}

#if defined(VANDREL_QT_MANIFEST_FILE)
// The manifest the Qt container reads where the registry names no class
// names it as registering the library writes it, and the library beside it.
TEST_F(Registration, TheQtContainersManifestNamesTheRegisteredClass)
{
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    auto registered = Load().FindClass(vandrel::ProgId);
    ASSERT_TRUE(registered);
    auto manifest = Registry::LoadManifest(VANDREL_QT_MANIFEST_FILE);
    ASSERT_TRUE(manifest) << manifest.Error();
    auto named = manifest->FindClass(vandrel::ProgId);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->progId, registered->progId);
    EXPECT_EQ(named->classId, registered->classId);
    EXPECT_EQ(named->eventInterface, registered->eventInterface);
    EXPECT_EQ(std::filesystem::canonical(named->library), std::filesystem::canonical(registered->library));
}
#endif
