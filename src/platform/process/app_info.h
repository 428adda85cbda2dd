#pragma once

#include <QString>

// The running application's name and version (the version the update checker compares).
class AppInfo
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "app_info";

    virtual ~AppInfo() = default;
    virtual QString name() const = 0;
    // Read anew at every call.
    virtual QString version() const = 0;
};

// Reads the application object's name and version (the host sets them from the build).
class QtAppInfo final : public AppInfo
{
public:
    QString name() const override;
    QString version() const override;
};

class FakeAppInfo final : public AppInfo
{
public:
    explicit FakeAppInfo(QString version = QStringLiteral("1.0.0"),
                         QString name = QStringLiteral("Tundro"))
        : m_name(std::move(name))
        , m_version(std::move(version))
    {}
    QString name() const override { return m_name; }
    QString version() const override { return m_version; }
    void setVersion(const QString &version) { m_version = version; }

private:
    QString m_name;
    QString m_version;
};
