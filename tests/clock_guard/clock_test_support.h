#pragma once

#include "core/datetime.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>
#include <optional>

// What a time fetch gave: the time, or the text of the error it threw.
struct FetchOutcome
{
    std::optional<DateTime> time;
    QString error;
};

inline QCoro::Task<FetchOutcome> captureOutcome(QCoro::Task<DateTime> task)
{
    try {
        const DateTime time = co_await std::move(task);
        co_return FetchOutcome{time, {}};
    } catch (const std::exception &e) {
        co_return FetchOutcome{std::nullopt, QString::fromUtf8(e.what())};
    }
}

// Runs task to its end in a nested event loop; exceptions come back as the error text.
inline FetchOutcome runFetch(QCoro::Task<DateTime> task)
{
    return QCoro::waitFor(captureOutcome(std::move(task)));
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, QString *error)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        co_return false;
    }
}

// A time source that answers after delay with time, or throws error when time is none.
inline QCoro::Task<DateTime> delayedSource(std::chrono::milliseconds delay,
                                           std::optional<DateTime> time, QString error = {})
{
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
    if (!time) {
        throw std::runtime_error(error.toStdString());
    }
    co_return *time;
}

// Lets the event loop run for ms.
inline void spin(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    QCoro::waitFor(qCoro(timer).waitForTimeout());
}
