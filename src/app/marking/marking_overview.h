#pragma once

#include "marking/marking_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class LazyCardList;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace richtext {
class Controller;
}

// The teacher's marking overview of one student's submission (an exam's essay part or an
// essay assignment). It reads the marking kept in the submission row; the first time a
// submission is opened for marking it makes one from the answers given (one entry per answer,
// no comments, no scores, total 0.0) and stores it without showing it to the student. Each card
// opens the marking page of its answer; "Done" asks, then stores the marking with its total and
// lets the student see it. The back arrow closes the overview and hands back the marking (the
// submission tile takes its total as the score), or nothing after a failed load or for a
// marking without entries, when "Done" stays disabled too, so that an empty marking can never
// replace a stored one or be released. It hands back nothing either while the row is not known
// to hold a marking (the first store failed and no save since is known to have landed): the tile
// then still shows the submission unmarked and opens it again with the answers.
class MarkingOverview : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkingOverview)

public:
    ~MarkingOverview() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool loadFailed() const { return m_loadFailed; }
    const Marking &markingSheet() const { return m_marking; }
    double totalAvailable() const { return m_totalAvailable; }
    QString finalScoreText() const;
    QString studentIdText() const;
    QPushButton *doneButton() const { return m_done; }
    // Null while loading.
    LazyCardList *cards() const { return m_cards; }

    // The button of the card at index: the marking page, then its entry taken back.
    QCoro::Task<> markEntry(int index);
    // "Done": the confirmation, then the final save.
    QCoro::Task<> confirmAndSave();
    // The back arrow.
    void closeWithMarking();

    // "Score: ", the entry's score with two decimals, " / " and its marks in shortest form.
    static QString scoreLine(const MarkingEntry &entry);

protected:
    // answers: the new marking made from the student's answers, given only when the row has
    // no marking yet.
    MarkingOverview(const MarkingKind &kind, std::optional<Marking> answers, QString submittedBy,
                    QString studentId, QString itemId, QWidget *parent);

    // The marking page of the entry at index of marking.
    virtual QWidget *makeMarkingPage(const Marking &marking, int index, const QString &submittedBy,
                                     const QString &itemId) = 0;

    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadEntries();
    QCoro::Task<> firstSave();
    QCoro::Task<> save();
    bool canRelease() const;
    void initControllers();
    void showContent();
    QWidget *buildCard(int index, QWidget *parent);
    void refreshScores();
    void updateTopBar();

    const MarkingKind &m_kind;
    std::optional<Marking> m_answers;
    SubmissionRow m_row;
    QString m_studentId;

    bool m_loading = true;
    bool m_saving = false;
    bool m_loadFailed = false;
    bool m_pageOpen = false; // a marking page is open, or its entry not yet taken back
    // The row is known to hold a marking: the load found one, or a store of it succeeded.
    bool m_stored = false;
    Marking m_marking{{}, 0.0};
    double m_totalAvailable = 0;
    QList<richtext::Controller *> m_previews;

    QStackedLayout *m_views = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_finalScore = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_doneSpinner = nullptr;
    LazyCardList *m_cards = nullptr;
};
