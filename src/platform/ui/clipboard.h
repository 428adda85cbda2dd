#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The desktop clipboard: plain text (the exam pages empty it), and what the rich-text editors
// paste (HTML, file URLs, a picture).
class Clipboard
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "clipboard";

    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
    // Replaces whatever the clipboard holds with an empty text (on X11 the selection too).
    virtual void clear() = 0;
    virtual QString html() const = 0;
    virtual QList<QUrl> fileUrls() const = 0;
    // The picture on the clipboard as PNG bytes; empty when it holds none.
    virtual QByteArray imagePng() const = 0;
};

// The application's QClipboard.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString text() const override;
    void clear() override;
    QString html() const override;
    QList<QUrl> fileUrls() const override;
    QByteArray imagePng() const override;
};

class FakeClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override
    {
        m_text = text;
        m_html.clear();
        m_urls.clear();
        m_png.clear();
    }
    QString text() const override { return m_text; }
    void clear() override { setText(QString()); }
    QString html() const override { return m_html; }
    QList<QUrl> fileUrls() const override { return m_urls; }
    QByteArray imagePng() const override { return m_png; }

    void setHtml(const QString &html) { m_html = html; }
    void setFileUrls(const QList<QUrl> &urls) { m_urls = urls; }
    void setImagePng(const QByteArray &png) { m_png = png; }

private:
    QString m_text;
    QString m_html;
    QList<QUrl> m_urls;
    QByteArray m_png;
};
