#pragma once

#include "lists/made_list.h"

// "MY EXAMS": the exams the teacher made on this device, from the made-exams store, which it
// reads again at every build (and whenever the store changes or the page comes back to the
// top). The teacher searches and sorts them, previews and edits their parts, adds or removes
// the essay part, copies an exam or its essay for a later paste, sends a complete exam to the
// upload page, and deletes exams one by one or in bulk into the recycle bin. An exam online
// (uploaded, then back from the recycle bin, or whose upload got there while the program was
// closing) says "Uploaded"; when the page opens it asks the server about every upload that was
// on its way when the program last ended.
class Mytests final : public MadeList<Exam>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mytests)

public:
    // In the order of the "Sort" menu.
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

    // "Starts: <date> | <type>", with " | Uploaded" for an exam with a server id.
    static QString subtitle(const Exam &exam);
    // Asks the server about every made exam whose upload was on its way when the program last
    // ended (uploadUnderWay); one that got there is kept with its server id and listed as
    // uploaded. Runs when the page is made.
    QCoro::Task<> settleUploadsUnderWay();

    // The exams listed now.
    QList<Exam> filteredExams() const { return listed(); }
    SortKey sortKey() const { return SortKey(sort()); }
    void setSortKey(SortKey key) { setSort(int(key)); }

    // The tap chooser "CHOOSE ONE".
    QCoro::Task<> showChooser(Exam exam);
    // The menu, entry by entry.
    void upload(const Exam &exam);
    QCoro::Task<> addessay(Exam exam);
    QCoro::Task<> removeessay(Exam exam);
    void copy(const Exam &exam);
    void copyEssay(const Essay &essay);
    QCoro::Task<> deleteExam(Exam exam) { return deleteItem(std::move(exam)); }

    void toggleSelecting(std::optional<bool> value = std::nullopt);
    void toggleSelected(const QString &name);
    void selectAllVisible();

private:
    // The menu's entries reach the page's own steps.
    static MadeKind<Exam> madeKind();
    void viewEdit(const Exam &exam);
    void viewEditEssay(const Exam &exam);
};
