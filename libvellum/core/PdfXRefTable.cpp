/*
 * Maps object numbers and generations to file offsets or to places in object streams. Load follows
 * the chain of cross-reference sections from newest to oldest, trying each as an xref stream and
 * then as a classic table, and the first definition met stays. The loaders turn parser events into
 * AddEntry, AddCompressedEntry and AddSectionFree calls; free numbers take effect only in
 * CommitSectionFrees, once their section has been read. If a section is damaged or Verify finds an
 * offset that misses its object, and repair is still allowed, Repair scans the file for object
 * headers, and there the later definition wins.
 */
#include "core/PdfXRefTable.h"

#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfObjectLoader.h"
#include "core/PdfStream.h"
#include "core/PdfVersion.h"

#include <new>
#include <string.h>

namespace {

// Sections read along /Prev at most: a chain longer than this is a loop in disguise.
const unsigned kMaxSections = 4096;

// The statuses that a scan of the file may cure. Others, such as PDF_ERR_NO_MEMORY and
// PDF_ERR_UNSUPPORTED, go back to the caller of Load as they are.
bool IsDamage(int status)
{
    return status == PDF_ERR_INVALID || status == PDF_ERR_NOT_FOUND || status == PDF_ERR_FORMAT;
}

// A classic section: "xref", subsections of "offset generation n|f" lines, "trailer" and its
// dictionary. The entries go into the table once the trailer is complete.
class CPdfXRefTableLoader : public CPdfIgnoredEvents, public CPdfObjectLoader::IDelegate {
public:
    // The states a parse can start in. kTrailer enters where the next subsection or "trailer" is
    // expected, so ReadTrailerAt can use the same loader for a trailer dictionary with no section
    // before it.
    enum { kXRef = 0, kTrailer = 6 };

    CPdfXRefTableLoader(CPdfXRefTable* pTable, int nState) : m_pTable(pTable), m_nState(nState) {}
    ~CPdfXRefTableLoader()
    {
        // Still set only when the parse ended inside the trailer dictionary; OnObjectLoaded
        // deletes it otherwise.
        delete m_pLoader;
        if (m_pTrailer)
            m_pTrailer->Release();
    }
    // The trailer dictionary, owned by the loader.
    CPdfDictionary* Trailer() const { return m_pTrailer; }

    // Moves the state on at each keyword, while OnInteger does so for the numbers. "xref 5 1
    // 0000000120 00000 n trailer" runs through states 0 to 7 in order, and its "n" stores object 5
    // at offset 120. A keyword that does not fit the state stops the parse.
    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override
    {
        if (m_nState == 0 && strcmp(pKeyword, "xref") == 0) {
            m_nState = 1;
        } else if (m_nState == 5 && (strcmp(pKeyword, "n") == 0 || strcmp(pKeyword, "f") == 0)) {
            // The first "n" line for a number wins and a repeated one is dropped. An "f" line is
            // noted only while the number has no "n" line; if one comes later in the section,
            // Commit lets the number stay in use.
            if (pKeyword[0] == 'n' && m_pending.Find(m_nNumber) == nullptr) {
                if (m_pending.Insert(m_nNumber, {m_nOffset, false, m_nGeneration}) != PDF_OK) {
                    pParser->Stop(PDF_ERR_NO_MEMORY);
                    return;
                }
            } else if (m_pending.Find(m_nNumber) == nullptr) {
                ++m_nFree;
                if (m_frees.Append(m_nNumber) != PDF_OK) {
                    pParser->Stop(PDF_ERR_NO_MEMORY);
                    return;
                }
            }
            ++m_nNumber;
            m_nState = --m_nLeft == 0 ? 6 : 3;
        } else if (m_nState == 6 && strcmp(pKeyword, "trailer") == 0) {
            m_nState = 7;
            m_pLoader = new (std::nothrow) CPdfDictionaryLoader(true);
            if (!m_pLoader) {
                pParser->Stop(PDF_ERR_NO_MEMORY);
                return;
            }
            m_pLoader->SetDelegate(this);
            // From here the parser's events go to m_pLoader, until it reports back through
            // OnObjectLoaded.
            pParser->SetDataHandler(m_pLoader);
        } else {
            pParser->Stop(PDF_ERR_INVALID);
        }
    }

