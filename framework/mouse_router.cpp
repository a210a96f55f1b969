#include "framework/mouse_router.h"

namespace framework {

void MouseRouter::Dispatch(const Message& message)
{
    Control* target = message.target;
    if (!target || !target->Listener())
        return;
    try {
        target->Listener()->OnMouse(message.action, target->Index(), message.button, message.shift, message.x, message.y);
    } catch (const RuntimeError& error) {
        if (m_site)
            m_site->HandlerError(error);
    }
}

}
