#include "fonts/PdfFontCache.h"

#include "fonts/PdfFont.h"

#include <stdlib.h>
#include <string.h>

CPdfFont* CPdfFontCache::Find(const char* name) const
{
    auto* node = m_fonts.Find(name);
    return node ? node->value : nullptr;
}

int CPdfFontCache::Insert(const char* name, CPdfFont* pFont)
{
    char* pCopy = strdup(name);
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    int status = m_fonts.Insert(pCopy, pFont);
    if (status != PDF_OK) {
        free(pCopy);
        return status;
    }
    pFont->Retain();
    return PDF_OK;
}

void CPdfFontCache::Clear()
{
    m_fonts.Clear([](CPdfMap<const char*, CPdfFont*, CPdfStrOrder>::Node* node) {
        free(const_cast<char*>(node->key));
        node->value->Release();
    });
}
