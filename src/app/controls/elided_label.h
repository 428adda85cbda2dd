#pragma once

#include <QLabel>

// A tooltip that shows text as typed, even text that looks like markup.
QString plainToolTip(const QString &text);

// One line of plain text (a name from a user or the backend) cut with an ellipsis to the width
// the layout gives it, so that a long name never widens its page; while it is cut, its
// tooltip holds the whole text. text() is what is drawn, fullText() the whole.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }

    // As wide as the whole text when there is room; as narrow as an ellipsis when there is not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_full;
};
