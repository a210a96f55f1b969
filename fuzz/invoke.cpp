// The control's automation interface as a foreign client may call it, in
// process: IDispatch::Invoke with any DISPID, flags, interface id, argument
// count and named arguments, any VARIANTs (ArgumentStore) and null pointers
// wherever a caller can pass them; GetIDsOfNames with any names; the type
// information; the dual interface's typed accessors with any values.
//
// Invariants: every status is one the calls document (automation's own,
// the conversions', the control's run-time errors); a DISP_E_EXCEPTION
// carries a run-time error number and a description; a get answers the
// property's own type; the caller's arguments and everything they reach come
// back untouched; no NaN reaches geometry; every reference the control took
// is given back and its last Release destroys it.

#include "fuzz/control_checks.h"
#include "fuzz/support.h"
#include "fuzz/variants.h"

#include "framework/com/object.h"
#include "framework/com/typeinfo.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vandrel::com;
using vandrel::fuzz::Bytes;
using vandrel::fuzz::Check;
using vandrel::fuzz::Fail;
using vandrel::fuzz::Hex;
using vandrel::fuzz::IsDocumentedInvokeStatus;
using vandrel::fuzz::IsRuntimeErrorStatus;
using vandrel::fuzz::References;
namespace ValueTypes = vandrel::ValueTypes;

