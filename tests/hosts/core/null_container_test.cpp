// The built control in the null container: embedded by name, its
// properties, events and settings through the container core, and nothing
// left behind when the container closes.

#include "hosts/null/null_container.h"

#include "framework/com/class_loader.h"
#include "framework/com/text.h"
#include "tests/framework/com/test_objects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace vandrel::com;
using namespace vandrel::container;
namespace Dispid = vandrel::Dispid;

namespace {

// The control as the build's library serves it; the test's registry (see
// CMakeLists.txt) names no class.
ClassRegistration BuiltControl(std::string library = std::filesystem::canonical(VANDREL_OCX).string())
{
    // This hand-made registration takes the place of a registry entry when a caller passes its
    // address to Embed. The default argument runs again on every call that names no library, and
    // canonical throws when the path does not exist, so a missing build ends the test before Embed
    // is reached.
    ClassRegistration registration;
    registration.progId = vandrel::ProgId;
    registration.classId = vandrel::CLSID_UserControl1;
    registration.library = std::move(library);
    registration.eventInterface = vandrel::DIID___UserControl1;
    return registration;
}

// Every TEST_F gets a fresh fixture, and with it a control of its own. A fatal failure in SetUp
// makes GoogleTest skip the test body, so the bodies may take an embedded control for granted.
class Embedded : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClassRegistration control = BuiltControl();
        // The container's calls return an error that is set only on failure, so ASSERT_FALSE
        // stands for success here and with Put, Get, Load and Save. The streamed message is
        // evaluated only when the assertion fails, which is why reading through error is allowed
        // on this line.
        auto error = container.Embed(vandrel::ProgId, &control);
        ASSERT_FALSE(error) << error->message;
    }

    // The control hands its state over as UTF-16, which is converted to the UTF-8 that the JSON
    // parser takes. A failed call is only recorded; the parse still runs and throws if the text is
    // not JSON.
    nlohmann::json State()
    {
        Bstr text;
        EXPECT_EQ(container.Connection().embedded->GetDiagnosticState(text.Put()), S_OK);
        return nlohmann::json::parse(Utf16ToUtf8(text.View()));
    }

    // The float is read without a look at vt, so this suits only properties held as a Single. The
    // check is an EXPECT because the ASSERT macros return without a value and would not compile in
    // a function that returns one.
    float Single(DISPID id)
    {
        Variant value;
        auto error = container.Get(id, value);
        EXPECT_FALSE(error) << error->message;
        return value.fltVal;
    }

    // Each test has its own container, so the changes, events and pointer shapes that are compared
    // whole below hold nothing from another test.
    NullContainer container;
};

}

TEST(NullContainer, EmbedsByNameOrSaysWhyNot)
{
    NullContainer container;
    auto unregistered = container.Embed("Nobody.Nothing");
    ASSERT_TRUE(unregistered);
    EXPECT_FALSE(FAILED(unregistered->status)) << "no call into a control failed";
    EXPECT_NE(unregistered->message.find("not registered"), std::string::npos) << unregistered->message;

    // A name cut at a NUL would be another class.
    ClassRegistration stand = BuiltControl();
    // The length is given because the view would otherwise stop at the NUL and be the plain, valid
    // name. It counts 20 characters of name, the NUL and the x, which makes 22.
    auto nul = container.Embed(std::string_view("Vandrel.UserControl1\0x", 22), &stand);
    ASSERT_TRUE(nul);
    EXPECT_NE(nul->message.find("contains a NUL character"), std::string::npos) << nul->message;
    // A refusal leaves no control behind, so the same container can be used for the next attempt.
    EXPECT_FALSE(container.Connection().control);

    ClassRegistration missing = BuiltControl("/nonexistent-directory/Vandrel.ocx");
    auto unloadable = container.Embed(vandrel::ProgId, &missing);
    ASSERT_TRUE(unloadable);
    EXPECT_NE(unloadable->message.find("/nonexistent-directory/Vandrel.ocx"), std::string::npos) << unloadable->message;
    EXPECT_FALSE(container.Connection().control);

    std::string library = std::filesystem::canonical(VANDREL_OCX).string();
    {
        // The inner scope ends this container before the object count is read; while it lived, the
        // count could not be 0 and the library could not go.
        NullContainer embedded;
        ClassRegistration control = BuiltControl();
        auto error = embedded.Embed(vandrel::ProgId, &control);
        ASSERT_FALSE(error) << error->message;
        EXPECT_TRUE(embedded.Connection().dispatch && embedded.Connection().embedded && embedded.Connection().persist);
        EXPECT_EQ(embedded.framesDue, 1) << "the site hears that the first frame is due";
        EXPECT_TRUE(IsLibraryLoaded(library));
    }
    // With the control, its site and its bags released, nothing of the
    // container's is alive and the library agrees to go.
    EXPECT_EQ(Module::ObjectCount(), 0);
    EXPECT_GE(FreeUnusedLibraries(), 1u);
    EXPECT_FALSE(IsLibraryLoaded(library));
}

