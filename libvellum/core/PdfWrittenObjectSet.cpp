/*
 * Records where each object of a save ended up, keyed by number and generation. The public adders
 * each build one record and pass it to Add, where the first record for a key stays.
 */
#include "core/PdfWrittenObjectSet.h"

#include "core/PdfErrors.h"

int CPdfWrittenObjectSet::Add(const SPdfWrittenObject& object)
{
    uint64_t nKey = Key(object.nNumber, object.nGeneration);
    if (m_map.Find(nKey))
        return PDF_OK;
    int status = m_map.Insert(nKey, object);
    if (status == PDF_OK && object.nNumber > m_nHighest)
        m_nHighest = object.nNumber;
    return status;
}

int CPdfWrittenObjectSet::AddAtOffset(uint32_t nNumber, uint32_t nGeneration, uint64_t nPosition)
{
    // Offset 0 means a free entry. With the header at 100, position 100 is refused and 350 becomes
    // 250.
    if (nPosition <= m_nHeaderPosition)
        return PDF_ERR_INVALID;
    return Add(SPdfWrittenObject{nNumber, nGeneration, OffsetOf(nPosition), false, 0});
}

int CPdfWrittenObjectSet::AddInObjectStream(uint32_t nNumber, uint32_t nStream, uint32_t nIndex)
{
    return Add(SPdfWrittenObject{nNumber, 0, nIndex, true, nStream});
}

int CPdfWrittenObjectSet::AddFree(uint32_t nNumber, uint32_t nGeneration)
{
    return Add(SPdfWrittenObject{nNumber, nGeneration, 0, false, 0});
}
