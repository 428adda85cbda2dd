#include "xml_reader.h"

#include "docx/read_error.h"

namespace docx {

XmlReader::XmlReader(const QString &text, QString partName, int maxDepth)
    : m_reader(text)
    , m_partName(std::move(partName))
    , m_maxDepth(maxDepth)
{
    m_reader.setNamespaceProcessing(false);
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
            m_attributes = m_reader.attributes(); // shares the reader's list
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::Invalid:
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

QStringView XmlReader::attribute(QStringView qualifiedName) const
{
    for (const QXmlStreamAttribute &attribute : m_attributes) {
        if (attribute.qualifiedName() == qualifiedName) {
            return attribute.value();
        }
    }
    return {};
}

bool XmlReader::hasAttribute(QStringView qualifiedName) const
{
    for (const QXmlStreamAttribute &attribute : m_attributes) {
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
