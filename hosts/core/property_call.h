#pragma once

// A property of the control through IDispatch::Invoke.

#include "framework/com/interfaces.h"

namespace vandrel::container {

// Put passes a copy of the value, so a control that disturbs its argument
// cannot free the caller's; a failing copy is returned as such.
// `exception` may be null; the caller frees what the control put there.
framework::com::HRESULT PutProperty(framework::com::IDispatch&, framework::com::DISPID,
    const framework::com::VARIANT& value, framework::com::EXCEPINFO* exception);
framework::com::HRESULT GetProperty(framework::com::IDispatch&, framework::com::DISPID,
    framework::com::VARIANT* result, framework::com::EXCEPINFO* exception);

}
