#include "package.h"

#include <zip.h>

#include <algorithm>

namespace docx {

namespace {

constexpr qint64 kChunk = 64 * 1024;

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

Package::Package(QByteArray bytes, Limits limits)
    : m_bytes(std::move(bytes))
    , m_limits(limits)
{
    if (m_bytes.size() > m_limits.input) {
        throw ReadFailure(ReadError::tooLarge(
            QStringLiteral("the package has %1 bytes, over the limit").arg(m_bytes.size())));
    }
    if (m_bytes.isEmpty()) {
        // libzip reads no bytes as an empty archive; an empty file is no Word document.
        throw ReadFailure(ReadError::unreadable(QStringLiteral("the file is empty")));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source) {
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_source_free(source);
        }
    }
    if (!m_zip) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw ReadFailure(ReadError::unreadable(QStringLiteral("not a ZIP archive: ") + text));
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
    if (entries < 0 || entries > m_limits.entries) {
        zip_discard(m_zip);
        m_zip = nullptr;
        throw ReadFailure(ReadError::tooLarge(
            QStringLiteral("the archive has %1 entries, over the limit").arg(entries)));
    }
}

Package::~Package()
{
    if (m_zip) {
        zip_discard(m_zip);
    }
}

std::optional<QByteArray> Package::file(const QString &name, qint64 maxSize)
{
    if (const auto it = m_inflated.constFind(name); it != m_inflated.constEnd()) {
        if (it->size() > maxSize) {
            throw ReadFailure(ReadError::tooLarge(name + QStringLiteral(" is over its limit")));
        }
        return *it;
    }
    if (name.isEmpty() || name.endsWith(u'/')) {
        return std::nullopt;
    }
    const QByteArray encoded = name.toUtf8();
    if (encoded.contains('\0')) {
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_zip, encoded.constData(), 0);
    if (index < 0) {
        return std::nullopt;
    }
    QByteArray bytes = inflate(index, name, maxSize);
    m_inflated.insert(name, bytes);
    return bytes;
}

QByteArray Package::inflate(qint64 index, const QString &name, qint64 maxSize)
{
    zip_file_t *entry = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!entry) {
        throw ReadFailure(ReadError::unreadable(name + QStringLiteral(" cannot be opened: ") +
                                                zipErrorText(zip_get_error(m_zip))));
    }
    QByteArray bytes;
    QString failure;
    bool tooLarge = false;
    if (m_chunk.isEmpty()) {
        m_chunk.resize(kChunk);
    }
    for (;;) {
        // One chunk at a time and never more than one byte past a limit, whatever the archive
        // declares.
        const qint64 room =
            std::min(maxSize, m_limits.inflatedTotal - m_inflatedTotal) - bytes.size();
        const qint64 want = std::clamp<qint64>(room + 1, 1, kChunk);
        const zip_int64_t read = zip_fread(entry, m_chunk.data(), zip_uint64_t(want));
        if (read < 0) {
            failure =
                name + QStringLiteral(" is damaged: ") + zipErrorText(zip_file_get_error(entry));
            break;
        }
        if (read == 0) {
            break;
        }
        if (read > room) {
            tooLarge = true;
            failure = name + QStringLiteral(" inflates past its limit");
            break;
        }
        bytes.append(m_chunk.constData(), read);
    }
    zip_fclose(entry);
    if (!failure.isEmpty()) {
        throw ReadFailure(tooLarge ? ReadError::tooLarge(failure) : ReadError::unreadable(failure));
    }
    m_inflatedTotal += bytes.size();
    return bytes;
}

} // namespace docx
