#include "shared_library.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcSharedLibrary, "tundro.core.library")

SharedLibrary::SharedLibrary(const char *soname)
    : m_soname(QString::fromUtf8(soname))
{
    // A name with a slash is a path, which dlopen would take as it stands (relative ones from
    // the current folder): only the system's search decides where a library comes from.
    if (m_soname.isEmpty() || m_soname.contains(u'/')) {
        fail(QStringLiteral("\"%1\" is not the name of a library").arg(m_soname));
        return;
    }
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        fail(QStringLiteral("the library %1 cannot be loaded (%2)")
                 .arg(m_soname, QString::fromLocal8Bit(dlerror())));
    }
}

void *SharedLibrary::address(const char *name)
{
    if (!isLoaded()) {
        return nullptr;
    }
    dlerror(); // a null symbol is told apart from a missing one only by dlerror()
    void *found = dlsym(m_handle, name);
    if (const char *reason = dlerror()) {
        fail(QStringLiteral("the library %1 has no function %2 (%3)")
                 .arg(m_soname, QString::fromUtf8(name), QString::fromLocal8Bit(reason)));
        return nullptr;
    }
    if (!found) {
        fail(QStringLiteral("the library %1 has no function %2")
                 .arg(m_soname, QString::fromUtf8(name)));
    }
    return found;
}

void SharedLibrary::fail(const QString &error)
{
    m_error = error;
    qCWarning(lcSharedLibrary).noquote() << error;
}

QString loadModule(const QString &what, const QString &folder, const char *fileName)
{
    const QString name = QStringLiteral("The %1 %2").arg(what, QString::fromUtf8(fileName));
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        return name + QStringLiteral(" was not looked for: no absolute folder was given");
    }
    const QString path = QDir(folder).filePath(QString::fromUtf8(fileName));
    if (dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
        const char *reason = dlerror();
        return name + QStringLiteral(" could not be loaded (") +
               QString::fromLocal8Bit(reason ? reason : "no reason given") + QStringLiteral(")");
    }
    return {};
}

void warnModuleProblem(const QString &problem)
{
    qCWarning(lcSharedLibrary).noquote() << problem;
}
