#pragma once

#include "class_services/suspicion.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The app-wide state of the essay exam being taken. At creation no session runs: exit reason
// "manual", all flags false, an empty focus-loss monitor, a 7-second blur grace period, no
// start time and no force-submit callback. Observers are told of every change.
class EssayExamProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EssayExamProvider)

public:
    explicit EssayExamProvider(QObject *parent = nullptr);

    QString exitReason() const { return m_exitReason; }
    bool faceMonitoring() const { return m_faceMonitoring; }
    bool started() const { return m_started; }
    bool blurredByLifecycle() const { return m_blurredByLifecycle; }
    const BlurMonitor &blurMonitor() const { return m_blurMonitor; }
    std::chrono::seconds blurGracePeriod() const { return m_blurGracePeriod; }
    std::optional<DateTime> startTime() const { return m_startTime; }
    bool hasForceSubmit() const { return bool(m_forceSubmit); }

signals:
    void changed();

private:
    QString m_exitReason = QStringLiteral("manual");
    bool m_faceMonitoring = false;
    bool m_started = false;
    bool m_blurredByLifecycle = false;
    BlurMonitor m_blurMonitor;
    std::chrono::seconds m_blurGracePeriod{7};
    std::optional<DateTime> m_startTime;
    std::function<void()> m_forceSubmit;
};
