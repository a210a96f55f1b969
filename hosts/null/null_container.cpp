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
    return DecodeFailure(step, m_connection.control ? E_NOINTERFACE : E_UNEXPECTED);
}

std::optional<ControlError> NullContainer::Embed(std::string_view className, const ClassRegistration* unregistered)
{
    history.Clear();
    if (auto error = container::Embed(m_connection, className, *this, unregistered))
        return error;
    auto error = Require(m_connection.persist, "InitNew");
    if (!error)
        error = InitNew(*m_connection.persist);
    if (error)
        Close();
    return error;
}

std::optional<ControlError> NullContainer::Put(DISPID id, const VARIANT& value)
{
    if (auto error = Require(m_connection.dispatch, "Put"))
        return error;
    ExceptionInfo exception;
    HRESULT status = PutProperty(*m_connection.dispatch, id, value, &exception);
    if (FAILED(status))
        return DecodeFailure("Put", status, &exception);
    return std::nullopt;
}

std::optional<ControlError> NullContainer::Get(DISPID id, Variant& value)
{
    if (auto error = Require(m_connection.dispatch, "Get"))
        return error;
    ExceptionInfo exception;
    Variant result;
    HRESULT status = GetProperty(*m_connection.dispatch, id, &result, &exception);
    if (FAILED(status))
        return DecodeFailure("Get", status, &exception);
    value = result;
    return std::nullopt;
}

std::optional<ControlError> NullContainer::Load(const SettingsEntries& entries)
{
    if (auto error = Require(m_connection.persist, "Load"))
        return error;
    return LoadSettings(*m_connection.persist, entries);
}

std::optional<ControlError> NullContainer::Save(SettingsEntries& entries)
{
    if (auto error = Require(m_connection.persist, "Save"))
        return error;
    return SaveSettings(*m_connection.persist, entries);
}

ComPtr<vandrel::_UserControl1> NullContainer::Automation()
{
    ComPtr<vandrel::_UserControl1> automation;
    if (m_connection.control)
        m_connection.control->QueryInterface(vandrel::IID__UserControl1, automation.PutVoid());
    return automation;
}

void NullContainer::Track(EditBeginArguments&)
{
    if (auto automation = Automation())
        history.Begin(*automation);
}

void NullContainer::Track(EditEndArguments& arguments)
{
    if (auto automation = Automation())
        history.End(*automation, *arguments.Index, *arguments.Kind);
}

bool NullContainer::Undo()
{
    auto automation = Automation();
    HRESULT status = S_OK;
    return automation && history.Undo(*automation, status) && SUCCEEDED(status);
}

bool NullContainer::Redo()
{
    auto automation = Automation();
    HRESULT status = S_OK;
    return automation && history.Redo(*automation, status) && SUCCEEDED(status);
}

}
