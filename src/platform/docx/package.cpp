/*
 * Reads a ZIP archive held in memory through libzip functions looked up at run time. The
 * constructor checks the size, gets the function table, opens the archive over m_bytes and checks
 * the number of entries. After that, file() finds an entry by name, has inflate() unpack it and
 * caches the result. Unpacked bytes count towards one total for the package, so the room left for
 * an entry depends on those read before it.
 */
#include "package.h"

#include "core/shared_library.h"

#include <zip.h>

#include <algorithm>

namespace docx {

// The functions of libzip that a package uses, taken from the library when the first package is
// read. Each entry has the type and the name of the function that zip.h declares.
struct ZipLibrary
{
    // decltype does not evaluate its operand, so naming the function here creates no link-time
    // reference to libzip.
    decltype(&::zip_error_init) zip_error_init = nullptr;
    decltype(&::zip_error_fini) zip_error_fini = nullptr;
    decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create = nullptr;
    decltype(&::zip_source_free) zip_source_free = nullptr;
    decltype(&::zip_open_from_source) zip_open_from_source = nullptr;
    decltype(&::zip_get_num_entries) zip_get_num_entries = nullptr;
    decltype(&::zip_get_error) zip_get_error = nullptr;
    decltype(&::zip_discard) zip_discard = nullptr;
    decltype(&::zip_name_locate) zip_name_locate = nullptr;
    decltype(&::zip_fopen_index) zip_fopen_index = nullptr;
    decltype(&::zip_fread) zip_fread = nullptr;
    decltype(&::zip_fclose) zip_fclose = nullptr;
    decltype(&::zip_file_get_error) zip_file_get_error = nullptr;
};

namespace {

constexpr qint64 kChunk = 64 * 1024;

void resolveZip(SharedLibrary &library, ZipLibrary &zip)
{
// The member's name doubles as the symbol looked up, so the two must be spelled alike. A member
// added to ZipLibrary needs a line below as well, or it stays null.
#define TUNDRO_RESOLVE(name) library.resolve(zip.name, #name)
    TUNDRO_RESOLVE(zip_error_init);
    TUNDRO_RESOLVE(zip_error_fini);
    TUNDRO_RESOLVE(zip_error_strerror);
    TUNDRO_RESOLVE(zip_source_buffer_create);
    TUNDRO_RESOLVE(zip_source_free);
    TUNDRO_RESOLVE(zip_open_from_source);
    TUNDRO_RESOLVE(zip_get_num_entries);
    TUNDRO_RESOLVE(zip_get_error);
    TUNDRO_RESOLVE(zip_discard);
    TUNDRO_RESOLVE(zip_name_locate);
    TUNDRO_RESOLVE(zip_fopen_index);
    TUNDRO_RESOLVE(zip_fread);
    TUNDRO_RESOLVE(zip_fclose);
    TUNDRO_RESOLVE(zip_file_get_error);
#undef TUNDRO_RESOLVE
}

// Loaded by the first package on any thread and kept for the process; null when libzip or one
// of its functions cannot be loaded, and then error says why.
const ZipLibrary *zipLibrary(QString *error)
{
    // The load is tried once per process; a failed one is not repeated for later packages.
    static const LibraryFunctions<ZipLibrary> loaded =
        loadLibraryFunctions<ZipLibrary>(TUNDRO_LIBZIP_SONAME, resolveZip);
    return loaded.tableOr(error);
}

QString zipErrorText(const ZipLibrary &lib, zip_error_t *error)
{
    return QString::fromUtf8(lib.zip_error_strerror(error));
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
    QString unloaded;
    m_lib = zipLibrary(&unloaded);
    if (!m_lib) {
        throw ReadFailure(ReadError::readerUnavailable(unloaded));
    }
    const ZipLibrary &lib = *m_lib;
    zip_error_t error;
    lib.zip_error_init(&error);
    // The 0 leaves ownership of the buffer with m_bytes. libzip reads from it in place, so m_bytes
    // must not change while the archive is open.
    zip_source_t *source =
        lib.zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source) {
        m_zip = lib.zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip) {
            // A successful open hands the source to the archive; after a failed one it is still
            // ours to free.
            lib.zip_source_free(source);
        }
    }
    if (!m_zip) {
        // Copied before zip_error_fini(), which frees the string the error holds.
        const QString text = zipErrorText(lib, &error);
        lib.zip_error_fini(&error);
        throw ReadFailure(ReadError::unreadable(QStringLiteral("not a ZIP archive: ") + text));
    }
    lib.zip_error_fini(&error);
    const zip_int64_t entries = lib.zip_get_num_entries(m_zip, 0);
    if (entries < 0 || entries > m_limits.entries) {
        // The destructor does not run when the constructor throws, so the archive is released
        // here.
        lib.zip_discard(m_zip);
        m_zip = nullptr;
        throw ReadFailure(ReadError::tooLarge(
            QStringLiteral("the archive has %1 entries, over the limit").arg(entries)));
    }
}

Package::~Package()
{
    if (m_zip) {
        m_lib->zip_discard(m_zip);
    }
}

std::optional<QByteArray> Package::file(const QString &name, qint64 maxSize)
{
    // A cached entry still has to meet this caller's limit: 5 MiB first read under a limit of 8
    // MiB is refused to a caller that allows 4 MiB.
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
    // libzip takes a C string, so a name with a zero character inside would be cut there and could
    // match another, shorter entry.
    if (encoded.contains('\0')) {
        return std::nullopt;
    }
    const zip_int64_t index = m_lib->zip_name_locate(m_zip, encoded.constData(), 0);
    if (index < 0) {
        return std::nullopt;
    }
    // If this throws, nothing is cached, and the next request for the name inflates it again.
    QByteArray bytes = inflate(index, name, maxSize);
    m_inflated.insert(name, bytes);
    return bytes;
}

QByteArray Package::inflate(qint64 index, const QString &name, qint64 maxSize)
{
    const ZipLibrary &lib = *m_lib;
    zip_file_t *entry = lib.zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!entry) {
        throw ReadFailure(ReadError::unreadable(name + QStringLiteral(" cannot be opened: ") +
                                                zipErrorText(lib, lib.zip_get_error(m_zip))));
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
        // The extra byte tells an entry that just fits from one that is too long. With room at
        // 100, want is 101; a read of 100 is kept and leaves room at 0. Then want is 1, and the
        // read gives either 0, the end, or 1, which is over the limit.
        const qint64 want = std::clamp<qint64>(room + 1, 1, kChunk);
        const zip_int64_t read = lib.zip_fread(entry, m_chunk.data(), zip_uint64_t(want));
        if (read < 0) {
            failure = name + QStringLiteral(" is damaged: ") +
                      zipErrorText(lib, lib.zip_file_get_error(entry));
            break;
        }
        // Only a read of 0 ends the entry; a short read just goes round again.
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
    // Failures are thrown after this call so that the entry is closed first. Their text is made in
    // the loop, because the entry's error is gone once it is closed.
    lib.zip_fclose(entry);
    if (!failure.isEmpty()) {
        throw ReadFailure(tooLarge ? ReadError::tooLarge(failure) : ReadError::unreadable(failure));
    }
    // Added once, after the loop, because room already subtracts bytes.size() while the entry
    // grows. With 250 of 256 MiB used, the next entry gets 6 MiB even if maxSize is 16 MiB.
    m_inflatedTotal += bytes.size();
    return bytes;
}

} // namespace docx
