/*
 * Reads, checks, writes and applies presets, the JSON form of a control's property bag and
 * equalizer. ParsePreset turns text into a Preset, with one Checker carrying the first fault
 * through the checks; FormatPreset goes the other way and parses its own output before returning
 * it. CapturePreset fills a Preset from a live control. ApplyPreset loads the bag first, then lays
 * the edges, bands and selection over the equalizer the control holds after that load. Parsing
 * touches no control, so a faulty file is refused before anything changes.
 */
#include "hosts/core/preset.h"

#include "hosts/core/json_values.h"
#include "hosts/core/persistence.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vandrel::container {

using namespace vandrel::com;
using nlohmann::ordered_json;

namespace {

constexpr const char* FormatName = "vandrel-preset";
constexpr const char* EdgeNames[EdgeSlots] = { "lowPass", "highPass" };
constexpr int MinimumEdgeFrequency = model::MinimumCutoff;
constexpr int MaximumEdgeFrequency = model::MaximumCutoff;
// Whole narrows a checked frequency to SHORT, so the upper limit must not exceed what a SHORT
// holds.
static_assert(MaximumEdgeFrequency == std::numeric_limits<SHORT>::max());

// "\"peaking\", \"highShelf\" or \"lowShelf\"".
std::string TypeKeys()
{
    std::string keys;
    // The separator goes in front of each key: none before the first, " or " before the last, a
    // comma before those between.
    for (int t = 0; t < model::BandTypeCount; ++t) {
        keys += t == 0 ? "" : t + 1 == model::BandTypeCount ? " or "
                                                            : ", ";
        keys += "\"" + std::string(model::BandTypeName[t].key) + "\"";
    }
    return keys;
}
// The deepest a preset nests: the file, "bands", a band.
constexpr int MaximumDepth = 3;

// Collects the first fault; every check after it is skipped.
class Checker {
public:
    explicit Checker(const std::string& origin)
        : m_origin(origin)
    {
    }

    bool Ok() const { return !m_failure; }
    // Reads the optional without a test, so call it only when Ok() is false.
    Failure TakeFailure() { return std::move(*m_failure); }

    // "bands[2].q", or "selectedBand" at the top.
    static std::string Name(const std::string& entry, const char* key) { return entry.empty() ? key : entry + "." + key; }

    void Fail(const std::string& entry, const std::string& what)
    {
        if (!m_failure)
            m_failure = Failure { m_origin + ": " + entry + " " + what };
    }

    // Null stands for both an absent entry, which is allowed, and one that is not an object, which
    // is a fault; Ok() tells them apart. An unknown key inside records a fault but still returns
    // the object. The pointer leads into `parent` and is good only while that stays unchanged.
    const ordered_json* Object(const ordered_json& parent, const std::string& entry, const char* key,
        std::initializer_list<const char*> allowed)
    {
        auto found = parent.find(key);
        if (found == parent.end())
            return nullptr;
        if (!found->is_object()) {
            Fail(entry, "must be a JSON object");
            return nullptr;
        }
        Only(*found, entry, allowed);
        return &*found;
    }

    // Refuses keys outside `allowed`, which are most likely misspelt.
    void Only(const ordered_json& object, const std::string& entry, std::initializer_list<const char*> allowed)
    {
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || key == name;
            if (!known)
                Fail(Name(entry, key.c_str()), "is not an entry of a preset");
        }
    }

    std::optional<double> Number(const ordered_json& object, const std::string& entry, const char* key)
    {
        auto found = object.find(key);
        if (found == object.end()) {
            Fail(Name(entry, key), "is missing");
            return std::nullopt;
        }
        if (!found->is_number()) {
            Fail(Name(entry, key), "must be a number");
            return std::nullopt;
        }
        // Whole numbers convert too, so 100 and 100.0 read alike.
        return found->get<double>();
    }

    std::optional<float> Positive(const ordered_json& object, const std::string& entry, const char* key)
    {
        std::optional<double> value = Number(object, entry, key);
        // The upper bound is tested on the double, before the cast: converting a value beyond the
        // float range would be undefined. 1e39 is therefore refused here, although it is finite
        // and above 0.
        if (value && !(std::isfinite(*value) && *value > 0 && *value <= std::numeric_limits<float>::max())) {
            Fail(Name(entry, key), "must be finite and greater than 0");
            return std::nullopt;
        }
        return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
    }

