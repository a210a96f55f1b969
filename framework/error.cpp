#include "framework/error.h"

namespace vandrel::framework {

std::string DefaultDescription(ErrorNumber number)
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

void Raise(ErrorNumber number)
{
    throw RuntimeError(number, DefaultDescription(number));
}

void Raise(ErrorNumber number, const std::string& description)
{
    throw RuntimeError(number, description);
}

}
