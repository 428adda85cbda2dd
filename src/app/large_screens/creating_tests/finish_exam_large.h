#pragma once

#include "class_services/exam_records.h"
#include "db_services/db_services.h"

#include "large_screens/creating_tests/finish_summary.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

class QLabel;
class QTextDocument;

// "FINISH": the summary of an exam made on this device, its exam password, access key and
// access password (hidden until their eye buttons are pressed), and the ways onward: "Edit"
// (a dialog that changes the name, the password, the essay instructions, shuffling, the dates,
// times and durations, and stores the exam), "Preview Objective", "Add Essay" or "Edit Essay",
// and "Done" (the teacher's exam list). The exam is read again from the made-exams store each
// time the screen is shown, since the essay screens opened from here store it too.
class FinishExamLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinishExamLarge)

public:
    explicit FinishExamLarge(Exam exam, QWidget *parent = nullptr);
    ~FinishExamLarge() override;

    const Exam &exam() const { return m_exam; }
    // The summary as shown: label and value of each row, in order.
    const QList<std::pair<QString, QString>> &summary() const { return m_summary; }

    // The buttons' actions.
    QCoro::Task<> edit();
    void previewObjective();
    // "Add Essay" or "Edit Essay".
    void openEssay();
    // "Done" and the back arrow: back to the first screen, then the teacher's exam list.
    void done();

    // The values the Edit dialog applies on "Save".
    struct Edited
    {
        QString name;
        QString pin;
        std::optional<QString> instructions; // with an essay part
        bool shuffle = true;
        DateTime start;
        DateTime latest;
        DateTime objResult;
        qint64 duration = 0;
        qint64 essayDuration = 0;
    };
    // "Save" of the Edit dialog: false (and a snack bar) when the values are refused.
    bool applyEdit(const Edited &edited);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the record in the summary, the access lines and the buttons.
    void refresh();
    void buildSummary();
    void buildAccess();
    void buildButtons();

    Exam m_exam;
    DbExamService m_examService;
    QList<std::pair<QString, QString>> m_summary;
    // The Edit dialog's name and password fields keep what was typed between openings.
    QTextDocument *m_nameDoc = nullptr;
    std::optional<QString> m_pinText;
    bool m_hidePin = true;
    bool m_hideAccessKey = true;
    bool m_hideAccessPassword = true;
    FinishPage m_page;
};
