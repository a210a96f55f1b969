#pragma once

#include "hosts/core/failure.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vandrel::cli {

// Error codes of the command-line host's own failures. They lie above the
// control's run-time error numbers (5 .. 380), which are reported as raised,
// and below the component model's failing status codes, which are reported
// as unsigned 32-bit numbers (0x80020006 = 2147614726).
enum class ErrorCode : int {
    Usage = 1000,          // unknown command, missing, malformed or extra arguments
    NoControl = 1001,      // the command needs a control and there is none: run `new`
    Output = 1002,         // a file could not be written or read, a render failed
    Internal = 1003,       // anything else that escaped a command
    NothingToUndo = 1004,  // undo or redo with no step to take
};

class CliError : public std::runtime_error {
public:
    CliError(ErrorCode code, const std::string& message)
        : std::runtime_error(message)
        , m_code(static_cast<int>(code))
    {
    }
    // A run-time error number of the control or a status code.
    CliError(int64_t code, const std::string& message)
        : std::runtime_error(message)
        , m_code(code)
    {
    }
    int64_t code() const { return m_code; }

private:
    int64_t m_code;
};

// Raises a failure of the container core as a CliError: a failed call with
// its number (the control's run-time error number, else the status), any
// other failure (the registry, the control's library) as an Output error.
// `prefix` starts the message ("new: ").
[[noreturn]] inline void Throw(const container::ControlError& error, std::string_view prefix = {})
{
    std::string message = std::string(prefix) + error.message;
    if (vandrel::com::FAILED(error.status))
        throw CliError(error.Number(), message);
    throw CliError(ErrorCode::Output, message);
}

// Raises the CliError of a failed call; `what` starts the message
// ("put EQ_Number").
[[noreturn]] inline void ThrowFailure(std::string_view what, vandrel::com::HRESULT status,
    vandrel::com::EXCEPINFO* exception = nullptr)
{
    Throw(container::DecodeFailure(what, status, exception));
}

inline void Check(std::string_view what, vandrel::com::HRESULT status)
{
    if (vandrel::com::FAILED(status))
        ThrowFailure(what, status);
}

}
