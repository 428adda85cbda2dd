#pragma once

#include <QString>

// The user's standard folders.
class Folders
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "folders";

    virtual ~Folders() = default;
    // The user's documents folder (it may not exist yet); empty when the desktop names none.
    virtual QString documents() const = 0;
    // The folder for temporary files.
    virtual QString temporary() const = 0;
};

// The desktop's folders (QStandardPaths).
class SystemFolders final : public Folders
{
public:
    QString documents() const override;
    QString temporary() const override;
};

// Fixed folders, for tests (usually inside a QTemporaryDir).
class FakeFolders final : public Folders
{
public:
    FakeFolders(QString documents, QString temporary)
        : m_documents(std::move(documents))
        , m_temporary(std::move(temporary))
    {}
    QString documents() const override { return m_documents; }
    QString temporary() const override { return m_temporary; }

private:
    QString m_documents;
    QString m_temporary;
};
