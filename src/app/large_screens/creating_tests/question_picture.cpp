#include "large_screens/creating_tests/question_picture.h"

#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/optimized_memory_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int thumbnailHeight = 120;
constexpr int thumbnailWidth = 220;

} // namespace

QuestionPicture::QuestionPicture(std::function<void()> remove, QWidget *parent)
    : QWidget(parent)
    , m_remove(std::move(remove))
{
    setObjectName(QStringLiteral("questionPicture"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *caption = new QLabel(QStringLiteral("Picture"), this);
    caption->setFont(appFont(16, QFont::Bold));
    row->addWidget(caption, 0, Qt::AlignTop);

    auto *holder = new QWidget(this);
    holder->setFixedSize(thumbnailWidth, thumbnailHeight);
    m_thumbnailHost = new QVBoxLayout(holder);
    m_thumbnailHost->setContentsMargins(0, 0, 0, 0);
    row->addWidget(holder, 0, Qt::AlignTop);

    auto *removeButton = new QPushButton(QStringLiteral("Remove picture"), this);
    removeButton->setObjectName(QStringLiteral("removePicture"));
    removeButton->setCursor(Qt::PointingHandCursor);
    connect(removeButton, &QPushButton::clicked, this, [this] { askToRemove(); });
    row->addWidget(removeButton, 0, Qt::AlignTop);
    row->addStretch(1);

    hide();
}

void QuestionPicture::setImage(const std::optional<QByteArray> &image)
{
    if (image == m_image) {
        return;
    }
    m_image = image;
    if (m_thumbnail) {
        m_thumbnail->hide();
        m_thumbnail->deleteLater();
        m_thumbnail = nullptr;
    }
    if (m_image && !m_image->isEmpty()) {
        OptimizedMemoryImage::Fields fields;
        fields.bytes = *m_image;
        fields.width = thumbnailWidth;
        fields.height = thumbnailHeight;
        fields.fit = ImageFit::Contain;
        m_thumbnail = new OptimizedMemoryImage(fields, m_thumbnailHost->parentWidget());
        m_thumbnail->setObjectName(QStringLiteral("pictureThumbnail"));
        m_thumbnailHost->addWidget(m_thumbnail);
    }
    setVisible(m_image.has_value());
}

QCoro::Task<> QuestionPicture::askToRemove()
{
    const QPointer<QuestionPicture> self(this);
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
        this, QStringLiteral("Remove picture"),
        QStringLiteral("Remove the picture from this question? Students will no longer see it."),
        QStringLiteral("Cancel"), QStringLiteral("Remove"));
    const std::optional<bool> confirmed = co_await std::move(asked);
    if (self && confirmed == true && m_remove) {
        m_remove();
    }
}
