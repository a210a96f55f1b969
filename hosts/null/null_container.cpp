/*
 * Passes calls on to the host and turns what comes back into an optional error, empty on success.
 * Each property or settings call first checks that the interface it needs is there, because the
 * connection's pointers are dereferenced right after. Undo and redo skip that check and leave it
 * to the host.
 */
#include "hosts/null/null_container.h"

#include "hosts/core/persistence.h"
#include "hosts/core/property_call.h"

namespace vandrel::container {

using namespace vandrel::com;

template<typename Interface>
std::optional<ControlError> NullContainer::Require(const ComPtr<Interface>& pointer, const char* step) const
{
    if (pointer)
        return std::nullopt;
    // The pointer alone cannot tell the two cases apart, so the control itself is looked at to
    // choose the status.
    return DecodeFailure(step, m_host.Connection().control ? E_NOINTERFACE : E_UNEXPECTED);
}

std::optional<ControlError> NullContainer::Embed(std::string_view className, const ClassRegistration* unregistered)
{
    return m_host.Create(className, unregistered);
}

std::optional<ControlError> NullContainer::Put(DISPID id, const VARIANT& value)
{
    if (auto error = Require(m_host.Connection().dispatch, "Put"))
        return error;
    ExceptionInfo exception;
    HRESULT status = PutProperty(*m_host.Connection().dispatch, id, value, &exception);
    if (FAILED(status))
        return DecodeFailure("Put", status, &exception);
    return std::nullopt;
}

std::optional<ControlError> NullContainer::Get(DISPID id, Variant& value)
{
    if (auto error = Require(m_host.Connection().dispatch, "Get"))
        return error;
    ExceptionInfo exception;
    // Read into a local first, so that a failed read leaves the caller's `value` as it was.
    Variant result;
    HRESULT status = GetProperty(*m_host.Connection().dispatch, id, &result, &exception);
    if (FAILED(status))
        return DecodeFailure("Get", status, &exception);
    value = result;
    return std::nullopt;
}

std::optional<ControlError> NullContainer::Load(const SettingsEntries& entries)
{
    if (auto error = Require(m_host.Connection().persist, "Load"))
        return error;
    return LoadSettings(*m_host.Connection().persist, entries);
}

std::optional<ControlError> NullContainer::Save(SettingsEntries& entries)
{
    if (auto error = Require(m_host.Connection().persist, "Save"))
        return error;
    return SaveSettings(*m_host.Connection().persist, entries);
}

bool NullContainer::Undo()
{
    // The host's answer and the status are separate results: a step that was tried but ended in a
    // failing status still counts as false.
    HRESULT status = S_OK;
    return m_host.Undo(status) && SUCCEEDED(status);
}

bool NullContainer::Redo()
{
    HRESULT status = S_OK;
    return m_host.Redo(status) && SUCCEEDED(status);
}

}
