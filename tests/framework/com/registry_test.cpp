// The registry file: round trips, atomic replacement that keeps what it
// does not know, unregistration of exactly one library's entries, the
// location rules and files that are not registries.

#include "framework/com/registry.h"
#include "framework/com/class_loader.h"
#include "test_objects.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vandrel::com;
using vandrel::com::testing::ScopedEnvironment;
using vandrel::com::testing::TemporaryDirectory;

namespace {

// Tests the JSON file that records classes, type libraries and interfaces together with the
// library that provides each. Some cases work on a Registry in memory; others go through Load,
// LoadManifest and Save in a temporary directory. UpdateRegistry joins these steps: it loads the
// file, lets a callback change it and replaces the file only if the callback succeeds, holding a
// lock file meanwhile. Several tests write these same GUIDs as text inside JSON, so the constants
// and those strings must change together.
constexpr CLSID ControlClass = MakeGuid("{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}");
constexpr CLSID OtherClass = MakeGuid("{7A1B2C3D-0002-4E5F-8A9B-0C1D2E3F4A5B}");
constexpr GUID LibraryId = MakeGuid("{7A1B2C3D-0003-4E5F-8A9B-0C1D2E3F4A5B}");
constexpr IID DefaultInterface = MakeGuid("{7A1B2C3D-0004-4E5F-8A9B-0C1D2E3F4A5B}");

// Builds a complete registration that differs between calls only in its library path. Two results
// therefore count as the same class; a test that needs a second class must change both progId and
// classId.
ClassRegistration Control(const std::string& library = "/opt/vandrel/Vandrel.ocx")
{
    ClassRegistration registration;
    registration.progId = "Vandrel.UserControl1";
    registration.classId = ControlClass;
    registration.library = library;
    registration.miscStatus = 131473;
    registration.toolboxBitmap = 30000;
    registration.defaultInterface = DefaultInterface;
    registration.typeLibrary = LibraryId;
    return registration;
}

// Reads in binary mode so that comparisons before and after an update are byte for byte. A file
// that cannot be opened yields an empty string.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the raw text without going through Registry, which lets tests plant malformed files. It
// does not create folders, so the parent must exist.
void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Registry, RoundTripsThroughItsFile)
{
    TemporaryDirectory directory;
    // The "nested" folder does not exist yet. Loading must treat that as an empty registry, and
    // saving must create the folder.
    auto path = directory / "nested" / "registry.json";
    auto registry = Registry::Load(path);
    ASSERT_TRUE(registry) << registry.Error();
    EXPECT_TRUE(registry->Classes().empty());

    ASSERT_TRUE(registry->RegisterClass(Control()));
    ASSERT_TRUE(registry->RegisterTypeLibrary({ LibraryId, { 1, 0 }, "Vandrel", "/opt/vandrel/Vandrel.ocx" }));
    ASSERT_TRUE(registry->RegisterInterface({ DefaultInterface, "_UserControl1", LibraryId, { 1, 0 }, "/opt/vandrel/Vandrel.ocx" }));
    auto saved = registry->Save(path);
    ASSERT_TRUE(saved) << saved.Error();

    auto loaded = Registry::Load(path);
    ASSERT_TRUE(loaded) << loaded.Error();
    // A ProgID in either case and the class id in its text form all lead to the same entry.
    for (std::string name : { std::string("Vandrel.UserControl1"), std::string("vandrel.usercontrol1"), FormatGuid(ControlClass) }) {
        auto found = loaded->FindClass(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->classId, ControlClass);
        EXPECT_EQ(found->library, "/opt/vandrel/Vandrel.ocx");
        // Control() sets neither the threading model, the kind nor the type library version, so
        // these expectations pin the defaults after a round trip.
        EXPECT_EQ(found->threadingModel, "Apartment");
        EXPECT_EQ(found->kind, "control");
        EXPECT_EQ(found->miscStatus, 131473u);
        EXPECT_EQ(found->toolboxBitmap, 30000);
        EXPECT_EQ(found->defaultInterface, DefaultInterface);
        // An interface that was never set must come back as absent.
        EXPECT_FALSE(found->eventInterface);
        EXPECT_EQ(found->typeLibrary, LibraryId);
        EXPECT_EQ(found->typeLibraryVersion, (Version { 1, 0 }));
    }
    EXPECT_FALSE(loaded->FindClass("Vandrel.UserControl2"));
    EXPECT_FALSE(loaded->FindClass(OtherClass));
    auto library = loaded->FindTypeLibrary(LibraryId, { 1, 0 });
    ASSERT_TRUE(library);
    EXPECT_EQ(library->name, "Vandrel");
    // The version is part of the lookup: the library is registered as 1.0, so asking for 2.0 finds
    // nothing.
    EXPECT_FALSE(loaded->FindTypeLibrary(LibraryId, { 2, 0 }));
    ASSERT_TRUE(loaded->FindInterface(DefaultInterface));
    EXPECT_EQ(loaded->FindInterface(DefaultInterface)->name, "_UserControl1");
}

