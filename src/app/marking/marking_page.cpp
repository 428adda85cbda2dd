#include "marking/marking_page.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/general_comment_field.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "marking/highlight_comments.h"
#include "marking/marking_widgets.h"
#include "providers/question_panel.h"
#include "providers/read_only_view.h"
#include "utils/score_input.h"
#include "utils/string_extension.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

MarkingPage::MarkingPage(const MarkingKind &kind, Marking marking, int index, QString submittedBy,
                         QString itemId, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_marking(std::move(marking))
    , m_index(index)
    , m_row{&kind, std::move(itemId), std::move(submittedBy)}
{
    if (m_index < 0 || m_index >= m_marking.entries.size()) {
        // Callers pass an index of the marking; an empty entry keeps the page usable otherwise.
        qCWarning(lcMarking) << "marking page opened on a missing entry" << m_index;
        m_marking.entries.append(MarkingEntry{});
        m_index = int(m_marking.entries.size()) - 1;
    }
    const MarkingEntry &current = entry();
    m_score = current.finalScore.value_or(0);

    m_controller = makeViewerController(highlightCommentStyle(m_kind.commentLook), this);
    // A missing, blank or unreadable answer shows as an empty document; what cannot be read is
    // written back as it was.
    m_controller->loadStored(current.answer);
    m_wordCount = computeWordCount(m_controller->plainText());

    QVBoxLayout *layout = makePageColumn(this);
    auto *bar = new AppBar(m_kind.pageTitle, this);
    bar->setTitleCentered(true);
    bar->setTitleFont(appFont(16, QFont::Bold));
    bar->setBackAction([this] { closeWithMarking(); });
    auto *commentButton = new QToolButton(bar);
    commentButton->setObjectName(QStringLiteral("commentButton"));
    commentButton->setToolTip(QStringLiteral("Comment"));
    commentButton->setAutoRaise(true);
    commentButton->setIcon(makeIcon(IconKind::Comment, Colors::primary, 24));
    commentButton->setIconSize(QSize(24, 24));
    commentButton->setCursor(Qt::PointingHandCursor);
    // A Tab stop, never taken by a click; the answer keeps its selection while the focus is here.
    commentButton->setFocusPolicy(Qt::TabFocus);
    connect(commentButton, &QToolButton::clicked, this, [this] { highlightAndComment(); });
    m_commentButton = commentButton;
    bar->addAction(commentButton);
    bar->addAction(new TopBarStatus(bar));
    layout->addWidget(bar);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(8);
    m_panel =
        new QuestionPanel({current.instruction, current.question, current.image, current.marks},
                          m_kind.panelLook, m_body);
    body->addWidget(m_panel);
    body->addSpacing(8);

    m_answerView = makeAnswerView(m_controller, m_body);
    // The teacher selects text with the mouse or with Shift and the arrows.
    m_answerView->setTextPointer(Qt::IBeamCursor);
    connectCommentTaps(m_answerView, this, [this](int position, const QString &comment) {
        handleCommentTap(position, comment);
    });
    body->addWidget(m_answerView, 1);

    auto *divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    m_wordCountLabel = new QLabel(m_body);
    m_wordCountLabel->setObjectName(QStringLiteral("wordCount"));
    m_wordCountLabel->setTextFormat(Qt::PlainText);
    m_wordCountLabel->setFont(appFont(14));
    m_wordCountLabel->setText(QStringLiteral("Word count: ") + QString::number(m_wordCount));
    body->addWidget(m_wordCountLabel);

    m_comment = new GeneralCommentField(current.generalComment.value_or(QString()), false, m_body);
    body->addWidget(m_comment);

    auto *scoreRow = new QHBoxLayout;
    scoreRow->setSpacing(16);
    auto *scoreLabel = new QLabel(QStringLiteral("Final Score"), m_body);
    scoreLabel->setTextFormat(Qt::PlainText);
    scoreLabel->setFont(appFont(15, QFont::Bold));
    scoreRow->addWidget(scoreLabel);
    m_slider = new QSlider(Qt::Horizontal, m_body);
    m_slider->setObjectName(QStringLiteral("scoreSlider"));
    m_slider->setRange(0, kSliderSteps);
    // A question worth nothing has no range to slide over; its score stays 0.
    m_slider->setEnabled(maxScore() > 0);
    connect(m_slider, &QSlider::valueChanged, this, &MarkingPage::onSliderMoved);
    scoreRow->addWidget(m_slider, 1);
    m_scoreField = new QLineEdit(m_body);
    m_scoreField->setObjectName(QStringLiteral("scoreField"));
    m_scoreField->setPlaceholderText(QStringLiteral("Or Enter Score Directly"));
    m_scoreField->setToolTip(QStringLiteral("Or Enter Score Directly"));
    m_scoreField->setFont(appFont(14));
    m_scoreField->setFixedWidth(200);
    // Keys that cannot be part of a score are refused as typed; a comma is a decimal point.
    m_scoreField->setValidator(new MarkValidator(MarkSign::MinusAllowed, m_scoreField));
    connect(m_scoreField, &QLineEdit::textEdited, this, &MarkingPage::onScoreEdited);
    scoreRow->addWidget(m_scoreField);
    body->addLayout(scoreRow);

    m_saveButton = new QPushButton(QStringLiteral("Save Marking"), m_body);
    m_saveButton->setObjectName(QStringLiteral("saveMarking"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setFont(appFont(15, QFont::Bold));
    m_saveButton->setMinimumSize(180, 40);
    m_saveSpinner = makeButtonSpinner(m_saveButton, SpinnerLook::OnPage);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    body->addWidget(m_saveButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_body, 1);

    if (m_kind.coverWhileSaving) {
        // Darkened over the blurred body, with a spinner in its middle.
        m_cover = new QWidget(this);
        m_cover->setObjectName(QStringLiteral("savingCover"));
        m_cover->setAttribute(Qt::WA_StyledBackground);
        setSurface(m_cover, Surface::Veil);
        auto *coverLayout = new QVBoxLayout(m_cover);
        auto *spinner = new QProgressBar(m_cover);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(200);
        coverLayout->addWidget(spinner, 0, Qt::AlignCenter);
        m_cover->hide();
    }

    setScore(m_score);
    m_scoreField->setText(markText(m_score, 2));
    updateSaving();
}

MarkingPage::~MarkingPage() = default;

void MarkingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { closeWithMarking(); });
    }
}

void MarkingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_cover) {
        m_cover->setGeometry(m_body->geometry());
    }
}

const MarkingEntry &MarkingPage::entry() const
{
    return m_marking.entries.at(m_index);
}

double MarkingPage::maxScore() const
{
    return std::max(0.0, entry().marks);
}

int MarkingPage::computeWordCount(const QString &plainText)
{
    return StringExtension::countWords(plainText);
}

void MarkingPage::setScore(double score)
{
    m_score = score;
    // The slider follows without reporting a move of its own.
    m_movingSlider = true;
    const double max = maxScore();
    m_slider->setValue(max > 0 ? int(std::lround(score / max * kSliderSteps)) : 0);
    m_movingSlider = false;
}

void MarkingPage::onSliderMoved(int position)
{
    if (m_movingSlider) {
        return;
    }
    // The score is the number the field shows (rounded to the kind's decimals), so that a save
    // stores what the teacher sees; the slider settles on it.
    const double max = maxScore();
    QString text =
        NumberFormat::fixed(double(position) * max / kSliderSteps, m_kind.sliderDecimals);
    double score = readMark(text).value_or(0.0);
    if (score > max) {
        // Rounding the top of a range such as 7.36 gives more than the question is worth.
        score = max;
        text = markText(max, m_kind.sliderDecimals);
    }
    m_scoreField->setText(text);
    setScore(score);
}

void MarkingPage::onScoreEdited(const QString &text)
{
    const std::optional<double> typed = readMark(text, MarkSign::MinusAllowed);
    if (!typed) {
        // Not a number yet (an empty field, "-", ","): "Save Marking" refuses it while it stays.
        return;
    }
    // A score beyond the question's range is brought into it, and the field shows where it
    // went. Adding 0.0 turns a typed -0 into 0.
    const double clamped = std::clamp(*typed, 0.0, maxScore()) + 0.0;
    if (clamped != *typed) {
        m_scoreField->setText(markText(clamped, 1));
    }
    setScore(clamped);
}

