/*
 * Ties COM reference counts to C++ scopes: a non-null pointer held here stands for one reference,
 * which moves, swaps and Detach pass on without touching the count. The raw-pointer constructor
 * adds a reference, while Adopt takes one already counted, such as the answer of QueryInterface.
 * Put and PutVoid empty the holder and expose its member, so a reference written by a callee is
 * owned at once.
 */
#pragma once

// Holds one reference to an interface: Release on destruction, AddRef on
// copy, QueryInterface through As.

#include "framework/com/interfaces.h"

#include <utility>

namespace vandrel::com {

template<typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) { }
    // Adds a reference of its own.
    explicit ComPtr(Interface* pointer)
        : m_pointer(pointer)
    {
        if (m_pointer)
            m_pointer->AddRef();
    }
    ComPtr(const ComPtr& other)
        : ComPtr(other.m_pointer)
    {
    }
    ComPtr(ComPtr&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    // The by-value parameter has already copied or moved the source, so self-assignment is
    // harmless; the old reference leaves with `other` after the swap.
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference the caller owns.
    static ComPtr Adopt(Interface* pointer)
    {
        ComPtr owner;
        owner.m_pointer = pointer;
        return owner;
    }

    Interface* Get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    Interface& operator*() const { return *m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // For out-parameters: releases what is held first.
    Interface** Put()
    {
        Reset();
        return &m_pointer;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    Interface* Detach() { return std::exchange(m_pointer, nullptr); }
    void Reset()
    {
        // The member is nulled before Release runs, so code re-entered from there finds an empty
        // holder and cannot release twice.
        if (auto* pointer = std::exchange(m_pointer, nullptr))
            pointer->Release();
    }

    template<typename Other>
    HRESULT As(ComPtr<Other>& other) const
    {
        if (!m_pointer)
            return E_POINTER;
        void* answer = nullptr;
        HRESULT result = m_pointer->QueryInterface(Other::InterfaceId, &answer);
        // A failed query empties `other` and ignores whatever the callee left in `answer`.
        other = ComPtr<Other>::Adopt(SUCCEEDED(result) ? static_cast<Other*>(answer) : nullptr);
        return result;
    }

private:
    Interface* m_pointer = nullptr;
};

}
