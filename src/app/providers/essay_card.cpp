/*
 * Builds one essay list entry as a plain widget tree: optional number, answered mark and thumbnail
 * on the left, then a column with a question preview above the buttons and marks. The fields
 * decide which parts appear, and clicks go straight to the callbacks they carry. The card keeps no
 * state of its own, so changed data needs a new card.
 */
#include "providers/essay_card.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/icons.h"
#include "controls/optimized_memory_image.h"
#include "controls/theme.h"
#include "providers/read_only_view.h"

#include "core/number_format.h"
#include "richtext/viewer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString marksText(double score)
{
    // The shared formatter picks the shortest form of the score, so the text carries no padding to
    // a fixed number of decimals.
    return NumberFormat::shortest(score);
}

QWidget *makeEssayCard(const EssayCardFields &fields, QWidget *parent)
{
    // The parent owns the card, and the card owns everything made below; with a null parent the
    // caller has to take ownership.
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("essayCard"));
    setSurface(card, Surface::OutlinedCard);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);

    if (fields.number) {
        auto *number = new QLabel(card);
        number->setTextFormat(Qt::PlainText);
        number->setText(QString::number(*fields.number));
        number->setObjectName(QStringLiteral("essayCardNumber"));
        number->setFont(appFont(20, QFont::Bold));
        // The minimum width keeps what follows aligned between cards whose numbers are narrower
        // than 28 pixels.
        number->setMinimumWidth(28);
        row->addWidget(number, 0, Qt::AlignVCenter);
    }
    // Three cases: true shows the tick, false leaves a gap of the same width, and unset takes no
    // room. The gap is 18 for the icon plus the row spacing of 14, so 32 pixels, and answered and
    // unanswered cards line up.
    if (fields.answered.value_or(false)) {
        auto *tick = new QLabel(card);
        tick->setObjectName(QStringLiteral("essayCardAnswered"));
        tick->setPixmap(makeIcon(IconKind::CheckCircle, Colors::secondary, 18).pixmap(18, 18));
        row->addWidget(tick, 0, Qt::AlignVCenter);
    } else if (fields.answered) {
        row->addSpacing(18 + row->spacing()); // a spacer takes no spacing of its own
    }
    if (fields.image && !fields.image->isEmpty()) {
        OptimizedMemoryImage::Fields image;
        image.bytes = *fields.image;
        image.fit = ImageFit::Cover;
        // Decoded 80 wide, so that cropping to the square never stretches the picture.
        image.cacheWidth = 80;
        auto *thumbnail = new OptimizedMemoryImage(image, card);
        thumbnail->setObjectName(QStringLiteral("essayThumbnail"));
        thumbnail->setFixedSize(80, 80);
        row->addWidget(thumbnail, 0, Qt::AlignVCenter);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    richtext::Viewer *strip = makeReadOnlyView(fields.question, false, card);
    strip->setObjectName(QStringLiteral("essayStrip"));
    // The fixed height cuts a long question off after 30 pixels; with both scroll bars off, the
    // rest is simply not visible.
    strip->setFixedHeight(30);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A preview only: the wheel scrolls the list, a click selects nothing.
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(strip);

    auto *actions = new QHBoxLayout;
    // The by-reference captures are fine because the lambda runs only within this function;
    // connect() stores its own copy of onClick.
    const auto addButton = [&](const QString &label, const std::function<void()> &onClick,
                               const QString &name) {
        auto *button = new QPushButton(label, card);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(appFont(14, QFont::Bold));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                           "border-radius: %4px; padding: 8px 18px; }"
                           "QPushButton:hover { background: %3; }")
                .arg(Colors::secondary.name(), Colors::white.name(), Colors::accent.name())
                .arg(Radius::medium));
        // An empty callback is never connected, since calling an empty std::function throws; the
        // button still shows but does nothing.
        if (onClick) {
            QObject::connect(button, &QPushButton::clicked, card, onClick);
        }
        actions->addWidget(button);
    };
    addButton(fields.buttonLabel, fields.onButton, QStringLiteral("essayCardButton"));
    // The label alone decides whether there is a second button; a callback without a label is
    // ignored.
    if (!fields.secondButtonLabel.isEmpty()) {
        addButton(fields.secondButtonLabel, fields.onSecondButton,
                  QStringLiteral("essayCardSecondButton"));
    }
    // The fixed 20 pixels keep a gap before the marks even when the stretch shrinks to nothing in
    // a narrow card.
    actions->addSpacing(20);
    actions->addStretch(1);
    auto *marks = new QLabel(card);
    marks->setObjectName(QStringLiteral("essayCardMarks"));
    marks->setTextFormat(Qt::PlainText);
    // A trailing text replaces both prefix and score instead of being added to them.
    marks->setText(fields.trailingText.isEmpty() ? fields.marksPrefix + marksText(fields.score)
                                                 : fields.trailingText);
    marks->setFont(appFont(15, QFont::Bold));
    actions->addWidget(marks);
    column->addLayout(actions);
    row->addLayout(column, 1);
    return card;
}
