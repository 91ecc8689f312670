/*
 * Loads, edits, lays out, draws and saves a text box annotation. The /DA string is the source of
 * font, size and colour: a setter changes one cached value, writes a new /DA from all three and
 * has it parsed again by the variable text, which also holds the line layout. As long as no
 * variable text exists, a stored appearance stays in use; once an edit or a getter has made one,
 * the same writer produces the appearance for the screen and for the file. Cached values must
 * therefore be loaded before one of them is changed.
 */
#include "annotations/PdfFreeTextAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfType0Font.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};
// The height a /DA font size of 0 is derived from.
const float kReferenceHeight = 16.0f;
const char kFallbackFont[] = "Helvetica";
const unsigned kFallbackSize = 20;
const char kCallout[] = "FreeTextCallout";

// NaN and negative sizes are 0; the fraction is dropped.
unsigned SaturatedSize(float fSize)
{
    if (!(fSize > 0.0f))
        return 0;
    // Capped before the cast, because converting a float outside the range of unsigned is
    // undefined; infinity ends here too. A size of 12.7 goes on to become 12.
    if (fSize >= CPdfFreeTextAnnotation::kMaxFontSize)
        return static_cast<unsigned>(CPdfFreeTextAnnotation::kMaxFontSize);
    return static_cast<unsigned>(fSize);
}

// The font whose glyphs the text is laid out with: a Type 0 font's descendant, or a Type 1 or
// TrueType font; null for none or another kind.
CPdfFreeTypeFont* LayoutFont(CPdfFont* pFont)
{
    if (!pFont)
        return nullptr;
    if (pFont->GetFontType() == PDF_FONT_TYPE0)
        return static_cast<CPdfType0Font*>(pFont)->GetDescendant();
    if (pFont->GetFontType() == PDF_FONT_SIMPLE)
        return static_cast<CPdfFreeTypeFont*>(pFont);
    return nullptr;
}

bool IsQuarterTurnSideways(int nRotation)
{
    return nRotation == 90 || nRotation == 270;
}

bool IsFinitePoint(const CPdfPoint& p)
{
    return isfinite(p.x) && isfinite(p.y);
}

}  // namespace

CPdfAnnotation* CPdfFreeTextAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfFreeTextAnnotation(nType, pDocument, nNumber, nGeneration);
}

CPdfFreeTextAnnotation::~CPdfFreeTextAnnotation()
{
    FreeMembers();
}

// Serves both Clear and the destructor. The pointers go back to null, so running it a second time
// frees nothing twice, and the emptied font name makes EnsureLoaded load again.
void CPdfFreeTextAnnotation::FreeMembers()
{
    free(m_pDefaultStyle);
    m_pDefaultStyle = nullptr;
    delete m_pVariableText;
    m_pVariableText = nullptr;
    m_nQuadding = 0;
    m_bTypeWriter = false;
    m_nCalloutEnding = 0;
    m_callout.Clear();
    for (float& f : m_differences)
        f = 0.0f;
    m_defaultAppearance.Empty();
    m_fontName.Empty();
    m_nFontWeight = 400;
    m_nFontSize = 0;
    m_nFontColor = 0;
    m_bFontUsable = false;
    m_bContentsFromRichText = false;
    m_bContentsEdited = false;
}

void CPdfFreeTextAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    FreeMembers();
}

// ---- loading ----

int CPdfFreeTextAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject daResolver(m_pDocument);
    const char* pBytes = nullptr;
    unsigned nLength = 0;
    // A /DA that cannot be read as a string is passed over; only a failure to copy its bytes ends
    // the load.
    if (pDictionary->GetString("DA", &pBytes, &nLength, &daResolver) == PDF_OK &&
        (status = m_defaultAppearance.Assign(pBytes, nLength)) != PDF_OK)
        return status;
    CPdfIndirectObject quaddingResolver(m_pDocument);
    int nQuadding = 0;
    if (pDictionary->GetInteger("Q", &nQuadding, &quaddingResolver) == PDF_OK) {
        if (nQuadding > 2)
            return PDF_ERR_WRONG_TYPE;
        m_nQuadding = nQuadding;
    }
    if (!m_pContents && (status = LoadRichText(pDictionary)) != PDF_OK)
        return status;
    if ((status = LoadTextEntry(pDictionary, "DS", &m_pDefaultStyle)) != PDF_OK ||
        (status = LoadIntent(pDictionary)) != PDF_OK || (status = LoadDifferences(pDictionary)) != PDF_OK)
        return status;
    CPdfIndirectObject endingResolver(m_pDocument);
    const char* pEnding = nullptr;
    if (pDictionary->GetName("LE", &pEnding, &endingResolver) == PDF_OK)
        m_nCalloutEnding = ParseLineEnding(pEnding);
    // With a stored appearance the /DA is not parsed yet. Font, size and colour then keep their
    // initial values until EnsureLoaded or an edit needs them.
    return UsesOriginalAppearance() ? PDF_OK : LoadDefaultAppearance();
}

// The rich text's source stands in for a missing /Contents; its markup is not read.
int CPdfFreeTextAnnotation::LoadRichText(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* pBytes = nullptr;
    unsigned nLength = 0;
    if (pDictionary->GetString("RC", &pBytes, &nLength, &resolver) == PDF_OK) {
        m_pContents = DecodeTextString(pBytes, nLength);
    } else {
        int nNumber = 0, nGeneration = 0;
        // Neither a string nor a reference: the annotation has no rich text, which is no error. A
        // reference that is there but cannot be loaded as a stream does end the load.
        if (pDictionary->GetReference("RC", &nNumber, &nGeneration) != PDF_OK)
            return PDF_OK;
        CPdfBufferedStream stream(m_pDocument);
        int status = m_pDocument->LoadObject(nNumber, nGeneration, &stream);
        if (status != PDF_OK)
            return status;
        m_pContents = DecodeTextString(reinterpret_cast<const char*>(stream.Data()), stream.Length());
    }
    if (!m_pContents)
        return PDF_ERR_NO_MEMORY;
    // Tells OnSerialize to take /Contents out again, so text derived from /RC is not saved as if
    // the file had carried it.
    m_bContentsFromRichText = true;
    return PDF_OK;
}

int CPdfFreeTextAnnotation::LoadIntent(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* pIntent = nullptr;
    if (pDictionary->GetName("IT", &pIntent, &resolver) != PDF_OK)
        return PDF_OK;
    if (PdfStrCmpNoCase(pIntent, "FreeTextTypeWriter") == 0) {
        m_bTypeWriter = true;
        return PDF_OK;
    }
    if (PdfStrCmpNoCase(pIntent, kCallout) != 0)
        return PDF_OK;
    CPdfIndirectObject lineResolver(m_pDocument);
    CPdfArray* pLine = nullptr;
    // Unlike the other optional entries, the line is required once the intent is a callout:
    // without a readable /CL the load fails.
    int status = pDictionary->GetArray("CL", &pLine, &lineResolver);
    if (status != PDF_OK)
        return status;
    // More than four numbers mean a line with a bend, read as three points; otherwise four numbers
    // give two points. Entries after the sixth are ignored.
    const unsigned nValues = pLine->Size() > 4 ? 6 : 4;
    float values[6] = {0, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < nValues; ++i) {
        CPdfIndirectObject valueResolver(m_pDocument);
        if ((status = pLine->GetReal(i, &values[i], &valueResolver)) != PDF_OK)
            return status;
    }
    // The old line is dropped only after every number was read, so a bad entry leaves it
    // untouched.
    m_callout.Clear();
    for (unsigned i = 0; i < nValues && status == PDF_OK; i += 2)
        status = m_callout.Append(CPdfPoint{values[i], values[i + 1]});
    return status;
}

