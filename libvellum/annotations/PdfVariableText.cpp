/*
 * Lays out text as two-byte codes, split into runs by line and direction, together with the font
 * dictionary that shows them. The calls build on each other: SetDefaultAppearance reads /DA as far
 * as the first Tf and builds a Type0 font under that name, ApplyDefaultAppearance runs /DA on the
 * real device so that font and size become current, and Layout then measures, breaks and stores
 * the text. Widths pass through a cache tied to one font and one scale, which BuildWidths writes
 * into the font dictionary as /W at the end of Layout. Measure reads the finished runs.
 */
#include "annotations/PdfVariableText.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfFreeTypeFont.h"
#include "fonts/PdfType0Font.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <unicode/ubidi.h>
#include <unicode/ushape.h>

#include <math.h>
#include <string.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// What a default appearance may hold: text state, colour, and line parameters. Anything else
// (painting, clipping, text showing, the CTM) must not reach the widget's device.
bool IsDefaultAppearanceOperator(const char* pKeyword)
{
    // The comparison is case-sensitive and needs both spellings, since RG sets the stroke colour
    // and rg the fill colour. Text positioning (Td, Tm), BT and gs are absent, so they are dropped
    // as well.
    static const char* const kAllowed[] = {"CS", "G", "J", "K", "M",  "RG", "SC",  "SCN", "TL", "Tc", "Tf", "Tr",
                                           "Ts", "Tw", "Tz", "cs", "d", "g",  "i",   "j",   "k",  "rg", "ri", "sc",
                                           "scn", "w"};
    for (const char* pAllowed : kAllowed)
        if (strcmp(pKeyword, pAllowed) == 0)
            return true;
    return false;
}

// Runs only the operators a default appearance may hold; a font that cannot be loaded leaves
// no font rather than ending the run.
class CDefaultAppearanceRunner : public CPdfOperatorExecutor {
public:
    using CPdfOperatorExecutor::CPdfOperatorExecutor;

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override
    {
        // The operands of a refused operator have to go with it, or the next operator would find
        // them. In "0 0 10 10 re 1 g" the four numbers vanish with re, and g sees just the 1.
        if (!IsDefaultAppearanceOperator(pKeyword)) {
            ClearOperands();
            return;
        }
        if (strcmp(pKeyword, "Tf") != 0) {
            CPdfOperatorExecutor::OnKeyword(pParser, pKeyword);
            return;
        }
        // Calling RunOperator directly keeps the status of Tf here, where running out of memory is
        // the one failure that stops the parser. The base handler is bypassed, so the operands are
        // cleared by hand.
        int status = RunOperator(pKeyword);
        ClearOperands();
        if (status == PDF_ERR_NO_MEMORY)
            pParser->Stop(status);
    }
};

// Doubling at each power of two keeps long layouts linear.
template <typename T, unsigned N>
int AppendGrowing(CPdfVector<T, N>* pVector, const T& value)
{
    // With N = 10 the first Reserve comes at size 16, for 32 elements, and the next at 32, for 64.
    // Growth between those sizes is left to Append.
    unsigned n = pVector->Size();
    if (n >= N && (n & (n - 1)) == 0 && pVector->Reserve(n * 2) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    return pVector->Append(value);
}

// Releases an ICU bidi object at the end of a layout.
struct SBidi {
    // ubidi_open returns null when memory runs out, so p must be checked before use.
    SBidi() : p(ubidi_open()) {}
    ~SBidi()
    {
        if (p)
            ubidi_close(p);
    }
    // A copy would close the same object twice.
    SBidi(const SBidi&) = delete;
    SBidi& operator=(const SBidi&) = delete;
    UBiDi* p;
};


} // namespace

// ---- the /DA font ----

CPdfVariableText::CFontSetter::CFontSetter(CPdfVariableText* pText, CPdfDocument* pDocument, CPdfRasterDevice* pDevice)
    : CPdfOperatorExecutor(pDocument, pDevice), m_pText(pText)
{
}

CPdfVariableText::CFontSetter::~CFontSetter() = default;