    std::optional<SHORT> Whole(const ordered_json& object, const std::string& entry, const char* key, int minimum, int maximum)
    {
        std::optional<double> value = Number(object, entry, key);
        // Tests the value rather than how it is written: 5.0 passes as 5, while 5.5 fails the
        // floor comparison. The range is checked before the cast, so callers must pass limits that
        // fit a SHORT.
        if (value && !(*value >= minimum && *value <= maximum && std::floor(*value) == *value)) {
            Fail(Name(entry, key), "must be a whole number " + std::to_string(minimum) + " .. " + std::to_string(maximum));
            return std::nullopt;
        }
        return value ? std::optional<SHORT>(static_cast<SHORT>(*value)) : std::nullopt;
    }

private:
    // A reference, so the origin string has to outlive the checker.
    const std::string& m_origin;
    std::optional<Failure> m_failure;
};

std::optional<BandValues> ReadBand(Checker& check, const ordered_json& band, const std::string& entry)
{
    if (!band.is_object()) {
        check.Fail(entry, "must be a JSON object");
        return std::nullopt;
    }
    check.Only(band, entry, { "frequency", "q", "gain", "type", "on" });
    std::optional<float> F = check.Positive(band, entry, "frequency");
    std::optional<float> Q = check.Positive(band, entry, "q");
    std::optional<double> gain = check.Number(band, entry, "gain");
    // A gain may be 0 or negative, unlike the frequency and q, so its size is tested here instead
    // of through Positive. Both limits are included.
    if (gain && !(std::isfinite(*gain) && std::fabs(*gain) <= model::PresetGainLimit))
        check.Fail(entry + ".gain", "must be -" + std::to_string(static_cast<int>(model::PresetGainLimit)) + " .. " + std::to_string(static_cast<int>(model::PresetGainLimit)) + " dB");
    auto type = band.find("type");
    std::optional<SHORT> code;
    if (type == band.end()) {
        check.Fail(entry + ".type", "is missing");
    } else {
        for (int t = 0; t < model::BandTypeCount; ++t) {
            // The code is the position of the key in BandTypeName, so reordering that table
            // changes what a type in a file means. A type that is not a string leaves `code` empty
            // and gets the same message as an unknown key.
            if (type->is_string() && type->get<std::string>() == model::BandTypeName[t].key)
                code = static_cast<SHORT>(t);
        }
        if (!code)
            check.Fail(entry + ".type", "must be " + TypeKeys());
    }
    // Left out: on, as every band of an older preset.
    bool on = true;
    if (auto found = band.find("on"); found != band.end()) {
        if (found->is_boolean())
            on = found->get<bool>();
        else
            check.Fail(entry + ".on", "must be true or false");
    }
    // Each value that is missing or wrong has recorded a fault by now, so passing this test is
    // what makes it valid to read the four optionals below.
    if (!check.Ok())
        return std::nullopt;
    return BandValues { *F, *Q, static_cast<float>(*gain), *code, on };
}

}

