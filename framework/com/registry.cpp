// The registry file: reading it defensively, changing it, replacing it
// atomically under a lock.

#include "framework/com/registry.h"

#include "framework/atomic_file.h"
#include "framework/checked_file.h"
#include "framework/com/text.h"
#include "framework/text.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vandrel::com {

using vandrel::framework::ContainsNul;
using vandrel::framework::EqualIgnoringAsciiCase;
using vandrel::framework::RealPathForWriting;
using vandrel::framework::WriteFileAtomically;

using Json = nlohmann::json;

// Keeps the registry as one JSON document and turns its entries into typed records on demand. Text
// comes in through ReadFile and ParseDocument, which checks the entries of the three known arrays
// and either refuses the file or notes a bad entry and leaves it in place. Lookups convert the
// entries anew on each call, while the Register functions drop entries of the same identity and
// append the new one. UpdateRegistry joins these steps for a change on disk: resolve the link,
// lock, load, change, save, unlock.
struct Registry::Document {
    Json json = Json::object();
    // The entries skipped as malformed, each named as Parse would refuse it.
    std::vector<std::string> skipped;
};

namespace {

// ParseDocument compares these three by address to choose the record type, so its loop must use
// the constants themselves and not equal literals.
constexpr const char* ClassesKey = "classes";
constexpr const char* TypeLibrariesKey = "typeLibraries";
constexpr const char* InterfacesKey = "interfaces";
// Our documents nest three deep; anything far deeper is not a registry.
constexpr int MaximumDepth = 32;

// Thrown out of the parser's callback to stop the parse. It is not a Json::exception, so
// ParseDocument can tell it from a syntax error.
struct TooDeep { };

// nlohmann's id of the error "number overflow": a number beyond a double.
constexpr int NumberOverflow = 406;

// Where the parser is, in the registry's terms: the section, the entry in
// it and the entry's field, for naming the entry a parse error lies in.
class ParsePosition {
public:
    // Depth 1 is a key or value of the root, depth 2 an entry of a section, depth 3 a key inside
    // an entry. For a second class with a bad "miscStatus", the key "classes" sets the section,
    // its array resets the count, two object starts raise it to 2, and the depth 3 key sets the
    // field; Describe then gives classes[1]: "miscStatus".
    void Follow(int depth, Json::parse_event_t event, const Json& parsed)
    {
        using Event = Json::parse_event_t;
        bool container = event == Event::object_start || event == Event::array_start;
        if (depth == 1 && event == Event::key) {
            m_section = parsed.get<std::string>();
            m_inArray = false;
        } else if (depth == 1 && container) {
            m_inArray = event == Event::array_start;
            m_entries = 0;
            m_open = false;
        } else if (depth == 2 && m_inArray && (container || event == Event::value)) {
            // A scalar is reported once read; an object or array as it opens.
            ++m_entries;
            m_open = container;
            m_field.clear();
        } else if (depth == 2 && (event == Event::object_end || event == Event::array_end)) {
            m_open = false;
        } else if (depth == 3 && event == Event::key) {
            m_field = parsed.get<std::string>();
        }
    }

    // "classes[2]: \"miscStatus\"", or as much of it as is known.
    std::string Describe() const
    {
        // Empty until the first root key is read, for instance when the whole text is a single
        // number.
        if (m_section.empty())
            return {};
        if (!m_inArray)
            return "\"" + m_section + "\"";
        // Inside an open entry, that one; else the element the parser was reading.
        std::string where = m_section + "[" + std::to_string(m_open ? m_entries - 1 : m_entries) + "]";
        return m_open && !m_field.empty() ? where + ": \"" + m_field + "\"" : where;
    }

private:
    std::string m_section;
    // False from a new section key until its value opens as an array; without it the members of an
    // object would be counted as entries.
    bool m_inArray = false;
    // Entries begun in the current array. The open one has index m_entries - 1, and one still
    // being read has index m_entries: after two finished scalars, a number that fails next is
    // element 2.
    size_t m_entries = 0;
    // True between the start and end of an entry that is an object or array. A scalar entry is
    // complete when reported, so it is never open.
    bool m_open = false;
    // Last key seen in the current entry. It is cleared when an entry begins, so the previous
    // entry's field is not blamed.
    std::string m_field;
};

// Why an entry is not a record, naming the field; whoever read it adds
// which entry it was.
struct InvalidEntry {
    // Worded to follow the entry's name, as in: "library" is missing. Problem puts the file,
    // section and index before it.
    std::string message;
};

// What is wrong with a single value; the field reader adds its name.
struct InvalidValue {
    // A predicate such as "is not a GUID"; OptionalField puts the quoted key before it.
    std::string problem;
};

std::string SystemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Converts to UTF-16 and back: the text passes only if the round trip gives the same bytes.
bool IsUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

// The emptiness test must come first, because front() on an empty view is undefined.
bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/' && !ContainsNul(path);
}

