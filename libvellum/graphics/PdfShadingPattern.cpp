/*
 * Colours a device pixel by mapping it back through the inverted pattern matrix and asking a
 * shading for the colour at that point. Load has to run first: it inverts the matrix, then builds
 * the shading, which the pattern owns. In GetColor a point outside the shading's bounding box and
 * an answer with zero alpha both end in the background colour.
 */
#include "graphics/PdfShadingPattern.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfShading.h"
#include "graphics/PdfShadingStream.h"

#include <math.h>

CPdfShadingPattern::~CPdfShadingPattern()
{
    delete m_pShading;
}

int CPdfShadingPattern::Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict)
{
    if (!pDict)
        return PDF_ERR_INVALID;
    CPdfMatrix m;
    int status = PdfPatternMatrix(pDict, baseMatrix, &m);
    if (status != PDF_OK)
        return status;
    // Without a finite, non-zero determinant there is no inverse to divide out. A scale of 2 with
    // offset (10, 20) gives det 4, factors 0.5 and offsets -5 and -10, so device x 10.5 maps to
    // 0.25.
    const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.c) * m.b;
    if (det == 0 || !isfinite(det))
        return PDF_ERR_INVALID;
    m_inverse[0] = m.d / det;
    m_inverse[1] = -m.b / det;
    m_inverse[2] = -m.c / det;
    m_inverse[3] = m.a / det;
    m_inverse[4] = (static_cast<double>(m.c) * m.f - static_cast<double>(m.d) * m.e) / det;
    m_inverse[5] = (static_cast<double>(m.b) * m.e - static_cast<double>(m.a) * m.f) / det;
    CPdfObject* pShading = pDict->Find("Shading");
    // A reference goes through the stream loader because its target may be a stream carrying mesh
    // data; a direct dictionary cannot have any.
    if (pShading && pShading->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pShading)->GetReference(&nNumber, &nGeneration);
        status = CPdfShadingStream::Load(pDocument, nNumber, nGeneration, &m_pShading);
    } else if (pShading && pShading->GetType() == PDF_TYPE_DICTIONARY) {
        status = CPdfShading::Create(pDocument, static_cast<CPdfDictionary*>(pShading), &m_pShading);
    } else {
        return PDF_ERR_INVALID;
    }
    // A mesh type that is not built leaves a pattern that paints nothing; whoever selects it
    // reports the content as undrawn.
    return status == PDF_ERR_NOT_IMPLEMENTED ? PDF_OK : status;
}

uint32_t CPdfShadingPattern::GetColor(CPdfColorSpace*, int x, int y)
{
    if (!m_pShading)
        return 0;
    // Pixel centres, as for sh.
    const double px = x + 0.5, py = y + 0.5;
    const float u = static_cast<float>(m_inverse[0] * px + m_inverse[2] * py + m_inverse[4]);
    const float v = static_cast<float>(m_inverse[1] * px + m_inverse[3] * py + m_inverse[5]);
    if (!m_pShading->IsInsideBBox(u, v))
        return m_pShading->GetBackground();
    const uint32_t c = m_pShading->GetColor(u, v);
    return c >> 24 ? c : m_pShading->GetBackground();
}

bool CPdfShadingPattern::PaintsColors() const
{
    return m_pShading && m_pShading->AnswersColors();
}
