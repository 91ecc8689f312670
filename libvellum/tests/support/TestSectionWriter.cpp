/*
 * Builds a PDF by appending to one byte string, so the string's size before an append is the file
 * offset of what comes next. Calls that add an object or a section return that offset for use in
 * later entries, in /Prev or in End. Objects go in first, then a section listing them, then End
 * with the section's offset. Entries are written as given, without a check against the objects.
 */
#include "TestSectionWriter.h"

#include <stdio.h>

uint32_t CTestSectionWriter::Object(uint32_t nNumber, const std::string& value, uint32_t nGeneration)
{
    uint32_t nOffset = static_cast<uint32_t>(m_bytes.size());
    m_bytes += std::to_string(nNumber) + " " + std::to_string(nGeneration) + " obj\n" + value + "\nendobj\n";
    return nOffset;
}

uint32_t CTestSectionWriter::ObjectStream(uint32_t nNumber, const std::vector<std::pair<uint32_t, std::string>>& objects)
{
    // Offsets in the header count from the start of the body, so /First is the header's length.
    // Objects 7 and 8 with values "12" and "null" give the header "7 0 8 3 ".
    std::string header, body;
    for (const auto& o : objects) {
        header += std::to_string(o.first) + " " + std::to_string(body.size()) + " ";
        body += o.second + "\n";
    }
    return Object(nNumber, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                               std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
                               " >>\nstream\n" + header + body + "\nendstream");
}

uint32_t CTestSectionWriter::Classic(const std::vector<STestXRefEntry>& entries, const std::string& trailer)
{
    uint32_t nOffset = static_cast<uint32_t>(m_bytes.size());
    // An empty table still has a subsection header: "xref" and "trailer" alone is no table.
    m_bytes += entries.empty() ? "xref\n0 0\n" : "xref\n";
    for (const STestXRefEntry& e : entries) {
        // The second line must be exactly 20 bytes, as readers may find entries by multiplication.
        // Types other than 1 get offset 0.
        char line[48];
        snprintf(line, sizeof(line), "%u 1\n%010u %05u %c \n", e.number, e.type == 1 ? e.f2 : 0, e.f3,
                 e.type == 0 ? 'f' : 'n');
        m_bytes += line;
    }
    m_bytes += "trailer\n<< " + trailer + " >>\n";
    return nOffset;
}

uint32_t CTestSectionWriter::Stream(uint32_t nNumber, const std::vector<STestXRefEntry>& entries, const std::string& dict)
{
    std::string data, index;
    for (const STestXRefEntry& e : entries) {
        data += static_cast<char>(e.type);
        // High byte first, as /W fields are read: offset 0x1234 becomes 00 00 12 34. Each entry
        // takes 7 bytes.
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((e.f2 >> shift) & 0xFF);
        data += static_cast<char>((e.f3 >> 8) & 0xFF);
        data += static_cast<char>(e.f3 & 0xFF);
        index += std::to_string(e.number) + " 1 ";
    }
    return Object(nNumber, "<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Length " + std::to_string(data.size()) +
                               " " + dict + " >>\nstream\n" + data + "\nendstream");
}

void CTestSectionWriter::End(uint32_t nSection)
{
    m_bytes += "startxref\n" + std::to_string(nSection) + "\n%%EOF\n";
}
