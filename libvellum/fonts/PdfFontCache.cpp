/*
 * Finds a font in two steps: by resource name in a cache for one thread's use, then by object
 * number and generation in a mutex-guarded cache of the whole document, and makes a new font when
 * both miss. References and loans are counted apart: a reference keeps the font alive, while a
 * loan keeps the shared entry with the borrowing thread. A name entry with a nonzero object number
 * therefore owes the shared cache exactly one Return, besides the Release of its own reference.
 */
#include "fonts/PdfFontCache.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "fonts/PdfFont.h"

#include <stdlib.h>
#include <string.h>

namespace {

class CMutexLock {
public:
    explicit CMutexLock(pthread_mutex_t* pMutex) : m_pMutex(pMutex) { pthread_mutex_lock(m_pMutex); }
    ~CMutexLock() { pthread_mutex_unlock(m_pMutex); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    pthread_mutex_t* m_pMutex;
};

}  // namespace

CPdfDocumentFontCache::CPdfDocumentFontCache()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

CPdfDocumentFontCache::~CPdfDocumentFontCache()
{
    Clear();
    pthread_mutex_destroy(&m_mutex);
}

CPdfFont* CPdfDocumentFontCache::Borrow(int nNumber, int nGeneration)
{
    CMutexLock lock(&m_mutex);
    auto* node = m_fonts.Find({nNumber, nGeneration});
    if (!node)
        return nullptr;
    SEntry& e = node->value;
    // The owner counts only while loans are out. The same thread may borrow again, taking loans
    // from 1 to 2, and another thread can take the entry over once they are back to 0.
    if (e.loans > 0 && !pthread_equal(e.owner, pthread_self()))
        return nullptr;
    e.owner = pthread_self();
    ++e.loans;
    e.font->Retain();
    return e.font;
}

bool CPdfDocumentFontCache::Insert(int nNumber, int nGeneration, CPdfFont* pFont)
{
    if (pFont->GetFontType() == PDF_FONT_TYPE3)
        return false;
    const uint64_t nBytes = pFont->GetProgramSize();
    CMutexLock lock(&m_mutex);
    // The sum in m_nProgramBytes never passes the limit, so the unsigned subtraction cannot wrap.
    // With 60 MB kept, a font of 5 MB is refused and one of 4 MB still fits.
    if (m_fonts.Count() >= kMaxFonts || nBytes > kMaxProgramBytes - m_nProgramBytes ||
        m_fonts.Find({nNumber, nGeneration}))
        return false;
    if (m_fonts.Insert({nNumber, nGeneration}, {pFont, pthread_self(), 1}) != PDF_OK)
        return false;
    m_nProgramBytes += nBytes;
    pFont->Retain();
    return true;
}

void CPdfDocumentFontCache::Return(int nNumber, int nGeneration, CPdfFont* pFont)
{
    CMutexLock lock(&m_mutex);
    auto* node = m_fonts.Find({nNumber, nGeneration});
    // Cleared in between: the font is no longer the cache's.
    if (node && node->value.font == pFont && node->value.loans > 0)
        --node->value.loans;
}

void CPdfDocumentFontCache::Clear()
{
    CMutexLock lock(&m_mutex);
    m_fonts.Clear([](CPdfMap<SKey, SEntry, SKeyOrder>::Node* node) { node->value.font->Release(); });
    m_nProgramBytes = 0;
}

int CPdfFontCache::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const char* name, CPdfFont** ppFont)
{
    *ppFont = Find(name);
    if (*ppFont) {
        (*ppFont)->Retain();
        return PDF_OK;
    }
    if (!pResources)
        return PDF_ERR_WRONG_TYPE;
    CPdfObject* pEntry = nullptr;
    int status = pDocument->GetResource(pResources, "Font", name, &pEntry);
    if (status != PDF_OK)
        return status;
    SEntry loaded = {nullptr, 0, 0};
    status = LoadEntry(pDocument, pResources, pEntry, &loaded);
    pEntry->Release();
    if (status != PDF_OK)
        return status;
    status = Insert(name, loaded);
    if (status != PDF_OK) {
        // Without a name entry, Clear would never see this font, so the loan is ended here as well
        // as the reference dropped.
        if (loaded.number != 0)
            m_pShared->Return(loaded.number, loaded.generation, loaded.font);
        loaded.font->Release();
        return status;
    }
    *ppFont = loaded.font;
    return PDF_OK;
}

int CPdfFontCache::LoadEntry(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfObject* pEntry,
                             SEntry* pLoaded)
{
    int nNumber = 0, nGeneration = 0;
    if (pEntry->GetType() == PDF_TYPE_REFERENCE &&
        static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration) == PDF_OK && nNumber > 0) {
        m_pShared = pDocument->GetFontCache();
        pLoaded->font = m_pShared->Borrow(nNumber, nGeneration);
        if (pLoaded->font) {
            pLoaded->number = nNumber;
            pLoaded->generation = nGeneration;
            return PDF_OK;
        }
    }
    int status = CreateFontFromEntry(pDocument, pResources, pEntry, &pLoaded->font);
    // When the shared cache declines the font, number stays 0 and the font belongs to this cache
    // alone, so no Return is made for it later.
    if (status == PDF_OK && nNumber > 0 && m_pShared->Insert(nNumber, nGeneration, pLoaded->font)) {
        pLoaded->number = nNumber;
        pLoaded->generation = nGeneration;
    }
    return status;
}

CPdfFont* CPdfFontCache::Find(const char* name) const
{
    auto* node = m_fonts.Find(name);
    return node ? node->value.font : nullptr;
}

int CPdfFontCache::Insert(const char* name, CPdfFont* pFont)
{
    return Insert(name, {pFont, 0, 0});
}

int CPdfFontCache::Insert(const char* name, const SEntry& entry)
{
    char* pCopy = strdup(name);
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    int status = m_fonts.Insert(pCopy, entry);
    if (status != PDF_OK) {
        free(pCopy);
        return status;
    }
    // Taken only once the map holds the entry, so a failed insertion leaves the caller's count as
    // it was.
    entry.font->Retain();
    return PDF_OK;
}

void CPdfFontCache::Clear()
{
    CPdfDocumentFontCache* pShared = m_pShared;
    m_fonts.Clear([pShared](CPdfMap<const char*, SEntry, CPdfStrOrder>::Node* node) {
        free(const_cast<char*>(node->key));
        // The loan ends before the reference is dropped: Return compares font pointers, and while
        // the font is alive no new font can have its address.
        if (node->value.number != 0)
            pShared->Return(node->value.number, node->value.generation, node->value.font);
        node->value.font->Release();
    });
}
