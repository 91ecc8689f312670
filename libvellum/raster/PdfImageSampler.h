#ifndef VELLUM_RASTER_PDFIMAGESAMPLER_H
#define VELLUM_RASTER_PDFIMAGESAMPLER_H

// Images with colour-key ranges (a /Mask array): the image cursor of the plain images over a
// target that leaves keyed samples out of a pixel's average. Keyed samples read as 0 (the
// readers test the stored values before any conversion) and are cached like any other read,
// so a magnified keyed background is read once per sample.

#include "raster/PdfRasterImage.h"

// Colours are averaged with their alpha byte unused: kept samples are repeated from the first
// until the grid is full, so each counts as often as the pairwise halving allows. 0 when every
// sample was keyed; otherwise the mean with alpha 255, which is never 0. No branch depends on
// the samples: keyed ones fall at random, and such branches mispredict.
inline uint32_t PdfAverageKeptColors(uint32_t* v, int n)
{
    int c = 0;
    for (int k = 0; k < n; ++k) {
        v[c] = v[k];
        c += v[k] != 0;
    }
    for (int k = 0; k < n; ++k)
        v[k] = v[k >= c ? k - c : k];
    return (PdfAverageColors(v, n) | 0xFF000000u) & (0u - static_cast<uint32_t>(c != 0));
}

// A colour image's target whose pixels keep only the samples the key lets through; a pixel
// with none stays untouched.
template <class TReader>
struct CPdfColorKeyTarget : CPdfColorTarget<TReader> {
    uint32_t Average(uint32_t* v, int n) const { return PdfAverageKeptColors(v, n); }
    void Write(size_t i, uint32_t c, int nCoverage)
    {
        // The plain opaque store keeps the old pixel by a mask: keyed samples fall at random,
        // and a branch on them mispredicts.
        if (nCoverage == 2048 && this->plain) {
            const uint32_t keep = 0u - static_cast<uint32_t>(c == 0);
            this->pixels[i] = (this->pixels[i] & keep) | ((0xFF000000u | c) & ~keep);
        }
        else if (c)
            CPdfColorTarget<TReader>::Write(i, c, nCoverage);
    }
};

// The colour-keyed sampler: the image cursor with its caches (of CPdfImageCacheEntry) over the
// keyed target, one per reader and cache variant.
template <class TReader, bool ColumnCache, bool RowCache, bool Single>
using CPdfImageSampler = CPdfImageCursor<CPdfColorKeyTarget<TReader>, ColumnCache, RowCache, Single>;

// The reader by the record: a pixel source first; else 1, 2, 4, 8 or 16 bits, each with one
// or several components; any other depth (0 included, with nothing to read it from) -999.
template <class TImage>
int CPdfRasterDevice::DrawColorKeyedImage(TImage* pImage, const CPdfMatrix& N)
{
    return PdfWithColorReader<true>(pImage, [&](const auto& reader) { return DrawColorKeyedFormat(reader, N); });
}

// The grid, the variant and its caches as for plain images, over the keyed target.
template <class TReader>
int CPdfRasterDevice::DrawColorKeyedFormat(const TReader& reader, const CPdfMatrix& N)
{
    CPdfColorKeyTarget<TReader> target;
    static_cast<CPdfColorTarget<TReader>&>(target) = PdfColorTargetOf(this, reader);
    return PaintImageTarget(target, N);
}

#endif
