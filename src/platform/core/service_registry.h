#pragma once

#include <QHash>
#include <QString>

#include <memory>

// The one place where the host registers native services by name and App looks them up.
// Tests register fakes under the same names.
class ServiceRegistry final
{
public:
    static ServiceRegistry &instance();

    template<typename T> void set(const QString &name, std::shared_ptr<T> service)
    {
        m_services.insert(name, std::static_pointer_cast<void>(std::move(service)));
    }

    // The service registered under name, or nullptr. The caller names the interface type
    // it was registered as.
    template<typename T> std::shared_ptr<T> get(const QString &name) const
    {
        return std::static_pointer_cast<T>(m_services.value(name));
    }

    bool contains(const QString &name) const { return m_services.contains(name); }
    void remove(const QString &name) { m_services.remove(name); }
    void clear() { m_services.clear(); }

private:
    QHash<QString, std::shared_ptr<void>> m_services;
};
