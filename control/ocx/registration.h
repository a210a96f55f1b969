#pragma once

// What Vandrel.ocx registers: the type library, the class UserControl1 with
// its settings, and its two interfaces.

#include "framework/com/server.h"

namespace vandrel::ocx {

const vandrel::com::ServerRegistration& Registration();

}
