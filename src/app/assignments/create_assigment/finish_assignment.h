#pragma once

#include "class_services/assignment_records.h"
#include "class_services/record_time.h"
#include "large_screens/creating_tests/finish_summary.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class DbAssignmentService;
class QTextDocument;

// "Upload as Practice" of the finish screen and of My Assignments: opens the practice upload
// with the practice copy of assignment, or, when it holds no question, says so and opens
// nothing.
void openPracticeUpload(QWidget *from, const Assignment &assignment);

// "FINISH ASSIGNMENT": the summary of an assignment made on this device, its access key and
// password (hidden until their eye buttons are pressed), and the ways onward: "Edit" (name,
// instruction and due date, stored under the new name once no other assignment has it),
// "Preview", "Upload as Practice" (objective assignments) and "Done" (My Assignments in its
// place; the back arrow goes back to the first screen and opens My Assignments over it).
class FinishAssignment final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinishAssignment)

public:
    explicit FinishAssignment(Assignment assignment, QWidget *parent = nullptr);
    // now: the local clock the due-date pickers start from.
    FinishAssignment(Assignment assignment, LocalClock now, QWidget *parent = nullptr);
    ~FinishAssignment() override;

    const Assignment &assignment() const { return m_assignment; }
    // The summary as shown: label and value of each row, in order.
    const QList<std::pair<QString, QString>> &summary() const { return m_summary; }
    // The two access lines as shown.
    QString accessKeyText() const;
    QString accessPasswordText() const;

    // ---- the buttons ----
    // The edit dialog: "CLOSE" keeps everything, "Save" stores and shows the changes.
    QCoro::Task<> edit();
    // The date picker (from now to 1 January 2102), then the 12-hour time picker: the chosen
    // day at the chosen time, at 00:00 when the time was dismissed, current when the date was.
    QCoro::Task<std::optional<DateTime>> selectdate(std::optional<DateTime> current);
    void preview();
    void uploadAsPractice();
    // "Done": My Assignments in this screen's place.
    void done();
    // The back arrow: every screen above the first closes, then My Assignments opens.
    void backToList();

    // The values the edit dialog saves.
    struct Edited
    {
        QString name;
        QString instruction;
        std::optional<DateTime> dueDate;
    };
    // "Save" of the edit dialog: false (with a snack bar) when the name belongs to another
    // assignment or the write failed; the screen shows the changes only once they are stored.
    QCoro::Task<bool> applyEdit(Edited edited);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the record in the summary, the access lines and the buttons.
    void refresh();
    void buildSummary();
    void buildAccess();
    void buildButtons();

    Assignment m_assignment;
    LocalClock m_now;
    std::unique_ptr<DbAssignmentService> m_service;
    QList<std::pair<QString, QString>> m_summary;
    // The edit dialog's name text, kept between openings.
    QTextDocument *m_nameDoc = nullptr;
    // The due date the edit dialog starts from.
    std::optional<DateTime> m_dueDate;
    bool m_hideAccessKey = true;
    bool m_hideAccessPassword = true;
    bool m_saving = false;
    FinishPage m_page;
};
