/*
 * Turns laid-out text runs into text-showing operators, one text array for each line. Runs take
 * their bytes from the shared code buffer one after another, and each line is positioned relative
 * to the start of the one before. Mixed directions are handled inside the array with adjustments,
 * where a positive number moves the pen left and a negative one right. Results of the writer's own
 * calls are not checked here, because the writer records its failures itself.
 */
#include "annotations/PdfAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfErrors.h"

#include <math.h>

namespace {

// Writes code bytes as one string element of the open text array: glyphs of the fonts set
// when there is one, else the codes themselves for the /DA font.
class CTextElementWriter {
public:
    CTextElementWriter(CPdfAppearanceStream* pWriter, CPdfEmbeddedFontsSet* pFonts, CPdfDocument* pDocument,
                       const char* fontName, int nWeight, float fSize)
        : m_pWriter(pWriter), m_pFonts(pFonts), m_pDocument(pDocument), m_fontName(fontName), m_nWeight(nWeight),
          m_fSize(fSize)
    {
    }
    int Write(const unsigned char* pBytes, unsigned nLength)
    {
        if (m_pFonts)
            return m_pFonts->WriteText(pBytes, nLength, m_fontName, m_nWeight, m_fSize, m_pDocument, m_pWriter);
        // The result may be dropped because AddTextString has already recorded any failure in the
        // writer's status.
        m_pWriter->AddTextString(reinterpret_cast<const char*>(pBytes), nLength);
        return PDF_OK;
    }

private:
    CPdfAppearanceStream* m_pWriter;
    CPdfEmbeddedFontsSet* m_pFonts;
    CPdfDocument* m_pDocument;
    const char* m_fontName;
    int m_nWeight;
    float m_fSize;
};

} // namespace

int CPdfAnnotation::WriteTextLines(CPdfVariableText* pText, CPdfAppearanceStream* pWriter, int nAlignment,
                                   float fAvailableWidth, float fLineHeight, const char* fontName, int nWeight,
                                   float fSize, float fCellWidth, CPdfEmbeddedFontsSet* pFonts)
{
    // Without a usable size no width can be turned into text-array units.
    const float fUnits = fSize != 0.0f && isfinite(fSize) ? 1000.0f / fSize : 0.0f;
    const float fCell = isfinite(fCellWidth) ? fCellWidth : 0.0f;
    CTextElementWriter element(pWriter, pFonts, pText->GetDocument(), fontName, nWeight, fSize);
    const CPdfVariableText::CRuns& runs = pText->GetRuns();
    const unsigned char* pCodes = pText->GetCodes();
    const unsigned nCodes = pText->GetCodeLength();
    unsigned nPosition = 0;
    // Start of the previous line. MoveText is relative to it, so only the difference x - x0 is
    // written.
    float x0 = 0.0f;
    for (unsigned i = 0; i < runs.Size(); ++i) {
        const CPdfVariableText::SRun& run = runs[i];
        const bool bRtlParagraph = run.bRightToLeftParagraph != 0;
        if (i == 0 || run.nLine != runs[i - 1].nLine) {
            float dy = 0.0f;
            // The open array has to be closed before MoveText, since a positioning operator cannot
            // stand inside it.
            if (run.nLine > 0) {
                pWriter->EndTextArray();
                dy = -fLineHeight;
            }
            const float fLine = pText->GetLineWidth(run.nLine);
            float x;
            // A left-to-right line starts at its left edge, a right-to-left one at its right edge.
            // With 100 available and a line of 40, centring gives 30 and 70, the two ends of the
            // same span. Right-to-left lines that are not centred start at the full width.
            if (!bRtlParagraph)
                x = nAlignment == 1   ? 0.5f * (fAvailableWidth - fLine)
                    : nAlignment == 2 ? fAvailableWidth - fLine
                                      : 0.0f;
            else
                x = nAlignment == 1 ? 0.5f * fLine + 0.5f * fAvailableWidth : fAvailableWidth;
            if (x - x0 != 0.0f || dy != 0.0f)
                pWriter->MoveText(x - x0, dy);
            pWriter->BeginTextArray(true);
            x0 = x;
        }
        // A run past the codes (a table not made by Layout) writes what is there.
        unsigned nBytes = run.nBytes > 0 ? static_cast<unsigned>(run.nBytes) : 0;
        // nPosition never passes nCodes because each run takes at most what is left, so the
        // unsigned subtraction cannot wrap. A negative byte count was already turned into 0.
        nBytes = nBytes < nCodes - nPosition ? nBytes : nCodes - nPosition;
        const unsigned char* pRun = pCodes + nPosition;
        nPosition += nBytes;
        const float t = run.fWidth * fUnits;
        int status = PDF_OK;
        if (!run.bRightToLeft) {
            // In a right-to-left paragraph the pen moves left by the run's width, the text brings
            // it back, and the same adjustment afterwards leaves it at the run's left end for the
            // next run.
            if (bRtlParagraph)
                pWriter->AddTextAdjustment(t);
            if (fCell == 0.0f) {
                status = element.Write(pRun, nBytes);
            } else {
                // Each code centred in a cell.
                for (unsigned j = 0; j + 1 < nBytes && status == PDF_OK; j += 2) {
                    const float g = pText->FindWidth(CPdfEmbeddedFontsSet::ReadCode(pRun + j));
                    // Half of the spare room goes on either side. With a cell of 20, a glyph of 10
                    // and size 10, k is -500, which moves 5 right before and after: 5 + 10 + 5 =
                    // 20.
                    const float k = -(fCell - g) * fUnits / 2.0f;
                    pWriter->AddTextAdjustment(k);
                    status = element.Write(pRun + j, 2);
                    pWriter->AddTextAdjustment(k);
                }
            }
            if (bRtlParagraph)
                pWriter->AddTextAdjustment(t);
        } else {
            // The pen jumps right over the run's width, the codes walk it back to the left, and
            // the second jump puts it behind the run.
            if (!bRtlParagraph)
                pWriter->AddTextAdjustment(-t);
            // Codes in logical order, each placed to the left of the one before.
            for (unsigned j = 0; j + 1 < nBytes && status == PDF_OK; j += 2) {
                const float g = pText->FindWidth(CPdfEmbeddedFontsSet::ReadCode(pRun + j));
                // Stepping left by the glyph's width before and after drawing gives a net move of
                // one width to the left.
                float k = g * fUnits;
                if (fCell != 0.0f)
                    k += (fCell * fUnits - k) * 0.5f;
                pWriter->AddTextAdjustment(k);
                status = element.Write(pRun + j, 2);
                pWriter->AddTextAdjustment(k);
            }
            if (!bRtlParagraph)
                pWriter->AddTextAdjustment(-t);
        }
        if (status != PDF_OK)
            return status;
    }
    if (!pFonts) {
        // A line-feed code ends the text: the font draws nothing for it.
        if (!pWriter->InTextArray())
            pWriter->BeginTextArray(true);
        // The length is passed explicitly because the code's first byte is zero.
        pWriter->AddTextString("\0\n", 2);
        pWriter->EndTextArray();
    } else if (pWriter->InTextArray()) {
        pWriter->EndTextArray();
    }
    return PDF_OK;
}