QCoro::Task<> MarkingPage::highlightAndComment()
{
    const richtext::Selection selection = m_controller->selection();
    if (selection.isCollapsed()) {
        co_return;
    }
    const richtext::TextRange range{selection.start(), selection.end()};
    QPointer<MarkingPage> self(this);
    QCoro::Task<std::optional<NewHighlightComment>> dialog = showAddCommentDialog(this);
    const std::optional<NewHighlightComment> added = co_await std::move(dialog);
    if (!self || !Navigator::isOpen(this) || !added) {
        co_return;
    }
    addHighlightComment(*m_controller, range, added->colourName, added->comment);
}

QCoro::Task<> MarkingPage::handleCommentTap(int position, QString comment)
{
    const richtext::TextRange range = commentRunAt(*m_controller, position);
    qCDebug(lcMarking).noquote() << "answer operations:" << m_controller->toJson();
    QPointer<MarkingPage> self(this);
    QCoro::Task<bool> dialog = showCommentDialog(this, comment, true);
    const bool remove = co_await std::move(dialog);
    if (!self || !Navigator::isOpen(this) || !remove) {
        co_return;
    }
    removeHighlightComment(*m_controller, range);
}

void MarkingPage::applyToMarking(double shownScore)
{
    const double clamped = std::clamp(shownScore, 0.0, maxScore()) + 0.0;
    if (clamped != shownScore) {
        m_scoreField->setText(markText(clamped, 2));
    }
    setScore(clamped);
    MarkingEntry &current = m_marking.entries[m_index];
    current.finalScore = m_score;
    current.answer = m_controller->storedText();
    current.generalComment = m_comment->text().trimmed();
    m_marking.finalScore = awardedTotal(m_marking);
}

QCoro::Task<> MarkingPage::save()
{
    // The score stored is the number the field shows; while its text is no number, nothing is
    // stored (neither the score nor the comment and highlights saved with it).
    const std::optional<double> shown = readMark(m_scoreField->text(), MarkSign::MinusAllowed);
    if (!shown) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Please enter a valid score"));
        co_return;
    }
    // Each press puts the page's values into the marking at once; the marking is sent by the
    // save that runs, or by the next one once it ends.
    applyToMarking(*shown);
    if (m_saving) {
        m_saveQueued = true;
        co_return;
    }
    m_saving = true;
    updateSaving();
    QPointer<MarkingPage> self(this);
    do {
        m_saveQueued = false;
        const Marking sent = m_marking;
        QCoro::Task<MarkingSave> store = storeMarking(m_row, sent, false);
        const MarkingSave stored = co_await std::move(store);
        if (!self || !Navigator::isOpen(this)) {
            co_return;
        }
        if (stored.ok) {
            m_lastSaved = sent;
            SnackBarHelper::showSnackBar(this, QStringLiteral("Saved Successfully"));
        } else {
            qCWarning(lcMarking).noquote() << "saving the marking failed:" << stored.error;
            SnackBarHelper::showSnackBar(this,
                                         QStringLiteral("Failed to save. Check your connection."));
        }
    } while (m_saveQueued);
    m_saving = false;
    updateSaving();
    if (m_closeQueued) {
        closeWithMarking();
    }
}

void MarkingPage::updateSaving()
{
    m_saveButton->setText(m_saving ? QString() : QStringLiteral("Save Marking"));
    m_saveSpinner->setVisible(m_saving);
    if (!m_cover) {
        return;
    }
    if (m_saving) {
        auto *blur = new QGraphicsBlurEffect(m_body);
        blur->setBlurRadius(3);
        m_body->setGraphicsEffect(blur);
        m_cover->setGeometry(m_body->geometry());
        m_cover->show();
        m_cover->raise();
    } else {
        m_body->setGraphicsEffect(nullptr);
        m_cover->hide();
    }
}

void MarkingPage::closeWithMarking()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (m_saving) {
        // Closing now would let the page below send a later marking while this save is still on
        // its way, and the older one could land last; a kind that hands back only what its saves
        // stored would also hand back the marking without what this save stores.
        m_closeQueued = true;
        return;
    }
    if (!m_kind.handBackSavedOnly) {
        navigator->removeRoute(this, m_kind.handBack(m_marking));
    } else if (m_lastSaved) {
        navigator->removeRoute(this, m_kind.handBack(*m_lastSaved));
    } else {
        navigator->removeRoute(this);
    }
}
