#pragma once

#include <QString>
#include <QValidator>

#include <optional>

// Whether a mark may be typed with a minus before it. Authoring refuses a negative mark; the
// marking pages read one so as to raise it to 0.
enum class MarkSign { Unsigned, MinusAllowed };

// A mark as typed into a score field: digits with at most one decimal separator, a point or a
// comma ("12", "2.5", "2,5", "5.", ".5"), with white space around it; with MinusAllowed also a
// minus before the digits ("-2"). Anything else is no mark and gives none: an empty text, a sign
// that is not allowed ("-1", "+1"), an exponent ("1e9"), two separators ("1.2,3"), a separator
// alone, other digits, or a number too large to hold.
std::optional<double> readMark(const QString &text, MarkSign sign = MarkSign::Unsigned);

// The text of value with at least `decimals` digits after the point, and as many more as it
// takes for readMark to give back exactly value (7.125 with two decimals is "7.125", not
// "7.13"), so that a score field never shows a number other than the one it holds.
QString markText(double value, int decimals);

// The input filter of a score field: a key or a paste that could not be part of a mark (a
// letter, a second separator, an exponent, a sign that is not allowed) is refused as typed;
// what could still become one (an empty field, "-", ",") waits as intermediate.
class MarkValidator final : public QValidator
{
    Q_OBJECT

public:
    explicit MarkValidator(MarkSign sign, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

private:
    MarkSign m_sign = MarkSign::Unsigned;
};
