#pragma once

#include "core/secure_random.h"

#include <QString>
#include <QStringView>
#include <QValidator>

#include <optional>

// The access key and access password under which an exam, an assignment or a practice is
// published. An upload page draws one pair when it opens and keeps it while it is open.
struct AccessCredentials
{
    static constexpr qsizetype keyLength = 8;
    static constexpr qsizetype passwordLength = 10;
    // Capital letters, small letters, digits, in that order (index 0 "A", 26 "a", 52 "0").
    static constexpr QStringView alphabet =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    QString accessKey;
    QString accessPassword;

    // The key, then the password, each symbol drawn independently and uniformly from alphabet
    // with the process-wide secure random source. None when the source fails: nothing weaker is
    // ever drawn.
    static std::optional<AccessCredentials> draw();
    static std::optional<AccessCredentials> draw(const SecureRandom::ByteSource &source);

    // What an upload page shows when draw() gave nothing.
    static QString unavailableMessage();

    // Replaces the source behind draw() and ExamPassword::draw() (tests); an empty function
    // restores the system's.
    static void setSourceForTesting(SecureRandom::ByteSource source);

    friend bool operator==(const AccessCredentials &, const AccessCredentials &) = default;
};

// The exam password (`pin`) that every exam made on this device starts with: digits drawn
// independently and uniformly from the same secure source as the access credentials. There is
// no default password.
struct ExamPassword
{
    static constexpr qsizetype length = 8;
    static constexpr QStringView digits = u"0123456789";

    // None when the source fails: nothing weaker is ever drawn.
    static std::optional<QString> draw();
    // What a screen shows when draw() gave nothing; nothing is stored then.
    static QString unavailableMessage();
    // What the teacher's screens say about it beside the access key and password, which let a
    // student download the exam: students are asked for the exam PIN when they start it, and
    // where the teacher finds it.
    static QString startNote();
};

// The checks of the retrieval forms, judged on the text as typed (not trimmed). The message
// shown under the field, none when the text is valid.
std::optional<QString> accessKeyValidator(const QString &text);
std::optional<QString> accessPasswordValidator(const QString &text);

// The input filter of the access-password fields: every character but the ASCII letters and
// digits is dropped, whether typed or pasted; the rest keeps its order.
class AccessPasswordFilter final : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
