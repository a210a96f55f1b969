#pragma once

// What a container adds to a refused member, from the member lists of
// vandrel/Members.h: the range a value lies outside, and the member a name
// that the control does not know was most likely meant to be.

#include "hosts/core/failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace vandrel::container {

// "EQ_Q must lie in 0.1 .. 20; 0 was refused" for a value outside the
// member's range; empty for a value inside it, or a member without a range
// (colours, switches) or unknown.
std::string RangeText(std::string_view member, double value);

// The value as a number, when it is one (integers, floats, booleans).
std::optional<double> NumberOf(const vandrel::com::VARIANT& value);

// The failure of putting `value` into `member`: where the control refused
// it with a run-time error and the value lies outside the member's range,
// the range follows as a sentence of its own; the number stays. A message
// that states a rule already ("must not be negative") is left as it is.
void AddRange(ControlError& error, std::string_view member, const vandrel::com::VARIANT& value);

// The member whose name lies nearest to `name` (fewest letters changed,
// case ignored), when few enough differ for a slip of the keyboard; nothing
// otherwise.
std::optional<std::string_view> NearestMemberName(std::string_view name);

// "; did you mean EQ_Q?" after a name the control does not know, or empty.
std::string Suggestion(std::string_view name);

}
