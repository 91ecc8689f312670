#include "fonts/PdfEmbeddedFont.h"

CPdfEmbeddedFont::CPdfEmbeddedFont() : m_pFile(new CPdfEmbeddedFontFile)
{
    m_pFile->AddRef();
}

CPdfEmbeddedFont::CPdfEmbeddedFont(const CPdfEmbeddedFont& other) : m_pFile(other.m_pFile)
{
    m_pFile->AddRef();
}

CPdfEmbeddedFont& CPdfEmbeddedFont::operator=(const CPdfEmbeddedFont& other)
{
    // The new reference first, so that assigning a handle to itself keeps the file.
    other.m_pFile->AddRef();
    m_pFile->Release();
    m_pFile = other.m_pFile;
    return *this;
}

CPdfEmbeddedFont::~CPdfEmbeddedFont()
{
    m_pFile->Release();
}
