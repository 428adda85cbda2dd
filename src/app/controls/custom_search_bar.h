#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

// The search box of the list pages. onChanged receives the whole current text on every change.
// The text does not outlive the bar.
class CustomSearchBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomSearchBar)

public:
    CustomSearchBar(const QString &hintText, std::function<void(const QString &)> onChanged,
                    QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    bool hasText() const { return m_hasText; }

private:
    void onTextChanged(const QString &text);
    void clear();

    QLineEdit *m_edit = nullptr;
    QToolButton *m_clear = nullptr;
    std::function<void(const QString &)> m_onChanged;
    bool m_hasText = false;
};