std::string FormatVersion(Version version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

// Splits at the first dot and wants plain digits on both sides. "1.0" gives 1 and 0; "1", "1." and
// "-1.0" fail, and so does "1.2.3", because its minor part "2.3" holds a dot.
std::optional<Version> ParseVersion(std::string_view text)
{
    auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<WORD> {
        // Five digits are enough for 65535 and keep the sum at or below 99999, so it cannot
        // overflow before the range check. "65536" passes here and fails there.
        if (digits.empty() || digits.size() > 5)
            return std::nullopt;
        uint32_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value > 0xFFFF)
            return std::nullopt;
        return static_cast<WORD>(value);
    };
    auto major = number(text.substr(0, dot));
    auto minor = number(text.substr(dot + 1));
    if (!major || !minor)
        return std::nullopt;
    return Version { *major, *minor };
}

// OptionalField picks a ReadValue overload by the field's type. The overloads report a wrong value
// by throwing InvalidValue, without knowing which field it was.
void ReadValue(const Json& value, std::string& text)
{
    if (!value.is_string())
        throw InvalidValue { "is not a string" };
    text = value.get<std::string>();
    // Read as a C string it would be another name or path.
    if (ContainsNul(text))
        throw InvalidValue { "contains a NUL character" };
}

void ReadValue(const Json& value, GUID& guid)
{
    std::optional<GUID> parsed;
    // get_ref throws the library's own type error on anything but a string, so the type is tested
    // first; a wrong type and bad text then end in the same message.
    if (value.is_string())
        parsed = ParseGuid(value.get_ref<const std::string&>());
    if (!parsed)
        throw InvalidValue { "is not a GUID" };
    guid = *parsed;
}

void ReadValue(const Json& value, Version& version)
{
    std::optional<Version> parsed;
    if (value.is_string())
        parsed = ParseVersion(value.get_ref<const std::string&>());
    if (!parsed)
        throw InvalidValue { "is not a version \"major.minor\"" };
    version = *parsed;
}

// Only an integer that fits: the library's own conversion would truncate
// 1.5 and wrap -1.
template<std::integral Integer>
void ReadValue(const Json& value, Integer& number)
{
    // std::in_range compares by mathematical value across signedness, so for a uint32_t neither -1
    // nor 4294967296 gets through to the cast.
    auto fit = [&](auto candidate) {
        if (!std::in_range<Integer>(candidate))
            return false;
        number = static_cast<Integer>(candidate);
        return true;
    };
    bool fits = false;
    // is_number_integer is also true for unsigned values, so the unsigned case comes first;
    // otherwise a value above the int64_t range would turn negative. A floating-point number, even
    // 1.0, matches neither branch and is refused.
    if (value.is_number_unsigned())
        fits = fit(value.get<uint64_t>());
    else if (value.is_number_integer())
        fits = fit(value.get<int64_t>());
    if (!fits) {
        throw InvalidValue { "is not an integer from " + std::to_string(std::numeric_limits<Integer>::min()) + " to "
            + std::to_string(std::numeric_limits<Integer>::max()) };
    }
}

// entry[key], or nothing when the entry has no such key. A null is a wrong
// value, not an absent one.
template<typename T>
std::optional<T> OptionalField(const Json& entry, const char* key)
{
    auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    T value {};
    try {
        ReadValue(*it, value);
    } catch (const InvalidValue& invalid) {
        throw InvalidEntry { "\"" + std::string(key) + "\" " + invalid.problem };
    }
    return value;
}

// OptionalField with absence made an error too, so a caller gets a value or an InvalidEntry.
template<typename T>
T Field(const Json& entry, const char* key)
{
    auto value = OptionalField<T>(entry, key);
    if (!value)
        throw InvalidEntry { "\"" + std::string(key) + "\" is missing" };
    return std::move(*value);
}

