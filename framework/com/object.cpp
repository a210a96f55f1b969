// The module's counts of live objects and server locks.

#include "framework/com/object.h"

namespace vandrel::com {

namespace {
std::atomic<LONG> objects { 0 };
std::atomic<LONG> locks { 0 };
}

void Module::ObjectCreated() noexcept { ++objects; }
void Module::ObjectDestroyed() noexcept { --objects; }
void Module::Lock() noexcept { ++locks; }
// An unlock without a lock is ignored, so a client's stray call cannot keep
// the count from ever reaching zero again.
void Module::Unlock() noexcept
{
    LONG current = locks;
    while (current > 0 && !locks.compare_exchange_weak(current, current - 1)) { }
}
LONG Module::ObjectCount() noexcept { return objects; }
LONG Module::LockCount() noexcept { return locks; }

HRESULT Module::CanUnloadNow() noexcept
{
    return objects == 0 && locks == 0 ? S_OK : S_FALSE;
}

}
