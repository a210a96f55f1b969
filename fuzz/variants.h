#pragma once

// VARIANTs as a foreign client builds them, from the fuzzer's choices: any
// type tag, and wherever a tag says the value is a string, an object or a
// reference, a real one that the store owns. So every value is one a
// correct caller could send, however odd its type.

#include "fuzz/support.h"

#include "framework/com/runtime.h"

#include <array>
#include <deque>
#include <string>

namespace vandrel::fuzz {

class ArgumentStore {
public:
    // `object` is what VT_UNKNOWN and VT_DISPATCH values carry (or null).
    explicit ArgumentStore(com::IUnknown* object)
        : m_object(object)
    {
    }
    ~ArgumentStore();
    ArgumentStore(const ArgumentStore&) = delete;
    ArgumentStore& operator=(const ArgumentStore&) = delete;

    // Any VARIANT. Owns nothing the caller must free: the store does.
    com::VARIANT Make(Bytes& bytes) { return Make(bytes, 0); }
    // A value a property put is likely to take: a number or a boolean of
    // one of the types the control converts, or text.
    com::VARIANT MakeValue(Bytes& bytes);
    // Text a conversion reads: numbers, booleans, their edge cases, or any
    // UTF-16 the fuzzer makes up. Owned by the store.
    com::BSTR String(Bytes& bytes);

    // Everything the store's values reach, as bytes: a callee that changes
    // one of them changed what the caller owns.
    std::string Snapshot() const;

private:
    com::VARIANT Make(Bytes& bytes, int depth);
    // 16 bytes of the fuzzer's choosing (or zeros), aligned for any scalar.
    void* Block(Bytes& bytes, bool zeroed);

    struct alignas(16) Storage {
        std::array<uint8_t, 16> bytes {};
    };

    com::IUnknown* m_object;
    std::deque<Storage> m_blocks;
    std::deque<com::VARIANT> m_inner;
    std::deque<com::BSTR> m_stringSlots;
    std::deque<com::IUnknown*> m_objectSlots;
    std::deque<void*> m_pointerSlots;
    std::deque<com::BSTR> m_strings;
};

}
