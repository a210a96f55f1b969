#pragma once

#include "framework/error.h"

#include <string_view>

namespace vandrel::framework {

// What the container offers the control besides events: it hears which
// persisted setting changed, and the run-time errors raised inside mouse
// handlers, which have no caller of their own to return to.
class ControlSite {
public:
    virtual void PropertyChanged(std::string_view) { }
    virtual void HandlerError(const RuntimeError&) { }
    // The canvas pointer shape: 0 default, 5 four-way, 9 east-west.
    virtual void PointerShapeChanged(int) { }

protected:
    ~ControlSite() = default;
};

}
