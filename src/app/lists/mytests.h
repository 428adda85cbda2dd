#pragma once

#include "class_services/exam_records.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class ListScaffold;
class Store;
class StoreFollower;

// "MY EXAMS": the exams the teacher made on this device, from the made-exams store, which it
// reads again at every build (and whenever the store changes or the page comes back to the
// top). The teacher searches and sorts them, previews and edits their parts, adds or removes
// the essay part, copies an exam or its essay for a later paste, sends a complete exam to the
// upload page, and deletes exams one by one or in bulk into the recycle bin.
class Mytests final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mytests)

public:
    enum class SortKey { Modified, Name };

    explicit Mytests(QWidget *parent = nullptr);
    // now decides whether an exam starts too soon to be uploaded; timers drive the long press.
    Mytests(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~Mytests() override;

    // "Objective Only Exam", "Objective and Essay Exam", "Essay Only Exam" or ".....".
    static QString typeLabel(const Exam &exam);
    // query, lower-cased and not trimmed, is part of the name, the type label, the start date
    // ("EEE, MMM d, y") or the creation date ("MMM d, y"); an empty query matches everything.
    static bool examMatchesSearch(const Exam &exam, const QString &query);
    // exams (in store order) that match query, sorted by key; both sorts are stable.
    static QList<Exam> filterExams(QList<Exam> exams, const QString &query, SortKey key);

    // The exams listed now.
    QList<Exam> filteredExams() const;
    SortKey sortKey() const { return m_sortKey; }
    void setSortKey(SortKey key);
    ListScaffold *scaffold() const { return m_scaffold; }

    // The tap chooser "CHOOSE ONE".
    QCoro::Task<> showChooser(Exam exam);
    // The menu, entry by entry.
    void upload(const Exam &exam);
    QCoro::Task<> addessay(Exam exam);
    QCoro::Task<> removeessay(Exam exam);
    void copy(const Exam &exam);
    void copyEssay(const Essay &essay);
    QCoro::Task<> deleteExam(Exam exam);

    void toggleSelecting(std::optional<bool> value = std::nullopt);
    void toggleSelected(const QString &name);
    void selectAllVisible();
    QCoro::Task<> confirmAndBulkDelete();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    enum class MenuEntry {
        Upload,
        AddEssay,
        RemoveEssay,
        Copy,
        CopyEssay,
        ViewEdit,
        ViewEditEssay,
        Delete
    };
    void openMenuEntry(const Exam &exam, MenuEntry entry);
    void viewEdit(const Exam &exam);
    void viewEditEssay(const Exam &exam);

    LocalClock m_now;
    SortKey m_sortKey = SortKey::Modified;
    QList<Exam> m_listed;
    // Rebuilds after every change of the store, whoever made it.
    StoreFollower *m_follower = nullptr;
    ListScaffold *m_scaffold = nullptr;
};
