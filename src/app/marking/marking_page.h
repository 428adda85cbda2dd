#pragma once

#include "marking/marking_row.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class GeneralCommentField;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QuestionPanel;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// The page on which a teacher marks one answer of a student's submission (an exam's essay part
// or an essay assignment). It shows the question panel, the answer read-only with its
// highlight comments (select text, then the comment button adds one; a click on one shows it
// with "Delete"), the word count, the general comment and the score (a slider and a field).
// "Save Marking" writes the score, the annotated answer and the comment into the entry, the
// total into the marking, and the whole marking into the submission row; the page stays open.
// The score saved is always the number the field shows: the field takes a comma or a point as
// the decimal point and refuses keys that cannot be part of a score; a score beyond the
// question's range is brought into it (the field shows the new value); the slider rounds to the
// field's decimals; and while the field holds no number, "Save Marking" says "Please enter a
// valid score" and saves nothing. The slider always stands where the field's number is.
// The back arrow closes the page and hands back the marking (as its kind says: with what its
// saves put in, or as of its last successful save). A press while a save runs closes the page
// once the save ends: the overview, which writes the whole marking again, gets it back only once
// this page's writes have landed, and a kind that hands back only what its saves stored hands
// back what the running save stored.
//
// Saves run one at a time: a press while one runs is sent when it ends, with the marking as it
// is then, so an older marking never lands after a newer one.
class MarkingPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkingPage)

public:
    ~MarkingPage() override;

    const Marking &markingSheet() const { return m_marking; }
    double score() const { return m_score; }
    int wordCount() const { return m_wordCount; }
    bool isSaving() const { return m_saving; }

    richtext::Controller *answerController() const { return m_controller; }
    richtext::Viewer *answerView() const { return m_answerView; }
    QuestionPanel *questionPanel() const { return m_panel; }
    QSlider *slider() const { return m_slider; }
    QLineEdit *scoreField() const { return m_scoreField; }
    GeneralCommentField *commentField() const { return m_comment; }
    QPushButton *saveButton() const { return m_saveButton; }
    QWidget *commentButton() const { return m_commentButton; }
    // The layer over the body while a save runs (kinds that cover the page), else null.
    QWidget *savingCover() const { return m_cover; }

    // The slider's resolution: a question's range is split into this many steps.
    static constexpr int kSliderSteps = 100000;
    // The words of a document's plain text (an embed counts as one).
    static int computeWordCount(const QString &plainText);

    // The comment button: the "Add Comment" dialog for the selection.
    QCoro::Task<> highlightAndComment();
    // A click on commented text at position: the "Comment" dialog with "Delete".
    QCoro::Task<> handleCommentTap(int position, QString comment);
    // "Save Marking".
    QCoro::Task<> save();
    // The back arrow.
    void closeWithMarking();

protected:
    // index: the position in marking of the entry to mark.
    MarkingPage(const MarkingKind &kind, Marking marking, int index, QString submittedBy,
                QString itemId, QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const MarkingEntry &entry() const;
    double maxScore() const;
    void onSliderMoved(int position);
    void onScoreEdited(const QString &text);
    void setScore(double score);
    // Puts the page's values into the marking, with shownScore (the field's number) brought into
    // the question's range as the score.
    void applyToMarking(double shownScore);
    void updateSaving();

    const MarkingKind &m_kind;
    Marking m_marking;
    std::optional<Marking> m_lastSaved; // what the last successful save stored
    int m_index = 0;
    SubmissionRow m_row;
    double m_score = 0;
    int m_wordCount = 0;
    bool m_saving = false;
    bool m_saveQueued = false;
    bool m_closeQueued = false; // the back arrow was pressed while a save ran
    bool m_movingSlider = false;

    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_answerView = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_cover = nullptr;
    QuestionPanel *m_panel = nullptr;
    QLabel *m_wordCountLabel = nullptr;
    GeneralCommentField *m_comment = nullptr;
    QSlider *m_slider = nullptr;
    QLineEdit *m_scoreField = nullptr;
    QPushButton *m_saveButton = nullptr;
    QWidget *m_saveSpinner = nullptr;
    QWidget *m_commentButton = nullptr;
};
