/*
 * Turns the outcome of StoreFile::moveAside into either the new path or its error text.
 */
#include "set_aside.h"

#include "local_store/store_file.h"

SetAsideResult setAsideFile(const QString &path)
{
    QString target;
    if (const StoreResult moved = StoreFile::moveAside(path, &target); !moved) {
        return {QString(), moved.error};
    }
    return {target, QString()};
}
