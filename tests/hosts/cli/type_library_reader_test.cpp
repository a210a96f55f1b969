// Reading a type library back through ITypeLib and ITypeInfo gives the data
// it was made from, and the control's description by name.

#include "hosts/cli/type_library_reader.h"
#include "framework/com/typeinfo.h"

#include <gtest/gtest.h>

using namespace vandrel::com;
using vandrel::cli::DescribeControl;
using vandrel::cli::ReadTypeLibrary;

namespace {

// Builds a small control library in memory, serves it through ITypeLib with MakeTypeLibrary and
// reads it back with ReadTypeLibrary, so that writing and reading are held against one source. The
// four identifiers tie the sample together: the class entry names its two interfaces only by these
// GUIDs, and DescribeControl finds a class from the id of its default interface. One test compares
// the whole library as IDL text; the other looks up properties and events in the description by
// dispatch id and by name.
constexpr GUID LibraryId = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000001}");
constexpr IID PropertiesId = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000002}");
constexpr IID EventsId = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000003}");
constexpr CLSID ClassId = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000004}");

// A small control library: a dual interface of three properties (one
// colour with a help string), an event interface of by-reference
// arguments, and the class joining them.
TypeLibraryData SampleLibrary()
{
    // The ids run against the listing order, so a lookup that went by position would answer
    // 0x68030000 with Count instead of Enabled.
    const PropertyInfo properties[] = {
        { u"Count", 0x68030002, vandrel::framework::PropertyType::Integer },
        { u"Tint", 0x68030001, vandrel::framework::PropertyType::Color, u"Sets the tint." },
        { u"Enabled", 0x68030000, vandrel::framework::PropertyType::Boolean },
    };
    TypeLibraryData library;
    library.name = u"Sample";
    library.help = u"Sample";
    library.guid = LibraryId;
    library.flags = LIBFLAG_FCONTROL;
    // PropertyMembers makes two members of each property, in listing order. Tint's first member
    // therefore has index 2, where the first test looks for the help string.
    library.types.push_back({ TKIND_DISPATCH, u"_Sample", PropertiesId,
        TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION, {}, 1, 0,
        PropertyMembers(properties), {} });
    library.types.push_back({ TKIND_DISPATCH, u"__Sample", EventsId, TYPEFLAG_FHIDDEN, {}, 0, 0,
        { { u"CHANGED", 1, INVOKE_FUNC, ValueType::Void,
            { { u"Index", ValueType::Integer, true, PARAMFLAG_FIN | PARAMFLAG_FOUT },
                { u"Level", ValueType::Single, true, PARAMFLAG_FIN | PARAMFLAG_FOUT } },
            {} } },
        {} });
    // Both interfaces are flagged as default; only IMPLTYPEFLAG_FSOURCE sets the event interface
    // apart. The second test relies on this when it expects EventsId to find no class.
    library.types.push_back({ TKIND_COCLASS, u"Sample", ClassId, TYPEFLAG_FCONTROL, {}, 1, 0, {},
        { { PropertiesId, IMPLTYPEFLAG_FDEFAULT }, { EventsId, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE } } });
    return library;
}

}

TEST(TypeLibraryReader, ReadsBackWhatTheLibraryWasMadeFrom)
{
    TypeLibraryData original = SampleLibrary();
    ComPtr<ITypeLib> library = MakeTypeLibrary(original);
    auto read = ReadTypeLibrary(*library);
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(FormatIdl(read.Value()), FormatIdl(original));
    ASSERT_EQ(read->types.size(), 3u);
    EXPECT_EQ(read->types[0].members.size(), 6u);
    EXPECT_EQ(read->types[0].members[2].help, u"Sets the tint.");
}

TEST(TypeLibraryReader, DescribesTheClassOfADefaultInterface)
{
    // The temporary library is released at the end of this statement, so the data read must stand
    // on its own for the checks below.
    auto read = ReadTypeLibrary(*MakeTypeLibrary(SampleLibrary()));
    ASSERT_TRUE(read) << read.Error();
    auto description = DescribeControl(read.Value(), PropertiesId);
    ASSERT_TRUE(description) << description.Error();

    ASSERT_EQ(description->properties.size(), 3u);
    const auto* tint = description->Property(0x68030001);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->name, "Tint");
    EXPECT_EQ(tint->type, ValueType::Color);
    EXPECT_EQ(description->Property(0x68030000)->type, ValueType::Boolean);
    EXPECT_EQ(description->Property(42), nullptr);

    // The name is given in lower case although the library spells it CHANGED, and the lookup by id
    // must return the very same entry, not an equal one.
    const auto* event = description->Event("changed");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event, description->Event(1));
    EXPECT_EQ(event->name, "CHANGED");
    ASSERT_EQ(event->arguments.size(), 2u);
    EXPECT_EQ(event->arguments[0].name, "Index");
    EXPECT_EQ(event->arguments[0].type, ValueType::Integer);
    EXPECT_EQ(event->arguments[1].name, "Level");
    EXPECT_EQ(event->arguments[1].type, ValueType::Single);

    // The event interface is no class's default interface.
    EXPECT_FALSE(DescribeControl(read.Value(), EventsId));
}
