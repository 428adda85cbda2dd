// A Qt generic plugin for the start-up benchmark: loaded into any Qt program through
// QT_QPA_GENERIC_PLUGINS, it waits for the first paint of a widget of the class named in
// TUNDRO_PROBE_WIDGET and, once that paint has been drawn, prints "painted <steady clock in ns>
// <resident memory in KiB>" and ends the process at once.

#include "../support/after_repaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

class PaintProbe final : public QObject
{
public:
    explicit PaintProbe(QByteArray widgetClass)
        : m_widgetClass(std::move(widgetClass))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen &&
            m_widgetClass == watched->metaObject()->className()) {
            m_seen = true;
            afterRepaint([] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("painted %lld %lld\n",
                            static_cast<long long>(std::chrono::nanoseconds(now).count()),
                            residentKib());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    // VmRSS of /proc/self/status.
    static long long residentKib()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return 0;
    }

    bool m_seen = false;

    QByteArray m_widgetClass;
};

} // namespace

class StartupProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        auto *probe = new PaintProbe(qgetenv("TUNDRO_PROBE_WIDGET"));
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "startup_probe.moc"
