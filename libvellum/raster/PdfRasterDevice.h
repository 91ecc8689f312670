#ifndef VELLUM_RASTER_PDFRASTERDEVICE_H
#define VELLUM_RASTER_PDFRASTERDEVICE_H

#include "core/PdfGeometry.h"
#include "fonts/PdfCMap.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfGraphicsState.h"

#include <stddef.h>
#include <stdint.h>

class CPdfColorSpace;
class CPdfCrossingTable;
struct CPdfImageCacheEntry;
struct CPdfImageGrid;
struct CPdfImageSteps;
class CPdfDocument;
class CPdfFont;
struct CPdfSourceWalk;
class CPdfTextBuilder;
// The fill cursors, and their twins that composite with the stroke alpha.
template <bool Stroke>
struct CPdfSolidCursorOf;
template <bool Stroke>
struct CPdfPatternCursorOf;
template <bool Stroke>
struct CPdfBlendSolidCursorOf;
using CPdfSolidCursor = CPdfSolidCursorOf<false>;
using CPdfPatternCursor = CPdfPatternCursorOf<false>;
using CPdfStrokeSolidCursor = CPdfSolidCursorOf<true>;
using CPdfStrokePatternCursor = CPdfPatternCursorOf<true>;
using CPdfBlendSolidCursor = CPdfBlendSolidCursorOf<false>;
using CPdfStrokeBlendSolidCursor = CPdfBlendSolidCursorOf<true>;

// One node of the current path; coordinates stay in user space until the path is used.
struct CPdfPathNode {
    enum { kMoveTo = 0, kLineTo = 1, kCurveTo = 2 };
    int nKind;
    float x;
    float y;
    float c1x;
    float c1y;
    float c2x;
    float c2y;
    CPdfPathNode* pNext;
    CPdfPathNode* pPrev;
};

// The drawing device: everything that draws reaches pixels through it. It owns its state
// stack, path and scratch buffers; the bitmap and the text sink stay with the caller. A plain
// object used by one thread at a time, normally a local of the function that renders.
class CPdfRasterDevice {
public:
    // Pixel rows per scan-conversion band: the crossings of one band are held at a time.
    static const int kBandRows = 32;
    // Bytes of clip masks one device may hold at once.
    static constexpr size_t kMaxMaskBytes = size_t(256) << 20;

    // Either may be null.
    CPdfRasterDevice(CPdfBitmap* pBitmap, CPdfTextBuilder* pTextSink);
    CPdfRasterDevice(const CPdfRasterDevice&) = delete;
    CPdfRasterDevice& operator=(const CPdfRasterDevice&) = delete;
    ~CPdfRasterDevice();

    // The first state, with the page matrix and the clip box of the bitmap. -994 when there is
    // a state already; -996 for a bitmap too large for the fixed-point coordinates; -1000.
    int Begin(const CPdfMatrix& pageMatrix);
    // Starts a transparency-group device over its own bitmap, which lies at (x, y) in the
    // parent's: the first state inherits the parent's current state (kept by the parent while
    // the group is drawn) without its clip and soft mask. A non-isolated group names its
    // backdrop device and its own position (bx, by) in that device's bitmap; nBackdropColor
    // (0xAARRGGBB, 0 for none) stands for a backdrop without a device; the shape buffer (one
    // zeroed byte per pixel, may be null) collects the group's shape. Without a text sink of its
    // own the device reports its text to the parent's. -994 with a state
    // already, -996 for a bitmap too large, -999 for a group reaching outside a backdrop
    // bitmap anywhere up the chain; -1000.
    int BeginGroup(CPdfGraphicsState* pParentState, int x, int y, uint32_t nBackdropColor, CPdfRasterDevice* pBackdrop,
                   int bx, int by, bool bKnockout, unsigned char* pShape);
    // Composites a finished group device's pixels, backdrop removed, at (x, y) through this
    // device's state. Always 0.
    int CompositeGroup(int x, int y, CPdfRasterDevice* pGroup);
    // Brackets one content stream: Q inside cannot pop below the bracket's state.
    int BeginContent();
    // Back to the state before the bracket (with none open, to the device's first state);
    // frees the path and clears the incomplete flag.
    void EndContent();
    int SaveState();
    // Never pops the content base's state; always 0.
    int RestoreState();
    // The clip box in whole pixels; false with all four 0 when it is empty.
    bool GetClipBox(int* pX0, int* pY0, int* pX1, int* pY1) const;

