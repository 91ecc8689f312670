#ifndef VELLUM_GRAPHICS_PDFTENSORPRODUCTSHADING_H
#define VELLUM_GRAPHICS_PDFTENSORPRODUCTSHADING_H

#include "graphics/PdfShading.h"

class CPdfBufferedStream;
struct CPdfBitmap;
class CPdfRasterDevice;
struct CPdfMatrix;

// Type 7: bicubic patches with 16 control points and 4 corner colours each, packed at bit
// granularity in the stream data. Drawing decodes the patches one after another, cuts each
// into cells of a few device pixels, shades the cells' two triangles opaque into a private
// buffer (the BBox within the clip box) and composites that buffer once.
class CPdfTensorProductShading : public CPdfShading {
public:
    // Cells one Draw fills beyond 16 per buffer pixel; past them the rest stays undrawn.
    static const uint64_t kExtraCells = 1000000;
    // Colour values of a corner: the components of the largest DeviceN space.
    static const int kMaxColorValues = 32;
    // Cells per patch side.
    static const int kMaxSubdivision = 1024;
    // Device pixels a cell spans, about: its colour is interpolated between its exact corners.
    static const int kCellPixels = 8;

    ~CPdfTensorProductShading() override;
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    uint32_t GetColor(float, float) override { return 0; }
    bool AnswersColors() const override { return false; }
    int Draw(CPdfRasterDevice* pDevice) override;

    // What the last Draw did: patches begun and cells filled.
    unsigned GetDrawnPatches() const { return m_nDrawnPatches; }
    uint64_t GetDrawnCells() const { return m_nDrawnCells; }

private:
    struct SPoint {
        double x, y;
    };
    // The data from the start, most significant bit first.
    struct SBitReader {
        const unsigned char* data;
        size_t length;
        uint64_t position; // in bits
        // False at the end of the data (*pPartial tells whether some bits were there).
        bool Read(int nBits, uint32_t* pValue, bool* pPartial);
    };

    // One patch from the reader: -1 at a clean end of the data, 0, or -999 when the data end
    // inside it.
    int BuildPatch(SBitReader* pReader);
    // Corner colour k of the patch from its raw values.
    void GetVertexColor(const uint32_t* pRaw, unsigned char* pRgb);
    // Box of the clip (and BBox) in device pixels; false when it is empty or not finite.
    bool PrepareBuffer(CPdfRasterDevice* pDevice, int* pX0, int* pY0, int* pX1, int* pY1) const;
    int DrawPatches(CPdfRasterDevice* pPrivate, int nWidth, int nHeight, uint64_t nCellBudget, bool* pCut);
    // A cell corner in device pixels with its exact colour.
    struct SCorner {
        double x, y;
        float c[3];
    };
    // Cells per side for the patch in the private device, 0 when it lies outside.
    int GetPatchSize(const CPdfMatrix& ctm, int nWidth, int nHeight) const;
    // Stops, setting *pCut, once the Draw has filled nCellBudget cells.
    int FillPatch(CPdfRasterDevice* pPrivate, int n, uint64_t nCellBudget, bool* pCut);
    // The patch's points at v for the n + 1 values of u whose Bernstein weights are given.
    void EvalRow(double v, const double* pWeights, int n, SPoint* pPoints) const;
    // Row r of the n + 1 cell corners under the device matrix (pPoints holds n + 1 points).
    void EvalCorners(int r, int n, const double* pWeights, const CPdfMatrix& m, SPoint* pPoints,
                     SCorner* pCorners) const;
    // Pixels whose centres lie in the triangle (left edges and tops in, right edges and bottoms
    // out, so two triangles sharing an edge never both take a pixel), or every pixel it
    // touches, coloured by linear interpolation between the corners.
    static void FillTriangle(CPdfBitmap* pBitmap, const SCorner& a, const SCorner& b, const SCorner& c,
                             bool bTouched);

    CFunctions m_functions;
    int m_nBitsPerCoordinate = 0;
    int m_nBitsPerComponent = 0;
    int m_nBitsPerFlag = 0;
    double m_fXMin = 0, m_fXMax = 1, m_fYMin = 0, m_fYMax = 1;
    // One pair per colour value of a corner (the components, or t with functions).
    CPdfVector<double, 8> m_colorRanges;
    int m_nColorValues = 0;
    // p(i, j) is entry 4 i + j.
    SPoint m_points[16] = {};
    // R, G, B of c00, c03, c30, c33.
    unsigned char m_colors[4][3] = {};
    // The stream data as decoded, collected until the shading is drawn.
    CPdfBufferedStream* m_pData = nullptr;
    uint32_t m_nMemoryBudget = 0;
    unsigned m_nDrawnPatches = 0;
    uint64_t m_nDrawnCells = 0;
};

#endif
