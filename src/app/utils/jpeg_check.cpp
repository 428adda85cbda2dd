#include "utils/jpeg_check.h"

#include "core/shared_library.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// The functions of libjpeg that the check uses, each with the type jpeglib.h declares.
struct JpegLibrary
{
    decltype(&::jpeg_std_error) jpeg_std_error = nullptr;
    decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress = nullptr;
    decltype(&::jpeg_mem_src) jpeg_mem_src = nullptr;
    decltype(&::jpeg_read_header) jpeg_read_header = nullptr;
    decltype(&::jpeg_start_decompress) jpeg_start_decompress = nullptr;
    decltype(&::jpeg_read_scanlines) jpeg_read_scanlines = nullptr;
    decltype(&::jpeg_finish_decompress) jpeg_finish_decompress = nullptr;
    decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress = nullptr;
};

void resolveJpeg(SharedLibrary &library, JpegLibrary &jpeg)
{
#define TUNDRO_RESOLVE(name) library.resolve(jpeg.name, #name)
    TUNDRO_RESOLVE(jpeg_std_error);
    TUNDRO_RESOLVE(jpeg_CreateDecompress);
    TUNDRO_RESOLVE(jpeg_mem_src);
    TUNDRO_RESOLVE(jpeg_read_header);
    TUNDRO_RESOLVE(jpeg_start_decompress);
    TUNDRO_RESOLVE(jpeg_read_scanlines);
    TUNDRO_RESOLVE(jpeg_finish_decompress);
    TUNDRO_RESOLVE(jpeg_destroy_decompress);
#undef TUNDRO_RESOLVE
}

const JpegLibrary *jpegLibrary(QString *error)
{
    static const LibraryFunctions<JpegLibrary> loaded =
        loadLibraryFunctions<JpegLibrary>(TUNDRO_LIBJPEG_SONAME, resolveJpeg);
    return loaded.tableOr(error);
}

// libjpeg's error manager, with where an error jumps back to and what the warnings said.
struct Reporting
{
    jpeg_error_mgr manager; // first: libjpeg sees only this part
    std::jmp_buf back;
    bool cutShort = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr info)
{
    auto *reporting = reinterpret_cast<Reporting *>(info->err);
    reporting->manager.format_message(info, reporting->message);
    std::longjmp(reporting->back, 1);
}

void onMessage(j_common_ptr info, int level)
{
    // A warning (level -1) that the data ended: libjpeg went on with an end of its own.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<Reporting *>(info->err)->cutShort = true;
    }
}

// Reads the whole stream at an eighth of its size. Nothing in this frame has a destructor: an
// error jumps back into it. True when libjpeg read it through (perhaps with a warning).
bool readThrough(const JpegLibrary &jpeg, jpeg_decompress_struct &info, Reporting &reporting,
                 const unsigned char *data, unsigned long size)
{
    if (setjmp(reporting.back) != 0) {
        return false;
    }
    jpeg.jpeg_mem_src(&info, data, size);
    jpeg.jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg.jpeg_start_decompress(&info);
    const JDIMENSION stride = info.output_width * JDIMENSION(info.output_components);
    JSAMPARRAY row =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, stride, 1);
    while (info.output_scanline < info.output_height) {
        jpeg.jpeg_read_scanlines(&info, row, 1);
    }
    jpeg.jpeg_finish_decompress(&info);
    return true;
}

} // namespace

JpegCheck checkJpegStream(QByteArrayView bytes)
{
    QString unloaded;
    const JpegLibrary *jpeg = jpegLibrary(&unloaded);
    if (!jpeg) {
        return {JpegStream::Unchecked, unloaded};
    }
    jpeg_decompress_struct info{};
    Reporting reporting{};
    info.err = jpeg->jpeg_std_error(&reporting.manager);
    reporting.manager.error_exit = onError;
    reporting.manager.emit_message = onMessage;
    jpeg->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    const bool read =
        readThrough(*jpeg, info, reporting, reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()));
    jpeg->jpeg_destroy_decompress(&info);
    if (!read) {
        return {JpegStream::Damaged, QString::fromLocal8Bit(reporting.message)};
    }
    return {reporting.cutShort ? JpegStream::CutShort : JpegStream::Whole, {}};
}
