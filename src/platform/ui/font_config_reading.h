#pragma once

// The system's font configuration (fontconfig's configuration files and its caches of every
// installed font) is read once per process, when Qt measures the first text; at start-up that
// reading is the largest single part of the first screen's text. The host starts it on a thread
// of its own as the process begins, so that it runs beside the creation of the application
// object, the window and the first screen's widgets, and App waits for what remains of it
// before the first text is measured. Qt then finds the configuration read.
namespace FontConfigReading {

// Starts the reading on a thread of its own, once per process (a later call does nothing).
void start();

// Before the first text is measured: waits until the reading has ended. When its thread has not
// begun the reading yet, nothing waits: the thread leaves it, and Qt reads the configuration
// itself on the first text, as without start(). At once when start() was never called.
void await();

// Before the process ends: waits for the thread (start() called) to end.
void finish();

} // namespace FontConfigReading
