/*
 * Builds the content of an appearance stream as text, one PDF operator for each call. Operators
 * made of one piece go through Write; those made of several mark the current length, append with
 * Put and let Rollback cut the content back if a piece fails, so no half operator remains. Both
 * end in Record, which keeps the latest failure in m_status, so a caller may issue many operators
 * and ask once with TakeStatus. Text arrays carry a pending adjustment between calls, written just
 * before the next string.
 */
#include "annotations/PdfAppearanceStream.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfVector.h"
#include "core/PdfWriter.h"

#include <math.h>
#include <string.h>

namespace {

// One operator's numbers and keyword, gathered before a single append.
class COperatorLine {
public:
    // The buffer below has room for this many numbers plus one more slot for the keyword. Nothing
    // checks the bounds, so callers must stay within it.
    static const unsigned kMaxNumbers = 6;

    void Number(float fValue, unsigned nDecimals)
    {
        m_nLength += PdfFormatFixed(fValue, nDecimals, m_text + m_nLength);
        m_text[m_nLength++] = ' ';
    }
    // Our own operator texts only.
    void Text(const char* pText)
    {
        size_t n = strlen(pText);
        memcpy(m_text + m_nLength, pText, n);
        m_nLength += static_cast<unsigned>(n);
    }
    // The text has no terminating zero and must be used together with Length.
    const char* Data() const { return m_text; }
    unsigned Length() const { return m_nLength; }

private:
    char m_text[(kMaxNumbers + 1) * kPdfFixedSize];
    unsigned m_nLength = 0;
};

// The letter after the backslash for bytes a literal string escapes, else 0.
char LiteralEscape(unsigned char c)
{
    switch (c) {
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '(':
    case ')':
    case '\\':
        return static_cast<char>(c);
    default:
        return 0;
    }
}

}  // namespace

// Only the low byte counts, so WriteColor can pass shifted values and the top byte of the colour
// is ignored. The result is rounded to four decimals: 128 / 255 = 0.50196 becomes 0.502.
float CPdfAppearanceStream::ColorComponent(unsigned nByte)
{
    return floorf(static_cast<float>(nByte & 0xFF) / 255.0f * 10000.0f + 0.5f) / 10000.0f;
}

CPdfAppearanceStream::CPdfAppearanceStream() : m_matrix{1, 0, 0, 1, 0, 0} {}

CPdfAppearanceStream::~CPdfAppearanceStream()
{
    if (m_pForm)
        m_pForm->Release();
}

// Success does not clear an earlier failure, and a later failure replaces an earlier one.
int CPdfAppearanceStream::Record(int status)
{
    if (status != PDF_OK)
        m_status = status;
    return status;
}

void CPdfAppearanceStream::SetStatus(int status)
{
    Record(status);
}

// Reading also clears, so a failure is reported once.
int CPdfAppearanceStream::TakeStatus()
{
    int status = m_status;
    m_status = PDF_OK;
    return status;
}

// The old status is cleared before the graphics state operator is written, so a failure of that
// operator is kept.
int CPdfAppearanceStream::ResetStatus(const char* pName)
{
    m_status = PDF_OK;
    return pName ? WriteNameOperator(pName, " gs\n") : PDF_OK;
}

// Appends without recording the status; that is left to Write or Rollback. The limit is compared
// by subtraction so that the sum cannot wrap around.
int CPdfAppearanceStream::Put(const char* pBytes, unsigned nLength)
{
    unsigned nUsed = m_content.Length() + 1;
    if (nLength > 0x7FFFFFF0u - nUsed)
        return PDF_ERR_NO_MEMORY;
    unsigned nNeeded = nUsed + nLength;
    // Doubling keeps a long stroke's content linear to build.
    if (nNeeded > m_content.Capacity()) {
        unsigned nDouble = m_content.Capacity() < 0x3FFFFFF0u ? 2 * m_content.Capacity() : nNeeded;
        // With capacity 100 and 111 bytes needed, 200 are reserved; if 391 are needed, doubling is
        // not enough and 391 are reserved.
        int status = m_content.Reserve(nDouble > nNeeded ? nDouble : nNeeded);
        if (status != PDF_OK)
            return status;
    }
    return m_content.Append(pBytes, nLength);
}

int CPdfAppearanceStream::Write(const char* pBytes, unsigned nLength)
{
    return Record(Put(pBytes, nLength));
}

// nMark must be the content length taken before the operator's first Put. On success nothing is
// cut.
int CPdfAppearanceStream::Rollback(unsigned nMark, int status)
{
    if (status != PDF_OK)
        m_content.Truncate(nMark);
    return Record(status);
}

int CPdfAppearanceStream::PutName(const char* pName)
{
    if (!pName)
        return PDF_ERR_INVALID;
    // The name is escaped in its own buffer first, so the content is untouched if escaping fails.
    CPdfByteVector escaped;
    int status = escaped.Append('/');
    if (status == PDF_OK)
        status = CPdfStringT<char>(pName, static_cast<unsigned>(strlen(pName))).ToEscapedName(escaped, false);
    if (status == PDF_OK)
        status = Put(reinterpret_cast<const char*>(escaped.Data()), escaped.Size());
    return status;
}

