// The type library the control carries: its dual interface is described
// from the property table, so names, DISPIDs, types and help strings cannot
// drift from what Invoke answers.

#include "control/automation.h"

#include "control/properties.h"
#include "framework/com/dispatch.h"

namespace vandrel {

using namespace vandrel::com;

namespace {

// Keeps the table's row order. Whether a row has a getter and a putter is passed on as two flags,
// so the description offers just the accessors the table really holds.
std::vector<PropertyInfo> DescribeProperties(framework::PropertyTable<UserControl1> table)
{
    std::vector<PropertyInfo> infos;
    for (const auto& entry : table)
        infos.push_back(DescribeEntry(entry.name, entry.dispid, entry.type, entry.helpString, entry.get != nullptr,
            entry.put != nullptr));
    return infos;
}

// Both in and out, since the control raises its events with references to the caller's storage and
// a handler may write a new value back through them.
ParameterData ByReference(std::u16string name, ValueType type)
{
    return { std::move(name), type, true, PARAMFLAG_FIN | PARAMFLAG_FOUT };
}

// A library of this control: version 1.0, US English, a control library.
TypeLibraryData ControlLibrary(std::u16string name, std::u16string help, const GUID& guid)
{
    TypeLibraryData library;
    library.name = std::move(name);
    library.help = std::move(help);
    library.guid = guid;
    library.majorVersion = 1;
    library.minorVersion = 0;
    library.lcid = LOCALE_ENGLISH_US;
    library.flags = LIBFLAG_FCONTROL;
    return library;
}

// TYPEFLAG_FDISPATCHABLE is what a type library computes for any interface
// that derives from IDispatch; the rest are the interfaces' attributes.
TypeData DualInterface(std::u16string name, const IID& iid, PropertyTable<UserControl1> properties)
{
    // A dual interface is described here by its dispatch side: the kind is TKIND_DISPATCH and
    // TYPEFLAG_FDUAL says that a vtable goes with it. The members come from the property table
    // passed in, so a property added there appears here without further change.
    TypeData type;
    type.kind = TKIND_DISPATCH;
    type.name = std::move(name);
    type.guid = iid;
    type.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION
        | TYPEFLAG_FDISPATCHABLE;
    type.members = PropertyMembers(DescribeProperties(properties));
    return type;
}

// Without the dual and automation flags of DualInterface: an event interface is reached through
// IDispatch::Invoke alone, by member identifier.
TypeData EventInterface(std::u16string name, const IID& iid, std::vector<MemberData> members)
{
    TypeData type;
    type.kind = TKIND_DISPATCH;
    type.name = std::move(name);
    type.guid = iid;
    type.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
    type.members = std::move(members);
    return type;
}

// The empty u"" joins the stringized name to make it a UTF-16 literal: an argument Index of type
// Integer becomes ByReference(u"Index", ValueType::Integer) and a comma, ready for a braced list.
#define VANDREL_ARGUMENT(Name, Type) ByReference(u"" #Name, ValueType::Type),
// The event's argument list is itself a macro that takes VANDREL_ARGUMENT, so one event list
// yields both the member and its parameters. An event returns nothing, hence Void.
#define VANDREL_EVENT(Name, Id, Arguments) { u"" #Name, Id, INVOKE_FUNC, ValueType::Void, { Arguments(VANDREL_ARGUMENT) }, {} },

}

TypeLibraryData UserControl1TypeLibrary()
{
    TypeLibraryData library = ControlLibrary(u"Vandrel", u"Vandrel", vandrel::LIBID_Vandrel);
    library.types.push_back(DualInterface(u"_UserControl1", vandrel::IID__UserControl1, UserControl1Properties()));
    library.types.push_back(EventInterface(u"__UserControl1", vandrel::DIID___UserControl1, { VANDREL_EVENTS(VANDREL_EVENT) }));

    TypeData control;
    control.kind = TKIND_COCLASS;
    control.name = u"UserControl1";
    control.guid = vandrel::CLSID_UserControl1;
    control.flags = TYPEFLAG_FCONTROL;
    // Each direction has a default of its own: the first is the interface the class implements,
    // the second, marked as a source, is the one it calls on its sinks.
    control.interfaces = {
        { vandrel::IID__UserControl1, IMPLTYPEFLAG_FDEFAULT },
        { vandrel::DIID___UserControl1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE },
    };
    library.types.push_back(std::move(control));
    return library;
}

TypeLibraryData UserControl1EditingTypeLibrary()
{
    TypeLibraryData library = ControlLibrary(u"VandrelEditing", u"Vandrel editing", vandrel::LIBID_VandrelEditing);
    // Only the two interfaces go in; this library describes no class, which stays with
    // UserControl1TypeLibrary.
    library.types.push_back(
        DualInterface(u"_UserControl1Editing", vandrel::IID__UserControl1Editing, UserControl1EditingProperties()));
    library.types.push_back(EventInterface(
        u"__UserControl1Editing", vandrel::DIID___UserControl1Editing, { VANDREL_EDITING_EVENTS(VANDREL_EVENT) }));
    return library;
}

#undef VANDREL_EVENT
#undef VANDREL_ARGUMENT

}
