#pragma once

#include "battery/battery.h"

#include <functional>
#include <memory>

// The desktop's battery on Linux, with the two steps that createSystemBattery() gives it:
// hasUpower looks at the system bus (on a thread of its own, at the first reading), and
// makeSource makes the source for its answer (on the battery's thread). The battery keeps that
// source and passes on its state changes.
std::shared_ptr<Battery>
createSystemBattery(std::function<bool()> hasUpower,
                    std::function<std::shared_ptr<Battery>(bool)> makeSource);
