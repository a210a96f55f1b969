// A settings file as `load` reads it: the bytes on disk, the size limit,
// the codec with text values refused, then the control's Load.
//
// Invariants: reading the file and parsing its text agree; settings that
// read write back as a file that reads as the same numbers and formats as
// the same text; a file that loads saves back to itself (as the bag target
// checks); no NaN reaches geometry.

#include "fuzz/control_checks.h"
#include "fuzz/support.h"

#include "hosts/core/settings_file.h"

#include <fstream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vandrel;
    using fuzz::Check;
    const auto file = fuzz::ScratchFolder() / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(static_cast<bool>(out), "cannot write the input file");
    }
    auto entries = container::ReadSettingsFile(file);
    if (size <= container::MaxSettingsFileBytes) {
        std::string_view text(reinterpret_cast<const char*>(data), size);
        auto parsed = container::ParseSettings(text, file.string());
        Check(static_cast<bool>(parsed) == static_cast<bool>(entries), "reading the file and parsing its text disagree");
        Check(!entries || fuzz::SameSettings(entries.Value(), parsed.Value(), true), "reading the file and parsing its text give other settings");
    } else {
        Check(!entries, "a file beyond the size limit was read");
    }
    if (!entries)
        return 0;

    if (auto text = container::FormatSettings(entries.Value())) {
        const auto copy = fuzz::ScratchFolder() / "settings-copy.json";
        Check(static_cast<bool>(container::WriteSettingsFile(copy, text.Value())), "cannot write the settings back");
        auto reread = container::ReadSettingsFile(copy);
        Check(static_cast<bool>(reread), "the settings written back do not read: " + (reread ? std::string() : reread.Error()));
        Check(fuzz::SameSettings(reread.Value(), entries.Value(), false), "the settings written back read as other numbers");
        auto again = container::FormatSettings(reread.Value());
        Check(again && again.Value() == text.Value(), "the settings written back format as another text");
    }
    fuzz::CheckLoadSaveRoundTrip(entries.Value());
    return 0;
}
