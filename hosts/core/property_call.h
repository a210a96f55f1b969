#pragma once

// A property of the control through IDispatch::Invoke.

#include "framework/com/interfaces.h"

namespace vandrel::container {

// Put passes a copy of the value, so a control that disturbs its argument
// cannot free the caller's; a failing copy is returned as such.
// `exception` may be null; the caller frees what the control put there.
vandrel::com::HRESULT PutProperty(vandrel::com::IDispatch&, vandrel::com::DISPID,
    const vandrel::com::VARIANT& value, vandrel::com::EXCEPINFO* exception);
vandrel::com::HRESULT GetProperty(vandrel::com::IDispatch&, vandrel::com::DISPID,
    vandrel::com::VARIANT* result, vandrel::com::EXCEPINFO* exception);

}
