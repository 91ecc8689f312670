#ifndef VELLUM_TESTS_FILTERS_JPEGREFERENCE_H
#define VELLUM_TESTS_FILTERS_JPEGREFERENCE_H

// libjpeg used directly, from memory, with its default settings: the reference the DCT filter
// is compared with where djpeg cannot show the rows (CMYK) and the baseline of its benchmark.

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include <vector>

namespace faxdct {

struct JpegReferenceError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void JpegReferenceExit(j_common_ptr cinfo)
{
    longjmp(((JpegReferenceError*)cinfo->err)->jump, 1);
}

// Decodes a whole JPEG into the storage that `storage(bytes)` returns; false on a libjpeg
// error.
template <typename Storage>
bool JpegReferenceDecode(const std::vector<unsigned char>& jpeg, Storage storage, int* components)
{
    jpeg_decompress_struct cinfo;
    JpegReferenceError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegReferenceExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    size_t rowBytes = (size_t)cinfo.output_width * (size_t)cinfo.output_components;
    unsigned char* rows = storage(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rows + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    *components = cinfo.output_components;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

inline bool JpegReferenceDecode(const std::vector<unsigned char>& jpeg, std::vector<unsigned char>* rows,
                                int* components)
{
    return JpegReferenceDecode(
        jpeg,
        [rows](size_t bytes) {
            rows->resize(bytes);
            return rows->data();
        },
        components);
}

}  // namespace faxdct

#endif