    // Path construction in user space (mapped with the CTM of the moment the path is used).
    int MoveTo(float x, float y);
    // -999 on an empty path.
    int LineTo(float x, float y);
    int CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
    int ClosePath();
    void NewPath();
    int GetCurrentPoint(float* pX, float* pY) const;
    int AddUnitSquare();
    // Device-space box of the path under the CTM (NaN when a mapped point is not finite);
    // always 0.
    int GetPathBounds(float* pMinX, float* pMinY, float* pMaxX, float* pMaxY) const;
    // One axis-aligned rectangle in device space.
    bool IsRectPath() const;

    // Flattens the current path under the CTM into the table's edge list.
    int BuildCrossings(CPdfCrossingTable* pTable) const;
    int AllocCoverageRow();

    // Composites source colour (alpha already holding the painter's coverage) with shape f
    // onto one pixel of the bitmap through the state's alphas, masks and blend functions;
    // answers the value written.
    uint32_t CompositePixel(uint32_t* pPixel, uint32_t nColor, unsigned nShape);
    // The same under the stroke alpha in place of the fill alpha.
    uint32_t CompositeStrokePixel(uint32_t* pPixel, uint32_t nColor, unsigned nShape);
    // Whether fills may take the plain span painter: Normal blending, no masks.
    bool IsPlainState() const;
    // No masks and no group rules: compositing depends on the blend mode and alphas alone.
    bool IsUnmaskedState() const;
    // Plain but for a clip mask.
    bool IsClippedPlainState() const;
    // Normal blending without group rules: any masks scale the alpha of the Normal formula.
    bool IsNormalState() const;

    // Intersects the clip with the current path (which stays): rule 1 nonzero, 0 even-odd. A
    // rectangle only narrows the clip box; any other path multiplies its coverage into the
    // state's own clip mask. 0 without pixels or path; -1000.
    int Clip(int nRule);
    // Applies the pending W* (first) and W clips and clears them.
    int ApplyPendingClip();
    // The mask budget: false (nothing reserved) when n more bytes would pass kMaxMaskBytes.
    bool ReserveMaskBytes(size_t n);
    void ReleaseMaskBytes(size_t n) { m_nMaskBytes -= n; }

