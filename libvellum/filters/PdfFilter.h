#ifndef VELLUM_FILTERS_PDFFILTER_H
#define VELLUM_FILTERS_PDFFILTER_H

#include <stddef.h>

class CPdfCDTFilter;
class CPdfDictionary;
class CPdfJPXFilter;
class IPdfObjectSource;

// One push stage of stream data: decoding, decryption or encryption. Chunks go in through
// PutData; GetOutput hands out what has been produced until it yields length 0. The reference
// count is a plain integer starting at 1 for whoever created the filter.
class CPdfFilter {
public:
    CPdfFilter() = default;
    CPdfFilter(const CPdfFilter&) = delete;
    CPdfFilter& operator=(const CPdfFilter&) = delete;
    virtual ~CPdfFilter() = default;

    // Takes one chunk; `last` is set on the final call, which may carry no bytes.
    virtual int PutData(const unsigned char* data, size_t length, bool last) = 0;
    // The next piece of output, owned by the filter until its next PutData or GetOutput call.
    // Length 0: nothing more until more input arrives (or at all, after the last chunk).
    virtual int GetOutput(const unsigned char** data, size_t* length) = 0;
    // Whether an end-of-data marker has been seen (ASCII85, ASCIIHex).
    virtual bool IsEndOfData() { return false; }
    virtual CPdfJPXFilter* AsJPXFilter() { return nullptr; }
    virtual CPdfCDTFilter* AsCDTFilter() { return nullptr; }

    // The decoder for a /Filter name, with its /DecodeParms (null: none) read into the
    // decoder's parameters and its output bounded by the document's memory budget. -997 for a
    // name it does not know; *ppFilter is null on failure.
    static int Create(const char* name, IPdfObjectSource* pDocument, CPdfDictionary* pParams,
                      CPdfFilter** ppFilter);

    void AddRef() { ++m_nRefCount; }
    // Drops one reference; the last one destroys the filter.
    void Release()
    {
        if (m_nRefCount-- == 1)
            delete this;
    }

    // Decoded bytes one stream may produce: a decoder that would hold more fails with
    // PDF_ERR_NO_MEMORY instead, so a small stream cannot expand without bound.
    void SetOutputLimit(size_t nLimit) { m_nOutputLimit = nLimit; }
    size_t OutputLimit() const { return m_nOutputLimit; }

    static const size_t kDefaultOutputLimit = 256u << 20;
    // A small memory budget must not fail every larger content stream, font and image.
    static constexpr size_t kMinimumOutputLimit = 64u << 20;

    // The decoded bytes one stream of a document with that memory budget may produce: the
    // budget, never below kMinimumOutputLimit; kDefaultOutputLimit without a budget.
    static size_t StreamLimit(size_t nBudget)
    {
        if (nBudget == 0)
            return kDefaultOutputLimit;
        return nBudget > kMinimumOutputLimit ? nBudget : kMinimumOutputLimit;
    }

private:
    int m_nRefCount = 1;
    size_t m_nOutputLimit = kDefaultOutputLimit;
};

#endif
