/*
 * Gets or puts one property by packing the arguments as IDispatch::Invoke expects them, and hands
 * its status back unchanged.
 */
#include "hosts/core/property_call.h"

#include "framework/com/runtime.h"

namespace vandrel::container {

using namespace vandrel::com;

HRESULT PutProperty(IDispatch& dispatch, DISPID id, const VARIANT& value, EXCEPINFO* exception)
{
    Variant argument;
    HRESULT status = VariantCopy(&argument, &value);
    if (FAILED(status))
        return status;
    // Invoke requires the new value of a property put to be named DISPID_PROPERTYPUT, so the one
    // argument is also counted as a named one.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters { &argument, &named, 1, 1 };
    UINT argumentError = 0;
    return dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, exception,
        &argumentError);
}

HRESULT GetProperty(IDispatch& dispatch, DISPID id, VARIANT* result, EXCEPINFO* exception)
{
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    UINT argumentError = 0;
    return dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result, exception,
        &argumentError);
}

}