// pOperator must begin with a space, or it would run into the name: "GS0" with " gs\n" gives "/GS0
// gs\n".
int CPdfAppearanceStream::WriteNameOperator(const char* pName, const char* pOperator)
{
    unsigned nMark = m_content.Length();
    int status = PutName(pName);
    if (status == PDF_OK)
        status = Put(pOperator, static_cast<unsigned>(strlen(pOperator)));
    return Rollback(nMark, status);
}

// nCount must not exceed COperatorLine::kMaxNumbers. The line is appended in one piece, so no
// rollback is needed.
int CPdfAppearanceStream::WriteNumbers(const float* pValues, unsigned nCount, unsigned nDecimals,
                                       const char* pOperator)
{
    COperatorLine line;
    for (unsigned i = 0; i < nCount; ++i)
        line.Number(pValues[i], nDecimals);
    line.Text(pOperator);
    return Write(line.Data(), line.Length());
}

int CPdfAppearanceStream::WriteColor(uint32_t nRGB, const char* pOperator)
{
    const float rgb[3] = {ColorComponent(nRGB >> 16), ColorComponent(nRGB >> 8), ColorComponent(nRGB)};
    return WriteNumbers(rgb, 3, 3, pOperator);
}

// Copies stretches without special bytes whole and writes the others as a backslash pair: a(b
// becomes (a\(b) with a space after it. It does not roll back, so callers must hold a mark.
int CPdfAppearanceStream::PutLiteral(const char* pBytes, unsigned nLength)
{
    int status = Put("(", 1);
    unsigned i = 0;
    while (status == PDF_OK && i < nLength) {
        unsigned nRun = i;
        while (nRun < nLength && !LiteralEscape(static_cast<unsigned char>(pBytes[nRun])))
            ++nRun;
        if (nRun > i)
            status = Put(pBytes + i, nRun - i);
        if (status == PDF_OK && nRun < nLength) {
            const char escape[2] = {'\\', LiteralEscape(static_cast<unsigned char>(pBytes[nRun]))};
            status = Put(escape, 2);
            ++nRun;
        }
        i = nRun;
    }
    return status == PDF_OK ? Put(") ", 2) : status;
}

int CPdfAppearanceStream::WriteLiteralString(const char* pBytes, unsigned nLength)
{
    if (!pBytes && nLength)
        return Record(PDF_ERR_INVALID);
    unsigned nMark = m_content.Length();
    return Rollback(nMark, PutLiteral(pBytes, nLength));
}

int CPdfAppearanceStream::SaveState()
{
    return Write("q\n", 2);
}

int CPdfAppearanceStream::RestoreState()
{
    return Write("Q\n", 2);
}

int CPdfAppearanceStream::Concat(const CPdfMatrix& matrix)
{
    const float values[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
    // Six decimals instead of the three used for coordinates, because an error in a scale factor
    // is multiplied by every coordinate it is applied to.
    return WriteNumbers(values, 6, 6, "cm\n");
}

int CPdfAppearanceStream::SetLineWidth(float fWidth)
{
    return WriteNumbers(&fWidth, 1, 3, "w\n");
}

// The number of values is not limited by COperatorLine, because each is appended on its own. A
// count of 0 writes an empty array, which means a solid line.
int CPdfAppearanceStream::SetDash(const float* pValues, int nCount, float fPhase)
{
    if (nCount < 0 || (nCount > 0 && !pValues))
        return Record(PDF_ERR_INVALID);
    unsigned nMark = m_content.Length();
    int status = Put("[", 1);
    for (int i = 0; status == PDF_OK && i < nCount; ++i) {
        char text[kPdfFixedSize + 1];
        unsigned n = PdfFormatFixed(pValues[i], 3, text);
        if (i + 1 < nCount)
            text[n++] = ' ';
        status = Put(text, n);
    }
    if (status == PDF_OK) {
        COperatorLine line;
        line.Text("] ");
        line.Number(fPhase, 3);
        line.Text("d\n");
        status = Put(line.Data(), line.Length());
    }
    return Rollback(nMark, status);
}

int CPdfAppearanceStream::SetStrokeColor(uint32_t nRGB)
{
    return WriteColor(nRGB, "RG\n");
}

int CPdfAppearanceStream::SetFillColor(uint32_t nRGB)
{
    return WriteColor(nRGB, "rg\n");
}

int CPdfAppearanceStream::MoveTo(float x, float y)
{
    const float values[2] = {x, y};
    return WriteNumbers(values, 2, 3, "m\n");
}

int CPdfAppearanceStream::LineTo(float x, float y)
{
    const float values[2] = {x, y};
    return WriteNumbers(values, 2, 3, "l\n");
}

int CPdfAppearanceStream::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float values[6] = {x1, y1, x2, y2, x3, y3};
    return WriteNumbers(values, 6, 3, "c\n");
}

