#include "clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString SystemClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void SystemClipboard::clear()
{
    // An empty text rather than QClipboard::clear(): some desktops keep the last owner's data
    // after a clear. On X11 the selection (pasted with the middle button) is emptied too.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString());
    if (clipboard->supportsSelection()) {
        clipboard->setText(QString(), QClipboard::Selection);
    }
}

QString SystemClipboard::html() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasHtml() ? data->html() : QString();
}

QList<QUrl> SystemClipboard::fileUrls() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QList<QUrl> files;
    if (data && data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile()) {
                files.append(url);
            }
        }
    }
    return files;
}

QByteArray SystemClipboard::imagePng() const
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
