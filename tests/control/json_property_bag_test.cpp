/*
 * Exercises the JSON-backed property bag from text to typed values and back. Parse and Load return
 * either a bag or an error text, while reading and writing single entries report trouble by
 * throwing RuntimeError. The default passed to a read also selects the type the stored number is
 * converted to, and a write compares the value with its default to decide whether the entry is
 * kept at all. The later tests cover malformed text, the size and nesting limits, and files.
 */
#include "tests/support/json_property_bag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include <unistd.h>

using vandrel::framework::ErrorNumber;
using vandrel::framework::JsonPropertyBag;
using vandrel::framework::PropertyType;
using vandrel::framework::PropertyValue;
using vandrel::framework::RuntimeError;

namespace {

// Uses EXPECT because ASSERT can only return from a void function. After a failed parse the caller
// gets an empty bag, so its own checks still run and the parser's error is already reported.
JsonPropertyBag ParseOrFail(std::string_view text)
{
    auto result = JsonPropertyBag::Parse(text);
    EXPECT_TRUE(result.bag) << result.error;
    return result.bag ? std::move(*result.bag) : JsonPropertyBag();
}

// A scratch file that is removed again.
class ScratchFile {
public:
    // The process id keeps test programs running in parallel apart, and the counter keeps files
    // within one process apart.
    explicit ScratchFile(std::string_view contents)
    {
        static int count = 0;
        m_path = std::filesystem::temp_directory_path() / ("vandrel-bag-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".json");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test loads the file.
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    // Runs also when an ASSERT leaves the test early, so no scratch file stays behind.
    ~ScratchFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}

TEST(JsonPropertyBag, AbsentNamesYieldTheDefault)
{
    JsonPropertyBag bag;
    EXPECT_EQ(bag.ReadProperty("EQ_Number", PropertyValue::OfInteger(5)).integer, 5);
    EXPECT_EQ(bag.ReadProperty("BackColor2", PropertyValue::OfColor(0x96)).color, 0x96u);
    EXPECT_EQ(bag.ReadProperty("LP_Enable", PropertyValue::OfBoolean(0)).boolean, 0);
    // Reading with a default must not store that default in the bag.
    EXPECT_EQ(bag.Dump(), "{}");
}

TEST(JsonPropertyBag, StoredNumbersConvertToTheDefaultsType)
{
    struct Case {
        const char* json;
        PropertyType type;
        double expected;  // as the converted value reads back
    };
    // Integers round halves to even, so 2.5 gives 2 and 3.5 gives 4. Rounding comes before the
    // range check, which lets 32767.4 and -32768.5 fit. Any non-zero number is a true Boolean,
    // stored as -1. Colours are accepted as signed or unsigned 32-bit numbers: -2147483640 plus
    // 4294967296 is 2147483656, or 0x80000008. A Single too small to represent becomes 0.
    const Case cases[] = {
        { "6", PropertyType::Integer, 6 },
        { "-32768", PropertyType::Integer, -32768 },
        { "32767", PropertyType::Integer, 32767 },
        { "2.5", PropertyType::Integer, 2 },
        { "3.5", PropertyType::Integer, 4 },
        { "-0.5", PropertyType::Integer, 0 },
        { "32767.4", PropertyType::Integer, 32767 },
        { "-32768.5", PropertyType::Integer, -32768 },
        { "0", PropertyType::Boolean, 0 },
        { "-1", PropertyType::Boolean, -1 },
        { "1", PropertyType::Boolean, -1 },
        { "0.25", PropertyType::Boolean, -1 },
        { "1e300", PropertyType::Boolean, -1 },
        { "9868950", PropertyType::Color, 0x969696 },
        { "4294967295", PropertyType::Color, 0xFFFFFFFF },
        { "2147483656", PropertyType::Color, 0x80000008 },
        { "-2147483640", PropertyType::Color, 0x80000008 },
        { "-1", PropertyType::Color, 0xFFFFFFFF },
        { "-2147483648", PropertyType::Color, 0x80000000 },
        { "1.5", PropertyType::Single, 1.5 },
        { "1e-50", PropertyType::Single, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " as type " + std::to_string(static_cast<int>(c.type)));
        JsonPropertyBag bag = ParseOrFail(std::string("{\"x\": ") + c.json + "}");
        // Only the type matters here, because the entry exists and the default's value is not
        // used.
        PropertyValue defaultValue;
        defaultValue.type = c.type;
        PropertyValue value = bag.ReadProperty("x", defaultValue);
        ASSERT_EQ(value.type, c.type);
        switch (c.type) {
        case PropertyType::Integer: EXPECT_EQ(value.integer, c.expected); break;
        case PropertyType::Boolean: EXPECT_EQ(value.boolean, c.expected); break;
        case PropertyType::Color: EXPECT_EQ(value.color, static_cast<uint32_t>(c.expected)); break;
        // The expected double is narrowed first, since the value read back has only float
        // precision.
        case PropertyType::Single: EXPECT_EQ(value.single, static_cast<float>(c.expected)); break;
        }
    }
}

TEST(JsonPropertyBag, UnusableValuesRaiseNamingTheEntry)
{
    struct Case {
        const char* json;
        PropertyType type;
        ErrorNumber error;
    };
    // JSON types are not coerced: a quoted 6 or a true is refused even where its meaning seems
    // plain. Numbers of the right kind fail only by range: 32767.5 rounds to 32768, one above the
    // Integer maximum, colours end at 4294967295 upwards and -2147483648 downwards, and 1e39
    // exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        { "\"6\"", PropertyType::Integer, ErrorNumber::InvalidPropertyValue },
        { "true", PropertyType::Boolean, ErrorNumber::InvalidPropertyValue },
        { "null", PropertyType::Integer, ErrorNumber::InvalidPropertyValue },
        { "[6]", PropertyType::Integer, ErrorNumber::InvalidPropertyValue },
        { "{\"value\": 6}", PropertyType::Color, ErrorNumber::InvalidPropertyValue },
        { "32767.5", PropertyType::Integer, ErrorNumber::Overflow },
        { "-32769", PropertyType::Integer, ErrorNumber::Overflow },
        { "70000", PropertyType::Integer, ErrorNumber::Overflow },
        { "1e300", PropertyType::Integer, ErrorNumber::Overflow },
        { "18446744073709551615", PropertyType::Integer, ErrorNumber::Overflow },
        { "4294967296", PropertyType::Color, ErrorNumber::Overflow },
        { "-2147483649", PropertyType::Color, ErrorNumber::Overflow },
        { "1e39", PropertyType::Single, ErrorNumber::Overflow },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        JsonPropertyBag bag = ParseOrFail(std::string("{\"dB_Max\": ") + c.json + "}");
        PropertyValue defaultValue;
        defaultValue.type = c.type;
        try {
            bag.ReadProperty("dB_Max", defaultValue);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), c.error);
            // The message has to quote the entry's name, so that a user can find the bad value in
            // the file.
            EXPECT_NE(std::string(error.what()).find("\"dB_Max\""), std::string::npos) << error.what();
        }
    }
}