TEST(Registry, ReplacesByIdOrProgIdAndRefusesRelativePaths)
{
    Registry registry;
    ASSERT_TRUE(registry.RegisterClass(Control("/old/Vandrel.ocx")));
    ClassRegistration renamed = Control("/new/Vandrel.ocx");
    // The same ProgID in another case, under a different class id, still counts as the same
    // registration and takes the old one's place.
    renamed.progId = "VANDREL.USERCONTROL1";
    renamed.classId = OtherClass;
    ASSERT_TRUE(registry.RegisterClass(renamed));
    ASSERT_EQ(registry.Classes().size(), 1u);
    EXPECT_EQ(registry.Classes()[0].library, "/new/Vandrel.ocx");

    // The explicit length of 4 keeps the NUL inside the last string; without it the path would end
    // at "/a". That path is absolute and is refused for the NUL alone.
    for (std::string path : { std::string("Vandrel.ocx"), std::string("./Vandrel.ocx"), std::string(), std::string("/a\0b", 4) }) {
        auto refused = registry.RegisterClass(Control(path));
        EXPECT_FALSE(refused) << path;
    }
    EXPECT_FALSE(registry.RegisterTypeLibrary({ LibraryId, { 1, 0 }, "Vandrel", "lib/Vandrel.ocx" }));
    // The byte 0xFF cannot occur in UTF-8, so this path could not be stored as JSON text.
    EXPECT_FALSE(registry.RegisterClass(Control("/opt/\xff.ocx")));
    // None of the refused registrations may disturb the entry already there.
    EXPECT_EQ(registry.Classes()[0].library, "/new/Vandrel.ocx");
}