    // BT: both text matrices become the identity; the text clip is neither requested nor begun.
    int BeginText();
    // The current text object clips (render modes 4 to 7).
    void SetTextClip();
    // Unites one glyph's coverage (rows of width bytes, stride apart; the stride may be
    // negative) at pixel (x, y) into the text clip; 0 outside the clip box; -1000.
    int AddTextClipGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth, int nHeight);
    // ET: a clipping text object narrows the clip to its glyphs' coverage (to nothing without
    // any); -1000.
    int EndText();
    // Tm = translate(tx, ty) x Tm.
    void TranslateTextMatrix(float tx, float ty);
    // Sampled images (raster/PdfRasterImage.h), templates over the image record. DrawImage maps
    // the image onto the unit square under the CTM: a stencil paints the fill colour through
    // its samples, other images their colours. DrawSoftMaskImage makes a mask image the
    // state's soft mask (or, for a stencil, narrows its clip). 0 without pixels or under a
    // singular matrix; -999 for a record without usable samples or of a depth without a
    // reader; -1000.
    template <class TImage>
    int DrawImage(TImage* pImage);
    template <class TImage>
    int DrawSoftMaskImage(TImage* pMask);
    // N maps device pixels to image samples.
    template <class TImage>
    int DrawSampledImage(TImage* pImage, const CPdfMatrix& N);
    template <class TImage>
    int DrawPlainImage(TImage* pImage, const CPdfMatrix& N);
    template <class TImage>
    int ClipToImageMask(TImage* pImage, const CPdfMatrix& N);
    template <class TImage>
    int PaintSoftMaskImage(TImage* pImage, const CPdfMatrix& N);
    // One colour image painter over the current path with the reader's samples.
    template <class TReader>
    int PaintImage(const TReader& reader, const CPdfMatrix& N);
    // Images with colour-key ranges (raster/PdfImageSampler.h): samples whose stored values all
    // lie in the ranges are left out of their pixel; a pixel left with none stays as it was.
    template <class TImage>
    int DrawColorKeyedImage(TImage* pImage, const CPdfMatrix& N);
    template <class TReader>
    int DrawColorKeyedFormat(const TReader& reader, const CPdfMatrix& N);
    template <class TTarget>
    int PaintImageTarget(const TTarget& target, const CPdfMatrix& N);
    template <class TTarget, bool ColumnCache, bool RowCache>
    int PaintImageVariant(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid);
    template <class TCursor, class TTarget>
    int PaintImageCursor(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid);
    template <class TTarget, bool Single>
    int PaintAlignedImage(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid);
    // Scratch of one image draw: nx entries of nBytes per device column [*pFirst, *pEnd) that
    // the current path covers inside the clip box, kept by the device between draws; -1000.
    int PrepareImageColumns(int nx, size_t nBytes, void** ppColumns, int64_t* pFirst, int64_t* pEnd);
    // The column cache of one image draw: those columns' entries, empty; -1000.
    int PrepareImageColumnCache(int nx, CPdfImageCacheEntry** ppCache, int64_t* pFirst, int64_t* pEnd);
    // The clip box narrowed to the current path's device bounds, rounded out to pixels.
    void NarrowClipToPath();

    // Shows the string's codes with the effective font, moves the text matrix past them and,
    // horizontally, reports the string and its characters to the text sink. -999 without a
    // font or for a code that cannot be read (what was drawn stays); -1000.
    int ShowText(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength);

    // Paints the interior of the current path (which stays) in the state's fill colour or
    // pattern: rule 1 nonzero winding, 0 even-odd, anything else nothing. 0 without pixels.
    int Fill(int nRule);
    int FillNonZero();
    int FillEvenOdd();
    // The path painter entries for a solid colour (the cursor's) and for a pattern; the plain
    // state takes the specialised span painter, a plain one but for its clip mask the clipped
    // one, other unmasked states the blending one.
    int FillSolidPath(CPdfSolidCursor& cursor, int nRule);
    int FillPatternPath(CPdfPatternCursor& cursor, int nRule);

    // Strokes the current path (which stays) with the state's pen in its stroke colour or
    // pattern. 0 without pixels or path; -1000.
    int Stroke();
    int StrokeWithColorSpace();
    int StrokeSolidPath(CPdfStrokeSolidCursor& cursor);
    int StrokePatternPath(CPdfStrokePatternCursor& cursor);
    // Every piece of the stroke of the current path, as closed outlines for the nonzero rule.
    int BuildStrokeCrossings(CPdfCrossingTable* pTable) const;
    // The path's device box grown by the pen's reach, x in 1/256 pixel and y in sub-scanlines,
    // saturated; false when it is not finite.
    bool GetStrokeBox(int* pX0, int* pY0, int* pX1, int* pY1) const;

    // A glyph's coverage bytes (rows stride apart; the stride may be negative) with its
    // top-left at pixel (x, y), painted in the fill (stroke) colour or pattern.
    void FillGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth, int nHeight);
    void StrokeGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth, int nHeight);
    // Composites ready ARGB pixels (rows stride pixels apart) with their top-left at pixel
    // (x, y); with bAlphaIsShape their alpha is also the shape.
    void DrawPixelBlock(int x, int y, const uint32_t* pSource, ptrdiff_t nStride, int nWidth, int nHeight,
                        bool bAlphaIsShape);
    // Fills the clip with a shading's colours (GetColor(x, y) at user-space points), sampled at
    // the pixels' top-left corners; nothing under a CTM without a finite inverse. Always 0.
    template <class TShading>
    int FillShading(TShading* pShading);
    // Inverts every pixel the filled (stroked) current path touches, without anti-aliasing,
    // alphas or masks; fully transparent pixels take nColor. 0 without pixels; -1000.
    int InvertFill(int nRule, uint32_t nColor);
    int InvertStroke(uint32_t nColor);
    // Writes nColor opaque into every pixel the polygon (x, y pairs in user space) touches,
    // within the clip box only; the path is left empty. -1000.
    int FillPolygonOpaque(const float* pPoints, int nCount, uint32_t nColor);
    // FillPolygonOpaque's way for small convex polygons, row by row; false for other polygons.
    bool FillSmallConvexPolygon(const float* pPoints, int nCount, uint32_t nColor);

    // The painter machinery, one instance per cursor type (raster/PdfRasterPaint.h).
    // Path painter entry over the current path: rule 1 nonzero, 0 even-odd.
    template <class TCursor>
    int PaintPath(TCursor& cursor, int nRule);
    template <class TCursor>
    void PaintRectangle(int x0, int y0, int x1, int y1, TCursor& cursor);
    // The crossings come from the path's fill, or with bStroke from its stroke.
    template <int Rule, class TCursor>
    int PaintPathSpans(int x0, int y0, int x1, int y1, TCursor& cursor, bool bStroke = false);
    template <int Rule, class TCursor>
    void PaintCoverageRows(const CPdfCrossingTable* pTable, TCursor& cursor);

    CPdfMatrix m_TextMatrix;
    CPdfMatrix m_TextLineMatrix;
    CPdfGraphicsState* m_pState;
    CPdfGraphicsState* m_pOuterBase;
    CPdfGraphicsState* m_pContentBase;
    CPdfPathNode* m_pFirstNode;
    CPdfPathNode* m_pLastNode;
    CPdfBitmap* m_pBitmap;
    // Bit value 1: an even-odd clip is pending (W*); 2: a nonzero clip (W).
    int m_nPendingClip;
    // Per column: the directly added coverage, then (width + 1 entries) the deltas whose prefix
    // sum adds the fully spanned columns; all zero between painter calls.
    int32_t* m_pCoverage;
    // Set by the content code when something was left undrawn.
    int m_nIncomplete;
    CPdfTextBuilder* m_pTextSink;
    // This device's pixel (0, 0) in the text sink's device space: a group device reports its
    // text where the page would have shown it.
    float m_fSinkX;
    float m_fSinkY;
    CPdfCrossingTable* m_pCrossings;
    // Pixel rows per band; tests lower it to compare banded with unbanded results.
    int m_nBandRows;
    // Bytes of the live clip masks of this device's states and of the text-clip mask.
    size_t m_nMaskBytes;
    // Glyph coverage of the current clipping text object, valid inside the text-clip box
    // (whole pixels) and zero elsewhere; allocated on first use.
    unsigned char* m_pTextClipMask;
    int m_nTextClipX0;
    int m_nTextClipY0;
    int m_nTextClipX1;
    int m_nTextClipY1;
    bool m_bTextClip;
    bool m_bTextClipHasGlyphs;

    // Group devices only: the backdrop of a non-isolated group and this device's pixel (0, 0)
    // in its bitmap; one shape byte per pixel, or null.
    CPdfRasterDevice* m_pBackdropDevice;
    int m_nBackdropX;
    int m_nBackdropY;
    unsigned char* m_pShape;
    bool m_bKnockout;
    bool m_bOpaqueBackdrop;
    // Set when any of the group fields changes how pixels composite.
    bool m_bGroupRules;
    void* m_pImageColumns;
    size_t m_nImageColumnBytes;
    uint32_t m_nBackdropColor;
    int m_nBackdropR;
    int m_nBackdropG;
    int m_nBackdropB;

    // The alpha of the backdrop chain under this group device's pixel: each backdrop's alpha
    // united with those further up, clamped.
    int BackdropAlpha(int64_t x, int64_t y) const;
    // A group pixel with the backdrop's contribution taken out again.
    uint32_t RemoveBackdrop(uint32_t nPixel, int64_t x, int64_t y) const;

