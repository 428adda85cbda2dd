#pragma once

// Small .docx packages built in memory from XML strings, for the tests, the fuzz seeds and the
// benchmark. Header-only: the fuzz build has no test targets to link.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <stdexcept>
#include <utility>

namespace DocxFixture {

struct Entry
{
    QString name;
    QByteArray bytes;
    bool stored = false; // kept uncompressed
};

// A ZIP archive of the entries, in order.
inline QByteArray zipArchive(const QList<Entry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        throw std::runtime_error("cannot create an archive in memory");
    }
    zip_source_keep(target);
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The archive copies the bytes when it is closed; keep them alive until then.
            zip_source_t *source = zip_source_buffer(archive, entry.bytes.constData(),
                                                     zip_uint64_t(entry.bytes.size()), 0);
            index = zip_file_add(archive, name.constData(), source,
                                 ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index >= 0 && entry.stored) {
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
            }
        }
        if (index < 0) {
            throw std::runtime_error("cannot add an entry");
        }
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("cannot write the archive");
    }
    zip_stat_t stat;
    zip_source_open(target);
    zip_source_stat(target, &stat);
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_source_read(target, bytes.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

inline QString documentXml(const QString &body)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
               "<w:document "
               "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
               "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
               "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
               "<w:body>") +
           body + QStringLiteral("</w:body></w:document>");
}

inline const QString kImageType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// A relationship element; an empty argument leaves its attribute out.
inline QString relationship(const QString &id, const QString &target,
                            const QString &type = kImageType)
{
    QString text = QStringLiteral("<Relationship");
    if (!id.isEmpty()) {
        text += QStringLiteral(" Id=\"%1\"").arg(id);
    }
    if (!type.isEmpty()) {
        text += QStringLiteral(" Type=\"%1\"").arg(type);
    }
    if (!target.isEmpty()) {
        text += QStringLiteral(" Target=\"%1\"").arg(target);
    }
    return text + QStringLiteral("/>");
}

inline QString relationshipsXml(const QString &relationships)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                          "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                          "relationships\">") +
           relationships + QStringLiteral("</Relationships>");
}

// A package with the body as its main part, the relationships (when given) and further
// entries (media files).
inline QByteArray docxFile(const QString &body, const QString &relationships = {},
                           const QList<Entry> &more = {})
{
    QList<Entry> entries{
        {QStringLiteral("[Content_Types].xml"),
         QByteArrayLiteral("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats."
                           "org/package/2006/content-types\"/>")},
        {QStringLiteral("word/document.xml"), documentXml(body).toUtf8()},
    };
    if (!relationships.isEmpty()) {
        entries.append({QStringLiteral("word/_rels/document.xml.rels"),
                        relationshipsXml(relationships).toUtf8()});
    }
    entries += more;
    return zipArchive(entries);
}

// --- WordprocessingML pieces ---------------------------------------------------------------

inline QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A run of text; bold gives it <w:b/>.
inline QString run(const QString &text, bool bold = false)
{
    return QStringLiteral("<w:r>") + (bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString()) +
           QStringLiteral("<w:t xml:space=\"preserve\">") + escaped(text) +
           QStringLiteral("</w:t></w:r>");
}

// A run with the given run properties and raw content.
inline QString rawRun(const QString &properties, const QString &content)
{
    return QStringLiteral("<w:r><w:rPr>") + properties + QStringLiteral("</w:rPr>") + content +
           QStringLiteral("</w:r>");
}

inline QString text(const QString &text)
{
    return QStringLiteral("<w:t xml:space=\"preserve\">") + escaped(text) +
           QStringLiteral("</w:t>");
}

inline QString lineBreak()
{
    return QStringLiteral("<w:br/>");
}

