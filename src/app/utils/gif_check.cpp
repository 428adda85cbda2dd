#include "utils/gif_check.h"

#include "utils/raster_image.h"

#include "core/shared_library.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The functions of giflib that the check uses, each with the type gif_lib.h declares.
struct GifLibrary
{
    decltype(&::DGifOpen) DGifOpen = nullptr;
    decltype(&::DGifGetRecordType) DGifGetRecordType = nullptr;
    decltype(&::DGifGetImageDesc) DGifGetImageDesc = nullptr;
    decltype(&::DGifGetLine) DGifGetLine = nullptr;
    decltype(&::DGifGetExtension) DGifGetExtension = nullptr;
    decltype(&::DGifGetExtensionNext) DGifGetExtensionNext = nullptr;
    decltype(&::DGifCloseFile) DGifCloseFile = nullptr;
    decltype(&::GifErrorString) GifErrorString = nullptr;
};

void resolveGif(SharedLibrary &library, GifLibrary &gif)
{
#define TUNDRO_RESOLVE(name) library.resolve(gif.name, #name)
    TUNDRO_RESOLVE(DGifOpen);
    TUNDRO_RESOLVE(DGifGetRecordType);
    TUNDRO_RESOLVE(DGifGetImageDesc);
    TUNDRO_RESOLVE(DGifGetLine);
    TUNDRO_RESOLVE(DGifGetExtension);
    TUNDRO_RESOLVE(DGifGetExtensionNext);
    TUNDRO_RESOLVE(DGifCloseFile);
    TUNDRO_RESOLVE(GifErrorString);
#undef TUNDRO_RESOLVE
}

const GifLibrary *gifLibrary(QString *error)
{
    static const LibraryFunctions<GifLibrary> loaded =
        loadLibraryFunctions<GifLibrary>(TUNDRO_LIBGIF_SONAME, resolveGif);
    return loaded.tableOr(error);
}

// The bytes giflib reads from, and how far it has read.
struct Source
{
    QByteArrayView bytes;
    qsizetype at = 0;
};

// giflib's reader: gives what is left of the bytes, up to wanted; fewer than wanted tells
// giflib that the data ended.
int readSource(GifFileType *file, GifByteType *into, int wanted)
{
    auto *source = static_cast<Source *>(file->UserData);
    const qsizetype given = std::min<qsizetype>(wanted, source->bytes.size() - source->at);
    if (given <= 0) {
        return 0;
    }
    std::memcpy(into, source->bytes.data() + source->at, size_t(given));
    source->at += given;
    return int(given);
}

// Reads every record up to the trailer: each frame's lines into one row, each extension's
// blocks. giflib's error code when a step fails, D_GIF_SUCCEEDED once the trailer is read.
int readThrough(const GifLibrary &gif, GifFileType *file)
{
    std::vector<GifPixelType> row;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (gif.DGifGetRecordType(file, &record) == GIF_ERROR) {
            return file->Error;
        }
        switch (record) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (gif.DGifGetImageDesc(file) == GIF_ERROR) {
                return file->Error;
            }
            const GifImageDesc &frame = file->Image;
            // A frame may claim more than the picture's own size: held to the same limits.
            if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > kMaxPictureSide ||
                frame.Height > kMaxPictureSide ||
                qint64(frame.Width) * frame.Height > kMaxPicturePixels) {
                return D_GIF_ERR_IMAGE_DEFECT;
            }
            row.resize(size_t(frame.Width));
            for (int line = 0; line < frame.Height; ++line) {
                if (gif.DGifGetLine(file, row.data(), frame.Width) == GIF_ERROR) {
                    return file->Error;
                }
            }
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType *block = nullptr;
            if (gif.DGifGetExtension(file, &code, &block) == GIF_ERROR) {
                return file->Error;
            }
            while (block != nullptr) {
                if (gif.DGifGetExtensionNext(file, &block) == GIF_ERROR) {
                    return file->Error;
                }
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
            return D_GIF_SUCCEEDED;
        default:
            return D_GIF_ERR_WRONG_RECORD;
        }
    }
}

} // namespace

GifCheck checkGifStream(QByteArrayView bytes)
{
    QString unloaded;
    const GifLibrary *gif = gifLibrary(&unloaded);
    if (!gif) {
        return {GifStream::Unchecked, unloaded};
    }
    Source source{bytes};
    int error = D_GIF_SUCCEEDED;
    GifFileType *file = gif->DGifOpen(&source, readSource, &error);
    if (!file) {
        return {error == D_GIF_ERR_READ_FAILED ? GifStream::CutShort : GifStream::Damaged,
                QString::fromUtf8(gif->GifErrorString(error))};
    }
    error = readThrough(*gif, file);
    int closeError = D_GIF_SUCCEEDED;
    gif->DGifCloseFile(file, &closeError);
    if (error == D_GIF_SUCCEEDED) {
        return {GifStream::Whole, {}};
    }
    // Data that ends early shows in giflib as a read that failed, or, inside a frame's
    // compressed lines, as a frame whose data ended too soon.
    const bool cutShort = error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON;
    return {cutShort ? GifStream::CutShort : GifStream::Damaged,
            QString::fromUtf8(gif->GifErrorString(error))};
}