TEST(Registry, SavingReplacesTheFileAndKeepsWhatItDoesNotKnow)
{
    TemporaryDirectory directory;
    auto path = directory / "registry.json";
    Write(path, R"({
      "comment": "kept",
      "classes": [
        { "progId": "Other.Thing", "classId": "{7A1B2C3D-0002-4E5F-8A9B-0C1D2E3F4A5B}",
          "library": "/opt/other/other.so", "futureField": [1, 2, 3] }
      ],
      "services": { "also": "kept" }
    })");
    std::string before = Contents(path);
    // A reader that opened the old file keeps reading the old file.
    int reader = ::open(path.c_str(), O_RDONLY);
    // This descriptor refers to the file as it was before the update, whatever its name points to
    // later.
    ASSERT_GE(reader, 0);

    auto update = UpdateRegistry(path, [](Registry& registry) { return registry.RegisterClass(Control()); });
    ASSERT_TRUE(update) << update.Error();

    std::string old(before.size(), '\0');
    // If the update rewrote the file in place, this read would see new or cut-off content. Getting
    // the old bytes shows that a new file took over the name.
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), static_cast<ssize_t>(before.size()));
    ::close(reader);
    EXPECT_EQ(old, before);

    std::string after = Contents(path);
    // Unknown data has to survive at three depths: a top-level key, a field inside a class entry
    // and a whole section.
    EXPECT_NE(after.find("\"comment\": \"kept\""), std::string::npos);
    EXPECT_NE(after.find("\"futureField\""), std::string::npos);
    EXPECT_NE(after.find("\"also\": \"kept\""), std::string::npos);
    auto loaded = Registry::Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->FindClass("Other.Thing"));
    EXPECT_TRUE(loaded->FindClass("Vandrel.UserControl1"));

    // No temporary file is left behind, and a failing change saves nothing.
    auto failing = UpdateRegistry(path, [](Registry& registry) -> Result<void> {
        (void)registry.RegisterClass(Control("/elsewhere/Vandrel.ocx"));
        // The callback has already changed the registry in memory when it fails, so the file stays
        // intact only because nothing is saved after a failure.
        return Failure { "changed my mind" };
    });
    EXPECT_FALSE(failing);
    EXPECT_EQ(Contents(path), after);
    // The lock file may stay beside the registry; any other name would be a leftover of the save.
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry.json" || name == "registry.json.lock") << name;
    }
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The file was first created by Write, so 0644 relies on the test running under a umask of
    // 022.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(Registry, AnUpdateKeepsTheFilesModeAndAFailedSaveTheOldFile)
{
    TemporaryDirectory directory;
    auto path = directory / "registry.json";
    Write(path, "{}");
    // Narrower than the usual mode of a new file, so a replacement that widened access would show.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(UpdateRegistry(path, [](Registry& registry) { return registry.RegisterClass(Control()); }));
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask 07777 also covers the set-id and sticky bits, not only the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A registry that no longer fits the disk is not saved at all.
    std::string before = Contents(path);
    // The size limit applies to a whole process, so the attempt runs in a child. It allows 100
    // bytes more than the present file, while the added entry holds a path of over 4000
    // characters, so the write is bound to fail partway.
    int child = vandrel::testing::InChildWithFileSizeLimit(before.size() + 100, [&] {
        auto update = UpdateRegistry(path, [](Registry& registry) -> Result<void> {
            ClassRegistration other = Control("/opt/other/" + std::string(4000, 'x') + ".ocx");
            other.progId = "Other.Control";
            other.classId = OtherClass;
            return registry.RegisterClass(other);
        });
        // The child returns 0 only if the update failed and its message carries the system's text
        // for a file that is too large. A failure for another reason counts as 1.
        return !update && update.Error().find("File too large") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    // The partly written data must never have reached the registry's own name.
    EXPECT_EQ(Contents(path), before);
}

TEST(Registry, AnUpdateThroughALinkWritesAndLocksTheLinkedFile)
{
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "data");
    auto real = directory / "data" / "registry.json";
    Write(real, "{}");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    auto link = directory / "link.json";
    // The target is relative to the folder that holds the link, not to the working directory, so
    // an update has to resolve it from there.
    std::filesystem::create_symlink("data/registry.json", link);

    ASSERT_TRUE(UpdateRegistry(link, [](Registry& registry) { return registry.RegisterClass(Control()); }));
    // Replacing the file under the link's name would turn the link into a regular file and leave
    // the real registry unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    auto loaded = Registry::Load(real);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_TRUE(loaded->FindClass("Vandrel.UserControl1"));
    struct stat status;
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // While the file's lock is held, an update through another spelling
    // waits for it.
    int lock = ::open((real.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    // The lock's name is derived from the real file and not from the link. An flock belongs to the
    // open file description, so a second open in this same process has to wait too, and a thread
    // is enough to test it.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Atomic because the other thread sets it while this one reads it.
    std::atomic<bool> done { false };
    std::thread other([&] {
        // A third spelling of the path, through ".." and the link, which must still end at the
        // same lock file.
        auto update = UpdateRegistry(directory / "data" / ".." / "link.json", [](Registry& registry) {
            // Unregister returns the number of entries it removed; anything but the one class
            // makes the callback fail and the update with it.
            return registry.Unregister("/opt/vandrel/Vandrel.ocx", std::array { ControlClass }) == 1 ? Result<void>() : Failure { "not found" };
        });
        EXPECT_TRUE(update) << update.Error();
        done = true;
    });
    // Gives the thread ample time to finish if it ignored the lock. The two checks that follow are
    // only meaningful while the lock is still held here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    EXPECT_TRUE(Registry::Load(real)->FindClass("Vandrel.UserControl1"));
    ::flock(lock, LOCK_UN);
    ::close(lock);
    // The lock has to be released before this join, or the thread would wait for the lock and this
    // one for the thread.
    other.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(Registry::Load(real)->FindClass("Vandrel.UserControl1"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// An entry is removed only if both its library path and its id match what the caller names. The
// return value counts the removed entries across classes, type libraries and interfaces.
TEST(Registry, UnregistersExactlyWhatOneLibraryWrote)
{
    Registry registry;
    ASSERT_TRUE(registry.RegisterClass(Control("/a/Vandrel.ocx")));
    ClassRegistration other = Control("/b/Other.ocx");
    other.progId = "Other.Control";
    other.classId = OtherClass;
    ASSERT_TRUE(registry.RegisterClass(other));
    ASSERT_TRUE(registry.RegisterTypeLibrary({ LibraryId, { 1, 0 }, "Vandrel", "/a/Vandrel.ocx" }));
    ASSERT_TRUE(registry.RegisterInterface({ DefaultInterface, "_UserControl1", LibraryId, { 1, 0 }, "/a/Vandrel.ocx" }));

    // OtherClass is included on purpose: it is registered under /b/Other.ocx and must survive
    // calls that name /a/Vandrel.ocx.
    const GUID ids[] = { ControlClass, OtherClass, LibraryId, DefaultInterface };
    // Another library's ids and another path's entries stay.
    EXPECT_EQ(registry.Unregister("/a/elsewhere.ocx", ids), 0u);
    // The span covers only the first id, so the class goes while the same library's type library
    // and interface stay.
    EXPECT_EQ(registry.Unregister("/a/Vandrel.ocx", std::span(ids, 1)), 1u);
    EXPECT_TRUE(registry.FindTypeLibrary(LibraryId, { 1, 0 }));
    // The class is already gone and OtherClass belongs to another path, which leaves the type
    // library and the interface: 2.
    EXPECT_EQ(registry.Unregister("/a/Vandrel.ocx", ids), 2u);
    EXPECT_FALSE(registry.FindClass(ControlClass));
    EXPECT_FALSE(registry.FindInterface(DefaultInterface));
    EXPECT_TRUE(registry.FindClass("Other.Control"));
}

TEST(Registry, RefusesFilesThatAreNotRegistries)
{
    // The fields of a valid class entry without the surrounding braces. A row adds one bad field
    // to it, so that field is the only thing that can be refused.
    const std::string good = R"("progId": "A.B", "classId": "{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}", "library": "/a.so")";
    // Each row pairs a file's text with a fragment its error must contain. Numeric rows sit just
    // past a limit: 4294967296 is one more than 32 unsigned bits hold, and 65536 one more than 16
    // bits hold. NULs are written as JSON escapes, so they appear only after parsing. The last
    // row's padding alone fills the maximum size, and the characters around it exceed it.
    const struct {
        const char* name;
        std::string text;
        const char* mentions;
    } cases[] = {
        { "garbage", "\x01\x02garbage", "not valid JSON" },
        { "empty file", "", "not valid JSON" },
        { "truncated", "{\"classes\": [", "not valid JSON" },
        { "invalid UTF-8", "{\"x\": \"\xff\"}", "not valid JSON" },
        { "an array", "[]", "not a JSON object" },
        { "classes not an array", R"({"classes": {}})", "\"classes\" is not an array" },
        { "entry not an object", R"({"classes": [7]})", "classes[0] is not an object" },
        { "missing progId", R"({"classes": [{"classId": "{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}", "library": "/a.so"}]})", "\"progId\" is missing" },
        { "progId a number", R"({"classes": [{"progId": 5}]})", "\"progId\" is not a string" },
        { "bad class id", R"({"classes": [{"progId": "A.B", "classId": "{nope}", "library": "/a.so"}]})", "\"classId\" is not a GUID" },
        { "relative library", R"({"classes": [{"progId": "A.B", "classId": "{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}", "library": "a.so"}]})", "not an absolute path" },
        { "negative misc status", "{\"classes\": [{" + good + ", \"miscStatus\": -1}]}", "\"miscStatus\" is not an integer" },
        { "huge misc status", "{\"classes\": [{" + good + ", \"miscStatus\": 4294967296}]}", "\"miscStatus\" is not an integer" },
        { "fractional bitmap", "{\"classes\": [{" + good + ", \"toolboxBitmap\": 1.5}]}", "\"toolboxBitmap\" is not an integer" },
        { "version without minor", R"({"typeLibraries": [{"id": "{7A1B2C3D-0003-4E5F-8A9B-0C1D2E3F4A5B}", "version": "1", "library": "/a.so"}]})", "not a version" },
        { "version too large", R"({"typeLibraries": [{"id": "{7A1B2C3D-0003-4E5F-8A9B-0C1D2E3F4A5B}", "version": "65536.0", "library": "/a.so"}]})", "not a version" },
        { "interface without library", R"({"interfaces": [{"id": "{7A1B2C3D-0004-4E5F-8A9B-0C1D2E3F4A5B}", "typeLibrary": "{7A1B2C3D-0003-4E5F-8A9B-0C1D2E3F4A5B}", "typeLibraryVersion": "1.0"}]})", "\"library\" is missing" },
        { "a NUL in a ProgID", "{\"classes\": [{\"progId\": \"A.B\\u0000C\", \"classId\": \"{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}\", \"library\": \"/a.so\"}]}", "\"progId\" contains a NUL character" },
        { "a NUL in a library", "{\"classes\": [{\"progId\": \"A.B\", \"classId\": \"{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}\", \"library\": \"/a.so\\u0000x\"}]}", "\"library\" contains a NUL character" },
        { "a NUL in an entry's key", "{\"classes\": [{" + good + ", \"progId\\u0000x\": \"C.D\"}]}", "the key \"progId\\u0000x\" contains a NUL character" },
        { "a NUL in a key", "{\"classes\\u0000x\": []}", "the key \"classes\\u0000x\" contains a NUL character" },
        { "a number beyond a double", "{\"classes\": [{" + good + "}, {" + good + ", \"miscStatus\": 1e400}]}", ": classes[1]: \"miscStatus\" holds a number that is out of range" },
        { "deep nesting", std::string(100000, '['), "nests deeper" },
        { "too large", "{\"pad\": \"" + std::string(Registry::MaximumFileSize, ' ') + "\"}", "larger than" },
    };
    TemporaryDirectory directory;
    // The rows reuse one path, each overwriting the last. Besides the reason, every message must
    // name the file, so a user can tell which one to mend.
    for (const auto& row : cases) {
        auto path = directory / "registry.json";
        Write(path, row.text);
        auto loaded = Registry::Load(path);
        ASSERT_FALSE(loaded) << row.name;
        EXPECT_NE(loaded.Error().find(row.mentions), std::string::npos) << row.name << ": " << loaded.Error();
        EXPECT_NE(loaded.Error().find(path.string()), std::string::npos) << row.name;
    }

    // Opening a FIFO for reading normally blocks until a writer appears. No writer ever does here,
    // so the load must refuse it without waiting.
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    auto fifo = Registry::Load(directory / "fifo");
    ASSERT_FALSE(fifo);
    EXPECT_NE(fifo.Error().find("not a regular file"), std::string::npos);
    EXPECT_FALSE(Registry::Load(directory.Path()));

    // A malformed registry is not overwritten by an update either.
    Write(directory / "registry.json", "[]");
    // The callback changes nothing and succeeds, so the failure can only come from loading the
    // file.
    EXPECT_FALSE(UpdateRegistry(directory / "registry.json", [](Registry&) { return Result<void>(); }));
    EXPECT_EQ(Contents(directory / "registry.json"), "[]");
}

// A manifest differs from the registry in its library rule: it gives a bare file name, which is
// resolved against the manifest's own folder. The registry demands an absolute path instead.
TEST(Registry, AManifestNamesLibrariesInItsOwnFolder)
{
    TemporaryDirectory directory;
    auto path = directory / "lib" / "app.manifest.json";
    // Neither the manifest nor its folder exists yet, and that counts as an empty manifest, not as
    // an error.
    auto missing = Registry::LoadManifest(path);
    ASSERT_TRUE(missing) << missing.Error();
    EXPECT_TRUE(missing->Classes().empty());

    std::filesystem::create_directories(path.parent_path());
    Write(path, R"({"classes": [{"progId": "Vandrel.UserControl1", "classId": "{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}",
        "eventInterface": "{7A1B2C3D-0004-4E5F-8A9B-0C1D2E3F4A5B}", "library": "Vandrel.ocx"}]})");
    auto manifest = Registry::LoadManifest(path);
    ASSERT_TRUE(manifest) << manifest.Error();
    auto found = manifest->FindClass("vandrel.usercontrol1");
    ASSERT_TRUE(found);
    // The bare "Vandrel.ocx" comes back joined to the manifest's folder, as a full path.
    EXPECT_EQ(found->library, (directory / "lib" / "Vandrel.ocx").string());
    EXPECT_EQ(found->classId, ControlClass);
    EXPECT_EQ(found->eventInterface, DefaultInterface);

    // Only a file name in the manifest's folder, and every entry a record.
    const struct {
        const char* name;
        std::string entry;
        const char* mentions;
    } cases[] = {
        { "a path", R"("library": "sub/Vandrel.ocx")", "classes[0]: \"library\" is not a file name in the manifest's folder" },
        { "an absolute path", R"("library": "/opt/Vandrel.ocx")", "is not a file name" },
        { "the parent", R"("library": "..")", "is not a file name" },
        { "empty", R"("library": "")", "is not a file name" },
        { "a NUL", R"("library": "Vandrel.ocx\u0000x")", "is not a file name" },
        { "no library", R"("library": 7)", "\"library\" is not a string" },
    };
    for (const auto& row : cases) {
        // The raw text stops inside the class entry, after a valid ProgID and class id. The row
        // supplies the library field and the tail closes the braces, so only the library can be at
        // fault.
        Write(path, R"({"classes": [{"progId": "A.B", "classId": "{7A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B}", )" + row.entry + "}]}");
        auto refused = Registry::LoadManifest(path);
        ASSERT_FALSE(refused) << row.name;
        EXPECT_NE(refused.Error().find(row.mentions), std::string::npos) << row.name << ": " << refused.Error();
        // The message calls the file a manifest, which tells it apart from errors about a
        // registry.
        EXPECT_NE(refused.Error().find("manifest " + path.string()), std::string::npos) << row.name;
    }
    // The second entry is valid, yet the missing class id in the first one refuses the whole
    // manifest.
    Write(path, R"({"classes": [{"progId": "A.B", "library": "a.so"}, {"progId": "C.D", "classId": "{7A1B2C3D-0002-4E5F-8A9B-0C1D2E3F4A5B}", "library": "c.so"}]})");
    auto malformed = Registry::LoadManifest(path);
    ASSERT_FALSE(malformed);
    EXPECT_NE(malformed.Error().find("classes[0]: \"classId\" is missing"), std::string::npos) << malformed.Error();
}

TEST(Registry, MalformedEntriesAreSkippedNamedAndKeptAsTheyWere)
{
    TemporaryDirectory directory;
    auto path = directory / "registry.json";
    // The bad entries stand at classes[0], classes[2] and typeLibraries[0], with a good class
    // between them, so skipping one must not stop the reading of the next.
    Write(path, R"({
      "classes": [
        { "progId": "Broken.Thing", "library": "/opt/broken.so" },
        { "progId": "Other.Thing", "classId": "{7A1B2C3D-0002-4E5F-8A9B-0C1D2E3F4A5B}", "library": "/opt/other/other.so" },
        7
      ],
      "typeLibraries": [ { "id": "{nope}", "version": "1.0", "library": "/opt/broken.so" } ]
    })");
    // Reads the bad entries with the JSON library alone, so the check does not depend on Registry.
    // It picks them by position, which means an update must also leave them in their places.
    // Values are compared, not formatting.
    auto malformed = [&] {
        auto json = nlohmann::json::parse(Contents(path));
        return nlohmann::json { json["classes"][0], json["classes"][2], json["typeLibraries"][0] };
    };
    nlohmann::json before = malformed();

    // Read whole, the file is refused; read for use, the bad entries are
    // left out and named.
    EXPECT_FALSE(Registry::Load(path));
    auto registry = Registry::Load(path, BadEntries::Skipped);
    ASSERT_TRUE(registry) << registry.Error();
    EXPECT_TRUE(registry->FindClass("Other.Thing"));
    EXPECT_FALSE(registry->FindClass("Broken.Thing"));
    std::string origin = "registry " + path.string();
    // Entries are named by their position in the file, so the 7 is still classes[2] although
    // classes[0] was left out before it.
    EXPECT_EQ(registry->Skipped(), (std::vector<std::string> { origin + ": classes[0]: \"classId\" is missing", origin + ": classes[2] is not an object", origin + ": typeLibraries[0]: \"id\" is not a GUID" }));
    // A class that cannot be found may be one of the skipped entries, so the error lists them all
    // after the name that was asked for.
    auto missing = CreateInstance(registry.Value(), "Broken.Thing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error(), "class not registered: Broken.Thing; skipped as malformed: " + origin + ": classes[0]: \"classId\" is missing; " + origin + ": classes[2] is not an object; " + origin + ": typeLibraries[0]: \"id\" is not a GUID");

    // Registering and unregistering others leave them exactly as they were.
    ASSERT_TRUE(UpdateRegistry(path, [](Registry& update) { return update.RegisterClass(Control()); }));
    EXPECT_EQ(malformed(), before);
    EXPECT_TRUE(Registry::Load(path, BadEntries::Skipped)->FindClass("Vandrel.UserControl1"));
    ASSERT_TRUE(UpdateRegistry(path, [](Registry& update) {
        // The count is ignored here; what matters is that removing a good entry leaves the bad
        // ones alone.
        update.Unregister("/opt/vandrel/Vandrel.ocx", std::array { ControlClass });
        return Result<void>();
    }));
    EXPECT_EQ(malformed(), before);
    // Bad entries do not stand in the way of an update, so the check in advance must accept this
    // file too.
    EXPECT_TRUE(CheckRegistryUpdate(path));

    // A file that is no registry at all is still refused, and says so.
    Write(path, "{\"classes\": {}}");
    // Skipping applies to single entries. A section of the wrong type leaves nothing to go
    // through, so the load fails in either mode.
    EXPECT_FALSE(Registry::Load(path, BadEntries::Skipped));
    auto check = CheckRegistryUpdate(path);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.Error(), origin + ": \"classes\" is not an array");
}

TEST(Registry, LivesWhereTheEnvironmentSays)
{
    // The rows go down the order of precedence: the registry variable, then the data folder, then
    // the home folder. A null leaves the variable unset. An empty registry variable counts as
    // unset, and a relative data folder is passed over in favour of the home folder.
    const struct {
        const char* registry;
        const char* dataHome;
        const char* home;
        const char* expected;
    } cases[] = {
        { "/tmp/r.json", "/data", "/home/u", "/tmp/r.json" },
        { "", "/data", "/home/u", "/data/vandrel/registry.json" },
        { nullptr, "relative/data", "/home/u", "/home/u/.local/share/vandrel/registry.json" },
        { nullptr, nullptr, "/home/u", "/home/u/.local/share/vandrel/registry.json" },
    };
    for (const auto& row : cases) {
        // These three guards restore the real environment at the end of each turn, so no row sees
        // the values of the one before.
        ScopedEnvironment registry("VANDREL_REGISTRY", row.registry);
        ScopedEnvironment dataHome("XDG_DATA_HOME", row.dataHome);
        ScopedEnvironment home("HOME", row.home);
        auto path = DefaultRegistryPath();
        ASSERT_TRUE(path);
        EXPECT_EQ(path.Value(), row.expected);
    }
}

}
