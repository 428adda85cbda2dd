#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// For the probes that time a program to a screen's paint: runs then once the paint being
// delivered now, and the rest of its window's repaint, have been drawn and flushed. The whole
// repaint runs before the event loop takes its next event, and a posted event of high priority
// goes before what the program itself posted meanwhile, so what the program runs after its
// screen has shown is not timed. Call it from an event filter that sees the paint.
inline void afterRepaint(std::function<void()> then)
{
    class Runner final : public QObject
    {
    public:
        explicit Runner(std::function<void()> then)
            : m_then(std::move(then))
        {}

    protected:
        void customEvent(QEvent *) override
        {
            const std::function<void()> then = std::move(m_then);
            deleteLater();
            then();
        }

    private:
        std::function<void()> m_then;
    };
    QCoreApplication::postEvent(new Runner(std::move(then)), new QEvent(QEvent::User),
                                Qt::HighEventPriority);
}
