/*
 * Builds the dictionary that a form widget is saved as, together with its normal appearance
 * stream. Serializing starts from the entries of the stored object and then writes the
 * annotation's current ones. From there it takes one of two paths: variable text is drawn here
 * with its background, border and selection, while other appearance content is written by its own
 * method. Both paths end by adding the form to the document and passing its object number on for
 * the dictionary. The first status other than PDF_OK ends the work and goes back to the caller.
 */
#include "annotations/PdfWidgetAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfSignatureIndirectObject.h"

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

}  // namespace

// A null dictionary with PDF_OK means nothing is stored to start from, so callers test the pointer
// as well as the status. A dictionary that is returned carries a reference the caller must
// release.
int CPdfWidgetAnnotation::LoadObject(CPdfDictionary** ppDictionary) const
{
    *ppDictionary = nullptr;
    if (GetObjectNumber() == 0)
        return PDF_OK;
    // The pending update's version: a field written into the same object (its new /V) stays,
    // and an inline signature value keeps its /Contents as stored.
    CPdfSignatureIndirectObject object(m_pDocument, false, false);
    int status = m_pDocument->LoadObject(GetObjectNumber(), GetGeneration(), &object);
    // A widget with a number but no object behind it is treated like a new one, not as an error.
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    CPdfObject* pObject = object.GetObject();
    if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    // The local holder goes away on return; this reference keeps the dictionary alive for the
    // caller.
    pObject->Retain();
    *ppDictionary = static_cast<CPdfDictionary*>(pObject);
    return PDF_OK;
}

int CPdfWidgetAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    // The stored entries go in first, so that keys nothing here writes are kept and the current
    // values are set after the old ones.
    CPdfDictionary* pStored = nullptr;
    int status = LoadObject(&pStored);
    for (CPdfDictionary::Entry* e = pStored ? pStored->First() : nullptr; e && status == PDF_OK;
         e = CPdfDictionary::Next(e))
        status = pDictionary->SetValue(e->key, e->value);
    if (pStored)
        pStored->Release();
    return status == PDF_OK ? WriteAppearance(pDictionary) : status;
}

int CPdfWidgetAnnotation::WriteAppearance(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnSerialize(pDictionary);
    if (status != PDF_OK)
        return status;
    const SPdfObjectId id = m_pField ? m_pField->GetId() : SPdfObjectId{0, 0};
    // A field and its widget can share one object, which must not name itself as its parent. With
    // field 12 0, widget 12 0 gets no Parent, while widget 15 0 gets a reference to 12 0. A field
    // numbered 0 has no object to refer to.
    if (id.nNumber != 0 && (id.nNumber != GetObjectNumber() || id.nGeneration != GetGeneration()))
        status = pDictionary->SetReference("Parent", id.nNumber, id.nGeneration);
    if (status != PDF_OK)
        return status;
    // Variable text wins: when it is present, any appearance content is left unused.
    if (m_pVariableText)
        return WriteTextAppearance(pDictionary);
    if (!GetAppearanceContent())
        return PDF_OK;
    // Content is set for the page the widget is on.
    int nRotation = 0;
    status = GetPageRotation(&nRotation);
    CPdfAppearanceStream stream;
    if (status == PDF_OK)
        status = WriteAppearanceContent(&stream, nRotation);
    // A content that cannot be fitted into the rectangle writes no form.
    if (status != PDF_OK || !stream.GetFormDictionary())
        return status;
    int nNumber = 0, nGeneration = 0;
    status = AddAppearanceStream(stream.GetFormDictionary(), stream.GetContent().Data(), stream.GetContent().Length(),
                                 &nNumber, &nGeneration);
    return status == PDF_OK ? WriteNormalAppearance(pDictionary, nNumber, nGeneration) : status;
}