int CPdfAppearanceStream::Rectangle(float x, float y, float fWidth, float fHeight)
{
    const float values[4] = {x, y, fWidth, fHeight};
    return WriteNumbers(values, 4, 3, "re\n");
}

int CPdfAppearanceStream::RectangleFromRect(const CPdfRect& rect)
{
    // The operator takes a corner and a size, not two corners.
    return Rectangle(rect.x1, rect.y1, rect.Width(), rect.Height());
}

int CPdfAppearanceStream::ClosePath()
{
    return Write("h\n", 2);
}

int CPdfAppearanceStream::Stroke()
{
    return Write("S\n", 2);
}

int CPdfAppearanceStream::Fill(bool bNonZero)
{
    return bNonZero ? Write("f\n", 2) : Write("f*\n", 3);
}

int CPdfAppearanceStream::FillStroke(bool bNonZero)
{
    // The lower-case operators also close the path before filling and stroking it.
    return bNonZero ? Write("b\n", 2) : Write("b*\n", 3);
}

// The clip takes effect only with the next path-painting operator; EndPath serves when nothing
// should be painted.
int CPdfAppearanceStream::Clip(bool bNonZero)
{
    return bNonZero ? Write("W\n", 2) : Write("W*\n", 3);
}

int CPdfAppearanceStream::EndPath()
{
    return Write("n\n", 2);
}

int CPdfAppearanceStream::BeginMarkedContent(const char* pTag)
{
    return WriteNameOperator(pTag, " BMC\n");
}

int CPdfAppearanceStream::EndMarkedContent()
{
    return Write("EMC\n", 4);
}

int CPdfAppearanceStream::BeginText()
{
    return Write("BT\n", 3);
}

int CPdfAppearanceStream::EndText()
{
    return Write("ET\n", 3);
}

int CPdfAppearanceStream::SetFont(const char* pName, float fSize)
{
    COperatorLine line;
    line.Text(" ");
    // The size is rounded to a tenth: 11.97 is written as 12 and 11.94 as 11.9.
    line.Number(floorf(fSize * 10.0f + 0.5f) / 10.0f, 1);
    line.Text("Tf\n");
    unsigned nMark = m_content.Length();
    int status = PutName(pName);
    if (status == PDF_OK)
        status = Put(line.Data(), line.Length());
    return Rollback(nMark, status);
}

int CPdfAppearanceStream::MoveText(float dx, float dy)
{
    const float values[2] = {dx, dy};
    return WriteNumbers(values, 2, 2, "Td\n");
}

int CPdfAppearanceStream::ShowText(const char* pBytes, unsigned nLength)
{
    if (!pBytes && nLength)
        return Record(PDF_ERR_INVALID);
    unsigned nMark = m_content.Length();
    int status = PutLiteral(pBytes, nLength);
    if (status == PDF_OK)
        status = Put(" Tj\n", 4);
    return Rollback(nMark, status);
}

// The array counts as open only once its bracket is written. Passing false lets an adjustment left
// pending from before apply to the first string.
int CPdfAppearanceStream::BeginTextArray(bool bClearAdjustment)
{
    int status = Write("[", 1);
    if (status != PDF_OK)
        return status;
    m_bInTextArray = true;
    if (bClearAdjustment)
        m_fPendingAdjustment = 0;
    return PDF_OK;
}

int CPdfAppearanceStream::AddTextString(const char* pBytes, unsigned nLength)
{
    if (!pBytes && nLength)
        return Record(PDF_ERR_INVALID);
    unsigned nMark = m_content.Length();
    int status = PDF_OK;
    // An adjustment of zero is left out. A pending one is cleared only after the string is written
    // too, so a failure rolls the number back and keeps it pending.
    if (m_fPendingAdjustment != 0) {
        COperatorLine line;
        line.Number(m_fPendingAdjustment, 3);
        status = Put(line.Data(), line.Length());
    }
    if (status == PDF_OK)
        status = PutLiteral(pBytes, nLength);
    if (status == PDF_OK)
        m_fPendingAdjustment = 0;
    return Rollback(nMark, status);
}

int CPdfAppearanceStream::EndTextArray()
{
    m_bInTextArray = false;
    // An adjustment after the last string moves nothing visible within this array and is dropped.
    m_fPendingAdjustment = 0;
    unsigned nLength = m_content.Length();
    // A trailing bracket means that nothing was added, so it is removed and no empty array is
    // shown. A finished string ends in a parenthesis and a space, so it cannot be mistaken for
    // this.
    if (nLength > 0 && m_content[nLength - 1] == '[') {
        m_content.Truncate(nLength - 1);
        return PDF_OK;
    }
    return Write("] TJ\n", 5);
}

// The text is appended as it stands, so it must already be valid content with its own separators.
int CPdfAppearanceStream::AppendRaw(const CPdfStringT<char>& text)
{
    return Write(text.Data(), text.Length());
}
