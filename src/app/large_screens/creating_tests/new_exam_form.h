#pragma once

#include "class_services/exam_records.h"
#include "controls/form_rows.h"
#include "core/datetime.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/exam_schedule.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>

class CustomTextField;
class QFrame;
class QTextDocument;
class QVBoxLayout;

// What tells one form for a new exam from another.
struct NewExamFormSetup
{
    QString title;
    ScheduleCaptions captions;
    // What follows the typed name in the name the exam is stored under.
    QString nameSuffix;
    QString leaveText;
    // The start counts to the minute (the seconds of now dropped), in the form and in the record.
    bool startToTheMinute = false;
};

// The form of a new exam: the app bar whose back arrow asks before leaving (as every back request
// and a window about to close do), the bordered box of settings with the name field first and the
// start-time rows, and the row of buttons under it. The start is a day from now, the latest start
// five minutes later, the objective results available from the start. Each screen adds its own
// rows and buttons and stores the exam through storeAndOpen.
class NewExamForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewExamForm)

public:
    ~NewExamForm() override;

    CustomTextField *nameField() const { return m_nameField; }
    DateTime startDate() const { return m_schedule->start; }
    DateTime latestTime() const { return m_schedule->latest; }
    DateTime objResult() const { return m_objResult; }
    std::chrono::minutes duration() const { return m_schedule->duration; }

    // The leave confirmation of the back arrow and of every back request.
    QCoro::Task<> warning();

protected:
    NewExamForm(NewExamFormSetup setup, QWidget *parent);
    void showEvent(QShowEvent *event) override;

    QFrame *settingsBox() const { return m_box; }
    QVBoxLayout *settingsRows() const;
    QTextDocument *nameDocument() const { return m_nameDoc; }
    // Ends the form with the buttons' row under the settings.
    void addButtons(const QList<FormAction> &actions);
    // The typed name followed by the suffix.
    QString storedName() const;
    // The rows of the "Preview Exam" dialog: name, day, start, latest start and duration.
    QList<std::pair<QString, QString>> previewRows() const;
    // Gives exam the form's name and times, a new exam password and the fields of an exam made
    // here, stores it and opens route on what the store holds, in this screen's place. False,
    // with nothing stored, when the device clock is wrong (the time-error page opens) or no
    // password can be drawn; false, with its message, when the exam cannot be read back.
    bool storeAndOpen(Exam exam, const QString &route);

    DbExamService m_examService;
    ExamSchedule *m_schedule = nullptr;
    DateTime m_objResult;

private:
    NewExamFormSetup m_setup;
    QTextDocument *m_nameDoc = nullptr;
    CustomTextField *m_nameField = nullptr;
    FormBody m_body;
    QFrame *m_box = nullptr;
};
