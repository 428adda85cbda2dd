#pragma once

#include "class_services/taken_exam.h"
#include "marking/marking_row.h"

#include <QCoro/QCoroTask>
#include <QWidget>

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

// "MARK ESSAY": the teacher marks one answer of one student's essay part. It shows the
// question panel, the answer read-only with its highlight comments (select text, then the
// comment button adds one; a click on one shows it with "Delete"), the word count, the general
// comment and the score (a slider and a field). "Save Marking" writes the score, the annotated
// answer and the comment into the entry, the total into the marking, and the whole marking into
// the submission row; the page stays open. The back arrow closes the page and hands back the
// marking with what its saves put in.
//
// Saves run one at a time: a press while one runs is sent when it ends, with the marking as it
// is then. The button stays enabled and shows a spinner while a save runs.
class MarkEssay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkEssay)

public:
    // index: the position in marking of the entry to mark.
    MarkEssay(MarkedEssay marking, int index, QString submittedBy, QString examId,
              QWidget *parent = nullptr);
    ~MarkEssay() override;

    const MarkedEssay &marking() const { return m_marking; }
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
    void showEvent(QShowEvent *event) override;

private:
    const MarkedEssayQuestion &entry() const;
    double maxScore() const;
    void onSliderMoved(int position);
    void onScoreEdited(const QString &text);
    void setScore(double score);
    void applyToMarking();
    void updateSaveButton();

    MarkedEssay m_marking;
    int m_index = 0;
    SubmissionRow m_row;
    double m_score = 0;
    int m_wordCount = 0;
    bool m_saving = false;
    bool m_saveQueued = false;
    bool m_movingSlider = false;

    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_answerView = nullptr;
    QuestionPanel *m_panel = nullptr;
    QLabel *m_wordCountLabel = nullptr;
    GeneralCommentField *m_comment = nullptr;
    QSlider *m_slider = nullptr;
    QLineEdit *m_scoreField = nullptr;
    QPushButton *m_saveButton = nullptr;
    QWidget *m_saveSpinner = nullptr;
    QWidget *m_commentButton = nullptr;
};
