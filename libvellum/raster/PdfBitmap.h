#ifndef VELLUM_RASTER_PDFBITMAP_H
#define VELLUM_RASTER_PDFBITMAP_H

#include <stdint.h>

// A caller-owned picture of 0xAARRGGBB words (colour not premultiplied), width words per row,
// rows top to bottom without gaps. Devices paint into it and never free it.
struct CPdfBitmap {
    uint32_t* pixels;
    int width;
    int height;
};

#endif
