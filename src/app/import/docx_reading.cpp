#include "import/docx_reading.h"

#include "core/ecma_pattern.h"
#include "docx/xml_reader.h"
#include "richtext/delta.h"
#include "richtext/json_text.h"

#include <QSet>

#include <vector>

Q_LOGGING_CATEGORY(lcImport, "tundro.import")

namespace DocxReading {

namespace {

// The relationship map: "Relationship" elements anywhere in the part with "Id", "Target" and
// a "Type" that names an image; a later id replaces an earlier one.
QHash<QString, QString> readImageTargets(const QByteArray &part, int maxDepth)
{
    QHash<QString, QString> targets;
    docx::XmlReader reader(part, kRelationshipsPart, maxDepth);
    while (reader.next()) {
        if (!reader.isStartElement() || reader.qualifiedName() != u"Relationship") {
            continue;
        }
        if (!reader.hasAttribute(u"Id") || !reader.hasAttribute(u"Target") ||
            !reader.hasAttribute(u"Type")) {
            continue;
        }
        if (reader.attribute(u"Type").contains(u"/image")) {
            targets.insert(reader.attribute(u"Id").toString(),
                           QStringLiteral("word/") + reader.attribute(u"Target"));
        }
    }
    return targets;
}

// "w:b" and "w:bCs" switch bold on unless their value is "0" or "false" (none means on).
bool isOn(QStringView value)
{
    return value != u"0" && value != u"false";
}

std::optional<int> levelValue(const docx::XmlReader &reader)
{
    QStringView value;
    if (reader.hasAttribute(u"w:val")) {
        value = reader.attribute(u"w:val");
    } else if (reader.hasAttribute(u"val")) {
        value = reader.attribute(u"val");
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const int level = value.trimmed().toInt(&ok);
    return ok ? std::optional<int>(level) : std::nullopt;
}

// What one paragraph style of the styles part says itself about numbering.
struct OwnStyle
{
    QString basedOn;
    std::optional<QString> numberingId; // "w:numId" given ("0" switches numbering off)
    bool levelGiven = false;            // "w:ilvl" given
    std::optional<int> level;
};

// The paragraph styles ("w:style" of type "paragraph", the type a style without one has):
// their base style and the "w:numPr" of their own "w:pPr"; and the default paragraph style.
struct OwnStyles
{
    QHash<QString, OwnStyle> byId;
    QString defaultStyle;
};

OwnStyles readOwnStyles(const QByteArray &part, int maxDepth)
{
    OwnStyles styles;
    docx::XmlReader reader(part, kStylesPart, maxDepth);
    // The style being read and the depths of the elements that matter inside it.
    OwnStyle *style = nullptr;
    int styleDepth = 0;
    int propertiesDepth = 0;
    int numberingDepth = 0;
    while (reader.next()) {
        if (reader.isEndElement()) {
            const int closed = reader.depth(); // an end element is at its own depth
            if (closed == styleDepth) {
                style = nullptr;
                styleDepth = propertiesDepth = numberingDepth = 0;
            } else if (closed == propertiesDepth) {
                propertiesDepth = numberingDepth = 0;
            } else if (closed == numberingDepth) {
                numberingDepth = 0;
            }
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const QStringView name = reader.qualifiedName();
        const int depth = reader.depth();
        if (!style) {
            if (name != u"w:style" || !reader.hasAttribute(u"w:styleId")) {
                continue;
            }
            const QStringView type = reader.attribute(u"w:type");
            if (!type.isNull() && type != u"paragraph") {
                continue;
            }
            const QString id = reader.attribute(u"w:styleId").toString();
            if (styles.byId.contains(id)) {
                continue; // the first definition of an id holds
            }
            const QStringView isDefault = reader.attribute(u"w:default");
            if (styles.defaultStyle.isNull() && (isDefault == u"1" || isDefault == u"true")) {
                styles.defaultStyle = id;
            }
            style = &styles.byId[id];
            styleDepth = depth;
        } else if (depth == styleDepth + 1 && name == u"w:basedOn") {
            style->basedOn = reader.attribute(u"w:val").toString();
        } else if (depth == styleDepth + 1 && name == u"w:pPr" && propertiesDepth == 0) {
            propertiesDepth = depth;
        } else if (propertiesDepth && depth == propertiesDepth + 1 && name == u"w:numPr" &&
                   numberingDepth == 0) {
            numberingDepth = depth;
        } else if (numberingDepth && depth == numberingDepth + 1) {
            if (name == u"w:ilvl" && !style->levelGiven) {
                style->levelGiven = true;
                style->level = levelValue(reader);
            } else if (name == u"w:numId" && !style->numberingId) {
                style->numberingId = reader.attribute(u"w:val").trimmed().toString();
            }
        }
    }
    return styles;
}

// Each style's numbering with what it takes from its bases: the nearest style of the chain
// that gives a numbering id decides whether it numbers, the nearest that gives a level decides
// the level. A chain that loops back stops where it would repeat.
QHash<QString, StyleNumbering> resolveStyleNumbering(const OwnStyles &styles)
{
    QHash<QString, StyleNumbering> resolved;
    for (auto it = styles.byId.cbegin(); it != styles.byId.cend(); ++it) {
        std::optional<QString> numberingId;
        bool levelGiven = false;
        std::optional<int> level;
        QSet<QString> seen;
        QString id = it.key();
        while (!id.isEmpty() && !seen.contains(id) && (!numberingId || !levelGiven)) {
            seen.insert(id);
            const auto own = styles.byId.constFind(id);
            if (own == styles.byId.constEnd()) {
                break;
            }
            if (!numberingId && own->numberingId) {
                numberingId = own->numberingId;
            }
            if (!levelGiven && own->levelGiven) {
                levelGiven = true;
                level = own->level;
            }
            id = own->basedOn;
        }
        if (numberingId && !numberingId->isEmpty() && *numberingId != QLatin1String("0")) {
            resolved.insert(it.key(), StyleNumbering{true, level, *numberingId});
        }
    }
    return resolved;
}

// The number in an attribute such as "w:ilvl" or "w:abstractNumId", or none.
std::optional<int> intAttribute(const docx::XmlReader &reader, QStringView name)
{
    bool ok = false;
    const int value = reader.attribute(name).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The marks of each list level ("w:numFmt" of a "w:lvl", by level): those a list definition
// ("w:abstractNum") gives, and those one list ("w:num") overrides ("w:lvlOverride").
using LevelFormats = QHash<int, QString>;
struct ListInstance
{
    QString definition; // its "w:abstractNumId"
    LevelFormats overrides;
};

// A mark that is no number: "bullet", or "none" (a level that draws nothing).
bool isBulletFormat(const QString &format)
{
    return format == u"bullet" || format == u"none";
}

// The numbering part read for what the lists draw: by "w:numId", the levels whose mark is a
// bullet or nothing. The first definition of an id holds, as the first format of a level does.
QHash<QString, QSet<int>> readBulletLevels(const QByteArray &part, int maxDepth)
{
    QHash<QString, LevelFormats> definitions;
    QHash<QString, ListInstance> instances;
    docx::XmlReader reader(part, kNumberingPart, maxDepth);
    // The definition or list being read, and the depths of the elements that matter inside it.
    LevelFormats *definition = nullptr;
    ListInstance *instance = nullptr;
    int ownerDepth = 0;
    int overrideDepth = 0;
    int levelDepth = 0;
    LevelFormats *formats = nullptr; // where the formats of the level being read go
    int level = 0;
    while (reader.next()) {
        if (reader.isEndElement()) {
            const int closed = reader.depth();
            if (closed == ownerDepth) {
                definition = nullptr;
                instance = nullptr;
                formats = nullptr;
                ownerDepth = overrideDepth = levelDepth = 0;
            } else if (closed == overrideDepth || closed == levelDepth) {
                formats = nullptr;
                levelDepth = 0;
                overrideDepth = closed == overrideDepth ? 0 : overrideDepth;
            }
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const QStringView name = reader.qualifiedName();
        const int depth = reader.depth();
        if (ownerDepth == 0) {
            if (name == u"w:abstractNum" && reader.hasAttribute(u"w:abstractNumId")) {
                const QString id = reader.attribute(u"w:abstractNumId").trimmed().toString();
                ownerDepth = depth;
                definition = definitions.contains(id) ? nullptr : &definitions[id];
            } else if (name == u"w:num" && reader.hasAttribute(u"w:numId")) {
                const QString id = reader.attribute(u"w:numId").trimmed().toString();
                ownerDepth = depth;
                instance = instances.contains(id) ? nullptr : &instances[id];
            }
        } else if (definition && depth == ownerDepth + 1 && name == u"w:lvl") {
            if (const std::optional<int> ilvl = intAttribute(reader, u"w:ilvl")) {
                levelDepth = depth;
                level = *ilvl;
                formats = definition;
            }
        } else if (instance && depth == ownerDepth + 1 && name == u"w:abstractNumId") {
            if (instance->definition.isNull()) {
                instance->definition = reader.attribute(u"w:val").trimmed().toString();
            }
        } else if (instance && depth == ownerDepth + 1 && name == u"w:lvlOverride") {
            if (const std::optional<int> ilvl = intAttribute(reader, u"w:ilvl")) {
                overrideDepth = depth;
                level = *ilvl;
            }
        } else if (instance && overrideDepth && depth == overrideDepth + 1 && name == u"w:lvl") {
            levelDepth = depth;
            formats = &instance->overrides;
        } else if (formats && depth == levelDepth + 1 && name == u"w:numFmt") {
            if (!formats->contains(level)) {
                formats->insert(level, reader.attribute(u"w:val").trimmed().toString());
            }
        }
    }
    QHash<QString, QSet<int>> bullets;
    for (auto it = instances.cbegin(); it != instances.cend(); ++it) {
        const LevelFormats defined = definitions.value(it->definition);
        QSet<int> levels;
        for (auto format = defined.cbegin(); format != defined.cend(); ++format) {
            if (!it->overrides.contains(format.key()) && isBulletFormat(format.value())) {
                levels.insert(format.key());
            }
        }
        for (auto format = it->overrides.cbegin(); format != it->overrides.cend(); ++format) {
            if (isBulletFormat(format.value())) {
                levels.insert(format.key());
            }
        }
        if (!levels.isEmpty()) {
            bullets.insert(it.key(), levels);
        }
    }
    return bullets;
}

Script scriptOf(QStringView value)
{
    if (value == u"superscript") {
        return Script::Super;
    }
    if (value == u"subscript") {
        return Script::Sub;
    }
    return Script::Normal;
}

// The walk over the main part. Elements that matter are kept on a stack of frames; a frame
// looks only at its own paragraph (the innermost one open), so that what a text box holds
// is never given to the paragraph around it.
class ParagraphWalker
{
public:
    ParagraphWalker(const Document &document, int maxDepth)
        : m_reader(*document.mainPart, kDocumentPart, maxDepth)
        , m_document(document)
    {}

    QList<Paragraph> run()
    {
        while (m_reader.next()) {
            if (m_reader.isStartElement()) {
                start();
            } else if (m_reader.isEndElement()) {
                end();
            } else if (m_collecting && m_reader.isText()) {
                m_collected += m_reader.text();
            }
        }
        return std::move(m_paragraphs);
    }

private:
    enum class Tag : quint8 {
        Other,
        Paragraph,
        ParagraphProperties,
        Numbering,
        Run,
        RunProperties,
        Drawing,
        Math,
        RunMath, // a run child named "m": its "m:t" descendants are text
        Text,
        Alternatives, // "mc:AlternateContent"
        Branch,       // its branch that is read
        Table,        // "w:tbl"
    };
    struct Frame
    {
        Tag tag = Tag::Other;
        int run = -1;                // Run, RunProperties, Drawing, RunMath: the run
        qint64 contentBefore = 0;    // Alternatives: m_content when it began
        bool sawBold = false;        // RunProperties: "w:b" seen
        bool sawComplexBold = false; // RunProperties: "w:bCs" seen
        bool sawVertAlign = false;   // RunProperties: "w:vertAlign" seen
    };
    struct OpenParagraph
    {
        qsizetype index = 0;
        bool sawProperties = false;
        bool sawNumbering = false;
        bool sawLevel = false;
        bool sawNumberingId = false;
        bool numberingOff = false;
        QString numberingId; // "w:numId" of its numbering
        bool sawStyle = false;
        QString style; // "w:pStyle" of its properties
    };
    struct OpenRun
    {
        qsizetype firstPiece = 0;
        bool sawProperties = false;
        bool bold = false;
        Script script = Script::Normal;
        QList<QString> drawings;
        QList<QString> vml;
    };

    Paragraph &paragraph() { return m_paragraphs[m_open.back().index]; }

    // The nearest open frame with either tag inside the innermost paragraph, or null.
    const Frame *nearest(Tag tag, Tag orTag) const
    {
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->tag == Tag::Paragraph) {
                return nullptr;
            }
            if (it->tag == tag || it->tag == orTag) {
                return &*it;
            }
        }
        return nullptr;
    }

    void startText(Frame &frame)
    {
        frame.tag = Tag::Text;
        m_collecting = true;
        m_collected.clear();
    }

    void start()
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return;
        }
        Frame frame;
        if (m_collecting) {
            m_stack.push_back(frame); // inside a text element only text counts
            return;
        }
        const QStringView name = m_reader.qualifiedName();
        Frame *direct = m_stack.empty() ? nullptr : &m_stack.back();
        if (name == u"mc:AlternateContent") {
            frame.tag = Tag::Alternatives;
            frame.contentBefore = m_content;
        } else if (direct && direct->tag == Tag::Alternatives &&
                   (name == u"mc:Choice" || name == u"mc:Fallback")) {
            // One content written in several ways: a branch is read only while the ones
            // before it gave nothing (a new kind of chart gives its picture in the fallback).
            if (m_content != direct->contentBefore) {
                m_skipping = 1;
                return;
            }
            frame.tag = Tag::Branch;
        } else if (name == u"w:tbl") {
            frame.tag = Tag::Table;
            ++m_tables;
        } else if (name == u"w:p") {
            if (m_paragraphs.size() >= kMaxParagraphs) {
                throw docx::ReadFailure(tooManyParagraphs());
            }
            ++m_content;
            m_paragraphs.append(Paragraph());
            m_paragraphs.last().inTable = m_tables > 0;
            OpenParagraph open;
            open.index = qsizetype(m_paragraphs.size() - 1);
            m_open.push_back(open);
            frame.tag = Tag::Paragraph;
        } else if (!m_open.empty()) {
            // The content of a branch stands where the alternatives stand.
            Frame *parent = nullptr;
            for (auto it = m_stack.rbegin(); it != m_stack.rend() && !parent; ++it) {
                if (it->tag != Tag::Alternatives && it->tag != Tag::Branch) {
                    parent = &*it;
                }
            }
            startInParagraph(name, parent, frame);
        }
        m_stack.push_back(frame);
    }

    void startInParagraph(QStringView name, Frame *parent, Frame &frame)
    {
        OpenParagraph &open = m_open.back();
        const Tag parentTag = parent ? parent->tag : Tag::Other;
        if (name == u"a:blip") {
            const Frame *drawing = nearest(Tag::Drawing, Tag::Drawing);
            if (drawing && m_reader.hasAttribute(u"r:embed")) {
                m_runs[drawing->run].drawings.append(m_reader.attribute(u"r:embed").toString());
                ++m_content;
            }
        } else if (name == u"v:imagedata") {
            const Frame *run = nearest(Tag::Run, Tag::Run);
            if (run && m_reader.hasAttribute(u"r:id")) {
                m_runs[run->run].vml.append(m_reader.attribute(u"r:id").toString());
                ++m_content;
            }
        } else if (parentTag == Tag::Paragraph && name == u"w:pPr") {
            if (!open.sawProperties) {
                open.sawProperties = true;
                frame.tag = Tag::ParagraphProperties;
            }
        } else if (parentTag == Tag::ParagraphProperties && name == u"w:numPr") {
            if (!open.sawNumbering) {
                open.sawNumbering = true;
                frame.tag = Tag::Numbering;
            }
        } else if (parentTag == Tag::ParagraphProperties && name == u"w:pStyle") {
            if (!open.sawStyle) {
                open.sawStyle = true;
                open.style = m_reader.attribute(u"w:val").toString();
            }
        } else if (parentTag == Tag::Numbering && name == u"w:ilvl") {
            if (!open.sawLevel) {
                open.sawLevel = true;
                paragraph().level = levelValue(m_reader);
            }
        } else if (parentTag == Tag::Numbering && name == u"w:numId") {
            if (!open.sawNumberingId) {
                open.sawNumberingId = true;
                open.numberingOff = m_reader.attribute(u"w:val") == u"0";
                open.numberingId = m_reader.attribute(u"w:val").trimmed().toString();
            }
        } else if (name == u"w:r") {
            OpenRun run;
            run.firstPiece = paragraph().pieces.size();
            m_runs.push_back(run);
            frame.tag = Tag::Run;
            frame.run = int(m_runs.size() - 1);
        } else if (parentTag == Tag::Run) {
            startRunChild(name, *parent, frame);
        } else if (parentTag == Tag::RunProperties && (name == u"w:b" || name == u"w:bCs")) {
            bool &seen = name == u"w:b" ? parent->sawBold : parent->sawComplexBold;
            if (!seen) {
                seen = true;
                if (isOn(m_reader.attribute(u"w:val"))) {
                    m_runs[parent->run].bold = true;
                }
            }
        } else if (parentTag == Tag::RunProperties && name == u"w:vertAlign") {
            if (!parent->sawVertAlign) {
                parent->sawVertAlign = true;
                m_runs[parent->run].script = scriptOf(m_reader.attribute(u"w:val"));
            }
        } else if (name == u"m:oMath") {
            frame.tag = Tag::Math;
        } else if (name == u"m:t") {
            if (nearest(Tag::Math, Tag::RunMath)) {
                startText(frame);
            }
        }
    }

    void startRunChild(QStringView name, Frame &run, Frame &frame)
    {
        const QStringView local = m_reader.localName();
        if (name == u"w:rPr") {
            if (!m_runs[run.run].sawProperties) {
                m_runs[run.run].sawProperties = true;
                frame.tag = Tag::RunProperties;
                frame.run = run.run;
            }
        } else if (local == u"t") {
            startText(frame);
        } else if (local == u"br" || local == u"cr") {
            paragraph().pieces.append({true, {}, false});
            ++m_content;
        } else if (local == u"m") {
            frame.tag = Tag::RunMath;
            frame.run = run.run;
        } else if (name == u"w:drawing") {
            frame.tag = Tag::Drawing;
            frame.run = run.run;
        }
    }

    void end()
    {
        if (m_skipping > 0) {
            --m_skipping;
            return;
        }
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        switch (frame.tag) {
        case Tag::Table:
            --m_tables;
            break;
        case Tag::Text:
            // Elements inside a text element are never Text frames themselves.
            m_collecting = false;
            if (!m_collected.isEmpty()) {
                paragraph().pieces.append({false, m_collected, false});
                ++m_content;
            }
            break;
        case Tag::Run: {
            OpenRun &run = m_runs.back();
            Paragraph &p = paragraph();
            for (qsizetype i = run.firstPiece; i < p.pieces.size(); ++i) {
                if (!p.pieces[i].isBreak) {
                    p.pieces[i].bold = run.bold;
                    p.pieces[i].script = run.script;
                }
            }
            for (const QString &id : run.drawings) {
                p.images.append({id, false});
            }
            for (const QString &id : run.vml) {
                p.images.append({id, true});
            }
            m_runs.pop_back();
            break;
        }
        case Tag::Paragraph: {
            const OpenParagraph &open = m_open.back();
            Paragraph &p = paragraph();
            const QString &style = open.sawStyle ? open.style : m_document.defaultParagraphStyle;
            const StyleNumbering styled = m_document.styleNumbering.value(style);
            QString numberingId = styled.numberingId;
            if (open.sawNumbering) {
                p.isNumbered = !open.numberingOff;
                if (open.sawNumberingId) {
                    numberingId = open.numberingId;
                }
            } else {
                // Without numbering of its own a paragraph is numbered as its style is.
                p.isNumbered = styled.isNumbered;
                p.level = styled.level;
            }
            p.isBulleted = p.isNumbered &&
                           m_document.bulletLevels.value(numberingId).contains(p.level.value_or(0));
            if (p.isNumbered) {
                p.numberingId = numberingId;
            }
            m_open.pop_back();
            break;
        }
        default:
            break;
        }
    }

    docx::XmlReader m_reader;
    const Document &m_document;
    std::vector<Frame> m_stack;
    QList<Paragraph> m_paragraphs;
    std::vector<OpenParagraph> m_open;
    std::vector<OpenRun> m_runs;
    int m_skipping = 0;        // elements open inside a branch that is not read
    int m_tables = 0;          // tables open around the element being read
    qint64 m_content = 0;      // paragraphs, text pieces, breaks and pictures met so far
    bool m_collecting = false; // inside a text element: its text is being collected
    QString m_collected;
};

} // namespace

docx::ReadError tooManyParagraphs()
{
    return {docx::ReadError::Kind::TooLarge,
            QStringLiteral("This document has more paragraphs than an exam can hold (at most "
                           "%1). Split it into smaller documents.")
                .arg(kMaxParagraphs),
            QStringLiteral("more than %1 paragraphs").arg(kMaxParagraphs)};
}

docx::ReadError tooManyQuestions()
{
    return {docx::ReadError::Kind::TooLarge,
            QStringLiteral("This document has more questions than an exam can hold (at most "
                           "%1). Split it into smaller documents.")
                .arg(kMaxQuestions),
            QStringLiteral("more than %1 questions").arg(kMaxQuestions)};
}

Document readDocument(docx::Package &package)
{
    Document document;
    const docx::Limits &limits = package.limits();
    const std::optional<QByteArray> main = package.file(kDocumentPart, limits.documentPart);
    if (!main || main->isEmpty()) {
        return document;
    }
    document.mainPart = main;
    const std::optional<QByteArray> rels = package.file(kRelationshipsPart, limits.relationships);
    if (rels && !rels->isEmpty()) {
        document.imageTargets = readImageTargets(*rels, limits.elementDepth);
    }
    const std::optional<QByteArray> styles = package.file(kStylesPart, limits.styles);
    if (styles && !styles->isEmpty()) {
        const OwnStyles own = readOwnStyles(*styles, limits.elementDepth);
        document.styleNumbering = resolveStyleNumbering(own);
        document.defaultParagraphStyle = own.defaultStyle;
    }
    const std::optional<QByteArray> numbering = package.file(kNumberingPart, limits.numbering);
    if (numbering && !numbering->isEmpty()) {
        document.bulletLevels = readBulletLevels(*numbering, limits.elementDepth);
    }
    return document;
}

QList<Paragraph> readParagraphs(const Document &document, int maxDepth)
{
    if (!document.mainPart) {
        return {};
    }
    return ParagraphWalker(document, maxDepth).run();
}

std::optional<QByteArray> firstImage(docx::Package &package, const Document &document,
                                     const QList<ImageRef> &refs, bool includeVml)
{
    for (const ImageRef &ref : refs) {
        if (ref.vml && !includeVml) {
            continue;
        }
        const auto target = document.imageTargets.constFind(ref.id);
        if (target == document.imageTargets.constEnd()) {
            continue;
        }
        std::optional<QByteArray> bytes = package.file(*target, package.limits().image);
        if (bytes && !bytes->isEmpty()) {
            return bytes;
        }
    }
    return std::nullopt;
}

void ScriptedText::append(const QString &more, Script script)
{
    text += more;
    scripts += QByteArray(more.size(), char(script));
}

void ScriptedText::append(const ScriptedText &more)
{
    text += more.text;
    scripts += more.scripts;
}

ScriptedText ScriptedText::mid(qsizetype position, qsizetype length) const
{
    return {text.mid(position, length), scripts.mid(position, length)};
}

ScriptedText ScriptedText::trimmed() const
{
    const qsizetype lead = text.size() - ecmaTrimStart(text).size();
    const qsizetype kept = ecmaTrim(text).size();
    return mid(lead, kept);
}

ScriptedText ScriptedText::joined(const QList<ScriptedText> &parts, QChar separator)
{
    ScriptedText whole;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            whole.append(QString(separator));
        }
        whole.append(parts[i]);
    }
    return whole;
}

