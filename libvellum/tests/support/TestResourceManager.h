#ifndef VELLUM_TESTS_SUPPORT_TESTRESOURCEMANAGER_H
#define VELLUM_TESTS_SUPPORT_TESTRESOURCEMANAGER_H

#include "core/PdfResourceManager.h"

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

// A device whose system fonts are Debian's URW base 35 Type 1 faces (by name, else by style
// flags), then DejaVu Sans and Droid Sans Fallback for missing glyphs (CID fonts: Droid first;
// Adobe-Identity fonts: the name's embedding candidates first), whose embedding candidates are
// font files listed per name (DejaVu Sans, then Droid Sans Fallback for a name without a list),
// without icons or a CMYK profile (those requests give -998), whose
// predefined CMaps are poppler-data's CMap files, with the bridge's default field names, unique document identifiers, reproducible "random"
// bytes and an edit-state cache file at a chosen path (none: -993, the document is read-only).
class CTestResourceManager : public IPdfResourceManager {
public:
    explicit CTestResourceManager(std::string updatePath = std::string(), unsigned long long nSeed = 1)
        : m_updatePath(std::move(updatePath)), m_random(nSeed)
    {
    }
    virtual ~CTestResourceManager() = default;

    int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection, int nFlags,
                          int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace) override;
    // Loads candidate nCandidate of the name's list into the font (whether the file held a font
    // is the caller's to judge); -998 past the end, the file's status when it cannot be opened.
    int OpenSystemFont(CPdfDocument* pDocument, const char* fontName, int nWeight, int nCandidate,
                       CPdfEmbeddedFont* pFont) override;
    // The candidate font files of a font name (null: of every name without a list of its own).
    void SetFontCandidates(const char* fontName, std::vector<std::string> paths);
    const std::vector<std::string>& FontCandidates(const char* fontName) const;
    // OpenSystemFont calls answered so far.
    unsigned FontOpenCount() const { return m_nFontOpens; }
    // Runs the CMap file NAME of a collection folder (Adobe-Japan1, ...) of the CMap folder in
    // 1000-byte chunks and returns the run's status; -998 when no folder has it, -999 for a
    // name that could step out of the folder.
    int LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap) override;
    // poppler-data's folder by default.
    void SetCMapFolder(std::string folder) { m_cmapFolder = std::move(folder); }
    const std::string& GetCMapFolder() const { return m_cmapFolder; }
    int LoadSystemXObject(CPdfDocument* pDocument, const char* iconName, CPdfDictionary* pParameters,
                          CPdfIndirectObject* pTarget) override;
    int LoadSystemCMYKProfile(void** ppProfile) override;
    // Opens the path for reading and writing, creating it when it does not exist; a wrapper,
    // when set, gets the opened file and hands out what the document is to use instead.
    int OpenUpdateFile(CPdfDocument* pDocument, CPdfFile** ppFile) override;
    void SetUpdateFileWrapper(std::function<CPdfFile*(CPdfFile*)> wrap) { m_wrapUpdateFile = std::move(wrap); }
    int GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) override;
    // 16 bytes: "vellum-t" and a big-endian count of the identifiers made by this object.
    int GenerateDocId(CPdfDocument* pDocument, CPdfByteVector* pId) override;
    // Bytes of a generator seeded at construction, so that a test run repeats.
    int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) override;
    // The password's own bytes, then its Latin-1 form when it is UTF-8 that has one and
    // differs from it.
    int GetCharSetRepresentations(const char* password, CPdfByteStringList* pList) override;

private:
    std::string m_updatePath;
    std::string m_cmapFolder = "/usr/share/poppler/cMap";
    std::map<std::string, std::vector<std::string>> m_fontCandidates;
    std::vector<std::string> m_defaultCandidates;
    unsigned m_nFontOpens = 0;
    std::function<CPdfFile*(CPdfFile*)> m_wrapUpdateFile;
    std::mt19937_64 m_random;
    unsigned long long m_nIds = 0;
};

#endif