// A paragraph of raw content.
inline QString paragraph(const QString &content, const QString &properties = {})
{
    return QStringLiteral("<w:p>") +
           (properties.isEmpty()
                ? QString()
                : QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>")) +
           content + QStringLiteral("</w:p>");
}

// A paragraph of one run of text.
inline QString para(const QString &text, bool bold = false)
{
    return paragraph(run(text, bold));
}

// List numbering at a level; numId "0" switches numbering off.
inline QString numbering(int level, const QString &numId = QStringLiteral("1"))
{
    return QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>")
        .arg(level)
        .arg(numId);
}

// A list item at a level.
inline QString listItem(const QString &text, int level)
{
    return paragraph(run(text), numbering(level));
}

// --- paragraph styles and list definitions -------------------------------------------------

inline QString stylesXml(const QString &styles)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<w:styles "
                          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                          "main\">") +
           styles + QStringLiteral("</w:styles>");
}

// A paragraph style; basedOn and numbering ("<w:numPr>...") may be empty.
inline QString paragraphStyle(const QString &id, const QString &basedOn, const QString &numbering,
                              bool isDefault = false)
{
    return QStringLiteral("<w:style w:type=\"paragraph\"") +
           (isDefault ? QStringLiteral(" w:default=\"1\"") : QString()) +
           QStringLiteral(" w:styleId=\"%1\"><w:name w:val=\"%1\"/>").arg(id) +
           (basedOn.isEmpty() ? QString()
                              : QStringLiteral("<w:basedOn w:val=\"%1\"/>").arg(basedOn)) +
           (numbering.isEmpty()
                ? QString()
                : QStringLiteral("<w:pPr>") + numbering + QStringLiteral("</w:pPr>")) +
           QStringLiteral("</w:style>");
}

// Numbering by id alone, as a style or a paragraph gives it without a level.
inline QString numberingId(const QString &id)
{
    return QStringLiteral("<w:numPr><w:numId w:val=\"%1\"/></w:numPr>").arg(id);
}

// A paragraph of one run in the given style.
inline QString styled(const QString &style, const QString &text)
{
    return paragraph(run(text), QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style));
}

inline Entry stylesEntry(const QString &styles)
{
    return {QStringLiteral("word/styles.xml"), stylesXml(styles).toUtf8()};
}

// A list definition ("w:abstractNum") whose levels 0, 1, ... draw the given marks ("decimal",
// "bullet", ...).
inline QString listDefinition(const QString &id, const QStringList &formats)
{
    QString levels;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        levels += QStringLiteral("<w:lvl w:ilvl=\"%1\"><w:start w:val=\"1\"/>"
                                 "<w:numFmt w:val=\"%2\"/></w:lvl>")
                      .arg(i)
                      .arg(formats[i]);
    }
    return QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\">").arg(id) + levels +
           QStringLiteral("</w:abstractNum>");
}

// A list ("w:num") of a definition; overrides is raw "w:lvlOverride" content.
inline QString listInstance(const QString &numId, const QString &definition,
                            const QString &overrides = {})
{
    return QStringLiteral("<w:num w:numId=\"%1\"><w:abstractNumId w:val=\"%2\"/>")
               .arg(numId, definition) +
           overrides + QStringLiteral("</w:num>");
}

inline Entry numberingEntry(const QString &lists)
{
    return {QStringLiteral("word/numbering.xml"),
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                            "<w:numbering "
                            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                            "main\">") +
             lists + QStringLiteral("</w:numbering>"))
                .toUtf8()};
}

// A run with an inline picture (DrawingML) of the relationship id.
inline QString drawing(const QString &rid)
{
    return QStringLiteral("<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic>"
                          "<pic:blipFill><a:blip r:embed=\"%1\"/></pic:blipFill></pic:pic>"
                          "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(rid);
}

// A run with a VML picture of the relationship id.
inline QString vmlPicture(const QString &rid)
{
    return QStringLiteral(
               "<w:r><w:pict><v:shape><v:imagedata r:id=\"%1\"/></v:shape></w:pict></w:r>")
        .arg(rid);
}

// An equation of the given math texts, one math run each.
inline QString equation(const QStringList &texts)
{
    QString runs;
    for (const QString &t : texts) {
        runs += QStringLiteral("<m:r><m:t>") + escaped(t) + QStringLiteral("</m:t></m:r>");
    }
    return QStringLiteral("<m:oMath>") + runs + QStringLiteral("</m:oMath>");
}

} // namespace DocxFixture
