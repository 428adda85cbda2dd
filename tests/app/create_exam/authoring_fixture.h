#pragma once

// The authoring screens on a navigator with the application's routes, over a real made-exams
// store in a temporary folder, with a stepped device clock, fake trusted time, fake file
// dialogs and a fake random source.

#include "manual_timers.h"
#include "ui_test_support.h"

#include "class_services/record_adapters.h"
#include "constants/store_names.h"
#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "large_screens/time_error_page.h"
#include "local_store/local_store.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "utils/access_credentials.h"

#include "core/datetime.h"
#include "core/service_registry.h"
#include "files/file_dialogs_fake.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AuthoringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_local = std::make_unique<LocalStore>(m_dir.path());
        ASSERT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        setAppLocalStore(m_local.get());
        setCurrentStoreUser(QStringLiteral("t1"));
        const StoreOpenResult opened =
            QCoro::waitFor(m_local->open<Exam>(currentStoreName(UserStore::Exams)));
        ASSERT_NE(opened.store, nullptr) << opened.error.toStdString();
        m_store = opened.store;

        DateTime::setClockForTesting([this] { return m_nowUs; });
        TimeIntegrityGuard::resetForTesting();
        TimeIntegrityGuard::setMonotonicClockForTesting([this] { return m_monotonicUs; });
        ServiceRegistry::instance().set<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName),
                                                     m_files);
        AccessCredentials::setSourceForTesting([this](std::span<unsigned char> bytes) {
            if (m_randomFails) {
                return false;
            }
            for (unsigned char &byte : bytes) {
                byte = m_randomBytes[m_randomAt++ % m_randomBytes.size()];
            }
            return true;
        });
        copiedExam().reset();

        m_navigator.setRoutes(appRoutes());
        m_navigator.resize(1280, 860);
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }

    void TearDown() override
    {
        m_navigator.setRoot(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        copiedExam().reset();
        AccessCredentials::setSourceForTesting({});
        ServiceRegistry::instance().remove(QString::fromLatin1(FileDialogs::serviceName));
        TimeIntegrityGuard::resetForTesting();
        DateTime::setClockForTesting({});
        setAppLocalStore(nullptr);
        m_local.reset();
        setCurrentStoreUser(QString());
    }

    DateTime now() const { return DateTime::fromUSecsSinceEpoch(m_nowUs, false); }

    // Trusted time fetched now, with the device clock off by offsetSecs from then on.
    void setClockOff(qint64 offsetSecs)
    {
        const DateTime trusted = now().toUtc();
        TimeIntegrityGuard::setFetchForTesting(
            [trusted]() -> QCoro::Task<DateTime> { co_return trusted; });
        QCoro::waitFor(TimeIntegrityGuard::init());
        m_nowUs += offsetSecs * 1'000'000;
    }

    DbExamService exams() const { return DbExamService(m_store); }
    QStringList storedNames() const { return m_store->textKeys(); }
    // Puts exam under its name straight into the store (as another screen would have).
    void store(const Exam &exam)
    {
        EXPECT_TRUE(
            QCoro::waitFor(m_store->put(StoreKey(exam.name), StoreValue::fromRecord<Exam>(exam)))
                .ok());
    }

    // Runs the event loop until queued dialog results and deletions have been delivered.
    static void settle() { ManualTimers::settle(); }

    QWidget *top() const { return m_navigator.currentWidget(); }
    template<class T> T *topAs() const { return qobject_cast<T *>(top()); }
    // Closes the navigation dialog that the essay question editor opens when first shown.
    void closeNavigation()
    {
        if (top() && top()->objectName() == QStringLiteral("navigationDialog")) {
            answer(QStringLiteral("CLOSE"));
        }
    }

    // Presses the button of that object name inside widget (a CustomNormalButton's own button
    // too), then lets the results arrive.
    static void press(QWidget *widget, const QString &name)
    {
        ASSERT_NE(widget, nullptr);
        QAbstractButton *button = widget->findChild<QAbstractButton *>(name);
        if (!button) {
            if (QWidget *holder = widget->findChild<QWidget *>(name)) {
                button = holder->findChild<QAbstractButton *>();
            }
        }
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        settle();
    }
    // Presses a button of the topmost dialog.
    void answer(const QString &name) { press(top(), name); }

    // What the next file dialog gives: a chosen Word document of these bytes.
    void chooseFile(QByteArray bytes)
    {
        FileDialogResult chosen;
        chosen.outcome = FileDialogResult::Outcome::Chosen;
        chosen.name = QStringLiteral("document.docx");
        chosen.bytes = std::move(bytes);
        m_files->queueResult(chosen);
    }
    // A form screen's Word import: its button, then "Import" in the tips when they open (as
    // far as the import preview, or whatever stops before it).
    void startImport(QWidget *screen)
    {
        press(screen, QStringLiteral("import"));
        if (top()->objectName() == QStringLiteral("docxTips")) {
            answer(QStringLiteral("import"));
        }
        // A chosen document is read on a worker thread under a busy card.
        ASSERT_TRUE(processUntil(
            [this] { return top()->objectName() != QStringLiteral("busyOverlay"); }, 20000));
        settle();
    }

    // The pickers on top of the navigator: choose a value, or cancel.
    void pickTime(int hour, int minute)
    {
        auto *picker = topAs<TimePickerDialog>();
        ASSERT_NE(picker, nullptr) << "no time picker on top";
        picker->timeEdit()->setTime(QTime(hour, minute));
        answer(QStringLiteral("pickerOk"));
    }
    void pickDate(QDate date)
    {
        auto *picker = topAs<DatePickerDialog>();
        ASSERT_NE(picker, nullptr) << "no date picker on top";
        picker->calendar()->setSelectedDate(date);
        answer(QStringLiteral("pickerOk"));
    }
    void pickMinutes(int minutes)
    {
        auto *picker = topAs<DurationPickerDialog>();
        ASSERT_NE(picker, nullptr) << "no duration picker on top";
        picker->minutes()->setValue(minutes);
        answer(QStringLiteral("pickerOk"));
    }
    void cancelPicker() { answer(QStringLiteral("pickerCancel")); }

    int timeErrorPages() const
    {
        int count = 0;
        for (QWidget *route : m_navigator.routeWidgets()) {
            count += qobject_cast<TimeErrorPage *>(route) ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
    QPointer<Store> m_store;
    // Monday, 2 March 2026, 9:07:30.250 local time.
    qint64 m_nowUs = DateTime::fromLocal(2026, 3, 2, 9, 7, 30, 250)->usecsSinceEpoch();
    qint64 m_monotonicUs = 1'000'000'000;
    std::shared_ptr<FakeFileDialogs> m_files = std::make_shared<FakeFileDialogs>();
    QByteArray m_randomBytes = QByteArray("\x03\x01\x04\x01\x05\x09\x02\x06\x05", 9);
    qsizetype m_randomAt = 0;
    bool m_randomFails = false;
    SnackCapture m_snacks;
    Navigator m_navigator;
};

// An exam as the authoring screens leave it in the store.
inline Exam madeExam(const QString &name)
{
    Exam exam;
    exam.name = name;
    exam.duration = 90;
    exam.createdAt = *DateTime::fromLocal(2026, 2, 20, 8, 0);
    exam.startDate = *DateTime::fromLocal(2026, 3, 10, 9, 30);
    exam.latestTime = *DateTime::fromLocal(2026, 3, 10, 9, 45);
    exam.objResult = *DateTime::fromLocal(2026, 3, 11, 0, 0);
    exam.pin = QStringLiteral("12345678");
    return exam;
}

} // namespace
