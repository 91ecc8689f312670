#ifndef VELLUM_RASTER_PDFBLEND_H
#define VELLUM_RASTER_PDFBLEND_H

// Separable blend functions, on the 0..255 scale in truncating integer arithmetic.
// Bitmap form (source channel, source alpha, backdrop channel, backdrop alpha, result alpha):
// the finished result channel. Group form (..., shape instead of result alpha): the source's
// weighted contribution on the 255 x 255 scale, completed and divided by the compositor.
typedef int (*PdfSeparableBlend)(int nCs, int nAs, int nCb, int nAb, int nLast);
// Non-separable blend of a source and a backdrop colour into the blended colour.
typedef void (*PdfNonSeparableBlend)(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG,
                                     int* pB);

// The union of two alphas, a + b - a x b / 255, at most 255.
inline int PdfUnionAlpha(int a, int b)
{
    int u = a + b - a * b / 255;
    return u > 255 ? 255 : u;
}

// Cb + (Cs - Cb) x As / Ar; the backdrop alpha is not used.
int PdfBlendNormal(int nCs, int nAs, int nCb, int nAb, int nAr);
// 255 x As x Cs + (S - As) x Ab x Cb.
int PdfBlendNormalGroup(int nCs, int nAs, int nCb, int nAb, int nShape);

#endif