TEST(NullContainer, AMalformedRegistryEntryBlocksOnlyItself)
{
    auto path = std::filesystem::path(VANDREL_BINARY_DIR) / "container-test" / "malformed-registry.json";
    std::filesystem::create_directories(path.parent_path());
    Registry registry;
    // The good entry is written by the registry itself, so its form is the one the registry reads.
    // Only the entry added next is made by hand.
    ASSERT_TRUE(registry.RegisterClass(BuiltControl()));
    nlohmann::json text = nlohmann::json::parse(registry.Serialize());
    // The broken entry goes in front, so the good class is found only if reading continues past
    // it. Its place is also what the expected message calls classes[0].
    text["classes"].insert(text["classes"].begin(), nlohmann::json { { "progId", "Broken.Thing" }, { "classId", 5 } });
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Embed looks into it.
    std::ofstream(path) << text.dump();
    vandrel::com::testing::ScopedEnvironment environment("VANDREL_REGISTRY", path.c_str());
    {
        NullContainer container;
        auto error = container.Embed(vandrel::ProgId);
        ASSERT_FALSE(error) << error->message;
    }
    NullContainer container;
    auto broken = container.Embed("Broken.Thing");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->message, "the class is not registered in " + path.string() + "; skipped as malformed: registry " + path.string() + ": classes[0]: \"classId\" is not a GUID");
    FreeUnusedLibraries();
}

TEST_F(Embedded, FailingPropertyCallsAreDecoded)
{
    // A value of -1 fits the property's type and is turned down with an error number of its own.
    // The 70000 below is past 32767, the most a 16-bit integer holds, and fails as an overflow
    // instead.
    auto invalid = container.Put(Dispid::EQ_Number, Variant::Integer(-1));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->Number(), 380);
    EXPECT_GT(invalid->message.size(), std::string("Put: ").size());

    auto overflow = container.Put(Dispid::EQ_Number, Variant::Long(70000));
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->message, "Put: DISP_E_OVERFLOW (0x8002000A)");
    // With no number of the control's own, Number() is the status read as unsigned: 0x8002000A is
    // 2147483648 + 131082 = 2147614730.
    EXPECT_EQ(overflow->Number(), 2147614730);

    Variant value;
    auto unknown = container.Get(12345, value);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(value.vt, VT_EMPTY);

    EXPECT_FALSE(container.Put(Dispid::EQ_Number, Variant::Integer(6)));
    // The list holds one entry, so the two refused Puts before it were not reported as changes.
    EXPECT_EQ(container.changed, std::vector<DISPID> { Dispid::EQ_Number });
}

