#pragma once

// A failed step of the container's work with its control, as the container
// reports it: a number and a message. A status that carries one of the
// control's run-time errors (0x800A0000 | number, directly or through
// EXCEPINFO after DISP_E_EXCEPTION) is that number with the control's
// description; any other status is itself, named where it is a known one.

#include "framework/com/variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vandrel::container {

// An EXCEPINFO that frees its strings.
struct ExceptionInfo : vandrel::com::EXCEPINFO {
    ExceptionInfo()
        : EXCEPINFO {}
    {
    }
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
    ~ExceptionInfo();
};

struct ControlError {
    // The failing status, or S_OK where no call into the control failed
    // (its class could not be found or its library not loaded).
    vandrel::com::HRESULT status = vandrel::com::S_OK;
    // The control's run-time error number; 0 for none.
    int errorNumber = 0;
    // "<step>: <the control's description, or the status and its name>".
    std::string message;

    // The run-time error number, else the status as an unsigned 32-bit
    // number (2147614730 for DISP_E_OVERFLOW).
    int64_t Number() const;
};

// "DISP_E_OVERFLOW (0x8002000A)", or the bare hex for an unknown status.
std::string StatusText(vandrel::com::HRESULT);

// `step` starts the message ("put EQ_Number"). `exception` may be null; its
// deferred fill-in runs here.
ControlError DecodeFailure(std::string_view step, vandrel::com::HRESULT, vandrel::com::EXCEPINFO* exception = nullptr);

}
