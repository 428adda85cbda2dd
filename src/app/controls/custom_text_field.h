#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QTextDocument;

// The plain multi-line form field: grows from one to four lines with its text, then scrolls;
// Enter inserts a line break. A field with a validator keeps the room of its error line.
class CustomTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomTextField)

public:
    // Gives an error text for an invalid value, none for a valid one.
    using Validator = std::function<std::optional<QString>(const QString &)>;

    // controller holds the text; it belongs to the caller and must outlive the field.
    CustomTextField(QTextDocument *controller, std::optional<bool> autofocus = std::nullopt,
                    Validator validator = {}, std::optional<QString> labelText = std::nullopt,
                    QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QString labelText() const { return m_labelText.value_or(QString()); }
    // Lines shown without scrolling at the current text (1 to 4).
    int visibleLines() const { return m_visibleLines; }

    // Runs the validator, shows its error under the field and tells whether the value is valid.
    // Once shown, the error follows every change of the text and goes when the value is valid.
    bool validate();
    QString errorText() const;

    // For a value of one line (a name): the field stays one line high whatever is typed,
    // scrolling sideways, and Enter adds no line break.
    void setSingleLine(bool singleLine);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateHeight();
    void textChanged();

    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_error = nullptr;
    Validator m_validator;
    std::optional<QString> m_labelText;
    bool m_autofocus = false;
    bool m_focusedOnce = false;
    int m_visibleLines = 1;
    bool m_singleLine = false;
};

// Validates every field of a form; true when all are valid (every field shows its error).
bool validateFields(std::initializer_list<CustomTextField *> fields);
