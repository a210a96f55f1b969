#pragma once

// Embedding a control by name: its class from the registry, its library
// through the class loader, the control created and sited, and the site
// advised as the sink of its events and property changes.

#include "framework/com/registry.h"
#include "framework/com/result.h"
#include "hosts/core/connection.h"
#include "hosts/core/failure.h"

#include <optional>
#include <string_view>

namespace vandrel::container {

// The registration of `className` (a ProgID or a braced class id) in the
// registry ($VANDREL_REGISTRY, else the per-user default). `unregistered`,
// when given, stands in for a class the registry does not name. Malformed
// entries of the registry are skipped, and named when the class is not
// found. A name with a NUL in it is refused.
vandrel::com::Result<vandrel::com::ClassRegistration> FindControlClass(std::string_view className,
    const vandrel::com::ClassRegistration* unregistered = nullptr);

// Creates the control of `registration` into `connection` (closed first),
// sites it with a new ControlSite that reports to `listener` and advises
// that site at the control's connection points for its events (the
// registration's event interface) and property changes. The control must
// answer IDispatch and IEmbeddedControl; IPersistPropertyBag and the
// connection points are taken where it has them. It is neither initialised
// nor loaded yet. A failing step leaves the connection closed and says why.
std::optional<ControlError> Embed(ControlConnection& connection, const vandrel::com::ClassRegistration& registration,
    SiteListener& listener);

// Both: the class by name, then the control.
std::optional<ControlError> Embed(ControlConnection& connection, std::string_view className, SiteListener& listener,
    const vandrel::com::ClassRegistration* unregistered = nullptr);

}
