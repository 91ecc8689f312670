#ifndef VELLUM_RASTER_PDFBITMAP_H
#define VELLUM_RASTER_PDFBITMAP_H

#include <stdint.h>

class CPdfDocument;

// A caller-owned picture of 0xAARRGGBB words (colour not premultiplied), width words per row,
// rows top to bottom without gaps. Devices paint into it and never free it.
struct CPdfBitmap {
    uint32_t* pixels;
    int width;
    int height;

    // The picture composited over white, 3 bytes a pixel (red, green, blue), rows top to bottom.
    void ToRGBOverWhite(unsigned char* pRGB) const;
    // Stores the picture over white as an 8-bit RGB image XObject in the document's pending
    // update; its number and generation.
    int WriteImageXObject(CPdfDocument* pDocument, uint32_t* pNumber, uint32_t* pGeneration) const;
};

#endif
