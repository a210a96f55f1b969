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
    // Around every drag, wheel notch and key edit; Kind as EditKind. A host
    // that does not group edits leaves them alone.
    virtual void EditBegin(framework::Integer& /*Index*/, framework::Integer& /*Kind*/) { }
    virtual void EditEnd(framework::Integer& /*Index*/, framework::Integer& /*Kind*/) { }
    // The user asked for band Index's menu (a right press on its marker, the
    // menu key or Shift+F10 on it) at X, Y in control twips: the control
    // shows no menu itself, the container does.
    virtual void ContextMenu(framework::Integer& /*Index*/, framework::Single& /*X*/, framework::Single& /*Y*/) { }

protected:
    ~UserControl1Events() = default;
};

}
