/*
 * Supplies the one description of the library that its exports work from: the type library, the
 * single class with its event interface, and the function that creates the object. Class creation,
 * registration and unregistration all read this same record, so they agree on identifiers and
 * names.
 */
#include "control/ocx/registration.h"

#include "control/automation.h"
#include "control/ocx/resources.h"

namespace vandrel::ocx {

using namespace vandrel::com;

namespace {

// Recompose on resize, cannot link inside, inside-out, activate when
// visible, set client site first.
constexpr uint32_t ControlMiscStatus = 0x00020191;

}

const ServerRegistration& Registration()
{
    // Built on the first call and kept from then on, so the returned reference stays valid between
    // calls. If building it throws, the next call tries again.
    static const ServerRegistration server {
        .projectName = "Vandrel",
        .description = "Vandrel",
        .helpDirectory = {},
        .typeLibraryId = vandrel::LIBID_Vandrel,
        .typeLibraryVersion = { 1, 0 },
        .classes = { {
            .name = "UserControl1",
            .classId = vandrel::CLSID_UserControl1,
            .defaultInterface = vandrel::IID__UserControl1,
            .eventInterface = vandrel::DIID___UserControl1,
            .hasEvents = true,
            .threadingModel = "Apartment",
            .kind = "control",
            .miscStatus = ControlMiscStatus,
            .toolboxBitmap = ToolboxBitmapId,
            .create = CreateUserControl1,
        } },
        .interfaces = { { vandrel::IID__UserControl1, "_UserControl1" },
            { vandrel::DIID___UserControl1, "__UserControl1" } },
        .version = VersionRecordOfLibrary(),
    };
    return server;
}

}
