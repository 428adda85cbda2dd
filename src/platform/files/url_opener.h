#pragma once

#include <QList>
#include <QUrl>

// Opens a URL (a web page, a mail address, a local file or folder) with the desktop's default
// application. Which schemes a caller may open is the caller's decision.
class UrlOpener
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "url_opener";

    virtual ~UrlOpener() = default;
    // False when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;
};

class SystemUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

class FakeUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        m_opened.append(url);
        return m_succeeds;
    }
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }
    const QList<QUrl> &opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
    bool m_succeeds = true;
};
