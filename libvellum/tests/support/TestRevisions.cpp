/*
 * Produces PDF files with a later revision on top of a known base, and opens both states for
 * comparison. AppendRevision runs a test's edit callback over the base bytes in an edit session,
 * saves the result and records the base's length as the signed end. CTestRevisionPair takes that
 * path and length and opens the whole file, then the earlier revision within it. The text helpers
 * serve inside the callback, turning PDF source into objects for the update. The recorded length
 * is right only while saving appends behind unchanged base bytes.
 */
#include "TestRevisions.h"

#include "ObjectHelpers.h"
#include "TestEditSession.h"

#include "core/PdfDocument.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfRevision.h"

#include <fstream>

namespace {

// /Length counts the data alone; the line break before endstream lies outside it, so "abc" gives
// 3.
std::string Stream(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

// Object 23 is the information dictionary in RevisionBaseObjects; the two numbers must change
// together.
const char kRevisionBaseTrailer[] = "/Info 23 0 R";

std::string BuildRevisionBase()
{
    return BuildPdf(RevisionBaseObjects(), kRevisionBaseTrailer);
}

// The objects refer to each other by fixed numbers, so renumbering one means changing its users.
// Page 3 draws form 7, which draws image 8. Field 20 has widget 12 as its kid, square 13 and popup
// 16 point at each other, and form 22 is the appearance of both 11 and 18. Signature field 14 has
// no value, and nothing refers to object 17.
std::vector<std::string> RevisionBaseObjects()
{
    std::vector<std::string> objects(SRevisionBaseObjects::kCount);
    // Object n sits at index n - 1, so numbers must lie between 1 and kCount.
    auto set = [&](int n, const std::string& text) { objects[n - 1] = text; };
    set(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Names 10 0 R >>");
    set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    set(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R "
           "/Resources << /Font << /F1 5 0 R >> /XObject << /X1 7 0 R >> >> "
           "/Annots [11 0 R 12 0 R 13 0 R 16 0 R 14 0 R 18 0 R] >>");
    set(4, "<< /Type /Page /Parent 2 0 R /Contents 19 0 R /Annots [15 0 R] >>");
    set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    set(6, Stream("", "BT /F1 12 Tf 10 150 Td (Signed page one) Tj ET q 20 0 0 20 100 100 cm /X1 Do Q"));
    set(7, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 8 0 R >> >>",
                  "q 1 0 0 1 0 0 cm /Im1 Do Q"));
    set(8, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                  std::string("\x20\xC0", 2)));
    set(9, "<< /Fields [11 0 R 20 0 R 14 0 R 18 0 R] /DA (/F1 0 Tf 0 g) >>");
    set(10, "<< /Templates << /Names [(tpl) 21 0 R] >> >>");
    set(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [10 10 100 30] /P 3 0 R "
            "/AP << /N 22 0 R >> >>");
    set(12, "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /T (inner) /V (x) /Rect [10 40 100 60] /P 3 0 R >>");
    set(13, "<< /Type /Annot /Subtype /Square /Rect [50 50 80 80] /C [1 0 0] /Popup 16 0 R /P 3 0 R "
            "/M (D:20200101000000Z) >>");
    set(14, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    set(15, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) /P 4 0 R >>");
    set(16, "<< /Type /Annot /Subtype /Popup /Parent 13 0 R /Rect [80 80 150 120] /Open false >>");
    set(17, "<< /Unused true >>");
    set(18, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /V /Off /AS /Off /Rect [120 40 130 50] /P 3 0 R "
            "/AP << /N << /Yes 22 0 R /Off 22 0 R >> >> >>");
    set(19, Stream("", "BT /F1 12 Tf 10 150 Td (Signed page two) Tj ET"));
    set(20, "<< /FT /Tx /T (group) /Kids [12 0 R] >>");
    set(21, "<< /Type /Template /Contents 24 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> >>");
    set(22, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f"));
    set(23, "<< /Title (Base) /Producer (vellum tests) /ModDate (D:20200101000000Z) >>");
    set(24, Stream("", "BT /F1 12 Tf 10 150 Td (Template) Tj ET"));
    return objects;
}

int WriteObjectText(CPdfUpdate* pUpdate, uint32_t nNumber, const std::string& text)
{
    int status = -999;
    CPdfObject* pObject = LoadValue(text, &status);
    // Without an object the result must not be 0, so a zero status from LoadValue is turned into
    // -999.
    if (!pObject)
        return status != 0 ? status : -999;
    status = pUpdate->WriteObject(nNumber, 0, pObject, false);
    // The reference from LoadValue is released whether or not the write succeeded.
    pObject->Release();
    return status;
}

int AddObjectText(CPdfUpdate* pUpdate, const std::string& text, uint32_t* pNumber)
{
    int status = -999;
    CPdfObject* pObject = LoadValue(text, &status);
    if (!pObject)
        return status != 0 ? status : -999;
    // The update fills in a generation, but callers are given just the number.
    uint32_t nGeneration = 0;
    status = pUpdate->AddObject(pObject, pNumber, &nGeneration, false);
    pObject->Release();
    return status;
}

int WriteStreamText(CPdfUpdate* pUpdate, uint32_t nNumber, const std::string& dictionary, const std::string& data)
{
    int status = -999;
    CPdfObject* pObject = LoadValue(dictionary, &status);
    // The type is checked before the cast to CPdfDictionary below. Text that does not load and
    // text of another type both give -999.
    if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY) {
        if (pObject)
            pObject->Release();
        return -999;
    }
    status = pUpdate->WriteStream(nNumber, 0, static_cast<CPdfDictionary*>(pObject), data.data(), data.size(), false);
    pObject->Release();
    return status;
}

SRevisionFile AppendRevision(const std::string& baseBytes, const std::string& name, const RevisionEdit& edit)
{
    SRevisionFile file;
    CTestEditSession session(baseBytes, name);
    file.status = session.Open();
    // Each step runs only if the one before gave 0, so a failing edit is not saved and its status
    // reaches the caller.
    if (file.status == 0)
        file.status = session.Update() ? edit(session.Document(), session.Update()) : -999;
    std::string path = TempPath(name + "-signed.pdf");
    if (file.status == 0)
        file.status = session.SaveTo(path);
    // Path and signed end are filled in on success alone; after a failure they keep their initial
    // values.
    if (file.status == 0) {
        file.path = path;
        file.nSignedEnd = baseBytes.size();
    }
    return file;
}

CTestRevisionPair::CTestRevisionPair(const std::string& path, uint64_t nSignedEnd)
{
    m_current = OpenPdfPath(path, &m_resources);
    m_nStatus = m_current.status;
    if (m_nStatus == 0)
        m_nStatus = m_current.document->InitPageCount();
    // The revision is opened from the current document, so that one has to be open with its page
    // count set up first.
    if (m_nStatus == 0)
        m_nStatus = OpenRevision(m_current.document.get(), nSignedEnd, false, &m_pRevision);
}

CTestRevisionPair::~CTestRevisionPair()
{
    // Runs before the members are destroyed, so the revision goes while the document it was opened
    // from still exists.
    delete m_pRevision;
}

// Null when the constructor did not get as far as the revision; otherwise the document is reached
// through the revision and must not be used after this pair is gone.
CPdfDocument* CTestRevisionPair::Signed() const
{
    return m_pRevision ? m_pRevision->GetDocument() : nullptr;
}
