// BSTR allocation for the shared runtime. The block is the 32-bit byte
// length, the units and a terminating NUL; callers see the units.

#include "framework/com/runtime.h"

#include <cstdlib>
#include <cstring>

namespace vandrel::com {

namespace {

// Keeps the byte length, the prefix and the NUL within 32 bits.
constexpr UINT MaximumLength = (0xFFFFFFFFu - sizeof(uint32_t) - sizeof(OLECHAR)) / sizeof(OLECHAR);

uint32_t* Prefix(BSTR text)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

}

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept
{
    if (length > MaximumLength)
        return nullptr;
    size_t bytes = size_t { length } * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    auto* units = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(units, text, bytes);
    else
        std::memset(units, 0, bytes);
    units[length] = 0;
    return units;
}

BSTR SysAllocString(const OLECHAR* text) noexcept
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0) {
        if (length == MaximumLength)
            return nullptr;
        ++length;
    }
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) noexcept
{
    if (text)
        std::free(Prefix(text));
}

UINT SysStringByteLen(BSTR text) noexcept
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, Prefix(text), sizeof bytes);
    return bytes;
}

UINT SysStringLen(BSTR text) noexcept
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}
}

}
