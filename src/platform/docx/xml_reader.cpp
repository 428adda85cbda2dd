#include "xml_reader.h"

#include "docx/read_error.h"

#include <algorithm>

namespace docx {

XmlReader::XmlReader(const QByteArray &utf8, QString partName, int maxDepth)
    : m_bytes(utf8)
    , m_partName(std::move(partName))
    , m_maxDepth(maxDepth)
{
    // No character of an XML document is NUL; refusing it also keeps the reader from taking
    // the bytes for UTF-16.
    if (!utf8.isValidUtf8() || utf8.contains('\0')) {
        throw ReadFailure(ReadError::unreadable(m_partName + QStringLiteral(" is not UTF-8")));
    }
    m_reader.setNamespaceProcessing(false);
    // The bytes are UTF-8, so the reader need not learn the encoding from them: an empty text
    // added first fixes its decoder to UTF-8 (a leading byte-order mark is dropped), and a
    // declaration that names another encoding is read but not followed.
    m_reader.addData(QString());
    feed();
}

bool XmlReader::feed()
{
    const qsizetype size = std::min(chunkSize, m_bytes.size() - m_fed);
    if (size <= 0) {
        return false;
    }
    m_reader.addData(QByteArray(m_bytes.constData() + m_fed, size));
    m_fed += size;
    return true;
}

bool XmlReader::next()
{
    if (m_token == QXmlStreamReader::EndElement) {
        --m_depth;
    }
    for (;;) {
        m_token = m_reader.readNext();
        switch (m_token) {
        case QXmlStreamReader::StartElement:
            if (++m_depth > m_maxDepth) {
                fail(QStringLiteral("elements nested deeper than %1").arg(m_maxDepth));
            }
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::Invalid:
            // The end of the chunk so far: the reader resumes where it stopped.
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) {
                break;
            }
            fail(m_reader.errorString());
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("a DOCTYPE"));
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("an unresolved entity"));
        default:
            break; // declaration, comments, processing instructions
        }
    }
}

QStringView XmlReader::localName() const
{
    const QStringView name = m_reader.qualifiedName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The attributes are looked up in a copy that is gone before the reader moves on: a copy held
// across next() would make the reader copy its list at every element. Their values stay in the
// reader's own buffer until then.
QStringView XmlReader::attribute(QStringView qualifiedName) const
{
    for (const QXmlStreamAttribute &attribute : m_reader.attributes()) {
        if (attribute.qualifiedName() == qualifiedName) {
            return attribute.value();
        }
    }
    return {};
}

bool XmlReader::hasAttribute(QStringView qualifiedName) const
{
    for (const QXmlStreamAttribute &attribute : m_reader.attributes()) {
        if (attribute.qualifiedName() == qualifiedName) {
            return true;
        }
    }
    return false;
}

void XmlReader::fail(const QString &why) const
{
    throw ReadFailure(
        ReadError::unreadable(m_partName + QStringLiteral(" is not valid XML: ") + why));
}

} // namespace docx
