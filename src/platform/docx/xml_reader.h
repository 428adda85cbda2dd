#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

namespace docx {

// A pull reader over one XML part with names as written ("w:p", "r:embed"): namespace
// processing is off, so prefixes are never resolved. The part is strict UTF-8 (a leading
// byte-order mark allowed) whatever its XML declaration says. A DOCTYPE, an unresolved entity or
// nesting deeper than the limit fails the part, as malformed XML does.
//
// The reader is given the part a chunk at a time as it asks for more, so that only one chunk
// is ever held decoded, however large the part.
class XmlReader
{
public:
    // Bytes handed to the XML reader at a time.
    static constexpr qsizetype chunkSize = 64 * 1024;

    // Throws ReadFailure when the bytes are not UTF-8. The bytes are shared, not copied.
    XmlReader(const QByteArray &utf8, QString partName, int maxDepth);

    // Moves to the next start element, end element or text; returns false at the end of the
    // document. Throws ReadFailure when the part is not well-formed or is refused.
    bool next();

    bool isStartElement() const { return m_token == QXmlStreamReader::StartElement; }
    bool isEndElement() const { return m_token == QXmlStreamReader::EndElement; }
    bool isText() const { return m_token == QXmlStreamReader::Characters; }

    // Of the current element (start or end): its name as written, prefix included.
    QStringView qualifiedName() const { return m_reader.qualifiedName(); }
    // The part of the name after the prefix.
    QStringView localName() const;
    // Of the current start element: the value of the attribute named `qualifiedName`, or a
    // null view when it has none; valid until next().
    QStringView attribute(QStringView qualifiedName) const;
    bool hasAttribute(QStringView qualifiedName) const;
    // Of the current text (CDATA included).
    QStringView text() const { return m_reader.text(); }
    // Elements open, the current start element included.
    int depth() const { return m_depth; }

private:
    [[noreturn]] void fail(const QString &why) const;
    // Hands the reader the next chunk; false when it has had every byte.
    bool feed();

    QByteArray m_bytes;
    qsizetype m_fed = 0;
    QXmlStreamReader m_reader;
    QString m_partName;
    int m_maxDepth = 0;
    int m_depth = 0;
    QXmlStreamReader::TokenType m_token = QXmlStreamReader::NoToken;
};

} // namespace docx