int CPdfFreeTextAnnotation::LoadDifferences(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pDifferences = nullptr;
    if (pDictionary->GetArray("RD", &pDifferences, &resolver) != PDF_OK)
        return PDF_OK;
    // The order is left, top, right, bottom, as GetDiffs hands them out and WriteAppearance
    // subtracts them from the box.
    for (unsigned i = 0; i < 4; ++i) {
        CPdfIndirectObject valueResolver(m_pDocument);
        int status = pDifferences->GetReal(i, &m_differences[i], &valueResolver);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// ---- the default appearance ----

int CPdfFreeTextAnnotation::ApplyDefaultAppearance(CPdfRasterDevice* pDevice)
{
    // Begin comes first so that the /DA runs on a started device; callers then read font, size and
    // colour from its graphics state. The variable text must exist by now.
    int status = pDevice->Begin(kIdentity);
    return status == PDF_OK
               ? m_pVariableText->ApplyDefaultAppearance(pDevice, m_defaultAppearance.CStr(), kReferenceHeight)
               : status;
}

int CPdfFreeTextAnnotation::LayoutRotation() const
{
    int nRotation = 0;
    // A page whose rotation cannot be read counts as upright, so the text can still be laid out.
    return GetPageRotation(&nRotation) == PDF_OK ? nRotation : 0;
}

int CPdfFreeTextAnnotation::LoadOnce()
{
    // Reset before anything can fail, so an early return never leaves the flag of an earlier load
    // standing.
    m_bFontUsable = false;
    // The variable text is reused while the /DA stays the same, as after a change of box or
    // contents. WriteDefaultAppearance deletes it, which is what makes a new /DA get parsed here.
    if (!m_pVariableText) {
        m_pVariableText = new (std::nothrow) CPdfVariableText(m_pDocument);
        if (!m_pVariableText)
            return PDF_ERR_NO_MEMORY;
        int status = m_pVariableText->SetDefaultAppearance(m_defaultAppearance.CStr());
        if (status != PDF_OK) {
            // A /DA that does not parse leaves no half-made font resource behind.
            delete m_pVariableText;
            m_pVariableText = nullptr;
            return status;
        }
    }
    // Nothing is drawn: the device is only needed for the state the /DA leaves in it and for
    // laying out the text.
    CPdfRasterDevice device(nullptr, nullptr);
    int status = ApplyDefaultAppearance(&device);
    if (status != PDF_OK)
        return status;
    CPdfGraphicsState* pState = device.m_pState;
    m_nFontSize = SaturatedSize(pState->m_fFontSize);
    CPdfColorSpace* pFill = pState->GetFillColorSpace();
    m_nFontColor = pFill ? pFill->GetARGB() : 0;
    CPdfFreeTypeFont* pFont = LayoutFont(pState->GetFont());
    if (!pFont) {
        // Lines from an earlier layout would belong to a font that is no longer there.
        m_pVariableText->ClearLayout();
        return PDF_OK;
    }
    // The font resource is the variable text's own: its /BaseFont is the /DA font's name.
    const char* pName = nullptr;
    CPdfDictionary* pFontDictionary = m_pVariableText->GetFontDictionary();
    if (pFontDictionary && pFontDictionary->GetName("BaseFont", &pName) == PDF_OK &&
        (status = m_fontName.Assign(pName, static_cast<unsigned>(strlen(pName)))) != PDF_OK)
        return status;
    m_nFontWeight = pFont->GetWeight();
    m_bFontUsable = true;
    // Without text the font values are still valid and the font counts as usable; only the lines
    // are dropped.
    if (!m_pContents) {
        m_pVariableText->ClearLayout();
        return PDF_OK;
    }
    const CPdfRect& r = GetRect();
    // Sideways text runs along the height of the box, so that is the width to wrap at: a box 200
    // wide and 50 high wraps at 50 when the page is turned by 90.
    const float fWidth = IsQuarterTurnSideways(LayoutRotation()) ? fabsf(r.y2 - r.y1) : fabsf(r.x2 - r.x1);
    return m_pVariableText->Layout(&device, m_pContents, fWidth);
}

// A /DA without a usable font falls back to Helvetica 20 once; when even that has no font the
// fallback values stay without a layout, and saving writes no appearance.
int CPdfFreeTextAnnotation::LoadDefaultAppearance()
{
    int status = LoadOnce();
    if (status != PDF_OK || m_bFontUsable)
        return status;
    // Only size and name are replaced. The colour LoadOnce read from the unusable /DA is still in
    // m_nFontColor and goes into the new string.
    m_nFontSize = kFallbackSize;
    if ((status = m_fontName.Assign(kFallbackFont, sizeof kFallbackFont - 1)) != PDF_OK ||
        (status = WriteDefaultAppearance()) != PDF_OK || (status = LoadOnce()) != PDF_OK || m_bFontUsable)
        return status;
    // The second LoadOnce has overwritten the size with what it parsed, so the fallback values are
    // put back.
    m_nFontSize = kFallbackSize;
    return m_fontName.Assign(kFallbackFont, sizeof kFallbackFont - 1);
}

// Puts the cached name, size and colour into a new /DA; Helvetica, 20 and black give "/Helvetica
// 20 Tf 0.00 0.00 0.00 rg". The variable text goes because it was built from the old string, so
// LoadDefaultAppearance has to follow before text can be laid out or measured.
int CPdfFreeTextAnnotation::WriteDefaultAppearance()
{
    m_defaultAppearance.Empty();
    delete m_pVariableText;
    m_pVariableText = nullptr;
    float rgb[3];
    ARGBToComponents(m_nFontColor, rgb);
    CPdfByteVector name;
    // The name is written in escaped form, so that characters with a meaning in PDF syntax do not
    // end it early.
    int status = m_fontName.ToEscapedName(name, true);
    if (status != PDF_OK)
        return status;
    return m_defaultAppearance.AppendFormat("/%s %d Tf %.2f %.2f %.2f rg", reinterpret_cast<const char*>(name.Data()),
                                            static_cast<int>(m_nFontSize), static_cast<double>(rgb[0]),
                                            static_cast<double>(rgb[1]), static_cast<double>(rgb[2]));
}

int CPdfFreeTextAnnotation::RebuildDefaultAppearance()
{
    int status = WriteDefaultAppearance();
    return status == PDF_OK ? LoadDefaultAppearance() : status;
}

// ---- font, size and colour ----

int CPdfFreeTextAnnotation::EnsureLoaded()
{
    // A font name is the sign that the /DA has been read: it is empty after construction or Clear,
    // and a load fills it at least with the fallback.
    return m_fontName.Length() ? PDF_OK : LoadDefaultAppearance();
}

int CPdfFreeTextAnnotation::GetFontTypeface(CPdfAsciiStringBuffer* pName)
{
    int status = EnsureLoaded();
    return status == PDF_OK ? pName->Assign(m_fontName.CStr(), m_fontName.Length()) : status;
}

int CPdfFreeTextAnnotation::GetFontSize(int* pSize)
{
    int status = EnsureLoaded();
    if (status == PDF_OK)
        *pSize = static_cast<int>(m_nFontSize);
    return status;
}

int CPdfFreeTextAnnotation::GetFontColorRGB()
{
    int status = EnsureLoaded();
    return status == PDF_OK ? static_cast<int>(m_nFontColor) : status;
}

int CPdfFreeTextAnnotation::SetFontTypeface(const char* pName)
{
    if (!pName || !*pName)
        return PDF_ERR_WRONG_TYPE;
    // Setting the same name again neither marks the annotation modified nor gives up a stored
    // appearance. Before the first load the cached name is empty and cannot match.
    if (strcmp(pName, m_fontName.CStr()) == 0)
        return PDF_OK;
    SetModified(true);
    // The new /DA is written from all three cached values. Without this load, a change of font
    // would also reset size and colour to their initial zeros.
    int status = EnsureLoaded();
    if (status == PDF_OK)
        status = m_fontName.Assign(pName, static_cast<unsigned>(strlen(pName)));
    return status == PDF_OK ? RebuildDefaultAppearance() : status;
}

int CPdfFreeTextAnnotation::SetFontSize(int nSize)
{
    if (nSize < 0)
        return PDF_ERR_WRONG_TYPE;
    if (static_cast<unsigned>(nSize) == m_nFontSize)
        return PDF_OK;
    SetModified(true);
    int status = EnsureLoaded();
    if (status != PDF_OK)
        return status;
    // The rebuild reads the size back from the new /DA, so the cached value can differ from nSize:
    // a large one is capped at kMaxFontSize, and 0 becomes the size derived from kReferenceHeight.
    m_nFontSize = static_cast<unsigned>(nSize);
    return RebuildDefaultAppearance();
}

int CPdfFreeTextAnnotation::SetFontColor(uint8_t r, uint8_t g, uint8_t b)
{
    // Packed with red on top: 255, 128, 0 gives 0xFF8000.
    const uint32_t nColor = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    if (nColor == m_nFontColor)
        return PDF_OK;
    SetModified(true);
    int status = EnsureLoaded();
    if (status != PDF_OK)
        return status;
    m_nFontColor = nColor;
    return RebuildDefaultAppearance();
}

// ---- edits that lay the text out again ----

int CPdfFreeTextAnnotation::InitFromPoints(const CPdfPoint& a, const CPdfPoint& b)
{
    int status = CPdfAnnotation::InitFromPoints(a, b);
    if (status != PDF_OK)
        return status;
    // A new box starts with black Helvetica 20. The rebuild turns these values into its first /DA
    // and creates the variable text, so its appearance is generated from the start.
    m_nFontSize = kFallbackSize;
    m_nFontColor = 0;
    status = m_fontName.Assign(kFallbackFont, sizeof kFallbackFont - 1);
    return status == PDF_OK ? RebuildDefaultAppearance() : status;
}

int CPdfFreeTextAnnotation::OnBoxChanged(const CPdfPoint&, const CPdfPoint&)
{
    // The line breaks depend on the width of the box. The load also creates the variable text if
    // there was none, which moves the annotation from its stored appearance to a generated one.
    return LoadDefaultAppearance();
}

int CPdfFreeTextAnnotation::SetContents(const PdfAnnotationChar* pText)
{
    // Kept only to compare addresses after the call; the old text may be gone by then and must not
    // be read through it.
    const PdfAnnotationChar* pBefore = m_pContents;
    int status = CPdfMarkupAnnotation::SetContents(pText);
    if (status != PDF_OK)
        return status;
    // A replaced text is plain text now, and the stored rich text no longer says the same.
    if (m_pContents != pBefore) {
        m_bContentsFromRichText = false;
        m_bContentsEdited = true;
    }
    return LoadDefaultAppearance();
}

bool CPdfFreeTextAnnotation::UsesOriginalAppearance() const
{
    // Once a variable text exists the answer is no, so a getter that has to load the /DA switches
    // to the generated appearance just as an edit does.
    return HasAppearance() && !m_pVariableText && !GetAppearanceContent();
}

void CPdfFreeTextAnnotation::GetDiffs(float* pLeft, float* pTop, float* pRight, float* pBottom) const
{
    *pLeft = m_differences[0];
    *pTop = m_differences[1];
    *pRight = m_differences[2];
    *pBottom = m_differences[3];
}

int CPdfFreeTextAnnotation::SetCallout(const CPdfPoint* pPoints, unsigned nCount)
{
    // Every point is checked before the old line is cleared, so a NaN or infinite coordinate
    // changes nothing.
    for (unsigned i = 0; i < nCount; ++i)
        if (!IsFinitePoint(pPoints[i]))
            return PDF_ERR_WRONG_TYPE;
    m_callout.Clear();
    int status = PDF_OK;
    for (unsigned i = 0; i < nCount && status == PDF_OK; ++i)
        status = m_callout.Append(pPoints[i]);
    if (status != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    SetModified(true);
    // The line is part of the generated appearance: the stored one would not show it.
    return m_pVariableText ? PDF_OK : LoadDefaultAppearance();
}

int CPdfFreeTextAnnotation::SetCalloutLine(const CPdfPoint& p0, const CPdfPoint& p1)
{
    const CPdfPoint points[2] = {p0, p1};
    return SetCallout(points, 2);
}

int CPdfFreeTextAnnotation::SetCalloutLine(const CPdfPoint& p0, const CPdfPoint& p1, const CPdfPoint& p2)
{
    const CPdfPoint points[3] = {p0, p1, p2};
    return SetCallout(points, 3);
}

int CPdfFreeTextAnnotation::GetTextDimensions(float* pWidth, float* pHeight)
{
    int status = m_pVariableText ? PDF_OK : LoadDefaultAppearance();
    if (status != PDF_OK)
        return status;
    CPdfRasterDevice device(nullptr, nullptr);
    const int nRotation = LayoutRotation();
    // The /DA is run again because this device is new and its state holds no font or size yet.
    if ((status = ApplyDefaultAppearance(&device)) != PDF_OK)
        return status;
    CPdfFont* pFont = device.m_pState->GetFont();
    // Without a font the text is measured at 20, the same size as the fallback.
    const float fSize = pFont ? static_cast<float>(SaturatedSize(device.m_pState->m_fFontSize)) : 20.0f;
    // The face's descender: the font resource made for the layout has no descriptor.
    float fAscent = 0.0f, fDescent = 0.0f;
    if (CPdfFreeTypeFont* pFace = LayoutFont(pFont))
        pFace->GetAscentDescent(&fAscent, &fDescent);
    float w = 0.0f, h = 0.0f;
    int nLines = 0;
    m_pVariableText->Measure(fSize, &w, &h, &nLines);
    // Descenders are normally negative, so subtracting one adds room below the last line: with
    // -0.2 at size 20 the height grows by 0.4 * 20 = 8. For sideways text width and height change
    // places below.
    h += (0.2f - (isfinite(fDescent) ? fDescent : 0.0f)) * fSize;
    *pWidth = IsQuarterTurnSideways(nRotation) ? h : w;
    *pHeight = IsQuarterTurnSideways(nRotation) ? w : h;
    return PDF_OK;
}

// ---- the generated appearance ----

// The line from p0 to p1 (and on to p2), the ending drawn at p0 pointing away from p1.
void CPdfFreeTextAnnotation::WriteCallout(CPdfAppearanceStream* pStream, int* pStatus) const
{
    if (m_callout.Size() < 2)
        return;
    const float fWidth = GetBorderWidth();
    const CPdfPoint& p0 = m_callout[0];
    const CPdfPoint& p1 = m_callout[1];
    pStream->SaveState();
    pStream->SetLineWidth(fWidth);
    pStream->SetStrokeColor(0);
    pStream->SetFillColor(0);
    for (unsigned i = 0; i + 1 < m_callout.Size(); ++i) {
        pStream->MoveTo(m_callout[i].x, m_callout[i].y);
        pStream->LineTo(m_callout[i + 1].x, m_callout[i + 1].y);
        pStream->ClosePath();
        pStream->Stroke();
    }
    // The direction runs from p1 to p0, so the ending looks away from the text.
    const float dx = p0.x - p1.x, dy = p0.y - p1.y;
    const float fLength = hypotf(dx, dy);
    // Coinciding points give the ending no direction.
    if (fLength > 0.0f && isfinite(fLength)) {
        const float c = dx / fLength, d = dy / fLength;
        // The ending grows with the line, but never gets smaller than 2, so it stays visible on a
        // thin one.
        const float m = fWidth > 2.0f ? fWidth : 2.0f;
        // Local x runs towards p0, and the origin lies m before it, so the local point (m, 0)
        // falls on p0. With p0 at (10, 0), p1 at (0, 0) and m = 2 the origin is at (8, 0).
        pStream->Concat({c, d, -d, c, p0.x - m * c, p0.y - m * d});
        const int status = WriteLineEndingPath(pStream, m_nCalloutEnding, m);
        // The saved state stays open here. That does no harm because WriteAppearance passes the
        // status on and its callers then neither draw nor store the stream.
        if (status != PDF_OK) {
            *pStatus = status;
            return;
        }
        pStream->Fill(false);
    }
    pStream->RestoreState();
}

int CPdfFreeTextAnnotation::WriteAppearance(CPdfAppearanceStream* pStream, int nRotation, CPdfEmbeddedFontsSet* pFonts)
{
    const CPdfRect& r = GetRect();
    // The inner box, which the border follows and the text is clipped to. A box from (0, 0) to
    // (100, 50) with differences 10, 5, 10, 5 gives L = 10, B = 5, R = 90, T = 45.
    const float L = r.x1 + m_differences[0], B = r.y1 + m_differences[3];
    const float R = r.x2 - m_differences[2], T = r.y2 - m_differences[1];
    const float s = static_cast<float>(m_nFontSize);
    // Puts the first baseline one font size inside the edge where the text starts: with L = 10, T
    // = 45 and size 20 at (10, 25). At 90 the text runs upwards from the bottom left, at 180
    // leftwards from the bottom right, at 270 downwards from the top right.
    CPdfMatrix textMatrix = {1, 0, 0, 1, L, T - s};
    if (nRotation == 90)
        textMatrix = {0, 1, -1, 0, L + s, B};
    else if (nRotation == 180)
        textMatrix = {-1, 0, 0, -1, R, B + s};
    else if (nRotation == 270)
        textMatrix = {0, -1, 1, 0, R - s, T};
    pStream->ResetStatus(nullptr);
    // The matrix moves the lower left corner of the box to the origin, so everything below can use
    // page coordinates. Subtracting from 0 instead of negating keeps a zero from turning into
    // minus zero.
    pStream->Begin({r.x1, r.y1}, {r.x2, r.y2}, {1, 0, 0, 1, 0 - r.x1, 0 - r.y1}, nullptr);
    int status = PDF_OK;
    // Drawn before any clip is set, since the line usually leads out of the inner box.
    WriteCallout(pStream, &status);
    if (status != PDF_OK)
        return status;

    const float fBorder = GetBorderWidth();
    pStream->SaveState();
    pStream->Rectangle(L, B, R - L, T - B);
    // In PDF a clip takes effect with the operator that ends the path, so one rectangle serves
    // both clip and border. Without a border EndPath still has to close it off.
    pStream->Clip(false);
    // A plain box shows its border only when it is wider than 1; with a callout line any width
    // other than 0 is stroked.
    if (fBorder != 0.0f && (m_callout.Size() > 1 || fBorder > 1.0f)) {
        pStream->SetLineWidth(fBorder);
        pStream->SetStrokeColor(m_nFontColor);
        pStream->Stroke();
    } else {
        pStream->EndPath();
    }
    pStream->RestoreState();

    // Without a font there is nothing the text could be shown with.
    if (m_pVariableText && m_bFontUsable) {
        // The RestoreState above dropped the first clip, so the text sets its own.
        pStream->SaveState();
        pStream->Rectangle(L, B, R - L, T - B);
        pStream->Clip(false);
        pStream->EndPath();
        pStream->BeginText();
        pStream->SetFillColor(m_nFontColor);
        // Drawing shows the codes in the /DA font (its resource has the font's name); the /DA
        // itself is outside input and is not run as content.
        if (!pFonts)
            pStream->SetFont(m_fontName.CStr(), s);
        pStream->Concat(textMatrix);
        // Must be the same measure LoadOnce wrapped the text at, otherwise lines broken for one
        // width would be placed in another.
        const float fWidth = IsQuarterTurnSideways(nRotation) ? fabsf(r.y2 - r.y1) : fabsf(r.x2 - r.x1);
        status = WriteTextLines(m_pVariableText, pStream, 0, fWidth, s, m_fontName.CStr(), m_nFontWeight, s, 0.0f,
                                pFonts);
        pStream->EndText();
        pStream->RestoreState();
    }
    // The writing calls above return nothing; their failures collect in the stream and are picked
    // up here. An error of the text lines comes first.
    const int written = pStream->TakeStatus();
    return status != PDF_OK ? status : written;
}

int CPdfFreeTextAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    if (!m_pVariableText)
        return CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    CPdfAppearanceStream stream;
    // Without a font set the stream names the /DA font, and Draw finds it in the variable text's
    // own resources. Saving passes a set instead, so that fonts can be embedded.
    int status = WriteAppearance(&stream, nRotation, nullptr);
    if (status != PDF_OK)
        return status;
    if ((status = pDevice->SaveState()) != PDF_OK)
        return status;
    status = ClipToRect(pDevice);
    if (status == PDF_OK)
        status = stream.Draw(m_pDocument, pDevice, m_pVariableText->GetFontResources());
    // The device's state comes back whatever the drawing did.
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}

// ---- saving ----

int CPdfFreeTextAnnotation::WriteCalloutEntries(CPdfDictionary* pDictionary) const
{
    int status = PDF_OK;
    // An ending of 0 writes nothing, so an /LE already in the dictionary stays.
    if (m_nCalloutEnding != 0)
        status = pDictionary->SetName("LE", LineEndingName(m_nCalloutEnding));
    if (status != PDF_OK || m_callout.Size() < 2)
        return status;
    // Room for three points, the most that LoadIntent and the SetCalloutLine overloads store; a
    // longer line needs a larger array.
    float values[6];
    for (unsigned i = 0; i < m_callout.Size(); ++i) {
        values[2 * i] = m_callout[i].x;
        values[2 * i + 1] = m_callout[i].y;
    }
    status = pDictionary->SetReals("CL", values, 2 * m_callout.Size());
    const char* pIntent = nullptr;
    // LoadIntent reads /CL only under this intent, so without it the line would be lost at the
    // next load. A name that already matches, in whatever case, is kept.
    if (status == PDF_OK && (pDictionary->GetName("IT", &pIntent) != PDF_OK || PdfStrCmpNoCase(pIntent, kCallout) != 0))
        status = pDictionary->SetName("IT", kCallout);
    return status;
}

int CPdfFreeTextAnnotation::SaveAppearance(CPdfDictionary* pDictionary)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfEmbeddedFontsSet fonts;
    CPdfAppearanceStream stream;
    if ((status = WriteAppearance(&stream, LayoutRotation(), &fonts)) != PDF_OK)
        return status;
    CPdfOwned<CPdfDictionary> fontResources(CPdfDictionary::Create());
    if (!fontResources.p)
        return PDF_ERR_NO_MEMORY;
    // Embedding has to follow WriteAppearance, which hands the set to the text writer; before that
    // the set is still empty.
    if ((status = fonts.Embed(pUpdate, fontResources.p)) != PDF_OK)
        return status;
    stream.SetFontResources(fontResources.p);
    return StoreAppearance(pDictionary, &stream);
}

// /IT, /DS and /RC stay as the copy of the loaded dictionary holds them.
int CPdfFreeTextAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    // The two flags exclude each other, as SetContents clears one when it sets the other. Text
    // taken from /RC leaves /RC as the source, while edited text makes /RC outdated.
    if (status == PDF_OK && m_bContentsFromRichText)
        status = pDictionary->RemoveValue("Contents");
    else if (status == PDF_OK && m_bContentsEdited)
        status = pDictionary->RemoveValue("RC");
    if (status == PDF_OK && m_defaultAppearance.Length())
        status = pDictionary->SetString("DA", m_defaultAppearance.Data(), m_defaultAppearance.Length());
    if (status == PDF_OK)
        status = pDictionary->SetInteger("Q", m_nQuadding);
    if (status == PDF_OK) {
        const bool bDifferences =
            m_differences[0] != 0 || m_differences[1] != 0 || m_differences[2] != 0 || m_differences[3] != 0;
        // Four zeros mean no inset, so the entry is removed instead of written, along with one
        // left from the loaded dictionary.
        status = bDifferences ? pDictionary->SetReals("RD", m_differences, 4) : pDictionary->RemoveValue("RD");
    }
    if (status == PDF_OK)
        status = WriteCalloutEntries(pDictionary);
    // Without a variable text nothing was laid out anew, so the /AP in the dictionary is left
    // alone.
    if (status != PDF_OK || !m_pVariableText)
        return status;
    // An edited box without text, or without a font to show it in, has no appearance to keep.
    if (!m_pContents || !m_bFontUsable)
        return pDictionary->RemoveValue("AP");
    return SaveAppearance(pDictionary);
}
