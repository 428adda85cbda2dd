#pragma once

#include <QJsonValue>
#include <QSet>
#include <QString>

// Small helpers for writing JSON texts whose member order and number forms are fixed by the
// stored formats (QJsonDocument sorts object members and writes 14.0 as 14).
namespace richtext::json {

// The JSON string literal of text, quotes included. Lone surrogates are written as \uXXXX so
// that the text survives any encoding.
QString quote(const QString &text);
// The same, written at the end of out.
void appendQuoted(QString &out, const QString &text);

// A real number as JSON, always with a fraction or exponent (14.0, 0.5, 1e+300).
QString real(double value);

// Any JSON value in compact form (objects with QJsonDocument's member order).
QString value(const QJsonValue &value);

// Builds one JSON object with its members in the order they are added.
class ObjectWriter
{
public:
    ObjectWriter &add(const QString &key, const QJsonValue &value);
    ObjectWriter &addRaw(const QString &key, const QString &jsonText); // jsonText written as is
    // A string member, quoted straight into the object's text (no copy of a long text between).
    ObjectWriter &addText(const QString &key, const QString &text);
    QString text() const &;
    QString text() &&;

private:
    QString m_text;
};

// Members of the top-level object of a valid JSON text whose values are written as numbers
// with a fraction or an exponent (2.0, 1e3). QJsonDocument reads 2.0 as the integer 2; a
// format that wants an integer written as one checks this set.
QSet<QString> realNumberMembers(const QString &jsonText);

} // namespace richtext::json
