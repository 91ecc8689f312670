#include "fonts/PdfTextBuilder.h"

#include "fonts/PdfText.h"

#include <stdlib.h>
#include <string.h>

CPdfTextBuilder::CPdfTextBuilder(CPdfText* pText) : m_runMatrix{1, 0, 0, 1, 0, 0}, m_pText(pText)
{
    m_pText->Clear();
}

CPdfTextBuilder::~CPdfTextBuilder()
{
    free(m_pUnits);
    free(m_pAdvances);
}

int CPdfTextBuilder::SetSourceRanges(const CPdfVariableTextLineTable& table)
{
    m_pText->SetRangeCount(0);
    unsigned n = table.Size();
    if (n == 0)
        return PDF_OK;
    int status = m_pText->SetRangeCount(n);
    if (status != PDF_OK)
        return status;
    for (unsigned i = 0; i < n; ++i) {
        const CPdfVariableTextLine& source = table[i];
        CPdfTextRange& range = m_pText->RangeAt(i);
        range.nLength = source.nByteLength >> 1;
        range.nSourceLine = source.nLine;
        range.fWidth = source.fWidth;
        range.bRightToLeft = source.bRightToLeft;
        range.bParagraphRightToLeft = source.bParagraphRightToLeft;
    }
    // The caret may stand after the last unit of the laid-out text.
    m_pText->RangeAt(n - 1).nLength += 1;
    return PDF_OK;
}

void CPdfTextBuilder::StartRun(const CPdfMatrix& matrix, float fSize, float fBaselineOffset)
{
    m_fRunSize = fSize;
    m_runMatrix = matrix;
    m_fBaselineOffset = fBaselineOffset;
    m_nCount = 0;
    m_fWidth = 0;
    m_pText->SetLastRun(matrix, fSize);
}

// A string continues the run when it starts on the run's baseline, runs along it, and begins
// less than a fifth of the box height before or after the run's end.
bool CPdfTextBuilder::Continues(const CPdfMatrix& m, float fSize, float* pGap) const
{
    const CPdfMatrix& r = m_runMatrix;
    float w = m_fWidth;
    if (!(r.f + w * r.b == m.f))
        return false;
    if (!((m.f + 0.2f * fSize * m.b) - m.f == 0))
        return false;
    float g = m.e - (r.e + w * r.a);
    float t = (m.e + 0.2f * fSize * m.a) - m.e;
    if (!(-t < g && g < t))
        return false;
    float det = m.a * m.d - m.b * m.c;
    if (!(det != 0))
        return false;
    *pGap = g * (m.d / det);
    return true;
}

int CPdfTextBuilder::AddGlyph(const CPdfMatrix& matrix, float fSize, float fBaselineOffset)
{
    float gap;
    if (fSize == m_fRunSize && m_nCount > 0 && Continues(matrix, fSize, &gap)) {
        // The kerning or spacing before the string belongs to the unit it follows.
        m_pAdvances[m_nCount - 1] += gap;
        m_fWidth += gap;
        return PDF_OK;
    }
    int status = FlushRun();
    if (status != PDF_OK)
        return status;
    StartRun(matrix, fSize, fBaselineOffset);
    return PDF_OK;
}

// Room for n more units; the run buffers grow geometrically, so long runs stay linear.
int CPdfTextBuilder::Reserve(unsigned n)
{
    if (m_nCapacity - m_nCount >= n)
        return PDF_OK;
    unsigned nStep = m_nCapacity > 100 ? m_nCapacity : 100;
    if (m_nCapacity > 0x7FFFFFFFu - nStep)
        return PDF_ERR_NO_MEMORY;
    unsigned nCapacity = m_nCapacity + nStep;
    float* pAdvances = static_cast<float*>(realloc(m_pAdvances, nCapacity * sizeof(float)));
    if (!pAdvances)
        return PDF_ERR_NO_MEMORY;
    m_pAdvances = pAdvances;
    unsigned short* pUnits = static_cast<unsigned short*>(realloc(m_pUnits, nCapacity * sizeof(unsigned short)));
    if (!pUnits)
        return PDF_ERR_NO_MEMORY;
    m_pUnits = pUnits;
    m_nCapacity = nCapacity;
    return PDF_OK;
}