private:
    int ShowVertical(CPdfFont* pFont, const unsigned char* pBytes, unsigned nLength);
    int ReportString(CPdfFont* pFont);
    int ReportChar(CPdfDocument* pDocument, CPdfFont* pFont, const unsigned char* pCode, unsigned nRemaining,
                   float fAdvance, CPdfCodePointList* pSequence);
    int FillWithRule(int nRule);
    // Whether the bitmap lies within the fixed-point coordinates.
    bool BitmapFits() const;
    // CompositePixel under the constant alpha of a fill or a stroke.
    uint32_t Composite(uint32_t* pPixel, uint32_t nColor, unsigned f, uint32_t nAlpha);
    uint32_t CompositeKnockout(size_t i, uint32_t nColor, int as, int f);
    template <class TCursor>
    int StrokeWith(TCursor& cursor);
    template <bool Stroke>
    void PaintGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth, int nHeight);
    CPdfSourceWalk SourceWalk(int x, int y, ptrdiff_t nStride) const;
    template <class TCursor>
    void PaintSourceRectangle(int x, int y, int nWidth, int nHeight, TCursor& cursor);
    int AppendNode(int nKind, float x, float y, float c1x, float c1y, float c2x, float c2y);
    // Pops and frees the current state.
    void PopState();
    bool HasPixels() const { return m_pBitmap && m_pBitmap->pixels && m_pBitmap->width > 0 && m_pBitmap->height > 0; }
};

#endif
