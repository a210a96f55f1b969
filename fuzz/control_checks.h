#pragma once

// Checks of a control object that lives in the fuzzer's own process, and of
// settings passing through it: what holds after any input.

#include "control/automation.h"
#include "framework/com/com_ptr.h"
#include "hosts/core/failure.h"
#include "hosts/core/settings_file.h"

#include <cstdint>

namespace vandrel::fuzz {

// An object's reference count, asked the only way there is.
template<typename Object>
com::ULONG References(Object& object)
{
    object.AddRef();
    return object.Release();
}

// A new control object, created as its class factory creates it.
com::ComPtr<UserControl1Object> NewControl();

// No NaN or infinity reached geometry: the scales, every child control's
// position and size, every segment on the canvas and in the pictures it
// keeps, and every plotted point are finite.
void CheckGeometry(const UserControl1&);

// Whether `number` is one of the control's run-time error numbers, and
// whether a status carries one (0x800A0000 | number).
bool IsRuntimeErrorNumber(int64_t number);
bool IsRuntimeErrorStatus(com::HRESULT);

// The statuses IDispatch::Invoke documents: automation's own, those of the
// conversion of an argument, and a run-time error (DISP_E_EXCEPTION with an
// EXCEPINFO to fill, else its own status).
bool IsDocumentedInvokeStatus(com::HRESULT, bool withException);

// A failure the container reports for a call into the control carries one
// of its run-time error numbers or a status of the automation calls.
void CheckControlError(const container::ControlError&, std::string_view what);

// Whether two settings hold the same names and the same numbers, in order.
// With `sameTypes` the value types must match too.
bool SameSettings(const container::SettingsEntries&, const container::SettingsEntries&, bool sameTypes);

// Loads `entries` into a new control. When that succeeds, what the control
// saves is a fixed point: it loads into another new control and saves back
// the same bag, and its settings-file text reads back as the same numbers.
void CheckLoadSaveRoundTrip(const container::SettingsEntries& entries);

}
