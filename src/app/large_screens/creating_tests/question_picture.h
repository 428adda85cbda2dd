#pragma once

#include <QByteArray>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OptimizedMemoryImage;
class QVBoxLayout;

// The picture of the question shown in an editor (one that came with a Word import): a
// thumbnail with "Remove picture" beside it, which asks before it takes the picture away.
// Hidden while the question has no picture.
class QuestionPicture final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuestionPicture)

public:
    // remove: runs once the teacher has confirmed the removal.
    explicit QuestionPicture(std::function<void()> remove, QWidget *parent = nullptr);

    void setImage(const std::optional<QByteArray> &image);
    bool hasImage() const { return m_image.has_value(); }

private:
    QCoro::Task<> askToRemove();

    std::function<void()> m_remove;
    std::optional<QByteArray> m_image;
    QVBoxLayout *m_thumbnailHost = nullptr;
    OptimizedMemoryImage *m_thumbnail = nullptr;
};
