#pragma once

#include <QValidator>

// The input filter of the score fields: digits with at most one decimal point, and never a
// point alone. An edit that would give anything else is refused as typed (or pasted), so the
// field never holds "1.2.3" or ".". The empty text is allowed.
class ScoreInputFilter final : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};