// A manifest's entry holds a bare file name and would fail here, so ResolveManifestLibrary has to
// rewrite it before the record is read.
std::string LibraryField(const Json& entry)
{
    auto library = Field<std::string>(entry, "library");
    if (!IsAbsolutePath(library))
        throw InvalidEntry { "\"library\" is not an absolute path" };
    return library;
}

}

// The records as entries of the file, for nlohmann's get and conversions.
// Fields are read in order and the first bad one is reported. An absent
// optional field reads as empty or zero, not as the defaults a new
// registration gets.

void from_json(const Json& entry, ClassRegistration& registration)
{
    registration.progId = Field<std::string>(entry, "progId");
    registration.classId = Field<GUID>(entry, "classId");
    registration.library = LibraryField(entry);
    registration.threadingModel = OptionalField<std::string>(entry, "threadingModel").value_or("");
    registration.kind = OptionalField<std::string>(entry, "kind").value_or("");
    registration.miscStatus = OptionalField<uint32_t>(entry, "miscStatus").value_or(0);
    registration.toolboxBitmap = OptionalField<int32_t>(entry, "toolboxBitmap").value_or(0);
    registration.defaultInterface = OptionalField<GUID>(entry, "defaultInterface");
    registration.eventInterface = OptionalField<GUID>(entry, "eventInterface");
    registration.typeLibrary = OptionalField<GUID>(entry, "typeLibrary");
    registration.typeLibraryVersion = OptionalField<Version>(entry, "typeLibraryVersion").value_or(Version {});
}

void to_json(Json& entry, const ClassRegistration& registration)
{
    // nlohmann makes an object of a brace list whose elements are all pairs that start with a
    // string.
    entry = {
        { "progId", registration.progId },
        { "classId", FormatGuid(registration.classId) },
        { "library", registration.library },
        { "threadingModel", registration.threadingModel },
        { "kind", registration.kind },
        { "miscStatus", registration.miscStatus },
        { "toolboxBitmap", registration.toolboxBitmap },
    };
    // Unset identifiers are left out and not written as null, which OptionalField would refuse on
    // the next load.
    if (registration.defaultInterface)
        entry["defaultInterface"] = FormatGuid(*registration.defaultInterface);
    if (registration.eventInterface)
        entry["eventInterface"] = FormatGuid(*registration.eventInterface);
    // The version is written only beside the identifier it belongs to; a version set without a
    // type library is not stored.
    if (registration.typeLibrary) {
        entry["typeLibrary"] = FormatGuid(*registration.typeLibrary);
        entry["typeLibraryVersion"] = FormatVersion(registration.typeLibraryVersion);
    }
}

void from_json(const Json& entry, TypeLibraryRegistration& registration)
{
    registration.id = Field<GUID>(entry, "id");
    registration.version = Field<Version>(entry, "version");
    registration.name = OptionalField<std::string>(entry, "name").value_or("");
    registration.library = LibraryField(entry);
}

void to_json(Json& entry, const TypeLibraryRegistration& registration)
{
    entry = {
        { "id", FormatGuid(registration.id) },
        { "version", FormatVersion(registration.version) },
        { "name", registration.name },
        { "library", registration.library },
    };
}

void from_json(const Json& entry, InterfaceRegistration& registration)
{
    registration.id = Field<GUID>(entry, "id");
    registration.name = OptionalField<std::string>(entry, "name").value_or("");
    // Unlike a class, an interface has to name its type library and version; an entry lacking
    // either is malformed.
    registration.typeLibrary = Field<GUID>(entry, "typeLibrary");
    registration.typeLibraryVersion = Field<Version>(entry, "typeLibraryVersion");
    registration.library = LibraryField(entry);
}

void to_json(Json& entry, const InterfaceRegistration& registration)
{
    entry = {
        { "id", FormatGuid(registration.id) },
        { "name", registration.name },
        { "typeLibrary", FormatGuid(registration.typeLibrary) },
        { "typeLibraryVersion", FormatVersion(registration.typeLibraryVersion) },
        { "library", registration.library },
    };
}

