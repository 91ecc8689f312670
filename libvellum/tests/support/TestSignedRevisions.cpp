/*
 * Grows a PDF in memory by appending sections, each made of objects, a classic table and a trailer
 * whose /Prev points at the section before. The members carry what the next section needs: the
 * next unused number, the last table's offset, and the widget and field lists from which the page
 * and form dictionaries are written afresh. Signing appends such a section with placeholders and
 * then overwrites them in place, the ranges before the value, since the signed bytes normally
 * include the ranges.
 */
#include "TestSignedRevisions.h"

#include <stdio.h>

CTestSignedFile::CTestSignedFile() : m_bytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
{
    // Both lists must hold the text field before the call below, whose arguments read them through
    // PageText and AcroFormText.
    m_widgets.push_back(kTextField);
    m_fields.push_back(kTextField);
    WriteRevision({
        {kCatalog, CatalogText()},
        {kPages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {kPage, PageText()},
        {kAcroForm, AcroFormText()},
        {kTextField, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R /T (Text1) /V (old) "
                     "/DA (/Helv 10 Tf 0 g) >>"},
    });
}

std::string CTestSignedFile::CatalogText() const
{
    return "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R" + m_permsEntry + " >>";
}

std::string CTestSignedFile::AcroFormText() const
{
    std::string fields;
    for (uint32_t n : m_fields)
        fields += " " + std::to_string(n) + " 0 R";
    return "<< /Fields [" + fields + " ] /SigFlags 3 /DA (/Helv 0 Tf 0 g) >>";
}

std::string CTestSignedFile::PageText(const std::string& extra) const
{
    std::string annots;
    for (uint32_t n : m_widgets)
        annots += " " + std::to_string(n) + " 0 R";
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + " ]" + extra + " >>";
}

void CTestSignedFile::WriteRevision(const std::vector<std::pair<uint32_t, std::string>>& objects)
{
    std::vector<std::pair<uint32_t, size_t>> offsets;
    for (const auto& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's number.
        offsets.push_back({object.first, m_bytes.size()});
        m_bytes += std::to_string(object.first) + " 0 obj\n" + object.second + "\nendobj\n";
    }
    long long nXref = static_cast<long long>(m_bytes.size());
    m_bytes += "xref\n";
    // Only the first section, when no table has been written yet, carries the free entry for
    // object 0.
    if (m_nLastXref < 0)
        m_bytes += "0 1\n0000000000 65535 f \n";
    // One subsection per object lets the numbers come in any order and with gaps.
    for (const auto& entry : offsets) {
        char line[64];
        snprintf(line, sizeof(line), "%u 1\n%010zu 00000 n \n", entry.first, entry.second);
        m_bytes += line;
    }
    // /Size is one above the highest number handed out, so objects passed to Revise should take
    // new numbers from NewNumber.
    m_bytes += "trailer\n<< /Size " + std::to_string(m_nNext) + " /Root 1 0 R";
    if (m_nLastXref >= 0)
        m_bytes += " /Prev " + std::to_string(m_nLastXref);
    m_bytes += " >>\nstartxref\n" + std::to_string(nXref) + "\n%%EOF\n";
    // Updated last, because the /Prev above needs the former table's offset.
    m_nLastXref = nXref;
}

void CTestSignedFile::Revise(const std::vector<std::pair<uint32_t, std::string>>& objects)
{
    WriteRevision(objects);
}

bool CTestSignedFile::Sign(const SSignature& signature, const Signer& sign)
{
    // The field takes the lower number: the first signature on a fresh base gets field 6 and
    // dictionary 7. Both lists and /Perms must be updated before the dictionaries are built below.
    // A false return later on leaves these changes and the appended section in place.
    const uint32_t nField = NewNumber(), nSignature = NewNumber();
    m_widgets.push_back(nField);
    m_fields.push_back(nField);
    if (signature.bCertify)
        m_permsEntry = " /Perms << /DocMDP " + std::to_string(nSignature) + " 0 R >>";
    std::string placeholder = "[";
    // Room for n numbers of ten digits takes 11n + 1 characters, so 45 for four.
    for (unsigned i = 0; i < signature.nRangeSlots; ++i)
        placeholder += std::string(i ? " " : "") + std::string(10, '0');
    placeholder += "]";
    const bool bTimeStamp = signature.subFilter == "ETSI.RFC3161";
    std::vector<std::pair<uint32_t, std::string>> objects;
    if (signature.bCertify)
        objects.push_back({kCatalog, CatalogText()});
    objects.push_back({kPage, PageText()});
    objects.push_back({kAcroForm, AcroFormText()});
    objects.push_back({nField, "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /T (" +
                                   signature.name + ") /V " + std::to_string(nSignature) + " 0 R >>"});
    // Searching from here keeps earlier sections out of the match.
    const size_t nStart = m_bytes.size();
    objects.push_back({nSignature, std::string("<< /Type /") + (bTimeStamp ? "DocTimeStamp" : "Sig") +
                                       " /Filter /Adobe.PPKLite /SubFilter /" + signature.subFilter + " /ByteRange " +
                                       placeholder + " /Contents <" + std::string(2 * signature.nPlaceholder, '0') +
                                       "> /M (D:20240101000000Z)" + signature.extra + " >>"});
    WriteRevision(objects);
    const size_t nSignatureAt = m_bytes.find(std::to_string(nSignature) + " 0 obj\n<< /Type", nStart);
    const size_t nRangeAt = m_bytes.find(placeholder, nSignatureAt);
    const long long nLt = static_cast<long long>(m_bytes.find("/Contents <", nSignatureAt) + 10);
    const long long nAfter = nLt + 2 * signature.nPlaceholder + 2;
    const long long nSize = static_cast<long long>(m_bytes.size());
    // A custom function may return any count or values, even ranges that don't fit the file. They
    // are kept for LastRanges as returned.
    m_ranges = signature.ranges ? signature.ranges(nLt, nAfter, nSize)
                                : std::vector<long long>{0, nLt, nAfter, nSize - nAfter};
    std::string text = "[";
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        char number[32];
        snprintf(number, sizeof(number), "%s%010lld", i ? " " : "", m_ranges[i]);
        text += number;
    }
    text += "]";
    // Ten digits is a minimum width, so too many integers or a longer number can overflow the
    // room. Fewer are padded after the bracket: two integers in four slots take 23 characters and
    // get 22 spaces.
    if (text.size() > placeholder.size())
        return false;
    text += std::string(placeholder.size() - text.size(), ' ');
    m_bytes.replace(nRangeAt, placeholder.size(), text);
    // What the ranges cover inside the file is what gets signed.
    std::string covered;
    // Pairs are offset and length; an odd last integer is ignored. A pair that is negative or
    // starts at or past the end adds nothing, and substr cuts one that runs over: in a file of
    // 5000 bytes, 4900 and 300 give the last 100.
    for (size_t i = 0; i + 1 < m_ranges.size(); i += 2) {
        long long nOffset = m_ranges[i], nLength = m_ranges[i + 1];
        if (nOffset < 0 || nLength < 0 || nOffset >= nSize)
            continue;
        covered += m_bytes.substr(static_cast<size_t>(nOffset), static_cast<size_t>(nLength));
    }
    std::string value = sign(covered);
    if (value.empty() || value.size() > signature.nPlaceholder)
        return false;
    static const char kDigits[] = "0123456789abcdef";
    // Digits beyond the value stay '0', so /Contents decodes to the value followed by zero bytes.
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        m_bytes[static_cast<size_t>(nLt) + 1 + 2 * i] = kDigits[c >> 4];
        m_bytes[static_cast<size_t>(nLt) + 2 + 2 * i] = kDigits[c & 15];
    }
    m_nLastSignature = nSignature;
    return true;
}
