/*
 * Moves settings between a list of entries and a control's IPersistPropertyBag, through a memory
 * bag made for each call. LoadSettings fills the bag completely before the control reads it, with
 * an ErrorLog beside it; SaveSettings lets the control write first and then copies the bag out. An
 * empty optional means success.
 */
#include "hosts/core/persistence.h"

#include "framework/com/property_bag.h"
#include "framework/com/text.h"
#include "framework/text.h"
#include "hosts/core/sink.h"

#include <nlohmann/json.hpp>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

// Keeps the first error a control reports while it reads its settings.
class ErrorLog final : public Object<IErrorLog> {
public:
    HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* exception) override
    {
        if (m_hasError)
            return S_OK;
        return GuardedCall([&] {
            // Set before the steps that can throw, so an error whose text cannot be built still
            // counts as one.
            m_hasError = true;
            // A source may leave the fields empty until this callback fills them, so it has to run
            // before they are read.
            if (exception && exception->pfnDeferredFillIn)
                exception->pfnDeferredFillIn(exception);
            m_first.wCode = exception ? exception->wCode : 0;
            m_first.scode = exception ? exception->scode : E_FAIL;
            std::u16string description = exception && exception->bstrDescription
                ? std::u16string(BstrView(exception->bstrDescription))
                : u"cannot read the setting " + std::u16string(propertyName ? propertyName : u"");
            m_first.bstrDescription = SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
        });
    }

    bool HasError() const { return m_hasError; }
    EXCEPINFO* First() { return &m_first; }

private:
    bool m_hasError = false;
    ExceptionInfo m_first;
};

}

std::optional<ControlError> InitNew(IPersistPropertyBag& persist)
{
    HRESULT status = persist.InitNew();
    if (FAILED(status))
        return DecodeFailure("InitNew", status);
    return std::nullopt;
}

std::optional<ControlError> LoadSettings(IPersistPropertyBag& persist, const SettingsEntries& entries)
{
    auto bag = MakeObject<MemoryPropertyBag>();
    for (const auto& [name, value] : entries) {
        // The bag takes names as C strings, which end at a NUL.
        if (vandrel::framework::ContainsNul(name))
            return ControlError { E_INVALIDARG, 0, "the setting " + nlohmann::json(name).dump() + ": the name contains a NUL character" };
        Variant copy = value;
        HRESULT status = bag->Write(Utf8ToUtf16(name).c_str(), &copy);
        if (FAILED(status))
            return DecodeFailure("the setting \"" + name + "\"", status);
    }
    auto log = MakeObject<ErrorLog>();
    HRESULT status = persist.Load(bag.Get(), log.Get());
    // The log comes before the status: a control may report an error and still return success, and
    // the log carries the description.
    if (log->HasError())
        return DecodeFailure("Load", DISP_E_EXCEPTION, log->First());
    if (FAILED(status))
        return DecodeFailure("Load", status);
    return std::nullopt;
}

std::optional<ControlError> SaveSettings(IPersistPropertyBag& persist, SettingsEntries& entries)
{
    auto bag = MakeObject<MemoryPropertyBag>();
    // The two flags clear the control's dirty state and ask for all properties, also those at
    // their defaults.
    HRESULT status = persist.Save(bag.Get(), 1, 1);
    if (FAILED(status))
        return DecodeFailure("Save", status);
    // Cleared only after a successful save, so a failed one leaves the caller's list as it was.
    entries.clear();
    for (const auto& [name, value] : bag->Entries())
        entries.emplace_back(Utf16ToUtf8(name), value);
    return std::nullopt;
}

}
