/*
 * Throws RuntimeError with the given number, worded by DefaultDescription unless the caller
 * supplies text.
 */
#include "framework/error.h"

namespace vandrel::framework {

void Raise(ErrorNumber number)
{
    throw RuntimeError(number, DefaultDescription(number));
}

void Raise(ErrorNumber number, const std::string& description)
{
    throw RuntimeError(number, description);
}

}
