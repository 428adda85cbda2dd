#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace richtext {

// The keyboard focus of one field, owned by the screen: the field attaches its editor, the
// screen and the toolbar ask for the focus and listen to its changes.
class FocusNode final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusNode)

public:
    explicit FocusNode(QObject *parent = nullptr);

    // Follows the focus of widget (one at a time).
    void attach(QWidget *widget);
    QWidget *widget() const { return m_widget; }
    bool hasFocus() const { return m_hasFocus; }
    void requestFocus();

Q_SIGNALS:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    bool m_hasFocus = false;
};

} // namespace richtext
