#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class OptimizedMemoryImage;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// The question panel of the essay pages (answer review, marking, marked essays): one row with
// the question's thumbnail (a click shows it larger in a dialog that a click beside it closes),
// a column with the instruction in italics, the question (read-only, never taking the focus)
// collapsed to a strip or shown in full, cross-fading between the two, and "Score Possible: "
// with the marks, and a button that expands and collapses the question. It starts collapsed.
// Each page gives its own colour and sizes.
class QuestionPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuestionPanel)

public:
    // What the panel shows of an essay question.
    struct Content
    {
        std::optional<QString> instruction; // plain text
        QString question;                   // stored rich text
        std::optional<QByteArray> image;
        double score = 0;
    };

    struct Look
    {
        QColor background;
        double cornerRadius = 0;
        int collapsedHeight = 50;
        // The expanded question is at most this share of the window tall (it scrolls beyond).
        double expandedMaxShare = 0.45;
        QSize thumbnailMax{70, 100};
        int thumbnailDecodeWidth = 320;
        QSize zoomSize{600, 500};
        int zoomDecodeWidth = 1200;
        std::chrono::milliseconds fade{300};
    };

    QuestionPanel(Content content, Look look, QWidget *parent = nullptr);
    ~QuestionPanel() override;

    // The question's controller (read-only, six embeds, the "sup"/"sub" style).
    richtext::Controller *controller() const { return m_controller; }
    richtext::Viewer *questionView() const { return m_view; }
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    // The question's height now, and once the cross-fade has ended.
    int questionHeight() const;
    int targetQuestionHeight() const;
    QString scoreText() const;
    QString instructionText() const;
    // The thumbnail, or null without an image.
    OptimizedMemoryImage *thumbnail() const { return m_thumbnail; }
    QToolButton *expandButton() const { return m_expand; }
    // The larger picture in its dialog.
    void enlargeImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateExpandIcon();
    int fullHeight() const;
    void settleHeight();

    Content m_content;
    Look m_look;
    bool m_expanded = false;
    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_view = nullptr;
    OptimizedMemoryImage *m_thumbnail = nullptr;
    QLabel *m_instruction = nullptr;
    QLabel *m_score = nullptr;
    QToolButton *m_expand = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QPointer<QLabel> m_fadingOut;
};
