// Property-bag JSON as a script's `bag` command hands it to the control:
// the container core's settings codec with text values accepted, then the
// control's IPersistPropertyBag::Load.
//
// Invariants: a load that fails reports one of the control's run-time
// errors or an automation status; a bag that loads saves a bag that loads
// and saves back to itself, also through the settings-file text; no NaN
// reaches geometry.

#include "fuzz/control_checks.h"
#include "fuzz/support.h"

#include "hosts/core/settings_file.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vandrel;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = container::ParseSettings(text, "bag", container::TextValues::Accepted);
    if (entries)
        fuzz::CheckLoadSaveRoundTrip(entries.Value());
    return 0;
}
