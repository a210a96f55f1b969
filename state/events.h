#pragma once

#include "framework/numeric.h"

namespace vandrel {

// The control's outgoing events. Every argument is a reference: where the
// raise passes one of the control's own table cells, what the host's handler
// assigns lands in that cell.
class UserControl1Events {
public:
    virtual void PEQOUT(framework::Integer& Index, framework::Single& F, framework::Single& Q, framework::Single& dB, framework::Integer& TP) = 0;
    virtual void HLPOUT(framework::Integer& Index, framework::Single& F) = 0;

protected:
    ~UserControl1Events() = default;
};

}
