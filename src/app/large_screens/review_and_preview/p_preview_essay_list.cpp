/*
 * Shows essay questions as a list of cards, or an empty page when there are none. Each question
 * gets its own viewer controller, filled up front, and the card list asks for a card by index,
 * which also picks the question and its controller. A card's button leads to showdialog, where one
 * further controller, shared by all openings of the dialog, takes over the card's document.
 */
#include "large_screens/review_and_preview/p_preview_essay_list.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/close_action.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "controls/optimized_memory_image.h"
#include "controls/theme.h"
#include "providers/essay_card.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

PPreviewEssayList::PPreviewEssayList(QList<EssayQuestion> questions, QWidget *parent)
    : PPreviewEssayList(std::move(questions), QStringLiteral("Essay Questions"),
                        QStringLiteral("Preview"), parent)
{}

PPreviewEssayList::PPreviewEssayList(QList<EssayQuestion> questions, const QString &title,
                                     const QString &emptyTitle, QWidget *parent)
    : QWidget(parent)
    , m_questions(std::move(questions))
{
    // Made before the test for an empty list, so dialogController() is set on the empty page too.
    m_dialogController = makeViewerController(supSubStyle, this);
    QVBoxLayout *layout = makePageColumn(this);
    if (m_questions.isEmpty()) {
        m_empty = new EmptyStatePage(emptyTitle, this);
        layout->addWidget(m_empty);
        return;
    }
    // Must run before the card list is made: its callback reads m_controllers.at(index), which is
    // in range only once every question has its controller.
    initControllers();
    layout->addWidget(makeStatusAppBar(title, this));
    m_cards = new LazyCardList(
        int(m_questions.size()), kEssayCardHeight,
        [this](int index, QWidget *parent) {
            EssayCardFields fields;
            fields.image = m_questions.at(index).image;
            fields.question = m_controllers.at(index);
            fields.buttonLabel = QStringLiteral("View Full Question");
            fields.onButton = [this, index] {
                showdialog(index);
            };
            fields.score = m_questions.at(index).score;
            return makeEssayCard(fields, parent);
        },
        this);
    layout->addWidget(m_cards, 1);
}

PPreviewEssayList::~PPreviewEssayList() = default;

void PPreviewEssayList::initControllers()
{
    // Clearing drops the pointers and deletes no controller.
    m_controllers.clear();
    for (const EssayQuestion &question : std::as_const(m_questions)) {
        richtext::Controller *controller = makeViewerController(supSubStyle, this);
        controller->loadStored(question.question);
        m_controllers.append(controller);
    }
}

void PPreviewEssayList::showdialog(int index)
{
    // Without a navigator to show the dialog, or with an index outside the list, nothing happens.
    Navigator *navigator = Navigator::of(this);
    if (!navigator || index < 0 || index >= m_questions.size()) {
        return;
    }
    const EssayQuestion &question = m_questions.at(index);
    // Uses the document the card has already loaded instead of reading the stored text again; each
    // opening replaces the document of the one before.
    m_dialogController->setDocument(m_controllers.at(index)->document());

    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("fullQuestionDialog"));
    // The dialog takes 60% of the navigator's width and 80% of its height, but at least 320 each
    // way: 1000 by 700 gives 600 by 560, while a width of 500 would give 300 and is raised to 320.
    setSurface(dialog, Surface::Card);
    dialog->setFixedSize(std::max(320, int(navigator->width() * 0.6)),
                         std::max(320, int(navigator->height() * 0.8)));
    auto *layout = new QVBoxLayout(dialog);
    // The left and right margins of 20 are the 40 taken off the dialog's width for the image
    // below, so a 600 wide dialog decodes it 560 wide. Change both together.
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Question"), dialog);
    title->setFont(appFont(20, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    layout->addSpacing(8);
    // A missing image and one without bytes are treated alike: neither the box nor the gap under
    // it is added.
    if (question.image && !question.image->isEmpty()) {
        OptimizedMemoryImage::Fields fields;
        fields.bytes = *question.image;
        fields.fit = ImageFit::Cover;
        // Decoded as wide as it is shown (its height follows), so that cropping to the
        // 150-high box never stretches the picture.
        fields.cacheWidth = dialog->width() - 40;
        auto *image = new OptimizedMemoryImage(fields, dialog);
        image->setObjectName(QStringLiteral("fullQuestionImage"));
        image->setFixedHeight(150);
        layout->addWidget(image);
        layout->addSpacing(12);
    }
    richtext::Viewer *view = makeReadOnlyView(m_dialogController, true, dialog);
    view->setObjectName(QStringLiteral("fullQuestionView"));
    layout->addWidget(view, 1);
    layout->addSpacing(16);
    layout->addWidget(
        new CustomNormalButton(
            QStringLiteral("Close"), 12, [dialog] { closeTopRoute(dialog); }, std::nullopt, dialog),
        0, Qt::AlignHCenter);

    DialogOptions options;
    options.barrierDismissible = true;
    navigator->showDialog(dialog, options);
    // Asked for after the dialog is handed over, so that the keyboard acts on the question text
    // and not on the button.
    view->setFocus();
}
