#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The marker's general comment on an answer: the label "General Comment" over an outlined
// plain-text field two lines high (it scrolls beyond). Read-only in the students' views.
class GeneralCommentField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralCommentField)

public:
    GeneralCommentField(const QString &text, bool readOnly, QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }

private:
    QPlainTextEdit *m_editor = nullptr;
};
