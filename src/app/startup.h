#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class MyApp;
class ServiceRegistry;

struct StartupResult
{
    QString error; // empty when every step completed and the root runs
    bool ok() const { return error.isEmpty(); }
};

// Start-up, each step finished before the next: the UI engine, the window manager, the backend
// client, the store directory ".secure_data" under the documents folder (from the "folders"
// service), the record store there with the record adapters (handed to setAppLocalStore), the
// profile cache, then the application root as the window's content. A failing step stops start-up
// before the root runs; only a failure of the profile cache is logged and passed over.
QCoro::Task<StartupResult> runStartup(ServiceRegistry &registry);

// The application root once start-up has finished, or nullptr.
MyApp *appRoot();

// Closes what start-up opened (tests run start-up more than once in one process).
void shutdownApp();
