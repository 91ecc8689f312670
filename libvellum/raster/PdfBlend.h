#ifndef VELLUM_RASTER_PDFBLEND_H
#define VELLUM_RASTER_PDFBLEND_H

#include <stdint.h>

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

// Entry x: round(sqrt(255 x)) - x, the soft-light curve above the diagonal, for backdrops 64..255.
extern const int32_t (&PdfSoftLightRootTable)[256];

// Cb + (Cs - Cb) x As / Ar; the backdrop alpha is not used.
int PdfBlendNormal(int nCs, int nAs, int nCb, int nAb, int nAr);
// 255 x As x Cs + (S - As) x Ab x Cb.
int PdfBlendNormalGroup(int nCs, int nAs, int nCb, int nAb, int nShape);

int PdfBlendMultiply(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendMultiplyGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendScreen(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendScreenGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendDarken(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendDarkenGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendHardLight(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendHardLightGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendSoftLight(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendSoftLightGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendOverlay(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendOverlayGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendLighten(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendLightenGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendColorDodge(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendColorDodgeGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendColorBurn(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendColorBurnGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendDifference(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendDifferenceGroup(int nCs, int nAs, int nCb, int nAb, int nShape);
int PdfBlendExclusion(int nCs, int nAs, int nCb, int nAb, int nAr);
int PdfBlendExclusionGroup(int nCs, int nAs, int nCb, int nAb, int nShape);

// Non-separable modes (luminosity weights 30, 59, 11); the result may need the compositor's clamp.
void PdfBlendHue(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB);
void PdfBlendSaturation(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB);
void PdfBlendColor(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB);
void PdfBlendLuminosity(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB);

#endif
