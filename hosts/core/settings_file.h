#pragma once

// A control's saved settings as a file: one JSON object of its property-bag
// entries, name to number, in the order the control wrote them,
//
//   {
//     "EQ_Number": 9,
//     "Curve_BackColor": 65280,
//     "LP_Enable": -1
//   }
//
// A boolean is written as -1 or 0; true and false read as such too. A file
// is untrusted input: reading checks its size and shape and says what is
// wrong before the control sees any of it.

#include "framework/com/result.h"
#include "framework/com/runtime.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::container {

using SettingsEntries = std::vector<std::pair<std::string, vandrel::com::Variant>>;

// The control's dozen numbers need a few hundred bytes; a file this long is
// not a settings file.
inline constexpr size_t MaxSettingsFileBytes = size_t(1) << 20;

// Whether a value may be text, which the control converts when it reads it
// (a script's bag may be; a file may not).
enum class TextValues {
    Refused,
    Accepted
};

// The entries of `text`: whole numbers that fit 32 bits as VT_I4, other
// numbers as VT_R8, booleans as automation booleans, text as a string where
// accepted. `origin` starts the messages: "<origin> is not JSON: ...",
// "<origin> must be a JSON object of names to values", "<origin>: the value
// of "X" must be a number or a boolean", "<origin>: the value of "X" is out
// of range" (a number no double holds), "<origin>: the name "X\u0000"
// contains a NUL character", "<origin>: an object has more than 256
// entries" (json_values.h). Nested values are refused without being kept,
// however deep they nest.
vandrel::com::Result<SettingsEntries> ParseSettings(std::string_view text, const std::string& origin,
    TextValues = TextValues::Refused);

// The message of an object past MaxObjectEntries, for every reader.
std::string TooManyEntriesMessage(const std::string& origin);

// A settings file: its path is the origin; also "cannot read <path>" and
// "<path> is larger than 1048576 bytes". A path with a NUL in it is refused,
// here and by WriteSettingsFile, with ": the path contains a NUL character".
vandrel::com::Result<SettingsEntries> ReadSettingsFile(const std::filesystem::path&);
// The text of such a file, with the same checks and messages.
vandrel::com::Result<std::string> ReadSettingsText(const std::filesystem::path&);

// The file's text; fails for an entry that is not a finite number or a
// boolean.
vandrel::com::Result<std::string> FormatSettings(const SettingsEntries&);

// Written whole or not at all (framework/atomic_file.h), so a failed save
// leaves the old settings as they were; "cannot write <path>" when it fails.
vandrel::com::Result<void> WriteSettingsFile(const std::filesystem::path&, std::string_view text);

}
