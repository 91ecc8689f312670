#include "raster/PdfBlend.h"

int PdfBlendNormal(int nCs, int nAs, int nCb, int /*nAb*/, int nAr)
{
    return nCb + (nCs - nCb) * nAs / nAr;
}

int PdfBlendNormalGroup(int nCs, int nAs, int nCb, int nAb, int nShape)
{
    return 255 * nAs * nCs + (nShape - nAs) * nAb * nCb;
}
