#ifndef VELLUM_FONTS_PDFTEXTBUILDER_H
#define VELLUM_FONTS_PDFTEXTBUILDER_H

#include "core/PdfGeometry.h"
#include "core/PdfVector.h"

class CPdfText;

// One entry of a variable text's line table, made in layout order: a stretch of text on one
// laid-out line in one writing direction.
struct CPdfVariableTextLine {
    unsigned nByteLength;  // of the stretch's UTF-16 text
    unsigned nLine;
    float fWidth;  // of the stretch, in text space
    unsigned char bRightToLeft;
    unsigned char bParagraphRightToLeft;
};
typedef CPdfVector<CPdfVariableTextLine, 10> CPdfVariableTextLineTable;

// The text sink of one rendering pass: joins the strings that continue one another on one
// baseline into runs and turns each finished run into a line of the store.
class CPdfTextBuilder {
public:
    // Clears the store's lines.
    explicit CPdfTextBuilder(CPdfText* pText);
    CPdfTextBuilder(const CPdfTextBuilder&) = delete;
    CPdfTextBuilder& operator=(const CPdfTextBuilder&) = delete;
    // A run that was not flushed is lost.
    ~CPdfTextBuilder();

    // The runs of the laid-out text the coming lines are drawn from; 0 or -1000.
    int SetSourceRanges(const CPdfVariableTextLineTable& table);
    // A string begins: its matrix maps text space, moved down to the glyph box's bottom, to the
    // device; fSize is the box height, fBaselineOffset the baseline's height in it.
    int AddGlyph(const CPdfMatrix& matrix, float fSize, float fBaselineOffset);
    // One character of the string and its advance in text space; -996 above U+10FFFF.
    int AddChar(unsigned int nCodePoint, float fAdvance);
    // Moves the run into a new line of the store; 0 or -1000 (the run then stays).
    int FlushRun();

private:
    void StartRun(const CPdfMatrix& matrix, float fSize, float fBaselineOffset);
    bool Continues(const CPdfMatrix& m, float fSize, float* pGap) const;
    int Reserve(unsigned n);
    void AddUnit(unsigned short unit, float fAdvance);

    CPdfMatrix m_runMatrix;
    float m_fRunSize = 0;
    float m_fBaselineOffset = 0;
    unsigned m_nCount = 0;
    unsigned short* m_pUnits = nullptr;
    float* m_pAdvances = nullptr;
    float m_fWidth = 0;
    CPdfText* m_pText;
    unsigned m_nCapacity = 0;
    unsigned m_nRangeIndex = 0;
    // Units flushed while a range was current, and the units of the ranges before it.
    unsigned long long m_nConsumed = 0;
    unsigned long long m_nRangeBase = 0;
};

#endif
