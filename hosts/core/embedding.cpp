/*
 * Turns a class name into a live, sited control. FindControlClass looks the name up in the
 * registry, Embed closes whatever the connection held, and Attach creates the control, collects
 * its interfaces, gives it a site and advises that site at its connection points. Attach can
 * return an error with the connection half filled; Embed then closes it, so its caller gets either
 * a usable connection or an empty one.
 */
#include "hosts/core/embedding.h"

#include "framework/com/class_loader.h"
#include "framework/text.h"
#include "vandrel/Vandrel.h"

namespace vandrel::container {

using namespace vandrel::com;

namespace {

std::optional<ControlError> Attach(ControlConnection& connection, const ClassRegistration& registration,
    SiteListener& listener)
{
    auto factory = GetClassObject(registration);
    if (!factory)
        return ControlError { S_OK, 0, factory.Error() };
    HRESULT status = factory.Value()->CreateInstance(nullptr, IID_IUnknown, connection.control.PutVoid());
    // A factory that reports success but hands out no object counts as a failure, as the steps
    // below use the pointer.
    if (SUCCEEDED(status) && !connection.control)
        status = E_POINTER;
    if (FAILED(status))
        return DecodeFailure("CreateInstance", status);
    if (FAILED(status = connection.control.As(connection.dispatch)))
        return DecodeFailure("IDispatch", status);
    if (FAILED(status = connection.control.As(connection.embedded)))
        return DecodeFailure("IEmbeddedControl", status);
    // These results are ignored: a control lacking one of the three leaves that pointer null.
    connection.control.As(connection.persist);
    connection.control.As(connection.input);
    connection.control.As(connection.damage);

    connection.site = MakeObject<ControlSite>(listener, registration.eventInterface.value_or(IID_NULL));
    if (FAILED(status = connection.embedded->SetSite(connection.site.Get())))
        return DecodeFailure("SetSite", status);
    ComPtr<IConnectionPointContainer> points;
    if (FAILED(connection.control.As(points)))
        return std::nullopt;
    // The site has several bases that each derive from IUnknown, so the conversion has to name
    // one.
    IUnknown* sink = static_cast<IEmbeddingSite*>(connection.site.Get());
    // A control without this connection point passes; only a refused Advise fails the embedding.
    if (registration.eventInterface && SUCCEEDED(connection.events.Find(*points, *registration.eventInterface))
        && FAILED(status = connection.events.Advise(sink)))
        return DecodeFailure("Advise", status);
    // A control with the editing events raises them at a point of its own.
    if (registration.eventInterface && SUCCEEDED(connection.editingEvents.Find(*points, vandrel::DIID___UserControl1Editing))
        && FAILED(status = connection.editingEvents.Advise(sink)))
        return DecodeFailure("Advise", status);
    if (SUCCEEDED(connection.notify.Find(*points, IID_IPropertyNotifySink))
        && FAILED(status = connection.notify.Advise(sink)))
        return DecodeFailure("Advise", status);
    return std::nullopt;
}

}

Result<ClassRegistration> FindControlClass(std::string_view className, const ClassRegistration* unregistered)
{
    if (vandrel::framework::ContainsNul(className))
        return Failure { "the class name contains a NUL character" };
    auto registryPath = DefaultRegistryPath();
    if (!registryPath)
        return Failure { registryPath.Error() };
    auto registry = Registry::Load(registryPath.Value(), BadEntries::Skipped);
    if (!registry)
        return Failure { registry.Error() };
    if (auto registration = registry->FindClass(className))
        return *registration;
    // Reached only when the registry loaded and lacks the class, so a registered class wins over
    // `unregistered`.
    if (unregistered)
        return *unregistered;
    return Failure { "the class is not registered in " + registryPath.Value().string() + registry->SkippedNote() };
}

std::optional<ControlError> Embed(ControlConnection& connection, const ClassRegistration& registration,
    SiteListener& listener)
{
    connection.Close();
    auto error = Attach(connection, registration, listener);
    if (error)
        connection.Close();
    return error;
}

std::optional<ControlError> Embed(ControlConnection& connection, std::string_view className, SiteListener& listener,
    const ClassRegistration* unregistered)
{
    auto registration = FindControlClass(className, unregistered);
    if (!registration) {
        // A failed lookup also lets go of the control held before, as a failed creation does.
        connection.Close();
        return ControlError { S_OK, 0, registration.Error() };
    }
    return Embed(connection, registration.Value(), listener);
}

}