TEST(JsonPropertyBag, WriteLeavesOutDefaultsAndDropsStaleEntries)
{
    JsonPropertyBag bag = ParseOrFail(R"({"EQ_Number": 9, "Other": "kept"})");
    // The value equals its default, so the write must remove the stored 9; merely skipping it
    // would let the next read return the stale number.
    bag.WriteProperty("EQ_Number", PropertyValue::OfInteger(5), PropertyValue::OfInteger(5));
    EXPECT_FALSE(bag.Contains("EQ_Number"));
    EXPECT_EQ(bag.ReadProperty("EQ_Number", PropertyValue::OfInteger(5)).integer, 5);

    bag.WriteProperty("EQ_Number", PropertyValue::OfInteger(6), PropertyValue::OfInteger(5));
    bag.WriteProperty("BackColor1", PropertyValue::OfColor(0x80000008), PropertyValue::OfColor(0));
    bag.WriteProperty("LP_Enable", PropertyValue::OfBoolean(-1), PropertyValue::OfBoolean(0));
    bag.WriteProperty("dB_Min", PropertyValue::OfInteger(-30), PropertyValue::OfInteger(-24));
    // Entries that nobody wrote to survive the writes around them.
    EXPECT_TRUE(bag.Contains("Other"));

    // Goes through the text, so the values below prove that formatting and parsing agree, and not
    // just that the bag remembers.
    JsonPropertyBag reread = ParseOrFail(bag.Dump());
    EXPECT_EQ(reread.Dump(), bag.Dump());
    EXPECT_EQ(reread.ReadProperty("EQ_Number", PropertyValue::OfInteger(5)).integer, 6);
    EXPECT_EQ(reread.ReadProperty("BackColor1", PropertyValue::OfColor(0)).color, 0x80000008u);
    EXPECT_EQ(reread.ReadProperty("LP_Enable", PropertyValue::OfBoolean(0)).boolean, -1);
    EXPECT_EQ(reread.ReadProperty("dB_Min", PropertyValue::OfInteger(-24)).integer, -30);
    // Colours are written unsigned, so one with the top bit set does not appear as a negative
    // number.
    EXPECT_NE(bag.Dump().find("\"BackColor1\": 2147483656"), std::string::npos) << bag.Dump();
}