// An object a client passes as VT_UNKNOWN or VT_DISPATCH: it only counts.
class Probe final : public Object<IDispatch> {
public:
    // Each IDispatch method refuses, so a conversion that asks the object for its value gets a
    // failure, and what counts about a probe is the number of references left on it at the end.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// One row of the property list: the name GetIDsOfNames is asked for, the DISPID, and the VARTYPE a
// successful get has to answer.
struct PropertyFacts {
    const char16_t* name;
    DISPID id;
    VARTYPE type;
};

// The type a property travels as through Invoke, by the list's type name.
constexpr VARTYPE DispatchTypeOf(std::string_view type)
{
    if (type == "Single")
        return VT_R4;
    if (type == "Boolean")
        return VT_BOOL;
    if (type == "Color")
        return VT_I4;
    // Every type name not matched above travels as a 16-bit integer, so a new kind of property in
    // the list needs its own case here if it travels otherwise.
    return VT_I2;
}

// The rows come from the VANDREL_PROPERTIES list itself and the array deduces its length, so a
// property added there is covered here without a change. The empty u"" joined to #Name makes the
// name a UTF-16 literal.
constexpr std::array Properties {
#define VANDREL_FACTS(Name, Id, Type, ...) PropertyFacts { u"" #Name, Id, DispatchTypeOf(#Type) },
    VANDREL_PROPERTIES(VANDREL_FACTS)
#undef VANDREL_FACTS
};

// An id outside the list gives VT_EMPTY, so a get that succeeds on such an id passes CallInvoke's
// type check only if it left the result empty.
VARTYPE ExpectedType(DISPID id)
{
    for (const auto& property : Properties) {
        if (property.id == id)
            return property.type;
    }
    return VT_EMPTY;
}

bool IsOneOf(HRESULT status, std::initializer_list<HRESULT> statuses)
{
    for (HRESULT known : statuses) {
        if (status == known)
            return true;
    }
    return false;
}

// Two of the four cases take a listed property, so that many calls get past the member lookup; the
// others try chosen edge values or any 32 bits.
DISPID ChooseMember(Bytes& bytes)
{
    static constexpr std::array<DISPID, 9> special { 0, -1, -3, -4, 1, 2, 0x68030002, 0x68030019, 0x7FFFFFFF };
    switch (bytes.Byte() % 4) {
    case 0:
    case 1: return Properties[bytes.Below(Properties.size())].id;
    case 2: return special[bytes.Below(special.size())];
    default: return static_cast<DISPID>(bytes.Dword());
    }
}

WORD ChooseFlags(Bytes& bytes)
{
    static constexpr std::array<WORD, 8> usual {
        DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, DISPATCH_METHOD,
        DISPATCH_PROPERTYPUTREF, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF,
        DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0
    };
    // One draw in eight takes any 16 bits, so flags with bits outside the DISPATCH_ constants
    // occur too.
    return bytes.Below(8) == 0 ? bytes.Word() : usual[bytes.Below(usual.size())];
}

void CallInvoke(vandrel::_UserControl1& control, Bytes& bytes, vandrel::fuzz::ArgumentStore& store)
{
    const DISPID member = ChooseMember(bytes);
    const WORD flags = ChooseFlags(bytes);
    // Automation reserves this argument and expects IID_NULL; the occasional other id tries the
    // refusal. The braces of the GUID fix the order of its reads from left to right, so an input
    // replays the same way.
    IID iid = IID_NULL;
    if (bytes.Below(16) == 0)
        iid = bytes.Flip() ? IID_IDispatch : GUID { bytes.Dword(), bytes.Word(), bytes.Word(), {} };

    const UINT count = bytes.Below(4);
    std::vector<VARIANT> arguments(count);
    for (auto& argument : arguments)
        argument = bytes.Flip() ? store.MakeValue(bytes) : store.Make(bytes);
    // Usually no argument or just one is named, as in a property put. One time in eight there are
    // more names than arguments: with count 3, named is 4, otherwise 1 or 0.
    const UINT named = bytes.Below(8) == 0 ? count + 1 : (bytes.Flip() ? std::min<UINT>(count, 1) : 0);
    // At least one element exists even when named is 0, because names[0] may be overwritten below.
    // The vector is as long as the named count passed, so a callee that trusts that count stays
    // inside it.
    std::vector<DISPID> names(std::max<UINT>(named, 1), DISPID_PROPERTYPUT);
    if (bytes.Below(8) == 0)
        names[0] = bytes.Flip() ? DISPID_VALUE : static_cast<DISPID>(bytes.Dword());
    // A pointer may be null while its count stays above 0, which a client can pass as well. The
    // braces again keep the two draws in order, and a count of 0 gives a null pointer without a
    // draw.
    DISPPARAMS parameters {
        count > 0 && bytes.Below(16) != 0 ? arguments.data() : nullptr,
        named > 0 && bytes.Below(16) != 0 ? names.data() : nullptr,
        count,
        named,
    };
    const bool withParameters = bytes.Below(32) != 0;
    const bool withResult = bytes.Below(8) != 0;
    const bool withException = bytes.Below(4) != 0;
    const bool withArgumentError = bytes.Flip();

    Variant result;
    EXCEPINFO exception {};
    // No argument index can equal this marker, since count is at most 3; it tells an index that
    // was never written from a written 0.
    constexpr UINT unset = 0xDEADBEEF;
    UINT argumentError = unset;
    // The copies below are shallow: they hold the VARIANTs and ids themselves, while the snapshot
    // covers the data the store's values point to. All have to be taken before the call.
    const std::string before = store.Snapshot();
    const std::vector<VARIANT> argumentsBefore = arguments;
    const std::vector<DISPID> namesBefore = names;

    HRESULT status = control.Invoke(member, iid, LOCALE_USER_DEFAULT, flags, withParameters ? &parameters : nullptr,
        withResult ? &result : nullptr, withException ? &exception : nullptr,
        withArgumentError ? &argumentError : nullptr);

    const std::string what = "Invoke(" + Hex(member) + ", flags " + std::to_string(flags) + ") = " + Hex(status);
    Check(store.Snapshot() == before, what + " changed what the caller's arguments reach");
    // Comparing bytes also catches a replaced pointer whose target holds equal data. With no
    // arguments the vector's data may be null, so memcmp is skipped.
    Check(count == 0 || std::memcmp(arguments.data(), argumentsBefore.data(), count * sizeof(VARIANT)) == 0, what + " changed the caller's arguments");
    Check(names == namesBefore, what + " changed the caller's named-argument ids");
    // With count 0 no index is valid, so any written value fails here.
    Check(argumentError == unset || argumentError < count, what + " names an argument that was not passed");

    if (status == DISP_E_EXCEPTION) {
        Check(withException, what + " without an EXCEPINFO to fill");
        // Automation lets a server put off filling the structure until the client calls this
        // function, so it has to run before the code and the description are read.
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        // EXCEPINFO carries its error in either wCode or scode, the other being 0; here it has to
        // be in scode.
        Check(exception.wCode == 0 && IsRuntimeErrorStatus(exception.scode), what + ": EXCEPINFO without a run-time error");
        Check(exception.bstrDescription != nullptr, what + ": EXCEPINFO without a description");
    } else {
        // The structure was zeroed before the call, so a string found here was written by a call
        // that reported no exception. Without an EXCEPINFO passed, the check holds trivially.
        Check(!exception.bstrSource && !exception.bstrDescription && !exception.bstrHelpFile, what + " filled EXCEPINFO");
        Check(IsDocumentedInvokeStatus(status, withException), what + " is not a documented status");
    }
    // The strings of an EXCEPINFO belong to the caller; SysFreeString accepts null, so no case
    // needs its own path.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    if (status == S_OK && withResult) {
        // Get combined with method still counts as a get (2 | 1 = 3), while get combined with put
        // (2 | 4 = 6) has to leave the result empty, as does a method call alone.
        if (flags & DISPATCH_PROPERTYGET && !(flags & DISPATCH_PROPERTYPUT))
            Check(result.vt == ExpectedType(member), what + " answered a value of another type");
        else
            Check(result.vt == VT_EMPTY, what + " answered a value for a put");
    }
}