namespace {

// An entry as its record, or why it is not one.
template<typename Registration>
Result<Registration> Read(const Json& entry)
{
    // Without this test a string or an array would reach the field readers and be reported as
    // lacking its first field.
    if (!entry.is_object())
        return Failure { "is not an object" };
    try {
        // Looks at all keys of the entry, including those no record has a field for. dump()
        // escapes the NUL, so the message stays readable and whole.
        for (const auto& field : entry.items()) {
            if (ContainsNul(field.key()))
                throw InvalidEntry { "the key " + Json(field.key()).dump() + " contains a NUL character" };
        }
        return entry.get<Registration>();
    } catch (const InvalidEntry& invalid) {
        return Failure { invalid.message };
    }
}

// Why an entry is not a record, with `where` it is; nothing when it is one.
template<typename Registration>
std::optional<std::string> Problem(const Json& entry, const std::string& where)
{
    // The record is read for its error alone and dropped. The document keeps the JSON entry, and
    // with it any keys the record has no field for.
    if (auto read = Read<Registration>(entry); !read)
        return where + ": " + read.Error();
    return std::nullopt;
}

// A manifest's entry names its library by file name, which becomes the
// absolute path in the manifest's folder; anything else (a path, "..", a
// NUL) is refused, so a manifest never reaches outside its folder.
std::optional<std::string> ResolveManifestLibrary(Json& entry, const std::filesystem::path& folder,
    const std::string& where)
{
    auto library = entry.find("library");
    if (library == entry.end() || !library->is_string())
        return std::nullopt;  // the record check names what is wrong
    // Refers into the JSON string that is overwritten below; the joined path is complete before
    // that assignment.
    const std::string& name = library->get_ref<const std::string&>();
    // With the folder /opt/demo, "demo.so" becomes /opt/demo/demo.so. The test for a slash also
    // covers absolute names, for which the path operator would discard the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || ContainsNul(name))
        return where + ": \"library\" is not a file name in the manifest's folder";
    *library = (folder / name).string();
    return std::nullopt;
}

// Keeps out text that would do harm later: dump() throws on invalid UTF-8, so one bad string would
// make saving fail, and a NUL would make the entry malformed on the next load.
Result<void> CheckText(std::initializer_list<std::string_view> texts)
{
    for (auto text : texts) {
        if (!IsUtf8(text) || ContainsNul(text))
            return Failure { "registration text is not valid UTF-8: " + std::string(text) };
    }
    return {};
}

Result<void> CheckLibrary(const std::string& library)
{
    if (!IsAbsolutePath(library))
        return Failure { "library path is not absolute: " + library };
    return CheckText({ library });
}

// The array under `key`, created when absent. Load checked its type.
Json& Array(Json& document, const char* key)
{
    // operator[] on an absent key inserts a null, which the next step turns into an empty array.
    // This changes the document, so readers use ConstArray, which returns null instead.
    Json& array = document[key];
    if (array.is_null())
        array = Json::array();
    return array;
}

const Json* ConstArray(const Json& document, const char* key)
{
    auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

template<typename Registration>
std::vector<Registration> ReadAll(const Json& document, const char* key)
{
    std::vector<Registration> entries;
    if (const Json* array = ConstArray(document, key)) {
        for (const Json& entry : *array) {
            // Load accepted only well-formed entries.
            auto registration = Read<Registration>(entry);
            // Malformed entries that BadEntries::Skipped left in the document fail to read again
            // here and are left out, so lookups see complete records only.
            if (registration)
                entries.push_back(std::move(registration.Value()));
        }
    }
    return entries;
}

// `kind` names the file in messages: "registry" or "manifest".
Result<std::string> ReadFile(const std::filesystem::path& path, bool& missing, const std::string& kind)
{
    // A file that does not exist is a success with empty text. This flag tells it from an existing
    // empty file, which the parser refuses as invalid JSON.
    missing = false;
    framework::CheckedFile file(path);
    if (!file.IsOpen()) {
        if (file.ErrorNumber() == ENOENT) {
            missing = true;
            return std::string();
        }
        // A file that is not open yet has no error number is the case of a path that is not a
        // regular file.
        if (file.ErrorNumber() != 0)
            return Failure { SystemError("cannot open " + kind + " " + path.string(), file.ErrorNumber()) };
        return Failure { kind + " " + path.string() + " is not a regular file" };
    }
    const std::string tooLarge = kind + " " + path.string() + " is larger than " + std::to_string(Registry::MaximumFileSize) + " bytes";
    if (file.Size() > Registry::MaximumFileSize)
        return Failure { tooLarge };
    std::string text;
    // The file may grow after its size was checked, so the read has its own limit. A failure
    // without an error number means that limit was passed.
    if (!file.ReadAll(Registry::MaximumFileSize, text))
        return Failure { file.ErrorNumber() != 0 ? SystemError("cannot read " + kind + " " + path.string(), file.ErrorNumber()) : tooLarge };
    return text;
}

}

// Takes the first source that gives a value: VANDREL_REGISTRY as it stands, even if relative, then
// XDG_DATA_HOME, HOME, and the user's entry in the password database. An empty variable counts as
// unset. With only HOME=/home/user the result is /home/user/.local/share/vandrel/registry.json.
Result<std::filesystem::path> DefaultRegistryPath()
{
    auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (auto explicitPath = variable("VANDREL_REGISTRY"); !explicitPath.empty())
        return std::filesystem::path(explicitPath);
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (auto dataHome = variable("XDG_DATA_HOME"); !dataHome.empty() && dataHome.front() == '/')
        return std::filesystem::path(dataHome) / "vandrel" / "registry.json";
    std::string home = variable("HOME");
    if (home.empty()) {
        // pw_dir points into storage that a later getpwuid call may overwrite, so it is copied at
        // once.
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
            home = user->pw_dir;
    }
    if (home.empty())
        return Failure { "no registry location: none of VANDREL_REGISTRY, XDG_DATA_HOME and HOME is set" };
    return std::filesystem::path(home) / ".local" / "share" / "vandrel" / "registry.json";
}

Registry::Registry()
    : m_document(std::make_unique<Document>())
{
}

// The move operations and destructor are defaulted here, where Document is complete, because the
// unique_ptr must be able to delete it. A moved-from registry has no document, and its other
// members would dereference null; assign to it or destroy it.
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;
Registry::~Registry() = default;

// Passes no library folder, so library paths in the text must already be absolute.
Result<Registry> Registry::Parse(std::string_view text, std::string_view origin, BadEntries badEntries)
{
    return ParseDocument(text, origin, badEntries, nullptr);
}

// Checks from the whole to the parts: size, syntax and depth, an object at the root, the root's
// keys, then the entries. `origin` serves only to name the text in messages. A non-null
// libraryFolder marks a manifest, whose library names are rewritten in the document itself.
Result<Registry> Registry::ParseDocument(std::string_view text, std::string_view origin, BadEntries badEntries,
    const std::filesystem::path* libraryFolder)
{
    std::string name(origin);
    if (text.size() > MaximumFileSize)
        return Failure { name + " is larger than " + std::to_string(MaximumFileSize) + " bytes" };
    Registry registry;
    Json& json = registry.m_document->json;
    ParsePosition position;
    try {
        // The callback runs during the parse, so too deep a document is stopped on the way down
        // and not after it has been built. Returning true keeps the element.
        json = Json::parse(text, [&](int depth, Json::parse_event_t event, Json& parsed) {
            if (depth > MaximumDepth)
                throw TooDeep {};
            position.Follow(depth, event, parsed);
            return true;
        });
    } catch (const Json::out_of_range& error) {
        // A number no double holds: the entry's fault, not the syntax's.
        // Parsing cannot go on past it, so the file is refused whole.
        if (error.id == NumberOverflow) {
            // For a "miscStatus" of 1e400 in the first class, the message names classes[0]:
            // "miscStatus" and says that it holds a number that is out of range.
            std::string where = position.Describe();
            return Failure { name + ": " + (where.empty() ? "a number" : where + " holds a number that") + " is out of range" };
        }
        return Failure { name + " is not valid JSON: " + error.what() };
    } catch (const Json::exception& error) {
        return Failure { name + " is not valid JSON: " + error.what() };
    } catch (const TooDeep&) {
        return Failure { name + " nests deeper than " + std::to_string(MaximumDepth) + " levels" };
    }
    if (!json.is_object())
        return Failure { name + " is not a JSON object" };
    for (const auto& item : json.items()) {
        if (ContainsNul(item.key()))
            return Failure { name + ": the key " + Json(item.key()).dump() + " contains a NUL character" };
    }
    // Other root keys are passed over but stay in the document, so saving writes them back.
    for (const char* key : { ClassesKey, TypeLibrariesKey, InterfacesKey }) {
        auto array = json.find(key);
        if (array == json.end())
            continue;
        // A section of the wrong type refuses the file even under BadEntries::Skipped, because the
        // Register functions rely on finding an array there.
        if (!array->is_array())
            return Failure { name + ": \"" + key + "\" is not an array" };
        for (size_t i = 0; i < array->size(); ++i) {
            Json& entry = (*array)[i];
            std::string where = name + ": " + key + "[" + std::to_string(i) + "]";
            auto check = [&]() -> std::optional<std::string> {
                if (!entry.is_object())
                    return where + " is not an object";
                // Has to run before the record check, which accepts absolute library paths only.
                if (libraryFolder) {
                    if (auto problem = ResolveManifestLibrary(entry, *libraryFolder, where))
                        return problem;
                }
                if (key == ClassesKey)
                    return Problem<ClassRegistration>(entry, where);
                if (key == TypeLibrariesKey)
                    return Problem<TypeLibraryRegistration>(entry, where);
                return Problem<InterfaceRegistration>(entry, where);
            };
            std::optional<std::string> problem = check();
            if (problem && badEntries == BadEntries::Refused)
                return Failure { *problem };
            // Only the message is recorded. The entry stays in the array, so later indices still
            // match the file and saving does not lose it.
            if (problem)
                registry.m_document->skipped.push_back(std::move(*problem));
        }
    }
    return registry;
}

// A missing file gives an empty registry, so a first registration needs no preparation. Other
// failures to open or read are reported.
Result<Registry> Registry::Load(const std::filesystem::path& path, BadEntries badEntries)
{
    bool missing = false;
    auto text = ReadFile(path, missing, "registry");
    if (!text)
        return Failure { text.Error() };
    if (missing)
        return Registry();
    return Parse(text.Value(), "registry " + path.string(), badEntries);
}

// All or nothing: one malformed entry refuses the manifest. A missing manifest reads as an empty
// registry.
Result<Registry> Registry::LoadManifest(const std::filesystem::path& path)
{
    bool missing = false;
    auto text = ReadFile(path, missing, "manifest");
    if (!text)
        return Failure { text.Error() };
    if (missing)
        return Registry();
    std::error_code error;
    // Made absolute first, so that a bare "demo.json" yields the working directory and not an
    // empty folder, and the library paths built from it pass the absolute path check.
    std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    if (error)
        return Failure { "cannot resolve manifest " + path.string() + ": " + error.message() };
    return ParseDocument(text.Value(), "manifest " + path.string(), BadEntries::Refused, &folder);
}

// Throws a Json::exception when a string in the document is not valid UTF-8; Save turns that into
// a Failure.
std::string Registry::Serialize() const
{
    return m_document->json.dump(2) + "\n";
}

// Takes no lock itself. A caller that loads, changes and saves needs the lock UpdateRegistry
// holds, or it may overwrite what another process saved in between.
Result<void> Registry::Save(const std::filesystem::path& path) const
{
    std::string text;
    try {
        // Done before anything on disk is touched, so a document that cannot be serialized leaves
        // the old file as it was.
        text = Serialize();
    } catch (const Json::exception& error) {
        return Failure { std::string("cannot serialize the registry: ") + error.what() };
    }
    // The folder of the file a link names, where the link names one.
    std::error_code error;
    std::filesystem::path file = RealPathForWriting(path, error);
    if (error)
        return Failure { "cannot resolve registry " + path.string() + ": " + error.message() };
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return Failure { "cannot create " + file.parent_path().string() + ": " + error.message() };

    if (auto failed = WriteFileAtomically(path, text))
        return Failure { *failed };
    return {};
}

// Removes entries with the same class identifier or the same ProgID, then appends the new one. One
// call may remove two: registering class A as "Demo.X" drops both A's entry under another name and
// another class's entry named "demo.x". The checks come before the first change, so a refusal
// leaves the document alone.
Result<void> Registry::RegisterClass(const ClassRegistration& registration)
{
    if (auto checked = CheckLibrary(registration.library); !checked)
        return checked;
    if (auto checked = CheckText({ registration.progId, registration.threadingModel, registration.kind }); !checked)
        return checked;
    if (registration.progId.empty())
        return Failure { "a class needs a ProgID" };
    Json& classes = Array(m_document->json, ClassesKey);
    // Visits 2, 1, 0 for three entries. Going backwards keeps the indices still to come valid
    // after an erase, and testing before the decrement ends the loop for an empty array.
    for (size_t i = classes.size(); i-- > 0;) {
        // A malformed entry fails to read, matches nothing and is left where it is.
        auto existing = Read<ClassRegistration>(classes[i]);
        if (existing
            && (existing->classId == registration.classId || EqualIgnoringAsciiCase(existing->progId, registration.progId)))
            classes.erase(i);
    }
    // Builds the JSON entry in place through the record's to_json.
    classes.emplace_back(registration);
    return {};
}

Result<void> Registry::RegisterTypeLibrary(const TypeLibraryRegistration& registration)
{
    if (auto checked = CheckLibrary(registration.library); !checked)
        return checked;
    if (auto checked = CheckText({ registration.name }); !checked)
        return checked;
    Json& libraries = Array(m_document->json, TypeLibrariesKey);
    for (size_t i = libraries.size(); i-- > 0;) {
        auto existing = Read<TypeLibraryRegistration>(libraries[i]);
        // Identifier and version together are the identity, so versions 1.0 and 1.1 of one library
        // stay registered side by side.
        if (existing && existing->id == registration.id && existing->version == registration.version)
            libraries.erase(i);
    }
    libraries.emplace_back(registration);
    return {};
}

Result<void> Registry::RegisterInterface(const InterfaceRegistration& registration)
{
    if (auto checked = CheckLibrary(registration.library); !checked)
        return checked;
    if (auto checked = CheckText({ registration.name }); !checked)
        return checked;
    Json& interfaces = Array(m_document->json, InterfacesKey);
    for (size_t i = interfaces.size(); i-- > 0;) {
        auto existing = Read<InterfaceRegistration>(interfaces[i]);
        // The identifier alone decides: registering an interface again with another type library
        // version replaces the earlier entry.
        if (existing && existing->id == registration.id)
            interfaces.erase(i);
    }
    interfaces.emplace_back(registration);
    return {};
}

// An entry goes only if both its identifier is listed and its library path equals `library` byte
// for byte, so a library cannot remove a registration that has since passed to another one. The
// result counts removed entries, not identifiers: two versions of one type library count as two.
size_t Registry::Unregister(std::string_view library, std::span<const GUID> ids)
{
    auto listed = [&](const GUID& id) {
        for (const GUID& candidate : ids) {
            if (candidate == id)
                return true;
        }
        return false;
    };
    size_t removed = 0;
    // One loop for the three sections: `read` makes the record and `idOf` picks its identifier,
    // since the field is named classId in classes and id elsewhere.
    auto removeFrom = [&](const char* key, auto read, auto idOf) {
        auto it = m_document->json.find(key);
        if (it == m_document->json.end())
            return;
        Json& array = *it;
        for (size_t i = array.size(); i-- > 0;) {
            auto entry = read(array[i]);
            if (entry && entry->library == library && listed(idOf(entry.Value()))) {
                array.erase(i);
                ++removed;
            }
        }
    };
    removeFrom(ClassesKey, Read<ClassRegistration>, [](const ClassRegistration& entry) { return entry.classId; });
    removeFrom(TypeLibrariesKey, Read<TypeLibraryRegistration>, [](const TypeLibraryRegistration& entry) { return entry.id; });
    removeFrom(InterfacesKey, Read<InterfaceRegistration>, [](const InterfaceRegistration& entry) { return entry.id; });
    return removed;
}

// Takes a class identifier as text or a ProgID. Text that parses as a GUID is looked up as one
// only, without a second search among the ProgIDs.
std::optional<ClassRegistration> Registry::FindClass(std::string_view name) const
{
    if (auto classId = ParseGuid(name))
        return FindClass(*classId);
    for (auto& entry : Classes()) {
        // File order decides if an edited file holds the name twice: the first entry wins.
        if (EqualIgnoringAsciiCase(entry.progId, name))
            return entry;
    }
    return std::nullopt;
}

std::optional<ClassRegistration> Registry::FindClass(const CLSID& classId) const
{
    // Reads the section from the document anew, so a change made through the Register functions is
    // seen at once; the price is a full conversion for each lookup.
    for (auto& entry : Classes()) {
        if (entry.classId == classId)
            return entry;
    }
    return std::nullopt;
}

// The version must match exactly: a request for 1.0 is not met by a registered 1.1.
std::optional<TypeLibraryRegistration> Registry::FindTypeLibrary(const GUID& id, Version version) const
{
    for (auto& entry : TypeLibraries()) {
        if (entry.id == id && entry.version == version)
            return entry;
    }
    return std::nullopt;
}

std::optional<InterfaceRegistration> Registry::FindInterface(const IID& id) const
{
    for (auto& entry : Interfaces()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// The reference points into the document, so it must not outlive the registry that holds it.
const std::vector<std::string>& Registry::Skipped() const
{
    return m_document->skipped;
}

// Meant to be appended to a message: problems A and B give "; skipped as malformed: A; B", and
// none gives an empty string.
std::string Registry::SkippedNote() const
{
    std::string note;
    for (const std::string& problem : m_document->skipped)
        note += (note.empty() ? "; skipped as malformed: " : "; ") + problem;
    return note;
}

// The records are copies; changing one does not change the document.
std::vector<ClassRegistration> Registry::Classes() const
{
    return ReadAll<ClassRegistration>(m_document->json, ClassesKey);
}

std::vector<TypeLibraryRegistration> Registry::TypeLibraries() const
{
    return ReadAll<TypeLibraryRegistration>(m_document->json, TypeLibrariesKey);
}

std::vector<InterfaceRegistration> Registry::Interfaces() const
{
    return ReadAll<InterfaceRegistration>(m_document->json, InterfacesKey);
}

// Holds an exclusive lock over the whole cycle of load, change and save, so that processes using
// it do not lose each other's changes. `change` works on the registry in memory; if it fails, its
// failure is returned and nothing is saved, though the folder and the lock file may have been
// created.
Result<void> UpdateRegistry(const std::filesystem::path& path, const std::function<Result<void>(Registry&)>& change)
{
    // The lock belongs to the file, however it is spelled: through a link,
    // with "..", relative or absolute.
    std::error_code error;
    std::filesystem::path file = RealPathForWriting(path, error);
    if (error)
        return Failure { "cannot resolve registry " + path.string() + ": " + error.message() };
    std::filesystem::path directory = file.parent_path();
    // The lock file lies beside the registry, so the folder must exist before the lock can be
    // opened.
    std::filesystem::create_directories(directory, error);
    if (error)
        return Failure { "cannot create " + directory.string() + ": " + error.message() };
    // A file of its own, because saving replaces the registry file: a lock on that would stay with
    // the old file and not hold back a process that opens the new one.
    std::string lockPath = file.string() + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return Failure { SystemError("cannot open " + lockPath, errno) };
    // Blocks until the lock is free. A signal can interrupt the wait with EINTR, which is no
    // failure, so the call is repeated.
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // close() may change errno, so the reason is kept before it.
            int saved = errno;
            ::close(lock);
            return Failure { SystemError("cannot lock " + lockPath, saved) };
        }
    }
    Result<void> result;
    // A malformed entry stays as it is and keeps no one from registering.
    auto registry = Registry::Load(file, BadEntries::Skipped);
    // Loading waits until the lock is held; read earlier, the content could be out of date by the
    // time it is saved.
    if (!registry) {
        result = Failure { registry.Error() };
    } else {
        result = change(registry.Value());
        // Saving comes before the close that gives up the lock, so the next holder loads the
        // finished file.
        if (result)
            result = registry->Save(file);
    }
    ::close(lock);
    return result;
}

// Tests what UpdateRegistry needs without creating or locking anything: the path resolves, the
// present file loads, and new files can be made. The answer holds for the moment of the call, so
// the update itself may still fail.
Result<void> CheckRegistryUpdate(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path file = RealPathForWriting(path, error);
    if (error)
        return Failure { "cannot resolve registry " + path.string() + ": " + error.message() };
    auto registry = Registry::Load(file, BadEntries::Skipped);
    if (!registry)
        return Failure { registry.Error() };
    // The nearest folder that exists must take new files: the new registry,
    // its lock and the folders below.
    std::filesystem::path folder = file.parent_path();
    // Climbs to where create_directories would begin: if /home/user/.local exists but share does
    // not, it stops at .local. The root has no relative part, which ends the loop at the latest
    // there.
    while (folder.has_relative_path() && !std::filesystem::exists(folder, error))
        folder = folder.parent_path();
    // The search stops at anything that exists, including a regular file standing where a folder
    // is needed.
    if (!std::filesystem::is_directory(folder, error))
        return Failure { "cannot write registry " + path.string() + ": " + folder.string() + " is not a folder" };
    // Creating a file in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Failure { SystemError("cannot write registry " + path.string() + " in " + folder.string(), errno) };
    return {};
}

}
