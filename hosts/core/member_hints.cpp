/*
 * Builds the text a container adds when a control refuses a member: the range a value lies
 * outside, or the known name nearest to a misspelt one. Both searches walk one constant table
 * expanded from the lists in vandrel/Members.h, so a member added to those lists is covered here
 * without further work. AddRange passes the value through NumberOf and RangeText and extends the
 * error in place, while Suggestion phrases what NearestMemberName finds. An empty text means there
 * is nothing to add.
 */
#include "hosts/core/member_hints.h"

#include "framework/com/runtime.h"
#include "vandrel/Members.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

struct MemberRange {
    std::string_view name;
    double minimum, maximum;
};

// Keeps the name and the bounds of a list entry and drops the rest; the casts let bounds of
// different types fill the same doubles.
#define VANDREL_HINT_MEMBER(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices) \
    MemberRange { #Name, static_cast<double>(Minimum), static_cast<double>(Maximum) },
constexpr MemberRange Members[] = { VANDREL_PROPERTIES(VANDREL_HINT_MEMBER) VANDREL_EDITING_PROPERTIES(VANDREL_HINT_MEMBER) };
#undef VANDREL_HINT_MEMBER

// Seven digits, as a float holds them: 0.1, 20, -30, 25.3.
std::string Number(double value)
{
    std::ostringstream text;
    text.precision(7);
    text << value;
    return text.str();
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Letters inserted, removed or changed to turn one name into the other.
size_t Distance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // A single row of the table is kept, so the value up and to the left is saved here before
        // row[j - 1] is overwritten. "EQ_G" against "EQ_Q" ends at 1.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

}

std::string RangeText(std::string_view member, double value)
{
    for (const MemberRange& range : Members) {
        if (range.name != member)
            continue;
        // Equal bounds mark a member without a range.
        if (range.minimum == range.maximum || (value >= range.minimum && value <= range.maximum))
            return {};
        return std::string(member) + " must lie in " + Number(range.minimum) + " .. " + Number(range.maximum) + "; "
            + Number(value) + " was refused";
    }
    return {};
}

std::optional<double> NumberOf(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R4: return value.fltVal;
    case VT_R8: return value.dblVal;
    default: return std::nullopt;
    }
}

void AddRange(ControlError& error, std::string_view member, const VARIANT& value)
{
    const std::optional<double> number = NumberOf(value);
    if (error.errorNumber == 0 || !number || error.message.find(" must ") != std::string::npos)
        return;
    const std::string range = RangeText(member, *number);
    // A message that already ends in a full stop gets only a space before the range.
    if (!range.empty())
        error.message += (error.message.ends_with('.') ? " " : ". ") + range + ".";
}

std::optional<std::string_view> NearestMemberName(std::string_view name)
{
    // One slip in a short name, about one in three letters in a long one.
    const size_t allowed = std::max<size_t>(1, name.size() / 3);
    std::optional<std::string_view> nearest;
    // Starting one above the limit makes the strict comparison accept up to `allowed` changes: 1
    // for a name of four letters, 3 for nine. On a tie the earlier member in the table stays.
    size_t best = allowed + 1;
    for (const MemberRange& member : Members) {
        const size_t distance = Distance(name, member.name);
        if (distance < best) {
            best = distance;
            nearest = member.name;
        }
    }
    return nearest;
}

std::string Suggestion(std::string_view name)
{
    const std::optional<std::string_view> nearest = NearestMemberName(name);
    return nearest ? "; did you mean " + std::string(*nearest) + "?" : std::string();
}

}