// A list box shows its scrolled state and its selection; every text field and combo box its
// text, clipped to the content rectangle.
int CPdfWidgetAnnotation::WriteTextAppearance(CPdfDictionary* pDictionary)
{
    const CPdfRect& r = GetRect();
    // The form has its own origin at the lower-left corner. A rectangle of 100, 200, 300, 220 with
    // a border of 1 gives the box 0, 0, 200, 20 and the content 1, 1, 199, 19.
    const CPdfRect box = {0, 0, r.x2 - r.x1, r.y2 - r.y1};
    const float bw = GetBorderWidth();
    CPdfRect content = {box.x1 + bw, box.y1 + bw, box.x2 - bw, box.y2 - bw};
    const bool bListBox = GetFieldType() == PDF_FIELD_CHOICE && !IsComboBox();
    if (bListBox && m_pScrollable) {
        if (m_pScrollable->GetContentWidth() > box.x2 - box.x1) {
            content.x1 -= m_pScrollable->GetScrollX();
            content.x2 = content.x1 + m_pScrollable->GetContentWidth();
        }
        // Scrolling down lifts the content's top above the box. With a box 100 high, a border of
        // 1, content 300 high and an offset of 40, y2 becomes 139 and y1 becomes -161.
        if (m_pScrollable->GetContentHeight() > box.y2 - box.y1) {
            content.y2 += m_pScrollable->GetScrollY();
            content.y1 = content.y2 - m_pScrollable->GetContentHeight();
        }
    }
    const bool bTop = bListBox || (GetFieldType() == PDF_FIELD_TEXT && (GetFieldFlags() & PDF_FIELD_MULTILINE));
    CPdfMatrix matrix;
    GetTextMatrix(&matrix, bTop, content, {content.x2, content.y2});
    CPdfAppearanceStream stream;
    int status = stream.Begin({box.x1, box.y1}, {box.x2, box.y2}, kIdentity, nullptr);
    if (status != PDF_OK)
        return status;
    stream.SaveState();
    if (GetColorSpaceNameForCount(m_background.Size())) {
        stream.SetFillColor(ColorToARGB(m_background));
        stream.RectangleFromRect(box);
        stream.Fill(true);
    }
    // A zero width has to be skipped, because PDF strokes it as the thinnest line the device can
    // draw.
    if (GetColorSpaceNameForCount(m_borderColor.Size()) && bw != 0) {
        const CPdfVector<float, 10>& dash = GetDash();
        if (dash.Size() > 0)
            stream.SetDash(dash.Data(), static_cast<int>(dash.Size()), 0);
        stream.SetLineWidth(bw);
        stream.SetStrokeColor(ColorToARGB(m_borderColor));
        stream.RectangleFromRect(box);
        stream.Stroke();
    }
    stream.RestoreState();
    // Painted after the background and before the text, so that the highlight covers the one and
    // stays behind the other.
    if (bListBox)
        WriteSelection(&stream, box, content);
    stream.BeginMarkedContent("Tx");
    stream.SaveState();
    // The clip takes effect when the path ends, and ending it without painting leaves no mark. For
    // a scrolled list box this rectangle is the whole list, larger than the box.
    stream.RectangleFromRect(content);
    stream.Clip(true);
    stream.EndPath();
    stream.BeginText();
    stream.SetFillColor(m_nTextColor);
    stream.Concat(matrix);
    stream.MoveText(0, 0);
    CPdfEmbeddedFontsSet fonts;
    // With an odd rotation the lines run along the content's height: content of 198 by 18 gives a
    // line width of 18.
    const float fWidth = (m_nRotation & 1) ? content.y2 - content.y1 : content.x2 - content.x1;
    status = WriteTextLines(m_pVariableText, &stream, m_nQuadding, fWidth, m_fLineHeight, m_fontName.CStr(),
                            m_nFontWeight, m_fFontSize, m_fCombCellWidth, &fonts);
    // The closing calls run even when writing the lines failed, so each opening call has its
    // match; the failure is kept in status.
    stream.EndText();
    stream.RestoreState();
    stream.EndMarkedContent();
    if (status == PDF_OK)
        status = stream.TakeStatus();
    return status == PDF_OK ? StoreTextAppearance(pDictionary, &stream, &fonts) : status;
}

void CPdfWidgetAnnotation::WriteSelection(CPdfAppearanceStream* pStream, const CPdfRect& box,
                                          const CPdfRect& content) const
{
    // The cast relies on the caller, which comes here only for a choice field that is not a combo
    // box.
    const CPdfChoiceField* pChoice = static_cast<const CPdfChoiceField*>(m_pField);
    pStream->SaveState();
    pStream->RectangleFromRect(box);
    // Lines are placed in the scrolled content, so a selected option may lie outside the box; the
    // clip keeps its highlight from showing there.
    pStream->Clip(true);
    pStream->EndPath();
    pStream->SetFillColor(kSelectionColor);
    for (unsigned i = 0; i < pChoice->GetSelectionCount(); ++i) {
        CPdfRect line;
        GetLineRect(content, pChoice->GetSelection(static_cast<int>(i)), &line);
        pStream->RectangleFromRect(line);
        pStream->Fill(true);
        pStream->EndPath();
    }
    pStream->RestoreState();
}

int CPdfWidgetAnnotation::StoreTextAppearance(CPdfDictionary* pDictionary, CPdfAppearanceStream* pStream,
                                              CPdfEmbeddedFontsSet* pFonts)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfOwned<CPdfDictionary> fontDictionary(CPdfDictionary::Create());
    if (!fontDictionary.p)
        return PDF_ERR_NO_MEMORY;
    // The order matters: embedding fills the font dictionary, the stream takes it as its
    // resources, and only then is the form dictionary handed over to be stored.
    status = pFonts->Embed(pUpdate, fontDictionary.p);
    if (status == PDF_OK)
        status = pStream->SetFontResources(fontDictionary.p);
    int nNumber = 0, nGeneration = 0;
    if (status == PDF_OK)
        status = AddAppearanceStream(pStream->GetFormDictionary(), pStream->GetContent().Data(),
                                     pStream->GetContent().Length(), &nNumber, &nGeneration);
    return status == PDF_OK ? WriteNormalAppearance(pDictionary, nNumber, nGeneration) : status;
}
