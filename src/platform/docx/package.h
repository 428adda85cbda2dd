#pragma once

#include "docx/read_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

struct zip;

namespace docx {

struct ZipLibrary;

// How much one read of a package may take. Sizes are counted while inflating, never taken
// from what the archive declares.
struct Limits
{
    qint64 input = qint64(64) << 20;          // the package's own bytes
    qint64 entries = 10000;                   // entries in the archive
    qint64 documentPart = qint64(64) << 20;   // word/document.xml, inflated
    qint64 relationships = qint64(4) << 20;   // word/_rels/document.xml.rels, inflated
    qint64 styles = qint64(8) << 20;          // word/styles.xml, inflated
    qint64 numbering = qint64(8) << 20;       // word/numbering.xml, inflated
    qint64 image = qint64(16) << 20;          // each image, inflated
    qint64 inflatedTotal = qint64(256) << 20; // everything inflated from one package
    int elementDepth = 256;                   // nesting of XML elements
};

// A .docx package (a ZIP archive) read from memory. Entries are looked up by their exact name
// and inflated at most once; every caller naming an entry again shares its bytes. The archive is
// read with libzip, loaded when the first package is read.
class Package
{
public:
    // Throws ReadFailure when the bytes are empty, over the input limit, not a ZIP archive, or
    // hold more entries than the limit, or when libzip cannot be loaded.
    explicit Package(QByteArray bytes, Limits limits = {});
    ~Package();
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    const Limits &limits() const { return m_limits; }

    // The inflated bytes of the file entry named exactly `name`; nullopt when there is no
    // such file (directory entries never match). Throws ReadFailure when the entry is damaged
    // or inflates past maxSize or past the package's total.
    std::optional<QByteArray> file(const QString &name, qint64 maxSize);

private:
    QByteArray inflate(qint64 index, const QString &name, qint64 maxSize);

    QByteArray m_bytes;
    Limits m_limits;
    const ZipLibrary *m_lib = nullptr;
    zip *m_zip = nullptr;
    QHash<QString, QByteArray> m_inflated;
    QByteArray m_chunk; // what each read from an entry lands in
    qint64 m_inflatedTotal = 0;
};

} // namespace docx
