#pragma once

#include <QString>

// The store directory: the user's documents folder joined with ".secure_data". Start-up assigns
// it once; a second assignment is refused (returns false and logs) and leaves the first in place.
QString hiddenstorepath();
bool setHiddenstorepath(const QString &path);

// Tests run each case in a fresh directory and reset the path in between.
void resetHiddenstorepathForTests();
