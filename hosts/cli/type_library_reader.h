#pragma once

// Reads a type library back through ITypeLib and ITypeInfo into the data
// FormatIdl prints, and derives from it what the container needs to speak
// to a control by name: its properties and its events.

#include "framework/com/result.h"
#include "framework/com/type_library.h"

#include <string>
#include <vector>

namespace vandrel::cli {

// A dual interface's members come back as they were declared (HRESULT with
// an [out, retval] parameter), not as IDispatch clients see them.
vandrel::com::Result<vandrel::com::TypeLibraryData> ReadTypeLibrary(vandrel::com::ITypeLib&);

struct PropertyDescription {
    std::string name;
    vandrel::com::DISPID dispid;
    vandrel::com::ValueType type;
};

struct ArgumentDescription {
    std::string name;
    vandrel::com::ValueType type;
};

struct EventDescription {
    std::string name;
    vandrel::com::DISPID dispid;
    std::vector<ArgumentDescription> arguments;
};

// A class's default interface and default source interface, by name.
struct ControlDescription {
    std::vector<PropertyDescription> properties;
    std::vector<EventDescription> events;

    const PropertyDescription* Property(vandrel::com::DISPID) const;
    const EventDescription* Event(vandrel::com::DISPID) const;
    // Names compare without case, as GetIDsOfNames does.
    const EventDescription* Event(std::string_view name) const;
};

// The description of the class whose default interface is `defaultInterface`.
vandrel::com::Result<ControlDescription> DescribeControl(const vandrel::com::TypeLibraryData&,
    const vandrel::com::IID& defaultInterface);

}
