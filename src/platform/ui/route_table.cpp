#include "route_table.h"

#include <QWidget>

void RouteTable::add(const QString &name, std::function<QWidget *()> build)
{
    m_routes.insert(name, Entry{QMetaType(), [build = std::move(build)](const QVariant &) {
                                    return build();
                                }});
}

QMetaType RouteTable::argumentType(const QString &name) const
{
    const auto it = m_routes.constFind(name);
    return it == m_routes.cend() ? QMetaType() : it->argumentType;
}

RouteTable::Built RouteTable::build(const QString &name, const QVariant &argument) const
{
    const auto it = m_routes.constFind(name);
    if (it == m_routes.cend()) {
        return {nullptr, QStringLiteral("No route named \"%1\"").arg(name)};
    }
    if (it->argumentType.isValid() && argument.metaType() != it->argumentType) {
        const QString given = argument.isValid() ? QString::fromLatin1(argument.metaType().name())
                                                 : QStringLiteral("no argument");
        return {nullptr, QStringLiteral("Route \"%1\" needs an argument of type %2, got %3")
                             .arg(name, QString::fromLatin1(it->argumentType.name()), given)};
    }
    QWidget *page = it->build(argument);
    if (!page) {
        return {nullptr, QStringLiteral("Route \"%1\" built no page").arg(name)};
    }
    return {page, {}};
}
