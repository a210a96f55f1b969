#pragma once

// Automation values as JSON and back, for the container's outputs and its
// settings files.

#include "framework/com/dispatch.h"
#include "framework/com/runtime.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace vandrel::container {

// A float as the shortest decimal that reads back as it; null when it is
// not finite. Near the largest float that decimal, read as a double, lies
// beyond the float range; the float's exact value is written then, so that
// what is written loads.
nlohmann::json SingleToJson(float);

// The objects of the files the container reads hold a known few entries (a
// preset's 7, a band's 4, the couple of dozen of a control's settings). An
// object that keeps its order finds a key by walking its entries, so
// building one of N keys takes N^2 steps: more than this many keys in one
// object stop the parse before the object grows.
inline constexpr size_t MaxObjectEntries = 256;

// Called from a parser callback with its depth and event; throws
// TooManyEntries at the key past MaxObjectEntries of any one object,
// also of one the callback drops.
class EntryCounter {
public:
    struct TooManyEntries { };
    void Count(int depth, nlohmann::json::parse_event_t event);

private:
    // The keys so far of the open object whose keys arrive at each depth.
    std::vector<size_t> m_keys;
};

// A value as JSON: numbers for the numeric types (a boolean is -1 or 0, a
// colour of `type` Color its unsigned bits), text for a string, null for
// empty; VT_BYREF is followed. Nothing for a type JSON cannot hold.
std::optional<nlohmann::json> ValueToJson(const vandrel::com::VARIANT&,
    vandrel::com::ValueType type = vandrel::com::ValueType::Variant);

// A JSON number, boolean or string as a value (a whole number as VT_I4 when
// it fits, else VT_R8); nothing for null, arrays and objects.
std::optional<vandrel::com::Variant> JsonToValue(const nlohmann::json&);

}
