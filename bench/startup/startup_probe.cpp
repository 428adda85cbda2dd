// A Qt generic plugin for the start-up benchmark: loaded into any Qt program through
// QT_QPA_GENERIC_PLUGINS, it waits for the first paint of a widget of the class named in
// TUNDRO_PROBE_WIDGET, prints "painted <steady clock in ns>" and ends the process at once.

#include <QCoreApplication>
#include <QEvent>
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
        if (event->type() == QEvent::Paint && m_widgetClass == watched->metaObject()->className()) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("painted %lld\n",
                        static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }

private:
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