// Parses under the depth and key limits, sends text without a version to ParseSettings, and only
// then checks the entries of a preset one section at a time. The first fault ends the reading; no
// partly filled preset is returned.
Result<Preset> ParsePreset(std::string_view text, const std::string& origin)
{
    // Anything nested deeper than a preset nests is dropped as the parser
    // meets it, so no depth of nesting is ever kept.
    bool tooDeep = false;
    EntryCounter entries;
    auto limitDepth = [&](int depth, ordered_json::parse_event_t event, ordered_json&) {
        using Event = ordered_json::parse_event_t;
        // Counts before the depth test, so the keys of objects about to be dropped count as well.
        // Its exception leaves the parser and is caught below.
        entries.Count(depth, event);
        // The parser gives the outermost value depth 0, so the file is 0, "bands" 1 and a band 2;
        // whatever opens at 3 is a fourth level. Returning false drops that value but lets the
        // parse go on, which is why the flag is needed.
        if ((event == Event::object_start || event == Event::array_start) && depth >= MaximumDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    ordered_json file;
    try {
        file = ordered_json::parse(text, limitDepth);
    } catch (const EntryCounter::TooManyEntries&) {
        return Failure { TooManyEntriesMessage(origin) };
    } catch (const nlohmann::json::exception& error) {
        // The settings file's reading says which entry is at fault.
        auto settings = ParseSettings(text, origin);
        // When ParseSettings accepts the text or has no closer reason, the parser's own message is
        // used; otherwise its error is the more exact one.
        return Failure { settings ? origin + " is not JSON: " + error.what() : settings.Error() };
    }
    // A settings file of the property bag alone.
    if (!file.is_object() || !file.contains("version")) {
        // Reads the text afresh instead of using `file`, from which the depth limit may have
        // dropped values.
        auto properties = ParseSettings(text, origin);
        if (!properties)
            return Failure { properties.Error() };
        Preset preset;
        preset.properties = std::move(properties.Value());
        return preset;
    }
    // Tested only once the file is known to be a preset; a plain settings file is left to the
    // rules of ParseSettings.
    if (tooDeep)
        return Failure { origin + " nests deeper than a preset does" };

    Checker check(origin);
    check.Only(file, "", { "format", "version", "properties", "bands", "lowPass", "highPass", "selectedBand" });
    auto format = file.find("format");
    if (format == file.end() || !format->is_string() || format->get<std::string>() != FormatName)
        check.Fail("format", std::string("must be \"") + FormatName + "\"");
    // The bracket operator would insert a missing key, but the test for "version" above ensures
    // that it exists.
    const ordered_json& version = file["version"];
    // The number must be written as an integer: 1.0 is refused. With PresetVersion at 1, a file of
    // version 2 is reported as newer.
    if (!version.is_number_integer() || version.get<long long>() < 1)
        check.Fail("version", "must be a whole number from 1");
    else if (version.get<long long>() > PresetVersion)
        check.Fail("version", std::to_string(version.get<long long>()) + " is newer than this program reads (" + std::to_string(PresetVersion) + ")");

    Preset preset;
    auto properties = file.find("properties");
    if (check.Ok() && properties != file.end()) {
        if (!properties->is_object()) {
            check.Fail("properties", "must be a JSON object of names to values");
        } else {
            // Written out as text and read again, so that the entries follow the same rules as a
            // settings file. The longer origin places a fault inside "properties".
            auto entries = ParseSettings(properties->dump(), origin + ": properties");
            if (!entries)
                return Failure { entries.Error() };
            preset.properties = std::move(entries.Value());
        }
    }
    auto bands = file.find("bands");
    if (check.Ok() && bands != file.end()) {
        if (!bands->is_array() || bands->size() > static_cast<size_t>(BandSlots))
            check.Fail("bands", "must be an array of at most " + std::to_string(BandSlots) + " bands");
        // The loop tests Ok() before it looks at the size, so a value that is no array, or too
        // long a one, is never indexed.
        for (size_t b = 0; check.Ok() && b < bands->size(); ++b) {
            if (std::optional<BandValues> band = ReadBand(check, (*bands)[b], "bands[" + std::to_string(b) + "]"))
                preset.bands.push_back(*band);
        }
    }
    for (int e = 0; check.Ok() && e < EdgeSlots; ++e) {
        const std::string entry = EdgeNames[e];
        const ordered_json* edge = check.Object(file, entry, EdgeNames[e], { "frequency", "minimum", "maximum" });
        // An absent edge leaves its slot empty, which later keeps the control's own values.
        if (!edge)
            continue;
        std::optional<SHORT> F = check.Whole(*edge, entry, "frequency", MinimumEdgeFrequency, MaximumEdgeFrequency);
        std::optional<SHORT> minimum = check.Whole(*edge, entry, "minimum", MinimumEdgeFrequency, MaximumEdgeFrequency);
        std::optional<SHORT> maximum = check.Whole(*edge, entry, "maximum", MinimumEdgeFrequency, MaximumEdgeFrequency);
        if (check.Ok())
            preset.edges[e] = PresetEdge { *F, *minimum, *maximum };
    }
    if (check.Ok() && file.contains("selectedBand"))
        preset.selectedBand = check.Whole(file, "", "selectedBand", 0, BandSlots - 1);
    // With five bands in the file a selection of 4 passes and 5 is refused. Without bands, only
    // the limit of BandSlots - 1 above applies, since the bands are then the control's.
    if (check.Ok() && preset.selectedBand && !preset.bands.empty() && *preset.selectedBand >= static_cast<SHORT>(preset.bands.size()))
        check.Fail("selectedBand", "must be one of the file's " + std::to_string(preset.bands.size()) + " bands");
    if (!check.Ok())
        return check.TakeFailure();
    return preset;
}

Result<Preset> ReadPresetFile(const std::filesystem::path& path)
{
    auto text = ReadSettingsText(path);
    if (!text)
        return Failure { text.Error() };
    return ParsePreset(text.Value(), path.string());
}

Result<std::string> FormatPreset(const Preset& preset)
{
    auto properties = FormatSettings(preset.properties);
    if (!properties)
        return Failure { properties.Error() };
    ordered_json file = ordered_json::object();
    file["format"] = FormatName;
    file["version"] = PresetVersion;
    // FormatSettings returns text; parsing it makes it a nested object instead of a quoted string,
    // and the ordered type keeps the entries in their order.
    file["properties"] = ordered_json::parse(properties.Value());
    ordered_json bands = ordered_json::array();
    for (size_t b = 0; b < preset.bands.size(); ++b) {
        const BandValues& band = preset.bands[b];
        // Null for a type that has no key. The message counts bands from 0, as "bands[0]" does
        // when reading.
        const model::BandTypeNames* names = model::NamesOfBandType(band.type);
        if (!names)
            return Failure { "band " + std::to_string(b) + " has type " + std::to_string(band.type) + ", which a preset cannot hold" };
        ordered_json entry = ordered_json::object();
        entry["frequency"] = SingleToJson(band.F);
        entry["q"] = SingleToJson(band.Q);
        entry["gain"] = SingleToJson(band.dB);
        entry["type"] = std::string(names->key);
        // Written only for a band that is off, since reading takes a missing "on" as true.
        if (!band.on)
            entry["on"] = false;
        bands.push_back(std::move(entry));
    }
    file["bands"] = std::move(bands);
    for (int e = 0; e < EdgeSlots; ++e) {
        // The JSON library takes a list of pairs that each begin with a string as an object, so
        // this writes three named entries.
        if (const auto& edge = preset.edges[e])
            file[EdgeNames[e]] = { { "frequency", edge->F }, { "minimum", edge->minimum }, { "maximum", edge->maximum } };
    }
    if (preset.selectedBand)
        file["selectedBand"] = *preset.selectedBand;
    // What is written must load: a value the control took through its
    // automation interface may lie outside what a preset holds.
    std::string text = file.dump(2) + "\n";
    // Only the failure matters here and the parsed copy is dropped. A band whose q is 0, for
    // example, is caught by Positive, and one that is not finite was written as null and is
    // refused as no number.
    if (auto check = ParsePreset(text, "the preset"); !check)
        return Failure { check.Error() };
    return text;
}

Result<Preset> CapturePreset(IPersistPropertyBag& persist, IEmbeddedControl& control)
{
    Preset preset;
    if (std::optional<ControlError> error = SaveSettings(persist, preset.properties))
        return Failure { error->message };
    auto equalizer = ReadEqualizer(control);
    if (!equalizer)
        return Failure { equalizer.Error() };
    // Takes all the bands the equalizer reports, so a captured preset leaves none to the control
    // it is applied to.
    preset.bands.assign(equalizer->bands.begin(), equalizer->bands.end());
    for (int e = 0; e < EdgeSlots; ++e) {
        const EdgeValues& edge = equalizer->edges[static_cast<size_t>(e)];
        preset.edges[e] = PresetEdge { edge.F, edge.minimum, edge.maximum };
    }
    preset.selectedBand = equalizer->selectedBand;
    return preset;
}

// Works on its own copy of the equalizer and overwrites only what the preset holds; the rest
// passes through unchanged.
ModelEqualizer PresetEqualizer(const Preset& preset, ModelEqualizer equalizer)
{
    for (int e = 0; e < EdgeSlots; ++e) {
        if (const auto& edge = preset.edges[e]) {
            ModelEdge& to = equalizer.edges[e];
            to.F = edge->F;
            to.minimum = edge->minimum;
            to.maximum = edge->maximum;
        }
    }
    // A preset of three bands replaces bands 0 to 2 and leaves the later ones. The second bound
    // keeps the index inside the equalizer's array.
    for (size_t b = 0; b < preset.bands.size() && b < static_cast<size_t>(ModelEqualizer::Bands); ++b) {
        const BandValues& band = preset.bands[b];
        // The switch is an automation boolean, where true is -1.
        equalizer.bands[b] = ModelBand { band.F, band.Q, band.dB, band.type, band.on ? SHORT(-1) : SHORT(0) };
    }
    // As EQ_Index takes it: at most the band count.
    if (!preset.bands.empty() || preset.selectedBand)
        equalizer.selectedBand = std::min(preset.selectedBand.value_or(0), equalizer.bandCount);
    return equalizer;
}

std::optional<ControlError> ApplyPreset(IPersistPropertyBag& persist, IEqualizerModel& control, const Preset& preset)
{
    // The bag goes first, so that the equalizer read below already reflects it, band count
    // included, and the preset's own values are written last.
    if (std::optional<ControlError> error = LoadSettings(persist, preset.properties))
        return error;
    // A plain settings file ends here, without a write to the equalizer.
    if (preset.bands.empty() && !preset.edges[0] && !preset.edges[1] && !preset.selectedBand)
        return std::nullopt;
    EqualizerModel held;
    // SetEqualizer takes a whole equalizer, so the present one is read to fill what the preset
    // leaves out.
    if (HRESULT status = control.GetModel(&held); FAILED(status))
        return DecodeFailure("reading the equalizer", status);
    const ModelEqualizer equalizer = PresetEqualizer(preset, held.equalizer);
    if (HRESULT status = control.SetEqualizer(&equalizer); FAILED(status))
        return DecodeFailure("writing the equalizer", status);
    return std::nullopt;
}

}