    void OnInteger(CPdfParser* pParser, int nValue) override
    {
        // No number in a section may be negative, so the casts to unsigned below keep the value.
        if (nValue < 0) {
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        switch (m_nState) {
        case 1:
        case 6:
            m_nNumber = static_cast<uint32_t>(nValue);
            m_nState = 2;
            break;
        case 2:
            // The sum is taken in 64 bits so that it cannot wrap. The last number of the
            // subsection, first + count - 1, may be kMaxObjectNumber at most.
            if (static_cast<uint64_t>(m_nNumber) + static_cast<unsigned>(nValue) > CPdfXRefTable::kMaxObjectNumber + 1u) {
                pParser->Stop(PDF_ERR_INVALID);
                return;
            }
            m_nLeft = static_cast<uint32_t>(nValue);
            // An empty subsection such as "0 0" has no lines, so it leads straight to state 6. In
            // state 3 the next entry line would count m_nLeft down from 0 and wrap it.
            m_nState = nValue == 0 ? 6 : 3;
            break;
        case 3:
            m_nOffset = static_cast<uint32_t>(nValue);
            m_nState = 4;
            break;
        case 4:
            m_nGeneration = static_cast<uint32_t>(nValue);
            m_nState = 5;
            break;
        default:
            pParser->Stop(PDF_ERR_INVALID);
        }
    }

    // Outside the trailer dictionary a section holds only integers and keywords, so every other
    // event ends the parse. The events of the dictionary itself go to m_pLoader and do not arrive
    // here.
    void OnName(CPdfParser* pParser, const char*) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnReal(CPdfParser* pParser, float) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnBoolean(CPdfParser* pParser, int) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnNull(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnString(CPdfParser* pParser, const char*, unsigned) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnArrayBegin(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnArrayEnd(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnDictionaryBegin(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnDictionaryEnd(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnData(CPdfParser* pParser, const unsigned char*, unsigned, int) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnProcedureBegin(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }
    void OnProcedureEnd(CPdfParser* pParser) override { pParser->Stop(PDF_ERR_INVALID); }

    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override
    {
        // The object is taken out before its loader is deleted, and the parser is pointed back at
        // this handler so that it does not keep a deleted one. The reference taken here is either
        // released on a wrong type or held in m_pTrailer until the destructor.
        CPdfObject* pObject = pLoader->TakeObject();
        delete m_pLoader;
        m_pLoader = nullptr;
        pParser->SetDataHandler(this);
        if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY) {
            if (pObject)
                pObject->Release();
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        m_pTrailer = static_cast<CPdfDictionary*>(pObject);
        // Commit's status is what the parse stops with, so a failure to store the entries fails
        // the section.
        pParser->Stop(Commit());
    }

private:
    // A table whose only subsection wrongly starts at 1 instead of 0 is renumbered from 0.
    int Commit()
    {
        int64_t nShift = 0;
        int nSize = 0;
        unsigned nCount = m_pending.Count() + m_nFree;
        if (m_pending.Count() > 0 && m_pTrailer->GetInteger("Size", &nSize) == PDF_OK && nSize > 0) {
            // The walk is in ascending key order: First gives the lowest number in use and the
            // last node the highest.
            uint32_t nMin = m_pending.First()->key;
            uint32_t nMax = nMin;
            for (Pending::Node* n = m_pending.First(); n; n = Pending::Next(n))
                nMax = n->key;
            // Example: "1 3" with one free line and two lines in use under /Size 3. The numbers in
            // use are 2 and 3, nCount is 3, nMax is 3 and m_nNumber has run on to 4, so nShift is
            // 3 - 3 - 1 = -1: the objects become 1 and 2, and the free line becomes 0. The last
            // condition keeps the lowest shifted number from falling below 0.
            if (nMax >= static_cast<uint32_t>(nSize) && nCount == static_cast<unsigned>(nSize) && m_nNumber == nMax + 1 &&
                static_cast<int64_t>(nCount) - nMax - 1 + nMin >= 0)
                nShift = static_cast<int64_t>(nCount) - nMax - 1;
        }
        for (Pending::Node* n = m_pending.First(); n; n = Pending::Next(n)) {
            int status = m_pTable->AddEntry(static_cast<uint32_t>(n->key + nShift), n->value.nAux, n->value.nValue);
            if (status != PDF_OK)
                return status;
        }
        // A number given in use in the same section stays in use.
        for (unsigned i = 0; i < m_frees.Size(); ++i) {
            // The lookup uses the number as it was read, because the keys of m_pending are not
            // shifted.
            int status = m_pending.Find(m_frees[i]) ? PDF_OK
                                                    : m_pTable->AddSectionFree(static_cast<uint32_t>(m_frees[i] + nShift));
            if (status != PDF_OK)
                return status;
        }
        return PDF_OK;
    }

    // The section's entries in use by object number, held until Commit. Here nAux carries the
    // generation; in the table the generation is part of the key and nAux has another meaning.
    typedef CPdfMap<uint32_t, SPdfXRefEntry, CPdfXRefKeyOrder> Pending;

    CPdfXRefTable* m_pTable;
    // 0 waits for "xref", 1 for the first subsection, 2 for its count, 3 for an offset, 4 for a
    // generation, 5 for "n" or "f", and 6 for another subsection or "trailer". In 7 the trailer
    // dictionary is being read.
    int m_nState;
    CPdfDictionaryLoader* m_pLoader = nullptr;
    CPdfDictionary* m_pTrailer = nullptr;
    // The object the current line defines. After the last line it is one above the last number,
    // which Commit relies on when it looks for a wrongly numbered table.
    uint32_t m_nNumber = 0;
    // Lines still to come in the subsection, the current one included.
    uint32_t m_nLeft = 0;
    uint32_t m_nOffset = 0;
    uint32_t m_nGeneration = 0;
    Pending m_pending;
    unsigned m_nFree = 0;
    CPdfVector<uint32_t, 64> m_frees;
};

// An xref stream: entries of /W-sized big-endian fields, numbered by /Index. Read without a
// document, so nothing is decrypted and every value it needs must be direct.
class CPdfXRefStreamLoader : public CPdfStream {
public:
    CPdfXRefStreamLoader(CPdfXRefTable* pTable, uint64_t nFileSize)
        : CPdfStream(nullptr), m_pTable(pTable), m_nFileSize(nFileSize)
    {
    }

    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override
    {
        // The base class goes first, since ReadLayout gets the dictionary through GetDictionary. A
        // failure it reported is left as the parser's status.
        CPdfStream::OnObjectLoaded(pLoader, pParser);
        if (pParser->GetStatus() != PDF_OK)
            return;
        int status = ReadLayout();
        if (status != PDF_OK)
            pParser->Stop(status);
    }

    // Splits the decoded bytes into fields, most significant byte first. m_nByte and m_field last
    // between calls, so an entry may be spread over two blocks. With /W [1 2 1] the bytes 01 12 34
    // 00 give field 0 the value 1, field 1 0x1234 and field 2 0. A field of width 0 receives no
    // byte and stays 0.
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override
    {
        for (size_t i = 0; i < nLength; ++i) {
            unsigned b = m_nByte++;
            int field = b < m_w[0] ? 0 : b < m_w[0] + m_w[1] ? 1 : 2;
            m_field[field] = (m_field[field] << 8) | pData[i];
            if (m_nByte == m_nEntrySize) {
                int status = CompleteEntry();
                if (status != PDF_OK)
                    return status;
            }
        }
        // Bytes left over here mean that the data ended in the middle of an entry.
        if (bLast && m_nByte != 0)
            return PDF_ERR_INVALID;
        return PDF_OK;
    }

private:
    // Takes the numbering and the field widths from the stream's dictionary. /Size and /W are
    // required. An /Index that is missing or no array leaves m_pIndex null, and entries are then
    // numbered from 0.
    int ReadLayout()
    {
        CPdfDictionary* pDict = GetDictionary();
        if (!pDict)
            return PDF_ERR_INVALID;
        int nSize = 0;
        int status = pDict->GetInteger("Size", &nSize);
        if (status != PDF_OK)
            return status;
        if (nSize < 0 || static_cast<uint32_t>(nSize) > CPdfXRefTable::kMaxObjectNumber + 1u)
            return PDF_ERR_INVALID;
        m_nSize = static_cast<uint32_t>(nSize);
        CPdfObject* pIndex = pDict->Find("Index");
        m_pIndex = pIndex && pIndex->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(pIndex) : nullptr;
        m_pIndexNode = m_pIndex ? m_pIndex->Head() : nullptr;
        CPdfArray* pW = nullptr;
        status = pDict->GetArray("W", &pW);
        if (status != PDF_OK)
            return status;
        if (pW->Size() != 3)
            return PDF_ERR_INVALID;
        m_nEntrySize = 0;
        for (unsigned i = 0; i < 3; ++i) {
            int w = 0;
            // Each field is gathered in 32 bits, so with a width above 4 the leading bytes would
            // be shifted out.
            if (pW->GetInteger(i, &w) != PDF_OK || w < 0 || w > 4)
                return PDF_ERR_INVALID;
            m_w[i] = static_cast<unsigned>(w);
            m_nEntrySize += m_w[i];
        }
        // With all three widths 0, m_nByte would step past m_nEntrySize at the first byte and no
        // entry would be completed.
        return m_nEntrySize == 0 ? PDF_ERR_INVALID : PDF_OK;
    }

    // The object number of entry m_nEntry through /Index.
    int EntryNumber(uint32_t* pNumber)
    {
        if (!m_pIndex) {
            *pNumber = m_nEntry;
            return PDF_OK;
        }
        // Moves on to the /Index pair that covers m_nEntry. With [0 1 10 3], entry 0 is object 0;
        // entry 1 raises m_nCovered to 1 and becomes object 10; entry 3 becomes 12; entry 4 finds
        // no pair left and fails. A pair with count 0 is passed over by the same loop. The place
        // is kept between calls, so entries have to come in rising order.
        while (m_nEntry >= m_nCovered + m_nSubCount || !m_bSubsection) {
            if (m_bSubsection)
                m_nCovered += m_nSubCount;
            if (!m_pIndexNode || !m_pIndexNode->next)
                return PDF_ERR_INVALID;
            int nFirst = 0, nCount = 0;
            if (m_pIndex->GetNodeInteger(m_pIndexNode, &nFirst) != PDF_OK ||
                m_pIndex->GetNodeInteger(m_pIndexNode->next, &nCount) != PDF_OK || nFirst < 0 || nCount < 0 ||
                static_cast<uint64_t>(nFirst) + static_cast<uint64_t>(nCount) > CPdfXRefTable::kMaxObjectNumber + 1u)
                return PDF_ERR_INVALID;
            m_pIndexNode = m_pIndexNode->next->next;
            m_nSubFirst = static_cast<uint32_t>(nFirst);
            m_nSubCount = static_cast<uint32_t>(nCount);
            m_bSubsection = true;
        }
        *pNumber = m_nSubFirst + (m_nEntry - m_nCovered);
        return PDF_OK;
    }

    // Stores the finished entry and clears the fields for the next. For type 1, field 1 is the
    // offset and field 2 the generation; for type 2, field 1 is the number of the object stream
    // and field 2 the index in it, with generation 0. Object 0 is not added in either case.
    int CompleteEntry()
    {
        // A type field of width 0 stands for type 1, an entry at a file offset.
        uint32_t nType = m_w[0] == 0 ? 1 : m_field[0];
        int status = PDF_OK;
        if (nType == 1 || nType == 2) {
            uint32_t nNumber = 0;
            // Without /Index the numbers end at /Size - 1. An entry of type 1 or 2 past that fails
            // the section, while a free one past it is just skipped below.
            if (m_nEntry >= m_nSize && !m_pIndex)
                return PDF_ERR_INVALID;
            status = EntryNumber(&nNumber);
            if (status != PDF_OK)
                return status;
            if (nType == 1) {
                // Offsets beyond the end of the file name nothing that could be read.
                if (m_field[1] < m_nFileSize && nNumber > 0)
                    status = m_pTable->AddEntry(nNumber, m_field[2], m_field[1]);
            } else if (nNumber > 0 && m_field[1] <= CPdfXRefTable::kMaxObjectNumber) {
                status = m_pTable->AddCompressedEntry(nNumber, 0, m_field[1], m_field[2]);
            }
        } else if (nType == 0) {
            uint32_t nNumber = 0;
            if ((m_nEntry < m_nSize || m_pIndex) && EntryNumber(&nNumber) == PDF_OK)
                status = m_pTable->AddSectionFree(nNumber);
        }
        // Unknown entry types are to be ignored.
        m_field[0] = m_field[1] = m_field[2] = 0;
        m_nByte = 0;
        // Entries of every type are counted, ignored ones too, so that those after them keep their
        // right numbers.
        if (++m_nEntry > CPdfXRefTable::kMaxObjectNumber + 1u)
            return PDF_ERR_INVALID;
        return status;
    }

    CPdfXRefTable* m_pTable;
    uint64_t m_nFileSize;
    uint32_t m_nSize = 0;
    unsigned m_w[3] = {0, 0, 0};
    unsigned m_nEntrySize = 0;
    unsigned m_nByte = 0;
    uint32_t m_field[3] = {0, 0, 0};
    uint32_t m_nEntry = 0;
    CPdfArray* m_pIndex = nullptr;
    CPdfArray::Node* m_pIndexNode = nullptr;
    bool m_bSubsection = false;
    uint32_t m_nSubFirst = 0;
    uint32_t m_nSubCount = 0;
    // Number of entries in the /Index pairs before the current one.
    uint32_t m_nCovered = 0;
};

// The repair scan's reader of one object: a stream's data is skipped by its direct /Length.
class CPdfIndirectObjectScanByLength : public CPdfIndirectObject {
public:
    CPdfIndirectObjectScanByLength() : CPdfIndirectObject(nullptr) {}
    bool HasStream() const { return m_bHasStream; }

    // Asks for a single raw byte first: /Length counts from after the end of line that follows
    // "stream", and that may be one byte or two.
    void OnStreamBegin(CPdfParser* pParser) override
    {
        m_bHasStream = true;
        m_nStep = 0;
        pParser->SetRawDataMode(1);
    }

    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override
    {
        if (m_nState != kStreamData) {
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        // The data itself is not kept; only its last block matters, as it moves the state on.
        if (m_nStep == 2) {
            if (bLast)
                m_nState = kEndStream;
            return;
        }
        if (m_nStep == 0 && nLength == 1 && pData[0] == '\r') {
            m_nStep = 1;
            pParser->SetRawDataMode(1);
            return;
        }
        m_nStep = 2;
        // With /Length 5, an LF or CR LF after "stream" leaves nDelivered at 0 and 5 bytes to
        // skip. If the byte is not a line feed, it already belongs to the data: nDelivered is 1
        // and 4 bytes remain.
        int nDelivered = nLength == 1 && pData[0] != '\n' ? 1 : 0;
        CPdfObject* pValue = GetObject();
        int nTotal = 0;
        if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY) {
            pParser->Stop(PDF_ERR_WRONG_TYPE);
            return;
        }
        CPdfObject* pLength = static_cast<CPdfDictionary*>(pValue)->Find("Length");
        // The object is read without a document, so a /Length that is no direct integer cannot be
        // used. Since m_bHasStream is already set, Repair can read the object again by its
        // "endstream".
        if (!pLength || pLength->IsContainer() ||
            static_cast<CPdfSimpleObject*>(pLength)->GetInteger(&nTotal) != PDF_OK) {
            pParser->Stop(PDF_ERR_WRONG_TYPE);
            return;
        }
        // Catches a negative /Length, and a /Length of 0 when a data byte has already been read.
        if (nTotal < nDelivered) {
            pParser->Stop(PDF_ERR_WRONG_TYPE);
            return;
        }
        // With nothing left to skip there is no last block to wait for, so the state moves on
        // here.
        if (nTotal == nDelivered)
            m_nState = kEndStream;
        else
            pParser->SetRawDataMode(static_cast<unsigned>(nTotal - nDelivered));
    }

private:
    bool m_bHasStream = false;
    // 0 before the first byte after "stream", 1 after a CR, 2 once the end of line is dealt with.
    int m_nStep = 0;
};

// The repair scan's reader for streams whose /Length is wrong or indirect: the data ends at
// the end of line before "endstream". Bytes come one at a time so that nothing after
// "endstream" is taken as data.
class CPdfIndirectObjectScanByEndStream : public CPdfIndirectObject {
public:
    CPdfIndirectObjectScanByEndStream() : CPdfIndirectObject(nullptr) {}
    // Meaningful after a parse that succeeded. It is 0 for an empty stream and also for an object
    // without a stream.
    uint64_t MeasuredLength() const { return m_nLength; }

    void OnStreamBegin(CPdfParser* pParser) override
    {
        CPdfObject* pValue = GetObject();
        if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY) {
            pParser->Stop(PDF_ERR_WRONG_TYPE);
            return;
        }
        m_nStep = 0;
        m_nSeen = 0;
        pParser->SetRawDataMode(1);
    }

    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int) override
    {
        if (m_nState != kStreamData || nLength != 1) {
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        unsigned char c = pData[0];
        // Swallows one end of line after "stream", be it CR LF, LF or a lone CR. Any other byte
        // falls through and counts as data.
        if (m_nStep == 0) {
            m_nStep = c == '\r' ? 1 : 2;
            if (c == '\r' || c == '\n') {
                pParser->SetRawDataMode(1);
                return;
            }
        } else if (m_nStep == 1) {
            m_nStep = 2;
            if (c == '\n') {
                pParser->SetRawDataMode(1);
                return;
            }
        }
        // The window slides by one byte and ends with the newest one. Its eleven bytes hold the
        // nine of "endstream" and up to two of the end of line before it.
        memmove(m_tail, m_tail + 1, sizeof(m_tail) - 1);
        m_tail[sizeof(m_tail) - 1] = c;
        ++m_nSeen;
        if (m_nSeen > CPdfFile::kMaxSize) {
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        if (Matched()) {
            // The keyword has been consumed as data and will not reach the parser as a token, so
            // the state goes past it to waiting for "endobj".
            m_nState = kEndObj;
            return;
        }
        pParser->SetRawDataMode(1);
    }

private:
    static const unsigned kKeywordLength = 9;

    // "endstream" just completed after an end of line (or as the whole data); the length is
    // what came before that end of line.
    bool Matched()
    {
        const unsigned char* pKeyword = m_tail + sizeof(m_tail) - kKeywordLength;
        if (m_nSeen < kKeywordLength || memcmp(pKeyword, "endstream", kKeywordLength) != 0)
            return false;
        if (m_nSeen == kKeywordLength) {
            m_nLength = 0;
            return true;
        }
        unsigned char before = pKeyword[-1];
        // The word in the middle of a line, as in "xendstream", is taken as data and the scan goes
        // on.
        if (before != '\n' && before != '\r')
            return false;
        // For "AB", CR, LF and "endstream" m_nSeen is 13 and nEol 2, so the length is 13 - 9 - 2 =
        // 2. With a lone LF m_nSeen is 12 and nEol 1, which gives 2 again.
        unsigned nEol = before == '\n' && m_nSeen >= kKeywordLength + 2 && pKeyword[-2] == '\r' ? 2 : 1;
        m_nLength = m_nSeen - kKeywordLength - nEol;
        return true;
    }

    int m_nStep = 0;
    uint64_t m_nSeen = 0;
    uint64_t m_nLength = 0;
    unsigned char m_tail[kKeywordLength + 2] = {0};
};

}  // namespace

// Knows the streams that ReadXRefStream read as sections and those of type XRef that Repair came
// across.
bool CPdfXRefTable::IsXRefStream(uint32_t nNumber, uint32_t nGeneration) const
{
    for (unsigned i = 0; i < m_xrefStreams.Size(); ++i)
        if (m_xrefStreams[i] == Key(nNumber, nGeneration))
            return true;
    return false;
}

// Empties what the sections filled in, the trailer included. m_objectStreams is not touched here;
// Repair clears that list itself.
void CPdfXRefTable::Reset()
{
    m_xrefStreams.Clear();
    m_sectionFrees.Clear();
    m_freed.Clear([](CPdfSet<uint32_t, CPdfXRefKeyOrder>::Node*) {});
    m_entries.Clear([](Node*) {});
    if (m_pTrailer)
        m_pTrailer->Release();
    m_pTrailer = nullptr;
}

// The table takes its own reference and the caller keeps its one. The new dictionary is retained
// before the old one is released, so setting the current trailer again does not destroy it. Null
// leaves the table without a trailer.
void CPdfXRefTable::SetTrailer(CPdfDictionary* pTrailer)
{
    if (pTrailer)
        pTrailer->Retain();
    if (m_pTrailer)
        m_pTrailer->Release();
    m_pTrailer = pTrailer;
}

// Sections are read newest first with bReplace false: an entry already there stays, and a number
// freed by a newer section is not added in any generation. If the newest section frees 7 and an
// older one lists 7 0 in use, 7 stays absent. Repair reads the file forwards with bReplace true,
// so a later object replaces an earlier one and freed numbers are not consulted. nAux is the
// object stream's number for a compressed entry, otherwise the measured stream length, or 0 if
// there is none.
int CPdfXRefTable::InsertEntry(uint32_t nNumber, uint32_t nGeneration, bool bCompressed, uint32_t nAux,
                               uint32_t nValue, bool bReplace)
{
    Node* node = m_entries.Find(Key(nNumber, nGeneration));
    if (node) {
        if (bReplace)
            node->value = {nValue, bCompressed, nAux};
        return PDF_OK;
    }
    if (!bReplace && IsFreed(nNumber))
        return PDF_OK;
    return m_entries.Insert(Key(nNumber, nGeneration), {nValue, bCompressed, nAux});
}

int CPdfXRefTable::AddEntry(uint32_t nNumber, uint32_t nGeneration, uint32_t nOffset)
{
    // Some producers list objects that do not exist in use at offset 0: no damage, and no
    // reason to hide an older definition.
    if (nOffset == 0)
        return PDF_OK;
    return InsertEntry(nNumber, nGeneration, false, 0, nOffset);
}

// Only queues the number. If it took effect at once, it would also block the entries that the same
// section or its /XRefStm stream has yet to add. Object 0 is never in use, so it needs no hiding.
int CPdfXRefTable::AddSectionFree(uint32_t nNumber)
{
    return nNumber == 0 ? PDF_OK : m_sectionFrees.Append(nNumber);
}

// Makes the queued numbers hide the definitions of the sections read after this one. IsFreed is
// asked first, so a number freed by several sections is inserted once. The queue is emptied on
// failure too.
int CPdfXRefTable::CommitSectionFrees()
{
    int status = PDF_OK;
    for (unsigned i = 0; i < m_sectionFrees.Size() && status == PDF_OK; ++i)
        if (!IsFreed(m_sectionFrees[i]))
            status = m_freed.Insert(m_sectionFrees[i]);
    m_sectionFrees.Clear();
    return status;
}

// The index within the object stream takes the place of the offset, and the stream's number goes
// into nAux.
int CPdfXRefTable::AddCompressedEntry(uint32_t nNumber, uint32_t nGeneration, uint32_t nStream, uint32_t nIndex)
{
    return InsertEntry(nNumber, nGeneration, true, nStream, nIndex);
}

// Keeps a measured stream length in nAux. Compressed entries are left alone, since their nAux is
// the number of the object stream and would be lost. A key that is not in the table is ignored.
void CPdfXRefTable::SetKnownLength(uint32_t nNumber, uint32_t nGeneration, uint32_t nLength)
{
    Node* node = m_entries.Find(Key(nNumber, nGeneration));
    if (node && !node->value.bCompressed)
        node->value.nAux = nLength;
}

// Fills the table from the file's sections, then checks it and falls back on a scan if that is
// allowed. /Prev is not followed to positions at or below nLowerBound. If nLowerBound is not below
// the file size, the result is PDF_OK and the table stays as it was.
int CPdfXRefTable::Load(CPdfFile* pFile, uint64_t nLowerBound, uint64_t nEnd)
{
    uint64_t nSize = 0;
    int status = pFile->GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    if (nLowerBound >= nSize)
        return PDF_OK;
    Reset();
    m_bTrailerOnly = false;
    status = LoadSections(pFile, nLowerBound, nEnd);
    // Without a table only the catalog is known: the other objects must be found by scanning.
    if (status == PDF_OK && m_bTrailerOnly)
        status = PDF_ERR_NOT_FOUND;
    // Offsets that do not lead to their objects are damage as much as an unreadable section.
    if (status == PDF_OK && m_bRepairAllowed)
        status = Verify(pFile);
    // The scan is started from 0 and not from nLowerBound, so it also covers the part of the file
    // that the bound left out.
    if (IsDamage(status) && m_bRepairAllowed)
        return Repair(pFile, 0, nEnd);
    return status;
}

// Walks the /Prev chain from the section that startxref names. Going from newest to oldest is what
// makes the first entry for a key the valid one in InsertEntry. Without a startxref only the
// trailer is looked for.
int CPdfXRefTable::LoadSections(CPdfFile* pFile, uint64_t nLowerBound, uint64_t nEnd)
{
    int status = pFile->FindStartXRef(nEnd);
    if (status == PDF_ERR_NOT_FOUND)
        return LoadTrailerOnly(pFile, nEnd);
    if (status != PDF_OK)
        return status;
    uint64_t nSize = 0;
    status = pFile->GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    uint64_t nPosition = pFile->GetXRefPosition();
    CPdfSet<uint64_t, CPdfXRefKeyOrder> visited;
    CPdfDictionary* pDict = nullptr;
    bool bNewest = true;
    for (unsigned nSections = 0; nSections < kMaxSections; ++nSections) {
        // The position is marked before the section is read, so a /Prev that names its own section
        // ends the chain after one pass.
        if (visited.Insert(nPosition) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
        status = ReadSection(pFile, nPosition, nSize, bNewest, &pDict);
        if (status != PDF_OK)
            return status;
        bNewest = false;
        CPdfObject* pPrev = pDict->Find("Prev");
        // Stays -1 when /Prev is missing or not an integer, and that ends the chain below.
        int nPrev = -1;
        if (pPrev && !pPrev->IsContainer())
            static_cast<CPdfSimpleObject*>(pPrev)->GetInteger(&nPrev);
        // ReadSection handed over a reference. For the newest section the table holds another one
        // through SetTrailer.
        pDict->Release();
        pDict = nullptr;
        // A missing /Prev ends the chain, and so does one that leads back to a section read.
        if (nPrev < 0 || pFile->GetFilePosition(static_cast<uint64_t>(nPrev), &nPosition) != PDF_OK ||
            nPosition <= nLowerBound || nPosition >= nSize || visited.Find(nPosition))
            return PDF_OK;
    }
    return PDF_OK;
}

// Reads the xref stream at nPosition. Its entries go into the table while the data is decoded, not
// at the end as with a classic section. On success *ppDict holds a reference that the caller must
// release, and the stream's key is noted for IsXRefStream.
int CPdfXRefTable::ReadXRefStream(CPdfFile* pFile, uint64_t nPosition, uint64_t nSize, CPdfDictionary** ppDict)
{
    int status = pFile->Seek(nPosition);
    if (status != PDF_OK)
        return status;
    CPdfXRefStreamLoader loader(this, nSize);
    status = pFile->Parse(&loader);
    // A parse that stopped cleanly before the stream's dictionary was read is no section.
    if (status == PDF_OK && !loader.GetDictionary())
        status = PDF_ERR_FORMAT;
    if (status == PDF_OK) {
        status = m_xrefStreams.Append(Key(static_cast<uint32_t>(loader.GetObjectNumber()),
                                          static_cast<uint32_t>(loader.GetGeneration())));
        *ppDict = loader.GetDictionary();
        (*ppDict)->Retain();
    }
    return status;
}

// Reads one section in whichever form it has. The order is fixed: the section's entries first,
// then those of its /XRefStm, then its free numbers, and last the trailer if the section is the
// newest. On success *ppDict holds a reference for the caller.
int CPdfXRefTable::ReadSection(CPdfFile* pFile, uint64_t nPosition, uint64_t nSize, bool bNewest,
                               CPdfDictionary** ppDict)
{
    CPdfDictionary* pDict = nullptr;
    m_sectionFrees.Clear();
    int status = ReadXRefStream(pFile, nPosition, nSize, &pDict);
    // This status is not damage to IsDamage, so it is passed on and Load starts no scan because of
    // it.
    if (status == PDF_ERR_UNSUPPORTED)
        return status;
    if (status != PDF_OK) {
        m_sectionFrees.Clear();
        // A stream that failed half way may already have added entries. Nothing older is in the
        // table yet, so it is emptied before the classic attempt.
        if (bNewest)
            Reset();
        status = pFile->Seek(nPosition);
        if (status != PDF_OK)
            return status;
        CPdfXRefTableLoader loader(this, CPdfXRefTableLoader::kXRef);
        status = pFile->Parse(&loader);
        if (status == PDF_OK && !loader.Trailer())
            status = PDF_ERR_FORMAT;
        if (status != PDF_OK)
            return status;
        pDict = loader.Trailer();
        // The loader releases its own reference when this block ends, and the dictionary is needed
        // beyond that.
        pDict->Retain();
        // A hybrid file keeps the objects of its object streams in the /XRefStm stream; they
        // belong to this revision, before the older ones of /Prev. A damaged one only loses them.
        int nXRefStm = -1;
        uint64_t nStmPosition = 0;
        CPdfObject* pStm = pDict->Find("XRefStm");
        if (pStm && !pStm->IsContainer() && static_cast<CPdfSimpleObject*>(pStm)->GetInteger(&nXRefStm) == PDF_OK &&
            nXRefStm >= 0 && pFile->GetFilePosition(static_cast<uint64_t>(nXRefStm), &nStmPosition) == PDF_OK &&
            nStmPosition < nSize) {
            CPdfDictionary* pStmDict = nullptr;
            // The classic entries are in the table by now and InsertEntry keeps them, so the
            // stream only adds keys that are missing there.
            status = ReadXRefStream(pFile, nStmPosition, nSize, &pStmDict);
            if (pStmDict)
                pStmDict->Release();
            if (status == PDF_ERR_NO_MEMORY) {
                pDict->Release();
                return status;
            }
        }
    }
    // The section's free entries hide older definitions, not its own /XRefStm's.
    status = CommitSectionFrees();
    if (status != PDF_OK) {
        pDict->Release();
        return status;
    }
    // Older dictionaries serve only to find their /Prev; the newest one is the trailer of the
    // file.
    if (bNewest)
        SetTrailer(pDict);
    *ppDict = pDict;
    return PDF_OK;
}

// Reads at the file's current position, so the caller has to bring the file there first. No
// subsection is needed before "trailer" because the loader starts in state 6. The caller releases
// *ppDict.
int CPdfXRefTable::ReadTrailerAt(CPdfFile* pFile, CPdfDictionary** ppDict)
{
    CPdfXRefTableLoader loader(this, CPdfXRefTableLoader::kTrailer);
    int status = pFile->Parse(&loader);
    if (status != PDF_OK)
        return status;
    *ppDict = loader.Trailer();
    (*ppDict)->Retain();
    return PDF_OK;
}

// The way out when no startxref is found. It leaves one entry, the catalog's, and sets
// m_bTrailerOnly, which makes Load turn success into PDF_ERR_NOT_FOUND and so start the scan where
// that is allowed. Repair then keeps the trailer set here, because it names a /Root.
int CPdfXRefTable::LoadTrailerOnly(CPdfFile* pFile, uint64_t nEnd)
{
    int status = pFile->FindTrailer(nEnd);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDict = nullptr;
    status = ReadTrailerAt(pFile, &pDict);
    if (status != PDF_OK)
        return status;
    int nRoot = 0, nGeneration = 0;
    status = pDict->GetReference("Root", &nRoot, &nGeneration);
    // The catalog is found right after the header when it is the file's first object;
    // otherwise the check of the entries starts the repair scan.
    if (status == PDF_OK && nRoot > 0 && nGeneration >= 0)
        status = AddEntry(static_cast<uint32_t>(nRoot), static_cast<uint32_t>(nGeneration), 8);
    else if (status == PDF_OK)
        status = PDF_ERR_INVALID;
    if (status == PDF_OK)
        SetTrailer(pDict);
    pDict->Release();
    m_bTrailerOnly = true;
    return status;
}

namespace {

bool IsWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

bool IsDelimiterOrSpace(unsigned char c)
{
    // A zero byte is settled by IsWhiteSpace; strchr would match it with the terminator of the
    // string.
    return IsWhiteSpace(c) || strchr("()<>[]{}/%", c) != nullptr;
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Parses "n g obj" at the start of the bytes (white space before it allowed).
bool ReadObjectHeader(const unsigned char* p, size_t n, uint32_t* pNumber, uint32_t* pGeneration)
{
    size_t i = 0;
    while (i < n && IsWhiteSpace(p[i]))
        ++i;
    uint64_t values[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // At most ten digits are taken for a number, which fits 64 bits with ease. An eleventh
        // digit fails the white-space test below, and the 32-bit range is checked at the end.
        size_t nFirst = i;
        while (i < n && IsDigit(p[i]) && i - nFirst < 10)
            values[k] = values[k] * 10 + (p[i++] - '0');
        if (i == nFirst || i >= n || !IsWhiteSpace(p[i]))
            return false;
        while (i < n && IsWhiteSpace(p[i]))
            ++i;
    }
    // "12 0 obj<<" gives 12 and 0, while "12 0 object" is refused for the byte after the keyword.
    // Bytes that end right after "obj" are accepted.
    if (i + 3 > n || memcmp(p + i, "obj", 3) != 0 || (i + 3 < n && !IsDelimiterOrSpace(p[i + 3])))
        return false;
    if (values[0] > 0xFFFFFFFFu || values[1] > 0xFFFFFFFFu)
        return false;
    *pNumber = static_cast<uint32_t>(values[0]);
    *pGeneration = static_cast<uint32_t>(values[1]);
    return true;
}

// A place in the file where the repair scan tries to read: an object header or "trailer".
struct SRepairCandidate {
    // Counted from the start of the file, not from its header; Repair subtracts the header's
    // offset when it stores an entry.
    uint64_t nPosition;
    bool bTrailer;
};
typedef CPdfVector<SRepairCandidate, 256> CandidateList;

// Where "obj" at index i of the block is the end of an "n g obj" header, the header's start.
bool FindHeaderStart(const unsigned char* p, size_t i, size_t* pStart)
{
    // Walks back from "obj" over four runs: white space, generation, white space, number. For a
    // line feed followed by "12 0 obj", i is 6 and j goes to 5, 4, 3 and then 1, where the number
    // starts.
    size_t j = i;
    int nParts = 0;
    while (nParts < 4) {
        size_t nRun = 0;
        bool bDigits = nParts % 2 == 1;
        while (j > 0 && nRun < 16 && (bDigits ? IsDigit(p[j - 1]) : IsWhiteSpace(p[j - 1]))) {
            --j;
            ++nRun;
        }
        // An empty run means there is no header, as for the "obj" in "endobj". Giving up at 16
        // bytes bounds the walk.
        if (nRun == 0 || nRun == 16)
            return false;
        ++nParts;
    }
    // A number that is stuck to other characters, as in "x12 0 obj", does not start a header.
    if (j > 0 && !IsDelimiterOrSpace(p[j - 1]))
        return false;
    *pStart = j;
    return true;
}

// Collects every "n g obj" header and "trailer" keyword between nStart and nEnd, in file order.
int CollectCandidates(CPdfFile* pFile, uint64_t nStart, uint64_t nEnd, CandidateList* pList)
{
    const size_t kBlock = 64u << 10;
    const size_t kKeep = 64;
    unsigned char* pBuffer = new (std::nothrow) unsigned char[kBlock + kKeep];
    if (!pBuffer)
        return PDF_ERR_NO_MEMORY;
    int status = pFile->Seek(nStart);
    size_t nHeld = 0;       // bytes in the buffer
    uint64_t nBase = nStart;  // file position of pBuffer[0]
    size_t nNext = 0;       // first index not examined yet
    uint64_t nPosition = nStart;
    while (status == PDF_OK && nPosition < nEnd) {
        size_t nWant = static_cast<size_t>(nEnd - nPosition < kBlock ? nEnd - nPosition : kBlock);
        size_t nCount = 0;
        status = pFile->Read(pBuffer + nHeld, nWant, &nCount);
        // The end of the file is no failure here: the bytes delivered up to it are counted and
        // examined.
        if (status == PDF_ERR_NOT_FOUND)
            status = PDF_OK;
        if (status != PDF_OK)
            break;
        nHeld += nCount;
        nPosition += nCount;
        // After a short read or at nEnd no more bytes will come, so this round examines the buffer
        // to its very end.
        bool bAtEnd = nCount < nWant || nPosition >= nEnd;
        // A match needs the byte after its keyword unless the data ends there.
        size_t nLimit = bAtEnd ? nHeld : (nHeld > 8 ? nHeld - 8 : 0);
        for (size_t i = nNext; i < nLimit; ++i) {
            unsigned char c = pBuffer[i];
            if (c != 'o' && c != 't')
                continue;
            size_t nLeft = nHeld - i;
            size_t nStartIndex = 0;
            if (c == 'o' && nLeft >= 3 && memcmp(pBuffer + i, "obj", 3) == 0 &&
                (nLeft == 3 || IsDelimiterOrSpace(pBuffer[i + 3])) && FindHeaderStart(pBuffer, i, &nStartIndex)) {
                status = pList->Append({nBase + nStartIndex, false});
            } else if (c == 't' && nLeft >= 7 && memcmp(pBuffer + i, "trailer", 7) == 0 &&
                       (nLeft == 7 || IsDelimiterOrSpace(pBuffer[i + 7])) &&
                       (i == 0 || IsDelimiterOrSpace(pBuffer[i - 1]))) {
                status = pList->Append({nBase + i, true});
            }
            if (status != PDF_OK)
                break;
        }
        if (bAtEnd)
            break;
        // Keep the tail: headers are read backwards from "obj", and keywords may straddle.
        size_t nDrop = nHeld - kKeep;
        memmove(pBuffer, pBuffer + nDrop, kKeep);
        nBase += nDrop;
        nHeld = kKeep;
        // The 8 bytes not yet examined come first in the next round. After a first full block
        // nHeld is 65536, nLimit 65528 and nDrop 65472, so the scan resumes at index 56 with 56
        // earlier bytes still there for FindHeaderStart.
        nNext = nLimit - nDrop;
    }
    delete[] pBuffer;
    return status;
}

bool IsType(CPdfObject* pValue, const char* type)
{
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return false;
    const char* name = nullptr;
    CPdfObject* pType = static_cast<CPdfDictionary*>(pValue)->Find("Type");
    return pType && !pType->IsContainer() && static_cast<CPdfSimpleObject*>(pType)->GetName(&name) == PDF_OK &&
           strcmp(name, type) == 0;
}

// Only a reference counts, so a trailer with a direct /Root is passed over. A null dictionary is
// allowed and gives false.
bool HasRoot(CPdfDictionary* pDict)
{
    int n = 0, g = 0;
    return pDict && pDict->GetReference("Root", &n, &g) == PDF_OK;
}

}  // namespace

// Rebuilds the table from the objects found in the file. Entries loaded earlier are not cleared,
// but an object that is read replaces the entry with its key. A loaded trailer with a /Root is
// kept. Otherwise the last trailer or xref stream with a /Root serves, and failing that a new
// dictionary that points to the last catalog found.
int CPdfXRefTable::Repair(CPdfFile* pFile, uint64_t nStart, uint64_t nEnd)
{
    m_bRepaired = true;
    // From now on Load returns damage as an error instead of scanning again, and it leaves out
    // Verify as well.
    m_bRepairAllowed = false;
    m_objectStreams.Clear();
    CPdfVersion version;
    int status = pFile->ReadHeader(&version);
    if (status != PDF_OK)
        return status;
    uint64_t nSize = 0;
    status = pFile->GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    // An nEnd of 0 stands for the end of the file.
    if (nEnd == 0 || nEnd > nSize)
        nEnd = nSize;
    uint64_t nHeader = pFile->GetHeaderOffset();
    // Offsets count from the header, so an object before it could not be given one.
    uint64_t nFrom = nStart > nHeader ? nStart : nHeader;

    CandidateList candidates;
    status = CollectCandidates(pFile, nFrom, nEnd, &candidates);
    if (status != PDF_OK)
        return status;

    // Later definitions win, and the newest dictionary that names a catalog is the trailer.
    CPdfDictionary* pBest = HasRoot(m_pTrailer) ? m_pTrailer : nullptr;
    if (pBest)
        pBest->Retain();
    bool bKeepLoaded = pBest != nullptr;
    int nCatalog = 0, nCatalogGeneration = 0;
    // Candidates below this position lie within something already read, such as "5 0 obj" in the
    // data of a stream, and are skipped. It moves only after a successful read, so headers inside
    // an object that failed are still tried.
    uint64_t nNextAllowed = 0;
    bool bNoEndStreamLeft = false;
    // An object that cannot be read does not end the scan; its status is overwritten by the next
    // candidate. Only a lack of memory stops the loop.
    for (unsigned k = 0; k < candidates.Size() && status != PDF_ERR_NO_MEMORY; ++k) {
        uint64_t nPosition = candidates[k].nPosition;
        if (nPosition < nNextAllowed)
            continue;
        if (pFile->Seek(nPosition) != PDF_OK)
            continue;
        if (candidates[k].bTrailer) {
            CPdfDictionary* pDict = nullptr;
            status = ReadTrailerAt(pFile, &pDict);
            uint64_t nAfter = 0;
            if (status == PDF_OK && pFile->Tell(&nAfter) == PDF_OK)
                nNextAllowed = nAfter;
            // pBest takes over the reference that ReadTrailerAt gave; in the other branch it is
            // released.
            if (status == PDF_OK && HasRoot(pDict) && !bKeepLoaded) {
                if (pBest)
                    pBest->Release();
                pBest = pDict;
            } else if (pDict) {
                pDict->Release();
            }
            continue;
        }
        CPdfIndirectObjectScanByLength byLength;
        uint64_t nMeasured = 0;
        CPdfIndirectObject* pRead = &byLength;
        CPdfIndirectObjectScanByEndStream byEndStream;
        // The first attempt goes by /Length. If that fails in an object with a stream, the object
        // is read once more from its header up to "endstream", and the length found that way is
        // kept with the entry.
        status = pFile->Parse(&byLength);
        if (status != PDF_OK && byLength.HasStream() && !bNoEndStreamLeft && pFile->Seek(nPosition) == PDF_OK) {
            status = pFile->Parse(&byEndStream);
            nMeasured = byEndStream.MeasuredLength();
            pRead = &byEndStream;
            // No "endstream" up to the end of the file: none can be found from later places either.
            bNoEndStreamLeft = status == PDF_ERR_FORMAT;
        }
        if (status != PDF_OK)
            continue;
        uint64_t nAfter = 0;
        if (pFile->Tell(&nAfter) == PDF_OK)
            nNextAllowed = nAfter;
        uint32_t nNumber = static_cast<uint32_t>(pRead->GetObjectNumber());
        uint32_t nGeneration = static_cast<uint32_t>(pRead->GetGeneration());
        if (nNumber > kMaxObjectNumber || nMeasured > 0x7FFFFFFF)
            continue;
        // The offset is stored relative to the header, as a section would give it. nMeasured is 0
        // when the first attempt succeeded, which leaves the entry without a known length.
        status = InsertEntry(nNumber, nGeneration, false, static_cast<uint32_t>(nMeasured),
                             static_cast<uint32_t>(nPosition - nHeader), true);
        CPdfObject* pValue = pRead->GetObject();
        if (status == PDF_OK && IsType(pValue, "ObjStm") && nGeneration == 0)
            status = m_objectStreams.Append(nNumber);
        if (IsType(pValue, "Catalog")) {
            nCatalog = static_cast<int>(nNumber);
            nCatalogGeneration = static_cast<int>(nGeneration);
        }
        // Files with only xref streams have no "trailer": their newest xref stream is one.
        if (IsType(pValue, "XRef") && status == PDF_OK)
            status = m_xrefStreams.Append(Key(nNumber, nGeneration));
        if (IsType(pValue, "XRef") && HasRoot(static_cast<CPdfDictionary*>(pValue)) && !bKeepLoaded) {
            if (pBest)
                pBest->Release();
            pBest = static_cast<CPdfDictionary*>(pValue);
            pBest->Retain();
        }
    }
    if (status == PDF_ERR_NO_MEMORY) {
        if (pBest)
            pBest->Release();
        return status;
    }
    if (!pBest && nCatalog > 0) {
        pBest = CPdfDictionary::Create();
        if (!pBest || pBest->SetReference("Root", nCatalog, nCatalogGeneration) != PDF_OK) {
            if (pBest)
                pBest->Release();
            return PDF_ERR_NO_MEMORY;
        }
    }
    if (pBest) {
        SetTrailer(pBest);
        pBest->Release();
    }
    // The catalog may sit in an object stream: the document makes the trailer once it has
    // read what they hold.
    if (!m_pTrailer)
        return m_objectStreams.Size() > 0 ? PDF_OK : PDF_ERR_NOT_FOUND;
    return UpdateSize();
}

// Raises /Size to one above the highest number in the table and never lowers it: with highest
// number 12, a /Size of 10 becomes 13 and one of 20 stays. A missing or negative /Size counts as
// 0. The trailer must be set before the call.
int CPdfXRefTable::UpdateSize()
{
    int nSize = 0;
    m_pTrailer->GetInteger("Size", &nSize);
    uint32_t nHighest = 0;
    for (const Node* node = First(); node; node = Next(node))
        if (Number(node) > nHighest)
            nHighest = Number(node);
    if (nHighest + 1 > static_cast<uint32_t>(nSize > 0 ? nSize : 0))
        nSize = static_cast<int>(nHighest + 1);
    // The trailer may be shared with a loader's dictionary: store into a copy when so.
    return m_pTrailer->SetInteger("Size", nSize);
}

// Checks that each uncompressed entry leads to an "n g obj" header with its own number and
// generation, and stops at the first that does not. Compressed entries have no file offset to
// check. The reads go through a clone, and where a file cannot be cloned the check is left out and
// counts as passed.
int CPdfXRefTable::Verify(CPdfFile* pFile)
{
    CPdfFile* pClone = nullptr;
    int status = pFile->Clone(&pClone);
    if (status != PDF_OK)
        return status == PDF_ERR_UNSUPPORTED ? PDF_OK : status;
    for (const Node* node = First(); node && status == PDF_OK; node = Next(node)) {
        if (node->value.bCompressed)
            continue;
        uint64_t nPosition = 0;
        unsigned char header[48];
        size_t nCount = 0;
        uint32_t nNumber = 0, nGeneration = 0;
        if (pClone->GetFilePosition(node->value.nValue, &nPosition) != PDF_OK || pClone->Seek(nPosition) != PDF_OK) {
            status = PDF_ERR_INVALID;
            break;
        }
        int nRead = pClone->Read(header, sizeof(header), &nCount);
        // An object close to the end of the file gives fewer than 48 bytes, so PDF_ERR_NOT_FOUND
        // is accepted and ReadObjectHeader judges by the bytes that came.
        if ((nRead != PDF_OK && nRead != PDF_ERR_NOT_FOUND) ||
            !ReadObjectHeader(header, nCount, &nNumber, &nGeneration) || nNumber != Number(node) ||
            nGeneration != Generation(node))
            status = PDF_ERR_INVALID;
    }
    pClone->Release();
    return status;
}

// Finds the length of a stream by its "endstream", for the object whose header is at the file
// position nPosition. A length of 0 is an error here, as it cannot be told from an object without
// a stream. The file's position is moved, and *pLength is written only on success.
int CPdfXRefTable::MeasureStreamLength(CPdfFile* pFile, uint64_t nPosition, uint32_t* pLength)
{
    int status = pFile->Seek(nPosition);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObjectScanByEndStream reader;
    status = pFile->Parse(&reader);
    if (status != PDF_OK)
        return status;
    if (reader.MeasuredLength() == 0 || reader.MeasuredLength() > 0x7FFFFFFF)
        return PDF_ERR_INVALID;
    *pLength = static_cast<uint32_t>(reader.MeasuredLength());
    return PDF_OK;
}