TEST(JsonPropertyBag, WriteRefusesWhatJsonCannotHold)
{
    JsonPropertyBag bag;
    // JSON has no notation for NaN or infinity, so the write throws and leaves no entry behind.
    EXPECT_THROW(bag.WriteProperty("x", PropertyValue::OfSingle(std::numeric_limits<float>::quiet_NaN()), PropertyValue::OfSingle(0)), RuntimeError);
    EXPECT_THROW(bag.WriteProperty("x", PropertyValue::OfSingle(std::numeric_limits<float>::infinity()), PropertyValue::OfSingle(0)), RuntimeError);
    EXPECT_FALSE(bag.Contains("x"));
}

TEST(JsonPropertyBag, TextThatIsNoBag)
{
    // The first texts are broken JSON: 1e999 exceeds a double, the byte 0xFF is not valid UTF-8,
    // and a second object follows the first. The last four are valid JSON, but their top level is
    // not an object, so they hold no named entries.
    const char* texts[] = {
        "",
        "{",
        "{\"EQ_Number\": 6,}",
        "{\"EQ_Number\": NaN}",
        "{\"EQ_Number\": Infinity}",
        "{\"EQ_Number\": 1e999}",
        "{\"EQ_Number\": 0x10}",
        "{\"EQ_\xff\": 6}",
        "{} {}",
        "[1, 2]",
        "42",
        "\"EQ_Number\"",
        "null",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto result = JsonPropertyBag::Parse(text);
        EXPECT_FALSE(result.bag);
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(JsonPropertyBag, SizeLimit)
{
    std::string atLimit = "{\"EQ_Number\": 6}";
    // Trailing spaces keep the JSON valid, so length alone decides: exactly the limit passes and
    // one byte more is refused.
    atLimit.resize(JsonPropertyBag::MaxTextBytes, ' ');
    EXPECT_TRUE(JsonPropertyBag::Parse(atLimit).bag);

    std::string overLimit = atLimit + " ";
    auto result = JsonPropertyBag::Parse(overLimit);
    EXPECT_FALSE(result.bag);
    EXPECT_NE(result.error.find("larger than"), std::string::npos) << result.error;

    // Deep nesting within the limit is refused without exhausting the stack.
    std::string nested(JsonPropertyBag::MaxTextBytes / 2, '[');
    nested += std::string(JsonPropertyBag::MaxTextBytes / 2, ']');
    EXPECT_FALSE(JsonPropertyBag::Parse(nested).bag);
    std::string nestedValue = "{\"x\": " + std::string(400000, '[') + std::string(400000, ']') + "}";
    EXPECT_FALSE(JsonPropertyBag::Parse(nestedValue).bag);
    // MaxNesting arrays inside the top-level object still parse, which makes this the accepted
    // side of the nesting limit.
    std::string nestedOnce = "{\"x\": " + std::string(JsonPropertyBag::MaxNesting, '[') + std::string(JsonPropertyBag::MaxNesting, ']') + "}";
    JsonPropertyBag bag = ParseOrFail(nestedOnce);
    // The nested entry is kept in the bag and written out again; it raises only when somebody
    // reads it as a number.
    EXPECT_THROW(bag.ReadProperty("x", PropertyValue::OfInteger(0)), RuntimeError);
    EXPECT_FALSE(bag.Dump().empty());
}

TEST(JsonPropertyBag, Load)
{
    ScratchFile good(R"({"EQ_Number": 7})");
    auto loaded = JsonPropertyBag::Load(good.path());
    ASSERT_TRUE(loaded.bag) << loaded.error;
    EXPECT_EQ(loaded.bag->ReadProperty("EQ_Number", PropertyValue::OfInteger(5)).integer, 7);

    ScratchFile bad("{\"EQ_Number\": ");
    auto malformed = JsonPropertyBag::Load(bad.path());
    EXPECT_FALSE(malformed.bag);
    // Load adds the path to the parser's error, because the text alone would not tell which file
    // is broken.
    EXPECT_NE(malformed.error.find(bad.path().string()), std::string::npos) << malformed.error;

    ScratchFile huge(std::string(JsonPropertyBag::MaxTextBytes + 10, ' '));
    EXPECT_FALSE(JsonPropertyBag::Load(huge.path()).bag);

    EXPECT_FALSE(JsonPropertyBag::Load(good.path().string() + ".missing").bag);
    // A directory exists but holds no text, so it must give an error and not an empty bag.
    EXPECT_FALSE(JsonPropertyBag::Load(std::filesystem::temp_directory_path()).bag);
}
