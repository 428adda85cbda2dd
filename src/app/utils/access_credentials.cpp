#include "utils/access_credentials.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccessCredentials, "tundro.access_credentials")

namespace {

SecureRandom::ByteSource &testSource()
{
    static SecureRandom::ByteSource source;
    return source;
}

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

} // namespace

std::optional<AccessCredentials> AccessCredentials::draw()
{
    if (const SecureRandom::ByteSource &source = testSource()) {
        return draw(source);
    }
    return draw(SecureRandom::systemSource);
}

std::optional<AccessCredentials> AccessCredentials::draw(const SecureRandom::ByteSource &source)
{
    std::optional<QString> key = SecureRandom::symbols(alphabet, keyLength, source);
    std::optional<QString> password =
        key ? SecureRandom::symbols(alphabet, passwordLength, source) : std::nullopt;
    if (!key || !password) {
        qCWarning(lcAccessCredentials) << "The secure random source failed; no credentials drawn";
        return std::nullopt;
    }
    return AccessCredentials{std::move(*key), std::move(*password)};
}

QString AccessCredentials::unavailableMessage()
{
    return QStringLiteral("Could not create access credentials. Close the page and try again.");
}

void AccessCredentials::setSourceForTesting(SecureRandom::ByteSource source)
{
    testSource() = std::move(source);
}

std::optional<QString> ExamPassword::draw()
{
    const SecureRandom::ByteSource &source =
        testSource() ? testSource() : SecureRandom::ByteSource(SecureRandom::systemSource);
    std::optional<QString> pin = SecureRandom::symbols(digits, length, source);
    if (!pin) {
        qCWarning(lcAccessCredentials) << "The secure random source failed; no exam password drawn";
    }
    return pin;
}

QString ExamPassword::startNote()
{
    return QStringLiteral("Students enter the Exam PIN when they start the exam.\n"
                          "It is on the exam's finish screen and under \"View access info\" "
                          "in Uploaded Exams.");
}

QString ExamPassword::unavailableMessage()
{
    return QStringLiteral("Could not create the exam PIN. Try again.");
}

std::optional<QString> accessKeyValidator(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("Required");
    }
    return std::nullopt;
}

std::optional<QString> accessPasswordValidator(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("Required");
    }
    if (text.size() != AccessCredentials::passwordLength) {
        return QStringLiteral("Must be exactly 10 characters");
    }
    return std::nullopt;
}

QValidator::State AccessPasswordFilter::validate(QString &input, int &pos) const
{
    // Characters dropped before the cursor move it back by as many places.
    QString kept;
    kept.reserve(input.size());
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (isAsciiLetterOrDigit(input[i])) {
            kept += input[i];
        } else if (i < pos) {
            --cursor;
        }
    }
    input = kept;
    pos = cursor;
    return Acceptable;
}

void AccessPasswordFilter::fixup(QString &input) const
{
    int pos = int(input.size());
    validate(input, pos);
}
