/*
 * Turns a JSON object into a list of named automation values and back, and moves its text to and
 * from disk. Reading checks the path and the size, then parses, and stops at the first failure, so
 * a caller gets either the whole list or one message. Formatting and writing are separate calls:
 * the text is made first and handed to the write, so an entry that cannot be stored is found
 * before the disk is touched. The functions share no state.
 */
#include "hosts/core/settings_file.h"

#include "hosts/core/json_values.h"

#include "framework/atomic_file.h"
#include "framework/checked_file.h"
#include "framework/text.h"

#include <nlohmann/json.hpp>

namespace vandrel::container {

using namespace vandrel::com;
using vandrel::framework::ContainsNul;
using vandrel::framework::WriteFileAtomically;

namespace {

// nlohmann's id of the error "number overflow": a number beyond a double.
constexpr int NumberOverflow = 406;

}

std::string TooManyEntriesMessage(const std::string& origin)
{
    return origin + ": an object has more than " + std::to_string(MaxObjectEntries) + " entries";
}

Result<SettingsEntries> ParseSettings(std::string_view text, const std::string& origin, TextValues textValues)
{
    // A value that is an object or an array is dropped as the parser meets
    // it, so nothing nested is ever kept (and none is destroyed recursively).
    std::string key;
    // The name of the first nested value. It is remembered apart from the parsed object because a
    // dropped value leaves nothing to find there: in {"A": {}, "A": 1} the later number would hide
    // it.
    std::optional<std::string> nested;
    EntryCounter entries;
    auto dropNested = [&](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
        entries.Count(depth, event);
        // Names inside a dropped value arrive at depth 2 or more, so `key` stays the outer name,
        // the one a message should quote.
        if (event == Event::key && depth == 1)
            key = parsed.get<std::string>();
        if ((event == Event::object_start || event == Event::array_start) && depth > 0) {
            if (!nested)
                nested = key;
            return false;
        }
        return true;
    };
    nlohmann::ordered_json settings;
    // The out_of_range handler has to stand before the one for the library's base exception, which
    // would catch it too. For {"EQ_Number": 1e999} `key` is EQ_Number by then; a bare 1e999 has
    // set no key and is called "a number".
    try {
        settings = nlohmann::ordered_json::parse(text, dropNested);
    } catch (const EntryCounter::TooManyEntries&) {
        return Failure { TooManyEntriesMessage(origin) };
    } catch (const nlohmann::json::out_of_range& error) {
        // A number no double holds is the entry's fault, not the syntax's.
        if (error.id == NumberOverflow)
            return Failure { origin + (key.empty() ? std::string(": a number") : ": the value of \"" + key + "\"") + " is out of range" };
        return Failure { origin + " is not JSON: " + error.what() };
    } catch (const nlohmann::json::exception& error) {
        return Failure { origin + " is not JSON: " + error.what() };
    }
    // This comes before the look at `nested`: [[1]] records a nested value too, but under an empty
    // name.
    if (!settings.is_object())
        return Failure { origin + " must be a JSON object of names to values" };
    const char* expected = textValues == TextValues::Accepted ? "a number, a boolean or a string" : "a number or a boolean";
    auto refuse = [&](const std::string& name) {
        return Failure { origin + ": the value of \"" + name + "\" must be " + expected };
    };
    if (nested)
        return refuse(*nested);
    SettingsEntries result;
    for (const auto& [name, value] : settings.items()) {
        // The control would read the name only up to the NUL.
        if (ContainsNul(name))
            return Failure { origin + ": the name " + nlohmann::json(name).dump() + " contains a NUL character" };
        auto converted = value.is_string() && textValues == TextValues::Refused ? std::nullopt : JsonToValue(value);
        if (!converted)
            return refuse(name);
        result.emplace_back(name, std::move(*converted));
    }
    return result;
}

Result<std::string> ReadSettingsText(const std::filesystem::path& path)
{
    if (ContainsNul(path.native()))
        return Failure { "cannot read " + path.string() + ": the path contains a NUL character" };
    framework::CheckedFile file(path);
    if (!file.IsOpen())
        return Failure { "cannot read " + path.string() + (file.ErrorNumber() == 0 ? ": " + file.Reason() : std::string()) };
    const std::string tooLarge = path.string() + " is larger than " + std::to_string(MaxSettingsFileBytes) + " bytes";
    if (file.Size() > MaxSettingsFileBytes)
        return Failure { tooLarge };
    std::string text;
    // The limit is passed again because the file can grow after its size was taken. A failure
    // without an error number is therefore reported as too large, not as a read error.
    if (!file.ReadAll(MaxSettingsFileBytes, text))
        return Failure { file.ErrorNumber() != 0 ? "cannot read " + path.string() : tooLarge };
    return text;
}

Result<SettingsEntries> ReadSettingsFile(const std::filesystem::path& path)
{
    auto text = ReadSettingsText(path);
    if (!text)
        return Failure { text.Error() };
    return ParseSettings(text.Value(), path.string());
}

Result<std::string> FormatSettings(const SettingsEntries& entries)
{
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    for (const auto& [name, value] : entries) {
        auto json = ValueToJson(value);
        if (!json || !json->is_number())
            return Failure { "the setting \"" + name + "\" is not a number a file can hold (type " + std::to_string(value.vt) + ")" };
        // A repeated name overwrites the earlier value and keeps the earlier place in the order.
        settings[name] = *json;
    }
    return settings.dump(2) + "\n";
}

Result<void> WriteSettingsFile(const std::filesystem::path& path, std::string_view text)
{
    if (ContainsNul(path.native()))
        return Failure { "cannot write " + path.string() + ": the path contains a NUL character" };
    if (WriteFileAtomically(path, text))
        return Failure { "cannot write " + path.string() };
    return {};
}

}