// A press on band marker 1 raises PEQOUT with F referring to the band
// table: the handler's assignment lands there.
TEST_F(Embedded, AnEventHandlerAssignsThroughTheArguments)
{
    // Size and band count are set before the state is read, so the positions taken from it are
    // those in force when the pointer goes down.
    ASSERT_EQ(container.Connection().embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_FALSE(container.Put(Dispid::EQ_Number, Variant::Integer(6)));
    nlohmann::json state = State();
    const auto& canvas = state["controls"]["Picture1"];
    const auto& marker = state["controls"]["LabelPEQ"][0];
    // A marker's Left counts from the canvas, so the canvas's own offset is added. With a canvas
    // at 600 and a marker at 300 that is 240 wide, x is 600 + 300 + 120 = 1020, the marker's
    // centre.
    float x = canvas["Left"].get<float>() + marker["Left"].get<float>() + marker["Width"].get<float>() / 2;
    float y = canvas["Top"].get<float>() + marker["Top"].get<float>() + marker["Height"].get<float>() / 2;

    // The start value is no marker's index, so a handler that never ran cannot pass for one called
    // with 0.
    SHORT raisedFor = -1;
    container.onPEQOUT = [&](PEQOUTArguments& arguments) {
        raisedFor = *arguments.Index;
        ASSERT_EQ(arguments.F.Assign(Variant::Long(1234)), S_OK);
    };
    ASSERT_EQ(container.Connection().embedded->PostPointer(PointerAction::Down, x, y, 1, 0), S_OK);
    ASSERT_EQ(container.Connection().embedded->Pump(), S_OK);
    EXPECT_EQ(container.events, std::vector<std::string_view> { "PEQOUT" });
    EXPECT_EQ(raisedFor, 0);
    EXPECT_EQ(container.pointerShapes, std::vector<LONG> { 5 });
    // The handler assigned a Long, yet the property reads back as a Single. The comparison can be
    // exact because a float holds 1234 without rounding.
    EXPECT_EQ(Single(Dispid::EQ_F), 1234.0f);
}

// Load then save gives the same file.
TEST_F(Embedded, SettingsRoundTripThroughAFile)
{
    ASSERT_FALSE(container.Put(Dispid::EQ_Number, Variant::Integer(9)));
    // The colour is above the largest LONG, so the cast makes it -2147483643 and the round trip
    // covers a negative number too.
    ASSERT_FALSE(container.Put(Dispid::BackColor1, Variant::Long(static_cast<LONG>(0x80000005u))));
    ASSERT_FALSE(container.Put(Dispid::HLP_Type, Variant::Integer(2)));
    SettingsEntries saved;
    ASSERT_FALSE(container.Save(saved));
    auto text = FormatSettings(saved);
    // FormatSettings, ReadSettingsFile and ParseSettings return a result that is true on success,
    // the reverse of the container's calls.
    ASSERT_TRUE(text) << text.Error();
    auto path = std::filesystem::path(VANDREL_BINARY_DIR) / "container-test" / "round-trip.json";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(WriteSettingsFile(path, text.Value()));

    // A second control takes the settings, so the values can reach it only by way of the file.
    NullContainer other;
    ClassRegistration control = BuiltControl();
    ASSERT_FALSE(other.Embed(vandrel::ProgId, &control));
    auto read = ReadSettingsFile(path);
    ASSERT_TRUE(read) << read.Error();
    ASSERT_FALSE(other.Load(read.Value()));
    SettingsEntries again;
    ASSERT_FALSE(other.Save(again));
    EXPECT_EQ(FormatSettings(again).Value(), text.Value());

    // Values the control cannot take fail its Load with its error number.
    auto bad = ParseSettings(R"({"EQ_Number": 99999})", "test");
    // Parsing succeeds because 99999 is a number; whether a property can hold it is judged only
    // when the control loads it.
    ASSERT_TRUE(bad);
    auto refused = other.Load(bad.Value());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Number(), 6);
    EXPECT_EQ(refused->message.substr(0, 6), "Load: ");
}
