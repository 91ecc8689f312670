/*
 * Picks the loader for an indirect object's array or dictionary and gives it the object's source
 * and the two flags fixed at construction. From there on the loaders decide which strings stay as
 * stored.
 */
#include "signatures/PdfSignatureIndirectObject.h"

#include "signatures/PdfSignatureDictionaryLoader.h"

#include <new>

CPdfSignatureIndirectObject::CPdfSignatureIndirectObject(IPdfObjectSource* pDocument, bool bSignature,
                                                         bool bReference)
    : CPdfIndirectObject(pDocument), m_bSignature(bSignature), m_bReference(bReference)
{
}

// Both kinds get the same flags, so in reference mode an array passes (false, true) on to its
// dictionaries. Null when memory runs out.
CPdfObjectLoader* CPdfSignatureIndirectObject::CreateLoader(bool bArray)
{
    CPdfObjectLoader::CSource source = Source();
    if (bArray)
        return new (std::nothrow) CPdfSignatureArrayLoader(source.pDocument, source.nNumber, source.nGeneration,
                                                           source.bNoDecryption, m_bSignature, m_bReference);
    return new (std::nothrow) CPdfSignatureDictionaryLoader(source.pDocument, source.nNumber, source.nGeneration,
                                                            source.bNoDecryption, m_bSignature, m_bReference);
}
