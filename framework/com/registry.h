#pragma once

// The registry of classes and type libraries: a JSON file at
// $VANDREL_REGISTRY, else $XDG_DATA_HOME/vandrel/registry.json, else
// ~/.local/share/vandrel/registry.json. A missing file is an empty registry;
// a file that is not a registry (malformed, wrong types, too large) is an
// error, never half read. Containers and registration read it skipping the
// entries that are not records (BadEntries::Skipped), so one bad entry does
// not block every class. Saving writes the file whole
// (framework/atomic_file.h), so readers see the old or the new registry,
// never a mix; it keeps the file's mode, writes through a symbolic link,
// and entries and fields this code does not know survive.
//
// Every entry records the absolute path of the library that registered it,
// so unregistering removes exactly what that library wrote.

#include "framework/com/guid.h"
#include "framework/com/result.h"
#include "framework/com/types.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::com {

struct Version {
    WORD major = 1;
    WORD minor = 0;
    bool operator==(const Version&) const = default;
};

struct ClassRegistration {
    std::string progId;  // "Library.Class"
    CLSID classId;
    std::string library;  // absolute path of the library that serves it
    std::string threadingModel = "Apartment";
    std::string kind = "control";
    uint32_t miscStatus = 0;
    int32_t toolboxBitmap = 0;  // resource id of the toolbox picture, 0 for none
    std::optional<IID> defaultInterface;
    std::optional<IID> eventInterface;
    std::optional<GUID> typeLibrary;
    Version typeLibraryVersion;
};

struct TypeLibraryRegistration {
    GUID id;
    Version version;
    std::string name;
    std::string library;  // the file that carries it
};

struct InterfaceRegistration {
    IID id;
    std::string name;
    GUID typeLibrary;
    Version typeLibraryVersion;
    std::string library;
};

// Where the registry lives, from the environment.
Result<std::filesystem::path> DefaultRegistryPath();

// What reading does with an entry that is not a record (a field missing or
// of the wrong type, not an object): refuse the whole file, or keep the
// entry as it is in the file, leave it out of every look-up and name it in
// Skipped. Text that is not a registry at all (not JSON, not an object, a
// section that is not an array, a number no double holds) is refused
// either way.
enum class BadEntries {
    Refused,
    Skipped
};

class Registry {
public:
    Registry();
    Registry(Registry&&) noexcept;
    Registry& operator=(Registry&&) noexcept;
    ~Registry();

    // Files larger than this are refused.
    static constexpr size_t MaximumFileSize = 4 * 1024 * 1024;

    static Result<Registry> Load(const std::filesystem::path&, BadEntries = BadEntries::Refused);
    // `origin` names the text in error messages.
    static Result<Registry> Parse(std::string_view text, std::string_view origin, BadEntries = BadEntries::Refused);

    // An activation manifest: a registry file installed beside a library
    // whose "library" fields are plain file names in the manifest's own
    // folder, so that the classes it names can be created where the package
    // was installed, without registration. The libraries read as absolute
    // paths in that folder. Every entry must be a record (no skipping); a
    // missing file names no class.
    static Result<Registry> LoadManifest(const std::filesystem::path&);
    Result<void> Save(const std::filesystem::path&) const;
    std::string Serialize() const;

    // Each replaces an entry with the same identifier (or ProgID, compared
    // without case), and refuses a library path that is not absolute.
    Result<void> RegisterClass(const ClassRegistration&);
    Result<void> RegisterTypeLibrary(const TypeLibraryRegistration&);
    Result<void> RegisterInterface(const InterfaceRegistration&);

    // Removes the entries the library at `library` registered whose
    // identifier (class id, type library id, interface id) is in `ids`.
    size_t Unregister(std::string_view library, std::span<const GUID> ids);

    // A ProgID (case-insensitive) or a braced class id.
    std::optional<ClassRegistration> FindClass(std::string_view name) const;
    std::optional<ClassRegistration> FindClass(const CLSID&) const;
    std::optional<TypeLibraryRegistration> FindTypeLibrary(const GUID&, Version) const;
    std::optional<InterfaceRegistration> FindInterface(const IID&) const;

    // The entries read with BadEntries::Skipped, each as "<origin>:
    // classes[2]: \"classId\" is not a GUID"; and the same as a note to
    // append to a message ("; skipped as malformed: ..."), empty for none.
    const std::vector<std::string>& Skipped() const;
    std::string SkippedNote() const;

    std::vector<ClassRegistration> Classes() const;
    std::vector<TypeLibraryRegistration> TypeLibraries() const;
    std::vector<InterfaceRegistration> Interfaces() const;

private:
    struct Document;
    // Parse, with the libraries of a manifest in `libraryFolder` when given.
    static Result<Registry> ParseDocument(std::string_view text, std::string_view origin, BadEntries,
        const std::filesystem::path* libraryFolder);
    std::unique_ptr<Document> m_document;
};

// Loads (skipping malformed entries, which are saved back as they were),
// changes and saves the registry at `path` while holding a lock, so two
// processes registering at once both land. The lock is the file's, not
// the spelling's: a path through a symbolic link locks (and writes) the
// file the link names. Nothing is saved when `change` fails.
Result<void> UpdateRegistry(const std::filesystem::path& path, const std::function<Result<void>(Registry&)>& change);

// Why an update of the registry at `path` would fail, as far as reading can
// tell: a path that does not resolve, a file that is not a registry, a
// folder that takes no new file. For a caller that saw an update fail with
// no more than a status (a library's DllRegisterServer). Nothing found is
// success.
Result<void> CheckRegistryUpdate(const std::filesystem::path& path);

}