// A name counts as the font name when the operand list was empty before it and holds exactly one
// entry after it. "/Helv 12 Tf" passes; in "12 /Helv Tf" the name comes second, the flag stays
// false and Tf reports PDF_ERR_INVALID. A failed Assign leaves the flag false too.
void CPdfVariableText::CFontSetter::OnName(CPdfParser* pParser, const char* pName)
{
    bool bFirst = GetOperandCount() == 0;
    CPdfOperatorExecutor::OnName(pParser, pName);
    if (bFirst && GetOperandCount() == 1)
        m_bFirstIsName = m_firstName.Assign(pName, static_cast<unsigned>(strlen(pName))) == PDF_OK;
}

void CPdfVariableText::CFontSetter::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    // The flag is taken and reset at each keyword, so a name that belonged to an earlier operator
    // cannot serve a later Tf: in "/Cs1 cs 12 Tf" the cs uses it up.
    bool bFirstIsName = m_bFirstIsName;
    m_bFirstIsName = false;
    if (strcmp(pKeyword, "Tf") == 0) {
        // Only the first Tf counts: nothing after it runs.
        int status = bFirstIsName ? m_pText->CreateFontResource(m_firstName.Data()) : PDF_ERR_INVALID;
        ClearOperands();
        pParser->Stop(status);
        return;
    }
    if (IsDefaultAppearanceOperator(pKeyword))
        CPdfOperatorExecutor::OnKeyword(pParser, pKeyword);
    else
        ClearOperands();
}