void CallGetIDsOfNames(vandrel::_UserControl1& control, Bytes& bytes)
{
    std::vector<std::u16string> texts(bytes.Below(4));
    for (auto& text : texts) {
        if (bytes.Flip()) {
            text = Properties[bytes.Below(Properties.size())].name;
            // Automation names ignore case, so letters are raised at random: 'q' becomes 'Q', and
            // the name still has to be found.
            for (auto& c : text) {
                if (bytes.Below(4) == 0 && c >= u'a' && c <= u'z')
                    c = static_cast<char16_t>(c - u'a' + u'A');
            }
        } else {
            size_t length = bytes.Below(24);
            // A character may be 0, which ends the name early for the callee although the string
            // goes on.
            for (size_t i = 0; i < length; ++i)
                text += static_cast<char16_t>(bytes.Flip() ? bytes.Word() : bytes.Byte());
        }
    }
    // These pointers lead into the buffers of texts, which must not be changed or resized until
    // the call returns.
    std::vector<LPOLESTR> names;
    for (auto& text : texts)
        names.push_back(text.data());
    // One slot exists even when no name is asked for, so a null id array comes from withIds alone.
    // The filler shows in the check below if the call succeeds without writing an id.
    std::vector<DISPID> ids(std::max<size_t>(texts.size(), 1), 0x12345678);
    const bool withNames = bytes.Below(16) != 0;
    const bool withIds = bytes.Below(16) != 0;
    const IID iid = bytes.Below(16) == 0 ? IID_IDispatch : IID_NULL;
    HRESULT status = control.GetIDsOfNames(iid, withNames ? names.data() : nullptr, static_cast<UINT>(texts.size()),
        LOCALE_USER_DEFAULT, withIds ? ids.data() : nullptr);
    Check(IsOneOf(status, { S_OK, DISP_E_UNKNOWNNAME, DISP_E_UNKNOWNINTERFACE, E_POINTER }),
        "GetIDsOfNames = " + Hex(status) + " is not a documented status");
    // Only the first name is a member; automation takes the ones after it as names of that
    // member's parameters.
    if (status == S_OK && !texts.empty()) {
        // Going through c_str() cuts the text at its first 0 character, so the comparison uses the
        // name as the callee saw it.
        std::u16string_view asked(texts[0].c_str());
        bool known = false;
        for (const auto& property : Properties)
            known |= property.id == ids[0] && vandrel::com::NamesEqual(property.name, asked);
        Check(known, "GetIDsOfNames answered a DISPID that is not the name's");
    }
}

