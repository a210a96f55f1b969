// The preset format: what it keeps, the refusals that name the entry at
// fault, settings files read as presets, and that what is written loads.

#include "hosts/core/preset.h"
#include "hosts/core/json_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vandrel::container;

namespace {

// A preset as a file holds it, with one entry replaced where a case says.
std::string PresetText(const std::string& bands = R"([{"frequency": 100, "q": 1.5, "gain": -3, "type": "peaking"},
        {"frequency": 8000, "q": 0.75, "gain": 6, "type": "highShelf"}])",
    const std::string& extra = "")
{
    // The caller's bands are set into fixed text. What is passed as extra follows selectedBand
    // directly, so it has to start with its own comma. The selection is fixed at 1 and counts from
    // 0, so a list of fewer than two bands makes it invalid as well.
    return R"({"format": "vandrel-preset", "version": 1, "properties": {"EQ_Number": 2, "LP_Enable": -1},
        "bands": )"
        + bands + R"(, "lowPass": {"frequency": 9000, "minimum": 100, "maximum": 16000},
        "selectedBand": 1)"
        + extra + "}";
}

}

// The sample is checked part by part against literal values, then formatted and parsed again and
// compared with the first result. A fault shared by reading and writing would slip through the
// second half alone, so both are needed.
TEST(Preset, KeepsBandsEdgesSelectionAndProperties)
{
    auto preset = ParsePreset(PresetText(), "p.json");
    ASSERT_TRUE(preset) << preset.Error();
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(preset->properties.size(), 2u);
    EXPECT_EQ(preset->properties[0].first, "EQ_Number");
    ASSERT_EQ(preset->bands.size(), 2u);
    // The values stand in the order frequency, Q, gain and type, and "highShelf" is read as type
    // 1.
    EXPECT_EQ(preset->bands[1], (BandValues { 8000, 0.75f, 6, 1 }));
    // The sample's lowPass lands in edges[0]. It names no other edge, so edges[1] must stay empty
    // and not be filled with a default.
    EXPECT_EQ(preset->edges[0], (PresetEdge { 9000, 100, 16000 }));
    EXPECT_FALSE(preset->edges[1]);
    EXPECT_EQ(preset->selectedBand, 1);

    // Written and read again, it is the same preset.
    auto text = FormatPreset(preset.Value());
    ASSERT_TRUE(text) << text.Error();
    auto again = ParsePreset(text.Value(), "again");
    ASSERT_TRUE(again) << again.Error();
    EXPECT_EQ(again->bands, preset->bands);
    EXPECT_EQ(again->edges[0], preset->edges[0]);
    EXPECT_EQ(again->selectedBand, preset->selectedBand);
    EXPECT_EQ(again->properties.size(), preset->properties.size());
}

// A band that is off says so; one that is on, as every band of a preset
// written before the switch existed, has no entry for it.
TEST(Preset, KeepsWhichBandsAreOff)
{
    auto preset = ParsePreset(PresetText(R"([{"frequency": 100, "q": 1.5, "gain": -3, "type": "peaking", "on": false},
        {"frequency": 8000, "q": 0.75, "gain": 6, "type": "highShelf", "on": true}])"),
        "p.json");
    ASSERT_TRUE(preset) << preset.Error();
    EXPECT_FALSE(preset->bands[0].on);
    EXPECT_TRUE(preset->bands[1].on);
    auto text = FormatPreset(preset.Value());
    ASSERT_TRUE(text) << text.Error();
    // Equal first and last positions rule out a second "on" in the text, so the band that is on
    // was written without one.
    EXPECT_EQ(text->find("\"on\""), text->rfind("\"on\"")) << "written once, for the band that is off:\n"
                                                           << text.Value();
    auto again = ParsePreset(text.Value(), "again");
    ASSERT_TRUE(again) << again.Error();
    EXPECT_EQ(again->bands, preset->bands);

    auto older = ParsePreset(PresetText(), "p.json");
    ASSERT_TRUE(older) << older.Error();
    EXPECT_TRUE(older->bands[0].on && older->bands[1].on);
    // This is the equalizer the preset is applied to, with its first band switched off beforehand.
    // The switch holds -1 for on and 0 for off, so the result shows whether it came from the
    // preset or was left over from here.
    vandrel::ModelEqualizer off;
    off.bandCount = 2;
    off.bands[0].enabled = 0;
    EXPECT_EQ(PresetEqualizer(older.Value(), off).bands[0].enabled, -1) << "an older preset switches its bands on";
    EXPECT_EQ(PresetEqualizer(preset.Value(), off).bands[0].enabled, 0);
}

