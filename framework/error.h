#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vandrel::framework {

// The run-time error numbers the control can raise. They keep the values that
// hosts of this kind of control already know, so a host can tell them apart.
enum class ErrorNumber : int32_t {
    InvalidProcedureCall = 5,  // logarithm of a value <= 0, square root of a negative
    Overflow = 6,              // 16-bit conversion out of range, float overflow, 0 / 0, NaN
    SubscriptOutOfRange = 9,   // index outside a table
    DivisionByZero = 11,
    InvalidPropertyValue = 380,
    ControlArrayElementMissing = 340,
    ObjectAlreadyLoaded = 360,
};

// A numbered run-time error. It ends the operation at the failing step and
// travels to whoever called it: the host for a property call, the container
// for an event handler. What was stored before the failing step stays.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorNumber number, const std::string& description)
        : std::runtime_error(description)
        , m_number(number)
    {
    }

    ErrorNumber number() const { return m_number; }
    int32_t code() const { return static_cast<int32_t>(m_number); }

private:
    ErrorNumber m_number;
};

// Inline, so that containers word the numbers as the control does without
// linking the control's framework.
inline std::string DefaultDescription(ErrorNumber number)
{
    switch (number) {
    case ErrorNumber::InvalidProcedureCall:
        return "Invalid procedure call or argument";
    case ErrorNumber::Overflow:
        return "Overflow";
    case ErrorNumber::SubscriptOutOfRange:
        return "Subscript out of range";
    case ErrorNumber::DivisionByZero:
        return "Division by zero";
    case ErrorNumber::InvalidPropertyValue:
        return "Invalid property value";
    case ErrorNumber::ControlArrayElementMissing:
        return "Control array element doesn't exist";
    case ErrorNumber::ObjectAlreadyLoaded:
        return "Object already loaded";
    }
    return "Application-defined or object-defined error";
}

[[noreturn]] void Raise(ErrorNumber);
[[noreturn]] void Raise(ErrorNumber, const std::string& description);

}
