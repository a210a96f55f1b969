/*
 * Turns a failed COM status, with or without an EXCEPINFO, into a ControlError with a number and a
 * message. DecodeFailure picks the most specific code it can find, then either RunTimeError words
 * it as one of the control's run-time errors or StatusText names the plain status. KnownStatuses
 * supplies those names, and ExceptionInfo frees the strings the call left behind.
 */
#include "hosts/core/failure.h"

#include "framework/com/embedding.h"
#include "framework/com/runtime.h"
#include "framework/com/text.h"
#include "framework/error.h"

#include <cstdio>
#include <utility>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

constexpr std::pair<HRESULT, const char*> KnownStatuses[] = {
    { E_NOTIMPL, "E_NOTIMPL" },
    { E_NOINTERFACE, "E_NOINTERFACE" },
    { E_POINTER, "E_POINTER" },
    { E_FAIL, "E_FAIL" },
    { E_UNEXPECTED, "E_UNEXPECTED" },
    { E_OUTOFMEMORY, "E_OUTOFMEMORY" },
    { E_INVALIDARG, "E_INVALIDARG" },
    { CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION" },
    { CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE" },
    { REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG" },
    { SELFREG_E_CLASS, "SELFREG_E_CLASS" },
    { CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION" },
    { CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT" },
    { DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE" },
    { DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND" },
    { DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND" },
    { DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH" },
    { DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME" },
    { DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS" },
    { DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE" },
    { DISP_E_EXCEPTION, "DISP_E_EXCEPTION" },
    { DISP_E_OVERFLOW, "DISP_E_OVERFLOW" },
    { DISP_E_BADINDEX, "DISP_E_BADINDEX" },
    { DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT" },
    { DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL" },
    { TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND" },
    { EMBED_E_INPUTQUEUEFULL, "EMBED_E_INPUTQUEUEFULL" },
};

// Compares the upper 16 bits: 0x800A0005 matches, while 0x80020009 does not.
bool IsControlError(HRESULT status)
{
    return (static_cast<uint32_t>(status) & 0xFFFF0000u) == 0x800A0000u;
}

// The low 16 bits are the error number, so 0x800A0005 gives 5; without a description the default
// text for that number is used.
ControlError RunTimeError(std::string_view step, HRESULT status, std::u16string_view description)
{
    int number = static_cast<int>(static_cast<uint32_t>(status) & 0xFFFFu);
    std::string text = description.empty()
        ? vandrel::framework::DefaultDescription(static_cast<vandrel::framework::ErrorNumber>(number))
        : Utf16ToUtf8(description);
    return { status, number, std::string(step) + ": " + text };
}

}

// SysFreeString accepts null, so a record that was never filled in needs no test.
ExceptionInfo::~ExceptionInfo()
{
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
}

int64_t ControlError::Number() const
{
    // The status goes through uint32_t before it is widened; widened directly, a failing HRESULT
    // would come out negative.
    return errorNumber ? errorNumber : static_cast<int64_t>(static_cast<uint32_t>(status));
}

std::string StatusText(HRESULT status)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(status));
    for (const auto& [known, name] : KnownStatuses) {
        if (known == status)
            return std::string(name) + " (" + hex + ")";
    }
    return hex;
}

// Tries wCode first, then a run-time error in scode, then another failing scode, and last the
// status itself. The strings in `exception` stay the caller's to free.
ControlError DecodeFailure(std::string_view step, HRESULT status, EXCEPINFO* exception)
{
    if (status == DISP_E_EXCEPTION && exception) {
        // Has to run before the fields below are read, since a deferred exception fills them in
        // only now.
        if (exception->pfnDeferredFillIn)
            exception->pfnDeferredFillIn(exception);
        std::u16string_view description = BstrView(exception->bstrDescription);
        if (exception->wCode)
            return RunTimeError(step, ControlErrorResult(exception->wCode), description);
        if (IsControlError(exception->scode))
            return RunTimeError(step, exception->scode, description);
        // Replaces the general DISP_E_EXCEPTION, so the message names the underlying status.
        if (FAILED(exception->scode))
            status = exception->scode;
    }
    // Reached with a run-time error only when the call returned it directly, so there is no
    // description to pass on.
    if (IsControlError(status))
        return RunTimeError(step, status, {});
    return { status, 0, std::string(step) + ": " + StatusText(status) };
}

}
