#ifndef VELLUM_TESTS_SUPPORT_TESTSECTIONWRITER_H
#define VELLUM_TESTS_SUPPORT_TESTSECTIONWRITER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// One entry of a cross-reference section: type 0 free (f3 the generation), 1 in use (f2 the
// offset, f3 the generation), 2 in an object stream (f2 the stream, f3 the index).
struct STestXRefEntry {
    uint32_t number;
    int type;
    uint32_t f2;
    uint32_t f3;
};

// A PDF file written revision by revision, each ending in a section of its own: for files whose
// sections say what BuildPdf's single table cannot (free entries, object streams, /Prev chains).
class CTestSectionWriter {
public:
    CTestSectionWriter() : m_bytes("%PDF-1.5\n") {}

    // Appends "n g obj value endobj" and gives its offset.
    uint32_t Object(uint32_t nNumber, const std::string& value, uint32_t nGeneration = 0);
    // An unfiltered object stream numbered nNumber holding the values as those numbers' objects.
    uint32_t ObjectStream(uint32_t nNumber, const std::vector<std::pair<uint32_t, std::string>>& objects);
    // A classic section (one subsection per entry) and its trailer dictionary's entries.
    uint32_t Classic(const std::vector<STestXRefEntry>& entries, const std::string& trailer);
    // An unfiltered xref stream numbered nNumber with /W [1 4 2], its dictionary's further entries.
    uint32_t Stream(uint32_t nNumber, const std::vector<STestXRefEntry>& entries, const std::string& dict);
    // Ends the revision whose section starts at nSection.
    void End(uint32_t nSection);

    size_t Size() const { return m_bytes.size(); }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

#endif