CPdfVariableText::CPdfVariableText(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

CPdfVariableText::~CPdfVariableText()
{
    // The two dictionaries are references held by this object. The document and the width source
    // are borrowed and not released.
    if (m_pFontDictionary)
        m_pFontDictionary->Release();
    if (m_pFontResources)
        m_pFontResources->Release();
    ClearWidths();
    free(m_pCodes);
}

int CPdfVariableText::SetDefaultAppearance(const char* pDefaultAppearance)
{
    ClearWidths();
    // A scratch device gives the operators a graphics state to work on, so the real one is not
    // touched. A null string runs as an empty one.
    CPdfRasterDevice device(nullptr, nullptr);
    int status = device.Begin(kIdentity);
    if (status != PDF_OK)
        return status;
    CFontSetter setter(this, m_pDocument, &device);
    return setter.ProcessData(pDefaultAppearance, pDefaultAppearance ? strlen(pDefaultAppearance) : 0, true);
}

int CPdfVariableText::CreateFontResource(const char* pName)
{
    // The old font is let go and the pointer nulled before anything can fail, so a failed call
    // leaves no stale dictionary behind. The widths must go as well: the cache is keyed by the
    // dictionary's address, and a new dictionary may be allocated at the old one's address.
    if (m_pFontDictionary)
        m_pFontDictionary->Release();
    m_pFontDictionary = nullptr;
    ClearWidths();
    if (!m_pFontResources) {
        CPdfOwned<CPdfDictionary> fonts(CPdfDictionary::Create());
        m_pFontResources = CPdfDictionary::Create();
        if (!fonts.p || !m_pFontResources || m_pFontResources->SetValue("Font", fonts.p) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
    }
    CPdfDictionary* pFonts = nullptr;
    if (m_pFontResources->GetDictionary("Font", &pFonts) != PDF_OK || !pFonts)
        return PDF_ERR_INVALID;
    CPdfOwned<CPdfDictionary> font(CPdfDictionary::Create());
    CPdfOwned<CPdfArray> descendants(CPdfArray::Create());
    CPdfOwned<CPdfDictionary> cidFont(CPdfDictionary::Create());
    CPdfOwned<CPdfDictionary> info(CPdfDictionary::Create());
    if (!font.p || !descendants.p || !cidFont.p || !info.p)
        return PDF_ERR_NO_MEMORY;
    // The dictionary enters /Font while still empty and is filled afterwards, so the resources and
    // m_pFontDictionary have to share one object. The /W that BuildWidths adds later reaches the
    // resources the same way.
    int status = pFonts->SetValue(pName, font.p);
    if (status == PDF_OK)
        status = font.p->SetName("Type", "Font");
    if (status == PDF_OK)
        status = font.p->SetName("Subtype", "Type0");
    if (status == PDF_OK)
        status = font.p->SetName("BaseFont", pName);
    // Identity-H reads two bytes, high byte first, and takes the value as the CID unchanged.
    // AppendCode's byte order and the code units used as CIDs in BuildWidths both depend on this.
    if (status == PDF_OK)
        status = font.p->SetName("Encoding", "Identity-H");
    if (status == PDF_OK)
        status = descendants.p->AddValue(cidFont.p);
    if (status == PDF_OK)
        status = font.p->SetValue("DescendantFonts", descendants.p);
    if (status == PDF_OK)
        status = cidFont.p->SetName("Type", "Font");
    if (status == PDF_OK)
        status = cidFont.p->SetName("Subtype", "CIDFontType2");
    if (status == PDF_OK)
        status = cidFont.p->SetName("BaseFont", pName);
    // Line ends stay in the codes for the text model; the font draws nothing for them.
    if (status == PDF_OK)
        status = cidFont.p->SetBoolean("QuiverdocsSkipNewlines", true);
    if (status == PDF_OK)
        status = info.p->SetString("Registry", "Adobe", 5);
    if (status == PDF_OK)
        status = info.p->SetString("Ordering", "Identity", 8);
    if (status == PDF_OK)
        status = info.p->SetInteger("Supplement", 0);
    if (status == PDF_OK)
        status = cidFont.p->SetValue("CIDSystemInfo", info.p);
    if (status != PDF_OK)
        return status;
    // This extra reference belongs to m_pFontDictionary; the next CreateFontResource or the
    // destructor releases it.
    font.p->Retain();
    m_pFontDictionary = font.p;
    return PDF_OK;
}

int CPdfVariableText::ApplyDefaultAppearance(CPdfRasterDevice* pDevice, const char* pDefaultAppearance, float fHeight)
{
    if (!pDevice->m_pState)
        return PDF_ERR_BUSY;
    // BT is not among the operators let through, so the text matrices are reset here as BT would
    // do it.
    pDevice->m_TextMatrix = kIdentity;
    pDevice->m_TextLineMatrix = kIdentity;
    CDefaultAppearanceRunner runner(m_pDocument, pDevice);
    // Tf looks up its font name in these resources, so SetDefaultAppearance has to have created
    // the font first.
    runner.SetResources(m_pFontResources);
    int status =
        runner.ProcessData(pDefaultAppearance, pDefaultAppearance ? strlen(pDefaultAppearance) : 0, true);
    if (status != PDF_OK)
        return status;
    CPdfGraphicsState* pState = pDevice->m_pState;
    if (pState->m_fFontSize != 0.0f)
        return PDF_OK;
    // The font's lowest descender must fit in the height below the baseline too.
    CPdfFont* pFont = pState->GetFont();
    // Without a font of either kind the descent stays 0 and the size is the height itself,
    // rounded.
    CPdfFreeTypeFont* pMetrics = nullptr;
    if (pFont && pFont->GetFontType() == PDF_FONT_TYPE0)
        pMetrics = static_cast<CPdfType0Font*>(pFont)->GetDescendant();
    else if (pFont && pFont->GetFontType() == PDF_FONT_SIMPLE)
        pMetrics = static_cast<CPdfFreeTypeFont*>(pFont);
    float fAscent = 0.0f, fDescent = 0.0f;
    if (pMetrics)
        pMetrics->GetAscentDescent(&fAscent, &fDescent);
    fDescent = fDescent < 0.0f ? fDescent : 0.0f;
    // Rounds to a tenth. Height 15 with descent -0.21 gives 15 / 1.21 = 12.397, hence 12.4. A
    // positive descent was set to 0 above, so the divisor is at least 1 and the size does not
    // exceed the height by more than rounding.
    pState->SetFontSize(floorf(10.0f * fHeight / (1.0f - fDescent) + 0.5f) / 10.0f);
    return PDF_OK;
}

// ---- widths ----

int CPdfVariableText::GetLayoutFont(CPdfRasterDevice* pDevice, CPdfCIDFont** ppFont)
{
    // A null device, state or font ends in PDF_ERR_INVALID with *ppFont set to null, so callers
    // need no checks of their own.
    CPdfFont* pFont = pDevice && pDevice->m_pState ? pDevice->m_pState->GetFont() : nullptr;
    CPdfCIDFont* pDescendant =
        pFont && pFont->GetFontType() == PDF_FONT_TYPE0 ? static_cast<CPdfType0Font*>(pFont)->GetDescendant() : nullptr;
    *ppFont = pDescendant;
    return pDescendant ? PDF_OK : PDF_ERR_INVALID;
}

float CPdfVariableText::TextScale(CPdfRasterDevice* pDevice)
{
    if (!pDevice || !pDevice->m_pState)
        return 0.0f;
    return pDevice->m_pState->m_fFontSize * pDevice->m_pState->m_fHorizontalScaling;
}

void CPdfVariableText::SetWidthSource(IWidthSource* pSource)
{
    // The source is kept as a bare pointer, so it must stay alive for as long as it is set. Null
    // returns to the widths of the font.
    m_pWidthSource = pSource;
    ClearWidths();
}

void CPdfVariableText::ClearWidths()
{
    // The values are plain floats, so the node callback has nothing to release. Resetting key and
    // scale marks the cache as belonging to no font.
    m_widths.Clear([](CPdfMap<int, float, CPdfIntOrder>::Node*) {});
    m_pWidthFont = nullptr;
    m_fWidthScale = 0.0f;
}

float CPdfVariableText::FindWidth(unsigned short nCode) const
{
    // A code that was not measured gives 0, the same as one whose width is 0.
    auto* pNode = m_widths.Find(nCode);
    return pNode ? pNode->value : 0.0f;
}

int CPdfVariableText::InsertWidth(unsigned short nCode, float fWidth)
{
    // Overwrites an existing entry instead of inserting a second one. The cache key is not set
    // here, so a width inserted before GetGlyphWidth has taken up the current font and scale is
    // thrown out by that call.
    if (auto* pNode = m_widths.Find(nCode)) {
        pNode->value = fWidth;
        return PDF_OK;
    }
    return m_widths.Insert(nCode, fWidth);
}

int CPdfVariableText::GetGlyphWidth(CPdfRasterDevice* pDevice, unsigned short nCode, float* pWidth)
{
    // A width source replaces the font entirely; the device then needs no Type0 font.
    CPdfCIDFont* pFont = nullptr;
    if (!m_pWidthSource && GetLayoutFont(pDevice, &pFont) != PDF_OK)
        return PDF_ERR_INVALID;
    float fScale = TextScale(pDevice);
    // The font is the one loaded from our font dictionary (a new /DA font empties the cache
    // anyway); its object differs from one device to the next.
    const void* pKey = m_pWidthSource ? static_cast<const void*>(m_pWidthSource) : m_pFontDictionary;
    // NaN never equals itself: such a scale caches nothing across calls, which is harmless.
    if (pKey != m_pWidthFont || fScale != m_fWidthScale) {
        ClearWidths();
        m_pWidthFont = pKey;
        m_fWidthScale = fScale;
    }
    if (auto* pNode = m_widths.Find(nCode)) {
        *pWidth = pNode->value;
        return PDF_OK;
    }
    float fWidth = 0.0f;
    int status = m_pWidthSource ? m_pWidthSource->GetWidth(pDevice, nCode, &fWidth)
                                : pFont->GetFaceAdvance(nCode, pDevice, &fWidth);
    // An infinite or NaN width would spoil the running sums of the line. With NaN the test against
    // the maximum width is false from then on, and the line would no longer break.
    if (!isfinite(fWidth))
        fWidth = 0.0f;
    if (m_widths.Insert(nCode, fWidth) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    *pWidth = fWidth;
    return status;
}

int CPdfVariableText::BuildWidths(CPdfRasterDevice* pDevice)
{
    // The widths go into the CIDFont, the first entry of /DescendantFonts, because /W belongs
    // there and not in the Type0 dictionary.
    CPdfArray* pDescendants = nullptr;
    CPdfDictionary* pCIDFont = nullptr;
    if (!m_pFontDictionary || m_pFontDictionary->GetArray("DescendantFonts", &pDescendants) != PDF_OK ||
        !pDescendants || pDescendants->GetDictionary(0, &pCIDFont) != PDF_OK || !pCIDFont)
        return PDF_ERR_INVALID;
    CPdfOwned<CPdfArray> widths(CPdfArray::Create());
    if (!widths.p)
        return PDF_ERR_NO_MEMORY;
    // The cached widths were measured at the scale of the last GetGlyphWidth call, so the device
    // must still have that font size and scaling.
    float fScale = TextScale(pDevice);
    // Without a usable scale the widths cannot be brought back to glyph space.
    bool bScale = fScale != 0.0f && isfinite(fScale);
    int status = PDF_OK;
    for (auto* pNode = m_widths.First(); pNode && status == PDF_OK; pNode = m_widths.Next(pNode)) {
        // Writes the "first last width" form of /W with the code as both ends of the range. Code
        // 65, 6 wide at scale 12, becomes 65 65 500, in thousandths of the font size.
        status = widths.p->AddInteger(pNode->key);
        if (status == PDF_OK)
            status = widths.p->AddInteger(pNode->key);
        if (status == PDF_OK)
            status = widths.p->AddReal(bScale ? pNode->value * 1000.0f / fScale : 0.0f);
    }
    return status == PDF_OK ? pCIDFont->SetValue("W", widths.p) : status;
}

// ---- layout ----

int CPdfVariableText::AppendCode(unsigned short nCode)
{
    // High byte first: code 0x05D0 is stored as 05 D0.
    const unsigned char bytes[2] = {static_cast<unsigned char>(nCode >> 8), static_cast<unsigned char>(nCode)};
    int64_t nUsed = m_nCodeLength;
    int status = PdfAppendBytes(&m_pCodes, &nUsed, &m_nCodeCapacity, bytes, 2);
    m_nCodeLength = static_cast<unsigned>(nUsed);
    return status;
}

int CPdfVariableText::AddRun(int32_t nBytes, int32_t nLine, float fWidth, bool bRightToLeft,
                             bool bRightToLeftParagraph)
{
    // A run holds no offset. Its start is the sum of nBytes of the runs before it, so runs must be
    // added in the order of their codes.
    SRun run = {nBytes, nLine, fWidth, static_cast<unsigned char>(bRightToLeft),
                static_cast<unsigned char>(bRightToLeftParagraph)};
    return AppendGrowing(&m_runs, run);
}

int CPdfVariableText::AddLineWidth(float fWidth)
{
    return AppendGrowing(&m_lineWidths, fWidth);
}

void CPdfVariableText::ClearLayout()
{
    // Resets the length but keeps the buffer and its capacity for the next layout; the width cache
    // stays too.
    m_nCodeLength = 0;
    m_runs.Clear();
    m_lineWidths.Clear();
}

float CPdfVariableText::GetLineWidth(int nLine) const
{
    return nLine >= 0 && static_cast<unsigned>(nLine) < m_lineWidths.Size() ? m_lineWidths[static_cast<unsigned>(nLine)]
                                                                              : 0.0f;
}

int CPdfVariableText::Layout(CPdfRasterDevice* pDevice, const unsigned short* pText, float fMaxWidth)
{
    ClearLayout();
    CPdfCIDFont* pFont = nullptr;
    if (!pText || (!m_pWidthSource && GetLayoutFont(pDevice, &pFont) != PDF_OK))
        return PDF_ERR_INVALID;
    int32_t nLength = 0;
    // Stops at the zero or at the limit. If the unit there is not zero, the text is too long, so
    // exactly kMaxTextUnits units plus a terminator still pass.
    while (pText[nLength] && nLength < kMaxTextUnits)
        ++nLength;
    int status = pText[nLength] ? PDF_ERR_OVERFLOW : LayoutRuns(pDevice, pText, nLength, fMaxWidth);
    if (status == PDF_OK && nLength > 0 && (pText[nLength - 1] == 13 || pText[nLength - 1] == 10)) {
        // The empty line after a final line end.
        status = AddLineWidth(0.0f);
        if (status == PDF_OK)
            status = AddRun(0, m_runs.Size() ? m_runs[m_runs.Size() - 1].nLine + 1 : 0, 0.0f, false, false);
    }
    // Comes last because /W needs the width of each code used. It requires the font dictionary
    // even when a width source does the measuring.
    if (status == PDF_OK)
        status = BuildWidths(pDevice);
    if (status != PDF_OK)
        ClearLayout();
    return status;
}

int CPdfVariableText::LayoutRuns(CPdfRasterDevice* pDevice, const unsigned short* pText, int32_t nLength,
                                 float fMaxWidth)
{
    SBidi bidi;
    if (!bidi.p)
        return PDF_ERR_NO_MEMORY;
    const UChar* pUnits = reinterpret_cast<const UChar*>(pText);
    UErrorCode error = U_ZERO_ERROR;
    // UBIDI_DEFAULT_LTR takes a paragraph's direction from its first strong character, left to
    // right if it has none.
    ubidi_setPara(bidi.p, pUnits, nLength, UBIDI_DEFAULT_LTR, nullptr, &error);
    if (U_FAILURE(error))
        return PDF_ERR_INVALID;
    int32_t nLine = nLength > 0 ? 0 : -1;
    float x = 0.0f;
    int32_t nParagraph = 0;
    bool bParagraphRtl = false;
    if (nLength > 0) {
        UBiDiLevel nLevel = 0;
        ubidi_getParagraphByIndex(bidi.p, 0, nullptr, nullptr, &nLevel, &error);
        bParagraphRtl = (nLevel & 1) != 0;
    }
    CPdfVector<UChar, 64> shaped;
    int status = PDF_OK;
    // Walks the text in logical order, and codes and runs are stored that way; direction is just
    // recorded in the run's flags. A pass handles one stretch with a single direction inside a
    // single paragraph.
    for (int32_t nStart = 0; nStart < nLength && status == PDF_OK && U_SUCCESS(error);) {
        int32_t nLimit = nStart;
        UBiDiLevel nLevel = 0;
        ubidi_getLogicalRun(bidi.p, nStart, &nLimit, &nLevel);
        int32_t nParagraphLimit = nLimit;
        UBiDiLevel nParagraphLevel = 0;
        int32_t nRunParagraph = ubidi_getParagraph(bidi.p, nStart, nullptr, &nParagraphLimit, &nParagraphLevel, &error);
        if (U_FAILURE(error))
            break;
        // Neighbouring paragraphs of the same level can form one bidi run. In "a", CR, "b" the
        // first paragraph ends at 2, so the stretch is cut there and "b" gets a pass of its own.
        if (nParagraphLimit < nLimit)
            nLimit = nParagraphLimit;
        // Without progress the loop would not end.
        if (nLimit <= nStart)
            return PDF_ERR_INVALID;
        const bool bRtl = (nLevel & 1) != 0;
        const int32_t nCount = nLimit - nStart;
        const UChar* pRun = pUnits + nStart;
        if (bRtl) {
            shaped.Clear();
            if (shaped.Reserve(static_cast<unsigned>(nCount)) != PDF_OK)
                return PDF_ERR_NO_MEMORY;
            // The output has the same length as the input, so pRun[i] still corresponds to
            // pText[nStart + i]. Where a ligature merges two letters, a space fills the place left
            // over.
            u_shapeArabic(pRun, nCount, shaped.Data(), nCount, U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_FIXED_SPACES_NEAR,
                          &error);
            if (U_FAILURE(error))
                break;
            pRun = shaped.Data();
        }
        // The previous pass has already added its run, so what is left is to record the finished
        // line's width and start a new line at 0.
        if (nRunParagraph > nParagraph) {
            status = AddLineWidth(x);
            ++nLine;
            x = 0.0f;
            nParagraph = nRunParagraph;
            bParagraphRtl = (nParagraphLevel & 1) != 0;
        }
        // The segment of the run on the current line, and the last break point in it.
        int32_t n = 0;
        float s = 0.0f;
        int32_t nBreak = -1;
        float fBreak = 0.0f;
        for (int32_t i = 0; i < nCount && status == PDF_OK; ++i) {
            const UChar c = pRun[i];
            float w = 0.0f;
            status = GetGlyphWidth(pDevice, c, &w);
            if (status == PDF_OK)
                status = AppendCode(c);
            if (status != PDF_OK)
                break;
            // The first unit of a run is accepted whatever its width, so even a width too small
            // for one glyph makes progress.
            if (n == 0) {
                s += w;
                x += w;
                n += 2;
            } else if (x + w > fMaxWidth) {
                // No space in this part of the run: the line closes before the current unit, which
                // then opens the next one.
                if (nBreak < 0) {
                    status = AddLineWidth(x);
                    if (status == PDF_OK)
                        status = AddRun(n, nLine, s, bRtl, bParagraphRtl);
                    n = 0;
                    x = 0.0f;
                } else {
                    // s - fBreak is the part after the last space, which moves to the next line.
                    // Subtracting it from x keeps the width of earlier runs on the same line.
                    status = AddLineWidth(x - (s - fBreak));
                    if (status == PDF_OK)
                        status = AddRun(nBreak, nLine, fBreak, bRtl, bParagraphRtl);
                    x = s - fBreak;
                    n -= nBreak;
                    nBreak = -1;
                }
                ++nLine;
                x += w;
                s = x;
                n += 2;
            } else {
                s += w;
                x += w;
                n += 2;
            }
            // A space that shaping put in for a ligature's second letter is no break point.
            if (c == 32 && pText[nStart + i] == 32) {
                // The break lies after the space, so the space stays on the old line and counts
                // towards its width.
                nBreak = n;
                fBreak = s;
            }
        }
        // The line stays open here: the next run of the paragraph continues at x, but its n, s and
        // break point start afresh.
        if (status == PDF_OK)
            status = AddRun(n, nLine, s, bRtl, bParagraphRtl);
        nStart = nLimit;
    }
    if (U_FAILURE(error))
        return PDF_ERR_INVALID;
    // Closes the last line, which nothing in the loop does. Empty text gets one line of width 0
    // and no run.
    return status == PDF_OK ? AddLineWidth(x) : status;
}

void CPdfVariableText::Measure(float fLineHeight, float* pWidestLine, float* pTotalHeight, int* pLineCount) const
{
    // The widest line is left as the caller passed it, and the height is set, not added to.
    if (m_runs.Size() == 0) {
        *pTotalHeight = fLineHeight;
        *pLineCount = 0;
        return;
    }
    // With runs present, the caller's values are starting points: the widest line is a maximum
    // over the passed width, and the height is added to the passed one, so three lines of 14 add
    // 42. Both must be initialised before the call.
    float fWidest = *pWidestLine;
    float fLine = 0.0f;
    for (unsigned i = 0; i < m_runs.Size(); ++i) {
        if (i == 0 || m_runs[i].nLine != m_runs[i - 1].nLine) {
            *pTotalHeight += fLineHeight;
            fLine = 0.0f;
        }
        // Runs of one line lie next to each other, so comparing with the previous run's nLine is
        // enough to sum them by line.
        fLine += m_runs[i].fWidth;
        fWidest = fLine > fWidest ? fLine : fWidest;
    }
    *pWidestLine = fWidest;
    *pLineCount = m_runs[m_runs.Size() - 1].nLine + 1;
}