QString scriptedTextDelta(const ScriptedText &text)
{
    if (!text.scripts.contains(char(Script::Super)) && !text.scripts.contains(char(Script::Sub))) {
        return plainTextDelta(text.text);
    }
    // The editor's own marks: superscript and subscript text carries "sup" or "sub".
    static const QJsonObject superscript{{QStringLiteral("sup"), QStringLiteral("sup")}};
    static const QJsonObject subscript{{QStringLiteral("sub"), QStringLiteral("sub")}};
    richtext::Delta delta;
    qsizetype start = 0;
    while (start < text.text.size()) {
        const char script = text.scripts.at(start);
        qsizetype end = start + 1;
        while (end < text.text.size() && text.scripts.at(end) == script) {
            ++end;
        }
        const QString stretch = text.text.mid(start, end - start);
        if (script == char(Script::Super)) {
            delta.insert(stretch, superscript);
        } else if (script == char(Script::Sub)) {
            delta.insert(stretch, subscript);
        } else {
            delta.insert(stretch);
        }
        start = end;
    }
    delta.insert(QStringLiteral("\n\n"));
    return delta.toJson();
}

QString plainTextDelta(const QString &text)
{
    // The text and its line break inserted at the start of an empty document, whose own line
    // break follows: one insert, written as Delta::toJson writes it.
    return QStringLiteral("[{\"insert\":") + richtext::json::quote(text + u"\n\n") +
           QStringLiteral("}]");
}

} // namespace DocxReading
