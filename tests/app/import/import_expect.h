#pragma once

// Comparing imported rich-text documents: the Delta JSON is compared parsed.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

// The document an importer makes of plain text: one insert of the text and two line breaks;
// blank text gives the empty list.
inline QJsonArray plainDelta(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    return QJsonArray{QJsonObject{{QStringLiteral("insert"), QString(text + u"\n\n")}}};
}

inline QJsonArray parsedDelta(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_TRUE(document.isArray()) << json.toStdString();
    return document.array();
}

// A Delta JSON text as the plain text it holds, for messages.
inline std::string shown(const QString &json)
{
    return json.toStdString();
}
