#pragma once

#include "class_services/record_time.h"

#include "core/datetime.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class ProcessRunner;
class QCheckBox;
class QPushButton;

// The system settings panes the pre-exam checklist opens.
enum class SettingsPane { Notifications, Battery };

// How the checklist opens a settings pane. On macOS it runs `open` (by its absolute path) with
// the pane's address, through the process runner; elsewhere nothing is run and the pane counts
// as not opened.
struct SettingsLauncher
{
    bool macOS = false;
    // The runner; empty: the application's (service registry).
    std::function<std::shared_ptr<ProcessRunner>()> runner;

    // This system's launcher.
    static SettingsLauncher system();
};

// The address of pane in the macOS settings application.
QString settingsPaneAddress(SettingsPane pane);
// Opens pane; false when nothing could be started.
QCoro::Task<bool> openSettingsPane(SettingsPane pane, SettingsLauncher launcher);

// The pre-exam checklist: three items (Do Not Disturb, charging, power saving), each with how,
// why and "Open Settings". In start mode each item has a check box and "Next" leaves only once
// every box is ticked and the exam's start (the reference time) has passed; in information mode
// there are no boxes and "Done" closes it. It closes only through that button.
class ExamOnboardingContent final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExamOnboardingContent)

public:
    static constexpr int itemCount = 3;

    ExamOnboardingContent(DateTime reference, bool startMode, LocalClock now,
                          SettingsLauncher launcher, QWidget *parent = nullptr);

    // Every box ticked and now strictly after the reference time.
    bool canProceed() const;
    bool isStartMode() const { return m_startMode; }
    // The check box of item index (null in information mode).
    QCheckBox *checkBox(int index) const { return m_boxes.at(size_t(index)); }
    QPushButton *settingsButton(int index) const { return m_settings.at(size_t(index)); }
    // "Next" or "Done".
    QPushButton *closeButton() const { return m_close; }

private:
    QCoro::Task<> openSettings(SettingsPane pane);
    void pressClose();

    DateTime m_reference;
    bool m_startMode = false;
    LocalClock m_now;
    SettingsLauncher m_launcher;
    std::array<QCheckBox *, itemCount> m_boxes{};
    std::array<QPushButton *, itemCount> m_settings{};
    QPushButton *m_close = nullptr;
};

// The checklist in start mode over context's page, with the exam's start as reference;
// completes when it closes (at once when context lies in no navigator).
QCoro::Task<> showExamOnboardingDialog(QWidget *context, DateTime start, LocalClock now,
                                       SettingsLauncher launcher);
// The checklist in information mode ("Exam Tips"); does not wait for it.
void showExamTipsDialog(QWidget *context, DateTime time, SettingsLauncher launcher);
