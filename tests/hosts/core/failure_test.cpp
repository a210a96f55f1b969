// The one failure decoder: a status, and the EXCEPINFO that came with it,
// as a number and a message.

#include "hosts/core/failure.h"

#include "framework/com/runtime.h"

#include <gtest/gtest.h>

using namespace vandrel::com;
using vandrel::container::DecodeFailure;
using vandrel::container::ExceptionInfo;

namespace {

// Feeds DecodeFailure a status with an exception record and checks the number, the run-time error
// number and the message that come out. The table covers records that are complete from the start.
// FillInLater plays a server that leaves its record empty and supplies the details only when
// called back through pfnDeferredFillIn.
HRESULT FillInLater(EXCEPINFO* exception)
{
    exception->wCode = 380;
    exception->bstrDescription = SysAllocString(u"filled in late");
    return S_OK;
}

}

TEST(Failure, StatusesAndExceptionsAsNumberAndMessage)
{
    struct Case {
        const char* name;
        HRESULT status;
        WORD wCode;
        SCODE scode;
        const char16_t* description;
        // Without a run-time error, the number is the status read as unsigned 32 bits: 0x80070057
        // gives 2147942487, which a signed 32-bit integer could not hold, and errorNumber is 0.
        int64_t number;
        int errorNumber;
        const char* message;
    } cases[] = {
        { "a run-time error as the status", ControlErrorResult(6), 0, 0, nullptr, 6, 6, "put X: Overflow" },
        { "a run-time error in wCode", DISP_E_EXCEPTION, 380, 0, u"EQ_Number must be 0 to 15", 380, 380, "put X: EQ_Number must be 0 to 15" },
        { "a run-time error in scode", DISP_E_EXCEPTION, 0, ControlErrorResult(11), nullptr, 11, 11, "put X: Division by zero" },
        { "another status in scode", DISP_E_EXCEPTION, 0, E_INVALIDARG, u"ignored", 2147942487, 0, "put X: E_INVALIDARG (0x80070057)" },
        { "an exception without a status", DISP_E_EXCEPTION, 0, 0, nullptr, 2147614729, 0, "put X: DISP_E_EXCEPTION (0x80020009)" },
        { "a known status", DISP_E_OVERFLOW, 0, 0, nullptr, 2147614730, 0, "put X: DISP_E_OVERFLOW (0x8002000A)" },
        { "an unknown status", StatusFromBits(0x80001234), 0, 0, nullptr, 2147488308, 0, "put X: 0x80001234" },
    };
    for (const Case& c : cases) {
        ExceptionInfo exception;
        exception.wCode = c.wCode;
        exception.scode = c.scode;
        // A null description stays null, so the decoder has to supply its own text, such as
        // "Overflow" for error 6.
        exception.bstrDescription = c.description ? SysAllocString(c.description) : nullptr;
        auto error = DecodeFailure("put X", c.status, &exception);
        EXPECT_EQ(error.Number(), c.number) << c.name;
        EXPECT_EQ(error.errorNumber, c.errorNumber) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        // The status stays a failure code even where the number is a small one such as 6.
        EXPECT_TRUE(FAILED(error.status)) << c.name;
    }
}

TEST(Failure, TheDeferredFillInRunsFirst)
{
    ExceptionInfo exception;
    // The record's own fields are still empty here. A decoder that read them before making the
    // callback would report DISP_E_EXCEPTION instead of 380.
    exception.pfnDeferredFillIn = FillInLater;
    auto error = DecodeFailure("Setting EQ_Number", DISP_E_EXCEPTION, &exception);
    EXPECT_EQ(error.Number(), 380);
    EXPECT_EQ(error.message, "Setting EQ_Number: filled in late");
}
