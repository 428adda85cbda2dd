#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class MyApp;
class ServiceRegistry;

// What start-up takes from the build settings.
struct StartupSettings
{
    QString backendAddress; // an address without a scheme is https (http for this computer)
    QString backendAnonKey;

    static StartupSettings fromBuild();
};

struct StartupResult
{
    QString error; // empty when every step completed and the root runs
    bool ok() const { return error.isEmpty(); }
};

// Start-up, each step finished before the next: the UI engine, the window manager, the backend
// client, the store directory ".secure_data" under the documents folder (from the "folders"
// service), the record store there with the record adapters (handed to setAppLocalStore), the
// profile cache, then the application root as the window's content (with WindowCloseGuard
// between the window's close button and the end), and last the session kept from an earlier run
// (the sign-in gate already shows while it is read, and moves on when one is found). A failing
// step stops start-up before the root runs; only a failure of the profile cache is logged and
// passed over. A backend address that is not https (other than this computer's) is such a
// failure.
QCoro::Task<StartupResult> runStartup(ServiceRegistry &registry,
                                      StartupSettings settings = StartupSettings::fromBuild());

// The application root once start-up has finished, or nullptr.
MyApp *appRoot();

// Closes what start-up opened (tests run start-up more than once in one process).
void shutdownApp();
