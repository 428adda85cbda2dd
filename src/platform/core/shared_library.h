#pragma once

#include <QDir>
#include <QString>
#include <QtGlobal>

// A shared library that a feature opens on first use instead of linking it, so that the
// libraries only some features need cost nothing at start-up. The library is opened by its
// soname through the system's own library search (never a path, so nothing is taken from the
// current folder) with every symbol bound at once (RTLD_NOW | RTLD_LOCAL), and its functions are
// looked up by name. It is never closed, so that the functions taken from it stay valid.
class SharedLibrary final
{
public:
    explicit SharedLibrary(const char *soname);
    Q_DISABLE_COPY_MOVE(SharedLibrary)

    // Points function at the library's function named name. After the first failure (the
    // library did not open, or a name before this one was missing) nothing more is looked up
    // and function stays null.
    template<typename Function> void resolve(Function *&function, const char *name)
    {
        function = reinterpret_cast<Function *>(address(name));
    }

    bool isLoaded() const { return m_error.isEmpty(); }
    // Why the library or one of its functions could not be loaded, naming the library and the
    // missing function, with the system's own reason; empty while loaded.
    const QString &errorString() const { return m_error; }

private:
    void *address(const char *name);
    void fail(const QString &error);

    QString m_soname;
    void *m_handle = nullptr;
    QString m_error;
};

// The functions that a feature takes from one library, gathered in a table.
template<typename Table> struct LibraryFunctions
{
    Table table{};
    // Empty when every function resolved.
    QString error;

    // The table, or null with why in error (when given) once the library could not be loaded.
    const Table *tableOr(QString *whyNot) const
    {
        if (!error.isEmpty()) {
            if (whyNot) {
                *whyNot = error;
            }
            return nullptr;
        }
        return &table;
    }
};

// Opens soname and lets resolveAll(SharedLibrary &, Table &) point every entry of a Table at
// its function. Meant for the initialiser of a function-local static, which runs once even when
// threads ask at the same time:
//     static const auto loaded = loadLibraryFunctions<ZipLibrary>(soname, resolveZip);
template<typename Table, typename ResolveAll>
LibraryFunctions<Table> loadLibraryFunctions(const char *soname, ResolveAll resolveAll)
{
    LibraryFunctions<Table> loaded;
    SharedLibrary library(soname);
    resolveAll(library, loaded.table);
    if (!library.isLoaded()) {
        loaded.table = Table{};
        loaded.error = library.errorString();
    }
    return loaded;
}

// Loads a module of the application's own (a shared library built beside it) from folder, an
// absolute path, with every symbol bound at once and local to itself: nothing else binds to
// what it defines, and it reaches the application only through what its initialisers register.
// Empty once loaded, else why not, naming the module as "The <what> <fileName>". A module is
// never unloaded: what its initialisers did is not undone safely.
QString loadModule(const QString &what, const QString &folder, const char *fileName);

// Logs why a module of the application could not be loaded.
void warnModuleProblem(const QString &problem);

// A module of the application that registers one factory when it is loaded (or linked in), and
// is looked for on the first use of what the factory makes, in a folder the application names
// at start. Used from the GUI thread only.
template<typename Factory> class AppModule final
{
public:
    // Named "The <what> <fileName>" in problems; registers a factory of <makes>.
    AppModule(QString what, const char *fileName, QString makes)
        : m_what(std::move(what))
        , m_fileName(fileName)
        , m_makes(std::move(makes))
    {}
    Q_DISABLE_COPY_MOVE(AppModule)

    void registerFactory(Factory factory) { m_factory = std::move(factory); }
    void setFolder(QString folder) { m_folder = std::move(folder); }

    // Loads the module from folder unless its factory is registered already. Empty when the
    // factory is registered afterwards, else why not; a failure is kept: factory() then gives
    // none and the module is not looked for again.
    QString load(const QString &folder)
    {
        if (m_factory) {
            return {};
        }
        m_looked = true;
        m_problem = loadModule(m_what, folder, m_fileName);
        if (m_problem.isEmpty() && !m_factory) {
            m_problem =
                QStringLiteral("The %1 %2 has no %3")
                    .arg(m_what, QDir(folder).filePath(QString::fromUtf8(m_fileName)), m_makes);
        }
        if (!m_problem.isEmpty()) {
            warnModuleProblem(m_problem);
        }
        return m_problem;
    }

    // The registered factory, the module loaded from the folder set on the first call; null
    // when it cannot be loaded, with why in problem().
    const Factory *factory()
    {
        if (!m_factory && !m_looked) {
            load(m_folder);
        }
        return m_factory ? &m_factory : nullptr;
    }

    const QString &problem() const { return m_problem; }

private:
    QString m_what;
    const char *m_fileName;
    QString m_makes;
    Factory m_factory;
    QString m_folder;
    bool m_looked = false;
    QString m_problem;
};
