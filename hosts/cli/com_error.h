#pragma once

// Failing calls into the control as error lines. A status that carries one
// of the control's run-time errors (0x800A0000 | number, directly or through
// EXCEPINFO after DISP_E_EXCEPTION) is reported as that number with the
// control's description; any other status as itself, an unsigned 32-bit
// number, with its name where it is a known one.

#include "framework/com/variant.h"

#include <string>
#include <string_view>

namespace vandrel::cli {

// An EXCEPINFO that frees its strings.
struct ExceptionInfo : vandrel::com::EXCEPINFO {
    ExceptionInfo() : EXCEPINFO {} { }
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
    ~ExceptionInfo();
};

// "DISP_E_OVERFLOW (0x8002000A)", or the bare hex for an unknown status.
std::string StatusText(vandrel::com::HRESULT);

// Raises the CliError of a failed call; `what` starts the message
// ("put EQ_Number").
[[noreturn]] void ThrowFailure(std::string_view what, vandrel::com::HRESULT, ExceptionInfo* = nullptr);

inline void Check(std::string_view what, vandrel::com::HRESULT status)
{
    if (vandrel::com::FAILED(status))
        ThrowFailure(what, status);
}

}
