#pragma once

#include <QtGlobal>

// What libApp.so exports to the host; App is compiled with hidden symbols otherwise.
#define TUNDRO_APP_EXPORT Q_DECL_EXPORT

// The one entry App exports to the host. The host has created the QApplication, the main
// window and registered the native services before it calls this.
extern "C" TUNDRO_APP_EXPORT int tundroAppMain();
