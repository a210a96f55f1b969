#pragma once

// Reference-counted objects and the count of a module's live objects and
// locks that decides whether the module may be unloaded.
//
// Object<Interfaces...> implements IUnknown for a class that implements the
// listed interfaces: QueryInterface answers each interface's identifier and
// those of the interfaces it extends, IUnknown always with the first one;
// the count starts at 1, owned by the creator, and the last Release deletes
// (once, even when the destructor's callees count up and down again).

#include "framework/com/com_ptr.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vandrel::com {

// Counts of this module; every library that links the framework has its own.
class Module {
public:
    static void ObjectCreated() noexcept;
    static void ObjectDestroyed() noexcept;
    // IClassFactory::LockServer.
    static void Lock() noexcept;
    static void Unlock() noexcept;
    static LONG ObjectCount() noexcept;
    static LONG LockCount() noexcept;
    // DllCanUnloadNow: S_OK when no object and no lock is alive, else S_FALSE.
    static HRESULT CanUnloadNow() noexcept;
};

namespace detail {
template<typename Interface>
bool Implements(const IID& iid)
{
    if constexpr (std::is_same_v<Interface, IUnknown>) {
        return false;
    } else {
        return iid == Interface::InterfaceId || Implements<typename Interface::Base>(iid);
    }
}

template<typename First, typename... Rest>
struct FirstOf {
    using Type = First;
};
}

template<typename... Interfaces>
class Object : public Interfaces... {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // A reference taken now would outlive the object.
        if (Destroying())
            return E_UNEXPECTED;
        if (iid == IID_IUnknown)
            *object = static_cast<IUnknown*>(static_cast<typename detail::FirstOf<Interfaces...>::Type*>(this));
        else
            (FindListed<Interfaces>(iid, *object) || ...);
        if (!*object)
            *object = FindInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(static_cast<typename detail::FirstOf<Interfaces...>::Type*>(this))->AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_references; }

    // The last Release deletes, once: code the destructor runs may call back
    // in (a site released there that calls SetSite through a plain pointer),
    // and its AddRef and Release must not delete the object again.
    ULONG Release() override
    {
        ULONG remaining = --m_references;
        if (remaining == 0 && !m_destroying.exchange(true))
            delete this;
        return remaining;
    }

protected:
    Object() noexcept { Module::ObjectCreated(); }
    virtual ~Object() { Module::ObjectDestroyed(); }

    // From the last Release on, while the destructor runs. An entry point
    // that can be reached then fails (E_UNEXPECTED) instead of using what is
    // being torn down.
    bool Destroying() const noexcept { return m_destroying; }

    // Answers identifiers the interface list does not name (sub-objects,
    // derived interfaces reached another way). Does not add a reference.
    virtual void* FindInterface(const IID&) { return nullptr; }

private:
    template<typename Interface>
    bool FindListed(const IID& iid, void*& object)
    {
        if (!detail::Implements<Interface>(iid))
            return false;
        object = static_cast<Interface*>(this);
        return true;
    }

    std::atomic<ULONG> m_references { 1 };
    std::atomic<bool> m_destroying { false };
};

// Creates an object whose first reference the returned pointer owns.
template<typename T, typename... Arguments>
ComPtr<T> MakeObject(Arguments&&... arguments)
{
    return ComPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

}