void CPdfTextBuilder::AddUnit(unsigned short unit, float fAdvance)
{
    m_pAdvances[m_nCount] = fAdvance;
    m_pUnits[m_nCount] = unit;
    m_fWidth += fAdvance;
    ++m_nCount;
}

int CPdfTextBuilder::AddChar(unsigned int nCodePoint, float fAdvance)
{
    if (nCodePoint > 0x10FFFF) {
        // The character is not stored, but the units after it keep their places.
        if (m_nCount > 0) {
            m_pAdvances[m_nCount - 1] += fAdvance;
            m_fWidth += fAdvance;
        } else {
            m_runMatrix.e += fAdvance * m_runMatrix.a;
            m_runMatrix.f += fAdvance * m_runMatrix.b;
        }
        return PDF_ERR_WRONG_TYPE;
    }
    bool bPair = nCodePoint >= 0x10000;
    int status = Reserve(bPair ? 2 : 1);
    if (status != PDF_OK)
        return status;
    if (!bPair) {
        AddUnit(static_cast<unsigned short>(nCodePoint), fAdvance);
        return PDF_OK;
    }
    unsigned v = nCodePoint - 0x10000;
    AddUnit(static_cast<unsigned short>(0xD800 + (v >> 10)), fAdvance);
    AddUnit(static_cast<unsigned short>(0xDC00 + (v & 0x3FF)), 0);
    return PDF_OK;
}

int CPdfTextBuilder::FlushRun()
{
    if (m_nCount == 0)
        return PDF_OK;
    CPdfTextLine line;
    line.m_pUnits = static_cast<unsigned short*>(malloc(m_nCount * sizeof(unsigned short)));
    line.m_pAdvances = static_cast<float*>(malloc(m_nCount * sizeof(float)));
    if (!line.m_pUnits || !line.m_pAdvances) {
        free(line.m_pUnits);
        free(line.m_pAdvances);
        return PDF_ERR_NO_MEMORY;
    }
    memcpy(line.m_pUnits, m_pUnits, m_nCount * sizeof(unsigned short));
    memcpy(line.m_pAdvances, m_pAdvances, m_nCount * sizeof(float));
    line.m_matrix = m_runMatrix;
    line.m_fHeight = m_fRunSize;
    line.m_fBaselineOffset = m_fBaselineOffset;
    line.m_nCount = m_nCount;
    line.m_fWidth = m_fWidth;

    // Match the run against the source ranges; committed only once the line is stored, so
    // that a failed flush can be repeated.
    unsigned nRanges = m_pText->GetRangeCount();
    unsigned nIndex = m_nRangeIndex;
    unsigned long long nConsumed = m_nConsumed, nBase = m_nRangeBase;
    bool bSpansRuns = false;
    line.m_nRangeIndex = nRanges;
    if (nIndex < nRanges) {
        line.m_nRangeIndex = nIndex;
        nConsumed += m_nCount;
        if (nConsumed > nBase + m_pText->RangeAt(nIndex).nLength) {
            bSpansRuns = true;
            while (nIndex < nRanges && nBase + m_pText->RangeAt(nIndex).nLength < nConsumed)
                nBase += m_pText->RangeAt(nIndex++).nLength;
        }
        if (nIndex < nRanges && nConsumed == nBase + m_pText->RangeAt(nIndex).nLength)
            nBase += m_pText->RangeAt(nIndex++).nLength;
    }
    int status = m_pText->AddLine(line);
    if (status != PDF_OK) {
        free(line.m_pUnits);
        free(line.m_pAdvances);
        return status;
    }
    // A line made of more than one source run is not treated as right to left.
    if (bSpansRuns)
        m_pText->RangeAt(line.m_nRangeIndex).bRightToLeft = 0;
    m_nRangeIndex = nIndex;
    m_nConsumed = nConsumed;
    m_nRangeBase = nBase;
    m_nCount = 0;
    m_fWidth = 0;
    return PDF_OK;
}
