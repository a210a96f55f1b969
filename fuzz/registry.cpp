// The registry file as a container reads it before it creates a control:
// the bytes on disk (Registry::Load), the parser, the look-ups, and a
// register and unregister through UpdateRegistry, which rewrites the file.
//
// Invariants: loading the file and parsing its text agree; what parses
// serializes to a text that parses and serializes to itself; every class the
// registry lists is found by its ProgID and its class id; a class registered
// is found as it was given, and once unregistered the registry lists what it
// listed before.

#include "fuzz/support.h"

#include "framework/com/registry.h"
#include "framework/text.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace {

using namespace vandrel::com;

bool Same(const ClassRegistration& a, const ClassRegistration& b)
{
    return a.progId == b.progId && a.classId == b.classId && a.library == b.library
        && a.threadingModel == b.threadingModel && a.kind == b.kind && a.miscStatus == b.miscStatus
        && a.toolboxBitmap == b.toolboxBitmap && a.defaultInterface == b.defaultInterface
        && a.eventInterface == b.eventInterface && a.typeLibrary == b.typeLibrary
        && a.typeLibraryVersion == b.typeLibraryVersion;
}

bool Same(const std::vector<ClassRegistration>& a, const std::vector<ClassRegistration>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return Same(x, y); });
}

// What a registry lists apart from one class, by class id and ProgID.
std::vector<ClassRegistration> ClassesBesides(const Registry& registry, const ClassRegistration& registration)
{
    std::vector<ClassRegistration> classes;
    for (auto& entry : registry.Classes()) {
        if (!(entry.classId == registration.classId)
            && !vandrel::framework::EqualIgnoringAsciiCase(entry.progId, registration.progId))
            classes.push_back(entry);
    }
    return classes;
}

ClassRegistration FuzzClass()
{
    ClassRegistration registration;
    registration.progId = "Fuzz.Control";
    registration.classId = MakeGuid("{6E1F3C2A-0B5D-4F7E-9A8C-1D2E3F405162}");
    registration.library = "/nonexistent/fuzz/Fuzz.ocx";
    registration.eventInterface = MakeGuid("{6E1F3C2A-0B5D-4F7E-9A8C-1D2E3F405163}");
    registration.typeLibrary = MakeGuid("{6E1F3C2A-0B5D-4F7E-9A8C-1D2E3F405164}");
    registration.typeLibraryVersion = { 2, 7 };
    registration.miscStatus = 0x20000;
    return registration;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vandrel::fuzz::Check;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = vandrel::fuzz::ScratchFolder() / "fuzz-registry.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        Check(static_cast<bool>(out), "cannot write the input file");
    }
    auto loaded = Registry::Load(path);
    auto parsed = Registry::Parse(text, "the input");
    Check(static_cast<bool>(loaded) == static_cast<bool>(parsed), "loading the file and parsing its text disagree");
    if (!parsed)
        return 0;
    Check(loaded->Serialize() == parsed->Serialize(), "loading the file and parsing its text give other registries");

    const std::string serialized = parsed->Serialize();
    auto reparsed = Registry::Parse(serialized, "the serialized registry");
    Check(static_cast<bool>(reparsed), "a serialized registry does not parse: " + (reparsed ? std::string() : reparsed.Error()));
    Check(reparsed->Serialize() == serialized, "a serialized registry serializes to another text");

    for (const auto& entry : parsed->Classes()) {
        // A ProgID in the form of a class id is looked up as one.
        if (!ParseGuid(entry.progId)) {
            auto byName = parsed->FindClass(entry.progId);
            Check(byName && vandrel::framework::EqualIgnoringAsciiCase(byName->progId, entry.progId), "a listed class is not found by its ProgID");
        }
        auto byId = parsed->FindClass(entry.classId);
        Check(byId && byId->classId == entry.classId, "a listed class is not found by its class id");
        auto byText = parsed->FindClass(FormatGuid(entry.classId));
        Check(byText && byText->classId == entry.classId, "a listed class is not found by its class id as text");
    }
    for (const auto& library : parsed->TypeLibraries())
        Check(static_cast<bool>(parsed->FindTypeLibrary(library.id, library.version)), "a listed type library is not found");
    for (const auto& interface : parsed->Interfaces())
        Check(static_cast<bool>(parsed->FindInterface(interface.id)), "a listed interface is not found");

    // The file itself, changed under its lock as `register` changes it.
    const ClassRegistration registration = FuzzClass();
    const auto others = ClassesBesides(parsed.Value(), registration);
    const auto libraries = parsed->TypeLibraries().size();
    const auto interfaces = parsed->Interfaces().size();
    auto registered = UpdateRegistry(path, [&](Registry& registry) { return registry.RegisterClass(registration); });
    if (!registered)
        return 0;
    auto after = Registry::Load(path);
    Check(static_cast<bool>(after), "a registry written by a register does not load");
    auto found = after->FindClass(registration.progId);
    Check(found && Same(*found, registration), "a registered class is not found as it was registered");
    Check(Same(ClassesBesides(after.Value(), registration), others), "a register changed other classes");

    const GUID ids[] = { registration.classId };
    auto unregistered = UpdateRegistry(path, [&](Registry& registry) -> Result<void> {
        if (registry.Unregister(registration.library, ids) != 1)
            return Failure { "not registered once" };
        return {};
    });
    Check(static_cast<bool>(unregistered), "a registered class does not unregister: " + (unregistered ? std::string() : unregistered.Error()));
    auto last = Registry::Load(path);
    Check(static_cast<bool>(last), "a registry written by an unregister does not load");
    Check(!last->FindClass(registration.classId), "an unregistered class is still found");
    Check(Same(last->Classes(), others), "register and unregister changed other classes");
    Check(last->TypeLibraries().size() == libraries && last->Interfaces().size() == interfaces,
        "register and unregister changed the type libraries or interfaces");
    return 0;
}
