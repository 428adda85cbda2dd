#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// The table of named routes: route name -> page builder. A builder either takes no argument or
// requires an argument of one type; a route argument of another type fails to build with a
// message that names both types.
//
//   RouteTable routes;
//   routes.add(u"/home"_s, [] { return new HomeLarge; });
//   routes.add<Exam>(u"/finish"_s, [](const Exam &exam) { return new FinishExamLarge(exam); });
class RouteTable
{
public:
    struct Built
    {
        QWidget *page = nullptr; // owned by the caller; null when building failed
        QString error;           // why building failed
    };

    // A route whose page takes no argument. An argument passed to it is ignored.
    void add(const QString &name, std::function<QWidget *()> build);

    // A route whose page needs an argument of type T (passed as QVariant::fromValue(T)).
    template<typename T> void add(const QString &name, std::function<QWidget *(const T &)> build)
    {
        const QMetaType expected = QMetaType::fromType<T>();
        m_routes.insert(name, Entry{expected, [build = std::move(build)](const QVariant &argument) {
                                        return build(*static_cast<const T *>(argument.constData()));
                                    }});
    }

    bool contains(const QString &name) const { return m_routes.contains(name); }
    QStringList names() const { return m_routes.keys(); }
    // The argument type a route requires; an invalid QMetaType when it takes none.
    QMetaType argumentType(const QString &name) const;

    // Builds the page of a route. Fails for an unknown name, and for a route that requires an
    // argument when the argument is missing or of another type.
    Built build(const QString &name, const QVariant &argument = {}) const;

private:
    struct Entry
    {
        QMetaType argumentType; // invalid: no argument
        std::function<QWidget *(const QVariant &)> build;
    };
    QHash<QString, Entry> m_routes;
};
