// The type library the control carries: its dual interface is described
// from the property table, so names, DISPIDs, types and help strings cannot
// drift from what Invoke answers.

#include "control/automation.h"

#include "control/properties.h"
#include "framework/com/dispatch.h"

namespace vandrel {

using namespace vandrel::com;

namespace {

std::vector<PropertyInfo> DescribeProperties(framework::PropertyTable<UserControl1> table)
{
    std::vector<PropertyInfo> infos;
    for (const auto& entry : table)
        infos.push_back(DescribeEntry(entry.name, entry.dispid, entry.type, entry.helpString, entry.get != nullptr,
            entry.put != nullptr));
    return infos;
}

ParameterData ByReference(std::u16string name, ValueType type)
{
    return { std::move(name), type, true, PARAMFLAG_FIN | PARAMFLAG_FOUT };
}

}

TypeLibraryData UserControl1TypeLibrary()
{
    TypeLibraryData library;
    library.name = u"Vandrel";
    library.help = u"Vandrel";
    library.guid = vandrel::LIBID_Vandrel;
    library.majorVersion = 1;
    library.minorVersion = 0;
    library.lcid = LOCALE_ENGLISH_US;
    library.flags = LIBFLAG_FCONTROL;

    // TYPEFLAG_FDISPATCHABLE is what the platform computes for any interface
    // that derives from IDispatch; the rest are the interfaces' attributes.
    TypeData properties;
    properties.kind = TKIND_DISPATCH;
    properties.name = u"_UserControl1";
    properties.guid = vandrel::IID__UserControl1;
    properties.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION
        | TYPEFLAG_FDISPATCHABLE;
    properties.members = PropertyMembers(DescribeProperties(UserControl1Properties()));
    library.types.push_back(std::move(properties));

    TypeData events;
    events.kind = TKIND_DISPATCH;
    events.name = u"__UserControl1";
    events.guid = vandrel::DIID___UserControl1;
    events.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
    events.members = {
#define VANDREL_ARGUMENT(Name, Type) ByReference(u"" #Name, ValueType::Type),
#define VANDREL_EVENT(Name, Id, Arguments) { u"" #Name, Id, INVOKE_FUNC, ValueType::Void, { Arguments(VANDREL_ARGUMENT) }, {} },
        VANDREL_EVENTS(VANDREL_EVENT)
#undef VANDREL_EVENT
#undef VANDREL_ARGUMENT
    };
    library.types.push_back(std::move(events));

    TypeData control;
    control.kind = TKIND_COCLASS;
    control.name = u"UserControl1";
    control.guid = vandrel::CLSID_UserControl1;
    control.flags = TYPEFLAG_FCONTROL;
    control.interfaces = {
        { vandrel::IID__UserControl1, IMPLTYPEFLAG_FDEFAULT },
        { vandrel::DIID___UserControl1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE },
    };
    library.types.push_back(std::move(control));
    return library;
}

TypeLibraryData UserControl1EditingTypeLibrary()
{
    TypeLibraryData library;
    library.name = u"VandrelEditing";
    library.help = u"Vandrel editing";
    library.guid = vandrel::LIBID_VandrelEditing;
    library.majorVersion = 1;
    library.minorVersion = 0;
    library.lcid = LOCALE_ENGLISH_US;
    library.flags = LIBFLAG_FCONTROL;

    TypeData properties;
    properties.kind = TKIND_DISPATCH;
    properties.name = u"_UserControl1Editing";
    properties.guid = vandrel::IID__UserControl1Editing;
    properties.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION
        | TYPEFLAG_FDISPATCHABLE;
    properties.members = PropertyMembers(DescribeProperties(UserControl1EditingProperties()));
    library.types.push_back(std::move(properties));

    TypeData events;
    events.kind = TKIND_DISPATCH;
    events.name = u"__UserControl1Editing";
    events.guid = vandrel::DIID___UserControl1Editing;
    events.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
    events.members = {
#define VANDREL_ARGUMENT(Name, Type) ByReference(u"" #Name, ValueType::Type),
#define VANDREL_EVENT(Name, Id, Arguments) { u"" #Name, Id, INVOKE_FUNC, ValueType::Void, { Arguments(VANDREL_ARGUMENT) }, {} },
        VANDREL_EDITING_EVENTS(VANDREL_EVENT)
#undef VANDREL_EVENT
#undef VANDREL_ARGUMENT
    };
    library.types.push_back(std::move(events));
    return library;
}

}