// OLE_COLOR needs its own branch to get all 32 bits; the last one gives 16 bits, unrestricted, so
// the accessors also meet values outside a property's range.
template<typename T>
T AccessorValue(Bytes& bytes)
{
    if constexpr (std::is_same_v<T, float>)
        return bytes.Single();
    else if constexpr (std::is_same_v<T, OLE_COLOR>)
        return bytes.Dword();
    else
        return static_cast<T>(bytes.Word());
}

void CallAccessor(vandrel::_UserControl1& control, Bytes& bytes)
{
    const size_t index = bytes.Below(Properties.size());
    const bool put = bytes.Flip();
    const bool withPointer = bytes.Below(16) != 0;
    HRESULT status = S_OK;
    size_t position = 0;
// Accessors differ in name and type, so no loop can reach them; the list expands to one test per
// property instead. position goes up in each test, so exactly one matches: with index 2 the first
// two fail and the third makes the call. The value is drawn for a get too, which then has to
// overwrite it or refuse.
#define VANDREL_ACCESS(Name, Id, Type, ...) \
    if (position++ == index) { \
        ValueTypes::Type value = AccessorValue<ValueTypes::Type>(bytes); \
        status = put ? control.put_##Name(value) : control.get_##Name(withPointer ? &value : nullptr); \
    }
    VANDREL_PROPERTIES(VANDREL_ACCESS)
#undef VANDREL_ACCESS
    Check(status == S_OK || IsRuntimeErrorStatus(status) || (!put && !withPointer && status == E_POINTER),
        std::string(put ? "put_" : "get_") + "accessor = " + Hex(status) + " is not a documented status");
}

void CallTypeInformation(vandrel::_UserControl1& control, Bytes& bytes)
{
    UINT count = 0;
    Check(control.GetTypeInfoCount(&count) == S_OK && count == 1, "GetTypeInfoCount does not answer 1");
    ComPtr<ITypeInfo> info;
    const UINT index = bytes.Flip() ? 0 : bytes.Dword();
    HRESULT status = control.GetTypeInfo(index, LOCALE_USER_DEFAULT, bytes.Below(16) == 0 ? nullptr : info.Put());
    Check(IsOneOf(status, { S_OK, DISP_E_BADINDEX, E_POINTER, E_OUTOFMEMORY }), "GetTypeInfo = " + Hex(status) + " is not a documented status");
    // A null out pointer leaves info empty, so a success reported for it fails here too.
    Check(status != S_OK || info, "GetTypeInfo succeeded without an answer");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    // The count is compared with this starting value rather than with 0, so objects that live on
    // between runs do not matter.
    const LONG objectsBefore = Module::ObjectCount();
    {
        // The probe is declared outside the inner scope so that it outlives the store and the
        // control, and its references can be counted once both are gone.
        ComPtr<Probe> probe = MakeObject<Probe>();
        {
            // Locals are destroyed in reverse order, so the control goes before the store whose
            // values it was passed.
            vandrel::fuzz::ArgumentStore store(static_cast<IDispatch*>(probe.Get()));
            ComPtr<vandrel::UserControl1Object> object = vandrel::fuzz::NewControl();
            vandrel::_UserControl1& control = *object;
            // One control takes all the calls of an input, so what a put leaves behind is there
            // for later calls; the bound of 64 keeps a long input from running on.
            for (int calls = 0; !bytes.Empty() && calls < 64; ++calls) {
                switch (bytes.Byte() % 8) {
                case 0:
                case 1:
                case 2:
                case 3: CallInvoke(control, bytes, store); break;
                case 4: CallGetIDsOfNames(control, bytes); break;
                case 5:
                case 6: CallAccessor(control, bytes); break;
                default: CallTypeInformation(control, bytes); break;
                }
                // Checking after each call, not once at the end, stops at the call that spoiled
                // the geometry.
                vandrel::fuzz::CheckGeometry(object->Control());
            }
            Check(References(*object) == 1, "the control holds a reference to itself after the calls");
        }
        // By now the store has given back its own references too, so only the local pointer's may
        // remain.
        Check(References(*probe) == 1, "the control kept a reference to an object a client passed");
    }
    Check(Module::ObjectCount() == objectsBefore, "an object outlived the control");
    return 0;
}
