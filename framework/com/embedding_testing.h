#pragma once

// Hooks for test containers and scripts, apart from the embedding
// interfaces a product container uses: input straight to a child control
// by its internal name, and a look at the control's queue.

#include "framework/com/embedding.h"

namespace vandrel::com {

inline constexpr IID IID_IEmbeddedControlTesting = MakeGuid("{5B0C8E56-3C1E-4D7A-9A2F-6E4B1D0C7A10}");

struct IEmbeddedControlTesting : IEmbeddedControl2 {
    static constexpr IID InterfaceId = IID_IEmbeddedControlTesting;
    using Base = IEmbeddedControl2;

    // Posts input straight to one element of a child control array
    // ("LabelPEQ", "LabelHLP", "Image2"), coordinates relative to it.
    // EMBED_E_INPUTQUEUEFULL when the queue is full.
    virtual HRESULT PostPointerTo(LPCOLESTR arrayName, SHORT index, PointerAction action, SHORT button, float x, float y) = 0;
    // Whether input is waiting to be dispatched.
    virtual HRESULT HasPendingInput(BOOL* pending) = 0;

protected:
    ~IEmbeddedControlTesting() = default;
};

}
