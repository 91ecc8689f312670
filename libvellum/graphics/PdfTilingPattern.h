#ifndef VELLUM_GRAPHICS_PDFTILINGPATTERN_H
#define VELLUM_GRAPHICS_PDFTILINGPATTERN_H

#include "core/PdfVector.h"
#include "graphics/PdfPattern.h"
#include "raster/PdfBitmap.h"

#include <limits.h>
#include <stdint.h>

class CPdfBufferedStream;
class CPdfRasterDevice;

// A pattern cell executed once into an ARGB tile, which painting repeats. Axis-aligned
// patterns make the tile one /XStep x /YStep cell (the content drawn at every step offset that
// reaches into it); rotated or skewed ones use the device box of the BBox. A tile larger than
// the budget is rendered at half the resolution, as often as needed.
class CPdfTilingPattern : public CPdfPattern {
public:
    // Tiling patterns drawn inside tiling patterns, one inside another.
    static const unsigned kMaxNesting = 8;
    // Step offsets per axis whose cell content reaches into the tile; beyond, the BBox's device
    // box is the tile.
    static const int kMaxInstances = 16;

    int Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict) override;
    // The cell content, collected and executed into the tile at its end.
    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    uint32_t GetColor(CPdfColorSpace* pSpace, int x, int y) override;

    // For tests: the tile, where it starts (rounded down to whole pixels) and how often it was
    // halved.
    const CPdfBitmap& GetTile() const { return m_tile; }
    int GetReductionShift() const { return m_nShift; }
    int64_t GetOriginX() const { return m_nOriginX; }
    int64_t GetOriginY() const { return m_nOriginY; }

private:
    ~CPdfTilingPattern() override;

    // The tile's size and origin, and the matrix from pattern space to tile pixels.
    int SetUpTile();
    int LoadResources(CPdfDocument* pDocument, CPdfDictionary* pDict);
    // The tile column (row) of a device pixel in the step form.
    int64_t CellIndex(int nPixel, double fCell, double fPeriod, int64_t nSize) const;
    // The tile column (or row) of a device column (row).
    int64_t TileIndex(int nPixel, bool bColumn) const;
    // TileIndex of a column through the column table.
    int64_t TileColumn(int x);
    // Executes the content at one step offset (in pattern space) into the tile.
    int DrawCell(CPdfRasterDevice* pDevice, float dx, float dy);

    CPdfDocument* m_pDocument = nullptr;
    CPdfMatrix m_matrix = {1, 0, 0, 1, 0, 0};
    CPdfMatrix m_tileMatrix = {1, 0, 0, 1, 0, 0};
    float m_bbox[4] = {0, 0, 0, 0};
    float m_fXStep = 0, m_fYStep = 0;
    int m_nPaintType = 1;
    // Offsets i, j (times the steps) to draw the content at; none in the device-box form.
    int m_nFirstX = 0, m_nLastX = 0, m_nFirstY = 0, m_nLastY = 0;
    CPdfDictionary* m_pResources = nullptr;
    CPdfBufferedStream* m_pContent = nullptr;
    CPdfBitmap m_tile = {nullptr, 0, 0};
    uint64_t m_nMaxPixels = 0;
    int m_nShift = 0;
    int64_t m_nOriginX = 0, m_nOriginY = 0;
    // The step form: the device position of a cell's corner and the steps in device pixels.
    bool m_bStep = false;
    double m_fCellX = 0, m_fCellY = 0, m_fPeriodX = 1, m_fPeriodY = 1;
    // Tile columns of device columns 0, 1, ... as far as painting asked for them; the tile row
    // of the device row asked for last.
    static const int kMaxCachedColumns = 1 << 16;
    CPdfVector<int32_t, 1024> m_columns;
    int m_nCachedY = INT_MIN;
    int64_t m_nCachedRow = 0;
};

#endif
