#include "hosts/core/settings_file.h"

#include "hosts/core/json_values.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>
#include <optional>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

// The system would take such a name cut at the NUL: another file, or the
// folder itself, which a failed write's clean-up then removed.
std::optional<Failure> NulInName(const std::filesystem::path& path)
{
    const std::string& name = path.native();
    if (name.find('\0') == std::string::npos)
        return std::nullopt;
    std::string shown;
    for (char c : name)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return Failure { "the file name " + shown + " holds a NUL character" };
}

}

Result<SettingsEntries> ParseSettings(std::string_view text, const std::string& origin, TextValues textValues)
{
    // A value that is an object or an array is dropped as the parser meets
    // it, so nothing nested is ever kept (and none is destroyed recursively).
    std::string key;
    std::optional<std::string> nested;
    auto dropNested = [&](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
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
    try {
        settings = nlohmann::ordered_json::parse(text, dropNested);
    } catch (const nlohmann::json::exception& error) {
        return Failure { origin + " is not JSON: " + error.what() };
    }
    if (!settings.is_object())
        return Failure { origin + " must be a JSON object of names to values" };
    const char* expected = textValues == TextValues::Accepted ? "a number, a boolean or a string" : "a number or a boolean";
    auto refuse = [&](const std::string& name) {
        return Failure { origin + ": the value of \"" + name + "\" must be " + expected };
    };
    if (nested)
        return refuse(*nested);
    SettingsEntries entries;
    for (const auto& [name, value] : settings.items()) {
        auto converted = value.is_string() && textValues == TextValues::Refused ? std::nullopt : JsonToValue(value);
        if (!converted)
            return refuse(name);
        entries.emplace_back(name, std::move(*converted));
    }
    return entries;
}

Result<SettingsEntries> ReadSettingsFile(const std::filesystem::path& path)
{
    if (auto refused = NulInName(path))
        return *refused;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Failure { "cannot read " + path.string() };
    // One byte more than allowed tells a long file from one of exactly the limit.
    std::string text(MaxSettingsFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad())
        return Failure { "cannot read " + path.string() };
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > MaxSettingsFileBytes)
        return Failure { path.string() + " is larger than " + std::to_string(MaxSettingsFileBytes) + " bytes" };
    return ParseSettings(text, path.string());
}

Result<std::string> FormatSettings(const SettingsEntries& entries)
{
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    for (const auto& [name, value] : entries) {
        auto json = ValueToJson(value);
        if (!json || !json->is_number())
            return Failure { "the setting \"" + name + "\" is not a number a file can hold (type " + std::to_string(value.vt) + ")" };
        settings[name] = *json;
    }
    return settings.dump(2) + "\n";
}

Result<void> WriteSettingsFile(const std::filesystem::path& path, std::string_view text)
{
    if (auto refused = NulInName(path))
        return *refused;
    std::filesystem::path partial = path;
    partial += ".partial-" + std::to_string(::getpid());
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    std::error_code error;
    if (out)
        std::filesystem::rename(partial, path, error);
    if (!out || error) {
        std::filesystem::remove(partial, error);
        return Failure { "cannot write " + path.string() };
    }
    return {};
}

}