TEST(Preset, SettingsFilesAreBagOnlyPresets)
{
    // No name here belongs to the preset format itself, so the whole object is taken as settings
    // and both entries become properties. The "no format" case further down differs: its lone
    // version is enough to get the preset's refusal.
    auto preset = ParsePreset(R"({"EQ_Number": 9, "HP_Enable": -1})", "old.json");
    ASSERT_TRUE(preset) << preset.Error();
    EXPECT_EQ(preset->properties.size(), 2u);
    EXPECT_TRUE(preset->bands.empty());
    EXPECT_FALSE(preset->selectedBand);
    // Their own refusals stay theirs.
    auto nested = ParsePreset(R"({"EQ_Number": [1]})", "old.json");
    ASSERT_FALSE(nested);
    // The message lacks the "properties:" part that the same fault carries inside a preset, as the
    // "bad property" case shows.
    EXPECT_EQ(nested.Error(), "old.json: the value of \"EQ_Number\" must be a number or a boolean");
}

TEST(Preset, RefusalsNameTheEntry)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string band = R"({"frequency": 100, "q": 1, "gain": 0, "type": "peaking"})";
    // Messages are compared whole, with the path to the entry. Texts with a single faulty band
    // also have a selection out of range, since PresetText selects band 1, so these cases fix the
    // order as well: a band's or an edge's fault is reported before the selection's. The misspelt
    // Q stands beside a proper q, so it is refused for being unknown and not because q is missing.
    const Case cases[] = {
        { "Q zero", PresetText(R"([)" + band + R"(, {"frequency": 100, "q": 0, "gain": 0, "type": "peaking"}])"),
            "p.json: bands[1].q must be finite and greater than 0" },
        { "frequency negative", PresetText(R"([{"frequency": -5, "q": 1, "gain": 0, "type": "peaking"}])"),
            "p.json: bands[0].frequency must be finite and greater than 0" },
        { "gain beyond 30 dB", PresetText(R"([{"frequency": 100, "q": 1, "gain": 31, "type": "peaking"}])"),
            "p.json: bands[0].gain must be -30 .. 30 dB" },
        { "unknown type", PresetText(R"([{"frequency": 100, "q": 1, "gain": 0, "type": "notch"}])"),
            "p.json: bands[0].type must be \"peaking\", \"highShelf\" or \"lowShelf\"" },
        { "missing gain", PresetText(R"([{"frequency": 100, "q": 1, "type": "peaking"}])"), "p.json: bands[0].gain is missing" },
        { "misspelt entry", PresetText(R"([{"frequency": 100, "Q": 1, "q": 1, "gain": 0, "type": "peaking"}])"),
            "p.json: bands[0].Q is not an entry of a preset" },
        { "too many bands", PresetText("[" + [&] {
             // The list starts with one band and the loop adds 15, which makes 16, one more than
             // allowed.
             std::string list = band;
             for (int i = 0; i < 15; ++i)
                 list += "," + band;
             return list;
         }() + "]"),
            "p.json: bands must be an array of at most 15 bands" },
        { "cutoff zero", PresetText("[]", R"(, "highPass": {"frequency": 0, "minimum": 20, "maximum": 20000})"), "p.json: highPass.frequency must be a whole number 1 .. 32767" },
        { "selection beyond the bands", PresetText("[" + band + "]"), "p.json: selectedBand must be one of the file's 1 bands" },
        { "newer version", R"({"format": "vandrel-preset", "version": 2})", "p.json: version 2 is newer than this program reads (1)" },
        { "no format", R"({"version": 1})", "p.json: format must be \"vandrel-preset\"" },
        { "bad property", R"({"format": "vandrel-preset", "version": 1, "properties": {"EQ_Number": "five"}})", "p.json: properties: the value of \"EQ_Number\" must be a number or a boolean" },
        { "a switch not a boolean", PresetText(R"([{"frequency": 100, "q": 1, "gain": 0, "type": "peaking", "on": 0}])"), "p.json: bands[0].on must be true or false" },
        { "nested too deep", R"({"format": "vandrel-preset", "version": 1, "bands": [{"frequency": [[[[1]]]]}]})", "p.json nests deeper than a preset does" },
    };
    for (const Case& c : cases) {
        auto preset = ParsePreset(c.text, "p.json");
        // Error() is read only after this check, and the case's name says which text was wrongly
        // accepted.
        ASSERT_FALSE(preset) << c.name;
        EXPECT_EQ(preset.Error(), c.message) << c.name;
    }
}

