#pragma once

// The one entry App exports to the host. The host has created the QApplication, the main
// window and registered the native services before it calls this.
extern "C" int tundroAppMain();
