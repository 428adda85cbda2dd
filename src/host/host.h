#pragma once

#include <memory>

class MainWindow;

struct HostStart
{
    std::unique_ptr<MainWindow> window;
    int appResult = 0; // App's entry's result; 0 when the application runs
};

// Start-up of the desktop host once the QApplication exists: names the application, guards the
// text fields against pastes from an empty clipboard (ui/paste_guard.h), creates the main
// window, registers the native services, shows the window and calls App's entry. The
// application quits when its last window closes.
HostStart startHost();

// Removes the native services again; called before the window goes away.
void stopHost();