TEST(Preset, WritesOnlyWhatLoads)
{
    Preset preset;
    // The second value is a Q of 0, which ParsePreset would refuse. FormatPreset applies the same
    // rule with the same wording, and puts "the preset" where the file's name would stand.
    preset.bands.push_back({ 100, 0, 0, 0 });
    auto text = FormatPreset(preset);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.Error(), "the preset: bands[0].q must be finite and greater than 0");
}

// An object of more keys than any of the format's objects holds is refused
// as the parser meets the key past the cap, wherever it stands, before an
// order-keeping object of N keys costs N^2 steps to build.
TEST(Preset, ObjectsOfTooManyKeysAreRefusedWhileParsing)
{
    // The text has as many distinct keys as asked for: keys(2) gives {"k0": 1,"k1": 1}.
    auto keys = [](size_t count) {
        std::string object = "{";
        for (size_t k = 0; k < count; ++k)
            object += (k ? ",\"k" : "\"k") + std::to_string(k) + "\": 1";
        return object + "}";
    };
    const std::string tooMany = keys(MaxObjectEntries + 1);
    const std::string message = ": an object has more than " + std::to_string(MaxObjectEntries) + " entries";
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text puts the oversized object in another place. For the preset's top, substr removes
    // the outer braces, so the keys join the top object itself and do not form one nested in it.
    const Case cases[] = {
        { "a settings file", tooMany },
        { "a preset's top", PresetText(R"([])", ", " + tooMany.substr(1, tooMany.size() - 2)) },
        { "a band", PresetText("[" + tooMany + "]") },
        { "the properties", R"({"format": "vandrel-preset", "version": 1, "properties": )" + tooMany + "}" },
        { "an edge", R"({"format": "vandrel-preset", "version": 1, "lowPass": )" + tooMany + "}" },
        { "a nested value a settings file drops", R"({"EQ_Number": )" + tooMany + "}" },
        { "80000 keys", keys(80000) },
    };
    for (const Case& c : cases) {
        auto preset = ParsePreset(c.text, "p.json");
        ASSERT_FALSE(preset) << c.name;
        // The message names the file but no entry, unlike the refusals above, because parsing
        // stops before any entry is judged.
        EXPECT_EQ(preset.Error(), "p.json" + message) << c.name;
    }
    auto settings = ParseSettings(tooMany, "bag");
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.Error(), "bag" + message);
    // At the cap the keys are the format's to judge.
    auto atCap = ParseSettings(keys(MaxObjectEntries), "bag");
    // The cap itself is still allowed, and ParseSettings does not mind that the names are no real
    // properties.
    ASSERT_TRUE(atCap) << atCap.Error();
    EXPECT_EQ(atCap->size(), MaxObjectEntries);
}

// What loads saves: the largest float's shortest text reads back as a
// double beyond the float range, so it is written exactly instead.
TEST(Preset, TheLargestFloatsLoadAndSave)
{
    // The values are the largest float, its neighbour below, the smallest positive one and an
    // ordinary number.
    for (float value : { std::numeric_limits<float>::max(), std::nextafter(std::numeric_limits<float>::max(), 0.0f),
             std::numeric_limits<float>::denorm_min(), 1000.0f }) {
        const double written = SingleToJson(value).get<double>();
        // The shortest text for the largest float is 3.4028235e38, which as a double lies above
        // its exact value of about 3.40282346638528860e38. Written that way it would fail this
        // check, even though the cast below might still round it back.
        EXPECT_LE(written, std::numeric_limits<float>::max()) << value;
        EXPECT_EQ(static_cast<float>(written), value);
    }
    EXPECT_EQ(SingleToJson(-std::numeric_limits<float>::max()).get<double>(), -static_cast<double>(std::numeric_limits<float>::max()));

    // The first band holds the largest float exactly. In the second, 1e-45 narrows to the smallest
    // positive float, about 1.4e-45, and not to 0, so it still passes the rule that frequency and
    // Q are greater than 0.
    auto preset = ParsePreset(PresetText(R"([{"frequency": 3.4028234663852886e38, "q": 3.4028234663852886e38, "gain": 0, "type": "peaking"},
        {"frequency": 1e-45, "q": 1e-45, "gain": 0, "type": "peaking"}])"),
        "max.json");
    ASSERT_TRUE(preset) << preset.Error();
    auto text = FormatPreset(preset.Value());
    ASSERT_TRUE(text) << text.Error();
    auto again = ParsePreset(text.Value(), "again");
    ASSERT_TRUE(again) << again.Error();
    EXPECT_EQ(again->bands, preset->bands);
}
