/*
 * Answers requests for fonts, CMaps, icons, identifiers and random bytes from local files,
 * counters and a seeded generator, so that tests repeat. Font requests pick one entry of an
 * ordered candidate list by number, and PDF_ERR_NOT_FOUND marks a number outside the list. The
 * lists kept by FontCandidates serve both embedding and the measuring of Adobe-Identity text,
 * which keeps the two in step. The update file and the CMap folder are paths held by the object,
 * and the setters take effect from the next request.
 */
#include "TestResourceManager.h"

#include "TestDiskFile.h"

#include "annotations/PdfSystemIcon.h"
#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "fonts/PdfCMapParser.h"
#include "fonts/PdfEmbeddedFont.h"
#include "jni/DocumentHandle.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace {

// The Latin-1 form of UTF-8 text; false when it is not UTF-8 or holds a character above U+00FF.
bool Utf8ToLatin1(const char* text, std::string* pLatin1)
{
    // Looking at p[1] does not run past the text: the closing zero is no continuation byte. On
    // false the output may hold a converted beginning, which the caller must ignore.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            pLatin1->push_back(static_cast<char>(*p));
        } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
            // Lead bytes C2 and C3 cover U+0080 to U+00FF. For C3 A9 this gives (3 << 6) | 0x29 =
            // 0xE9.
            pLatin1->push_back(static_cast<char>(((*p & 0x1F) << 6) | (p[1] & 0x3F)));
            ++p;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

const char kUrwFolder[] = "/usr/share/fonts/type1/urw-base35/";
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDroidFallback[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The base name of a PDF font name: no subset tag "XXXXXX+", no ",Style" suffix.
std::string BaseFontName(const char* fontName, std::string* pStyle)
{
    std::string name = fontName ? fontName : "";
    // The size test asks for at least one character after the tag: "ABCDEF+Arial" becomes "Arial",
    // while "ABCDEF+" stays whole.
    if (name.size() > 7 && name[6] == '+') {
        bool bTag = true;
        for (int i = 0; i < 6; ++i)
            bTag = bTag && name[i] >= 'A' && name[i] <= 'Z';
        if (bTag)
            name.erase(0, 7);
    }
    // "Arial,Bold" gives the name "Arial" and the style "Bold"; without a comma the style is left
    // as it was.
    size_t nComma = name.find(',');
    if (nComma != std::string::npos) {
        *pStyle = name.substr(nComma + 1);
        name.erase(nComma);
    }
    return name;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The URW base 35 file standing in for a font of this name, style flags and weight.
std::string StandardFontFile(const char* fontName, int nFlags, int nWeight)
{
    std::string style;
    std::string name = BaseFontName(fontName, &style);
    // Name and style are joined again so that one search finds "Bold" in both "Helvetica-Bold" and
    // "Arial,Bold".
    std::string all = name + "," + style;
    // The symbol faces are chosen before weight and slant are worked out, so neither has an effect
    // on them.
    if (StartsWith(name, "Symbol"))
        return "StandardSymbolsPS.t1";
    if (StartsWith(name, "ZapfDingbats") || StartsWith(name, "Dingbats"))
        return "D050000L.t1";
    // Bit 1 << 18 is ForceBold in a PDF font descriptor's flags, and 64 below is Italic.
    bool bBold = nWeight >= 600 || (nFlags & (1 << 18)) || all.find("Bold") != std::string::npos;
    bool bItalic = (nFlags & 64) || all.find("Italic") != std::string::npos || all.find("Oblique") != std::string::npos;
    // A known name wins over the flags. Otherwise flag 1 (fixed pitch) is tested before flag 2
    // (serif), and sans is the last resort.
    const char* family = nullptr;
    const char* upright = "Regular";
    if (StartsWith(name, "Courier"))
        family = "NimbusMonoPS";
    else if (StartsWith(name, "Helvetica") || StartsWith(name, "Arial"))
        family = "NimbusSans";
    else if (StartsWith(name, "Times"))
        family = "NimbusRoman";
    else if (nFlags & 1)
        family = "NimbusMonoPS";
    else if (nFlags & 2)
        family = "NimbusRoman";
    else
        family = "NimbusSans";
    // "Arial,Bold" ends as NimbusSans-Bold.t1, "Times-Italic" as NimbusRoman-Italic.t1.
    std::string file = std::string(family) + "-";
    if (bBold)
        file += bItalic ? "BoldItalic" : "Bold";
    else
        file += bItalic ? "Italic" : upright;
    return file + ".t1";
}

}  // namespace

int CTestResourceManager::GetSystemFontPath(CPdfDocument*, const char* fontName, const char* collection, int nFlags,
                                            int nWeight, int nCandidate, FT_LibraryRec_* pLibrary,
                                            FT_FaceRec_** ppFace)
{
    // Candidates: the face for the name (the fallback collection for CID fonts), then the
    // faces that hold most of what the first lacks.
    std::vector<std::string> candidates;
    if (collection && strcmp(collection, "Adobe-Identity") == 0) {
        // Text laid out in such a font is saved with the name's embedding candidates: measure
        // it with the same faces.
        candidates = FontCandidates(fontName);
        // Repeats are kept: with the built-in default list the order is DejaVu, Droid, Droid,
        // DejaVu, so the candidate number runs from 0 to 3.
        candidates.insert(candidates.end(), {kDroidFallback, kDejaVuSans});
    } else if (collection) {
        candidates = {kDroidFallback, kDejaVuSans};
    }
    else
        candidates = {kUrwFolder + StandardFontFile(fontName, nFlags, nWeight), kDejaVuSans, kDroidFallback};
    if (nCandidate < 0 || static_cast<size_t>(nCandidate) >= candidates.size())
        return PDF_ERR_NOT_FOUND;
    const std::string& path = candidates[static_cast<size_t>(nCandidate)];
    struct stat info;
    // A font that is not installed answers like the end of the list, whereas a file that FreeType
    // cannot read gives PDF_ERR_INVALID.
    if (stat(path.c_str(), &info) != 0)
        return PDF_ERR_NOT_FOUND;
    FT_Error error = FT_New_Face(pLibrary, path.c_str(), 0, ppFace);
    if (error != 0)
        return error == FT_Err_Out_Of_Memory ? PDF_ERR_NO_MEMORY : PDF_ERR_INVALID;
    return PDF_OK;
}

int CTestResourceManager::OpenSystemFont(CPdfDocument*, const char* fontName, int, int nCandidate,
                                         CPdfEmbeddedFont* pFont)
{
    // Counted before the range check, so a request past the end of the list counts as well.
    ++m_nFontOpens;
    const std::vector<std::string>& candidates = FontCandidates(fontName);
    if (nCandidate < 0 || static_cast<size_t>(nCandidate) >= candidates.size())
        return PDF_ERR_NOT_FOUND;
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(candidates[static_cast<size_t>(nCandidate)].c_str(), "rb", &pFile);
    if (status != PDF_OK)
        return status;
    pFont->Load(pFile, fontName);
    // Gives up this method's own reference; the local pointer must not be used after it.
    pFile->Release();
    return PDF_OK;
}

void CTestResourceManager::SetFontCandidates(const char* fontName, std::vector<std::string> paths)
{
    if (fontName)
        m_fontCandidates[fontName] = std::move(paths);
    else
        m_defaultCandidates = std::move(paths);
}

// An empty list set for a name still counts as its list and leaves the name without candidates,
// whereas an empty default list falls back to kDefault. The result refers to the stored list, so a
// later SetFontCandidates can change it under the caller.
const std::vector<std::string>& CTestResourceManager::FontCandidates(const char* fontName) const
{
    static const std::vector<std::string> kDefault = {kDejaVuSans, kDroidFallback};
    auto it = m_fontCandidates.find(fontName ? fontName : "");
    if (it != m_fontCandidates.end())
        return it->second;
    return m_defaultCandidates.empty() ? kDefault : m_defaultCandidates;
}

namespace {

// A PDF name must not choose a path: no separators, no parent steps.
bool IsPlainFileName(const char* name)
{
    return *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

// The regular file NAME in one of the folder's subfolders, or "".
std::string FindInSubfolders(const std::string& folder, const char* name)
{
    std::string found;
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return found;
    // readdir promises no order, so when two subfolders hold the same file name, either may win.
    while (const dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] == '.')
            continue;
        std::string path = folder + "/" + pEntry->d_name + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found = path;
            break;
        }
    }
    closedir(pDir);
    return found;
}

}  // namespace

int CTestResourceManager::LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap)
{
    if (!name)
        return PDF_ERR_WRONG_TYPE;
    // Checked before the name becomes part of a path, since it can come straight from a document.
    if (!IsPlainFileName(name))
        return PDF_ERR_INVALID;
    std::string path = FindInSubfolders(m_cmapFolder, name);
    FILE* pFile = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!pFile)
        return PDF_ERR_NOT_FOUND;
    CPdfCMapParser parser(pDocument, pCMap);
    unsigned char chunk[1000];
    int status = PDF_OK;
    // A short read marks the last chunk. A file of exactly 2000 bytes therefore takes a third
    // round that feeds 0 bytes with bLast set, so the parser still learns of the end. A failing
    // status stops the loop early.
    for (bool bLast = false; status == PDF_OK && !bLast;) {
        size_t n = fread(chunk, 1, sizeof chunk, pFile);
        bLast = n < sizeof chunk;
        status = parser.Feed(chunk, n, bLast);
    }
    fclose(pFile);
    return status;
}

int CTestResourceManager::LoadSystemXObject(CPdfDocument*, const char* iconName, CPdfDictionary* pParameters,
                                            CPdfIndirectObject* pTarget)
{
    return PdfLoadSystemIcon(iconName, pParameters, pTarget);
}

int CTestResourceManager::LoadSystemCMYKProfile(void** ppProfile)
{
    *ppProfile = nullptr;
    return PDF_ERR_NOT_FOUND;
}

int CTestResourceManager::OpenUpdateFile(CPdfDocument*, CPdfFile** ppFile)
{
    *ppFile = nullptr;
    if (m_updatePath.empty())
        return PDF_ERR_ACCESS_DENIED;
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(m_updatePath.c_str(), "r+b", &pFile);
    // "w+b" empties an existing file, so it is tried only after "r+b" was refused; the other order
    // would wipe the saved edit state.
    if (status == PDF_ERR_ACCESS_DENIED)
        status = CTestDiskFile::Open(m_updatePath.c_str(), "w+b", &pFile);
    *ppFile = pFile;
    // The wrapper gets just a file that opened, and its result replaces pFile as what the caller
    // receives.
    if (status == 0 && m_wrapUpdateFile)
        *ppFile = m_wrapUpdateFile(pFile);
    return status;
}

int CTestResourceManager::GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName)
{
    return CDocumentHandle::DefaultFieldName(nFieldType, pName);
}

int CTestResourceManager::GenerateDocId(CPdfDocument*, CPdfByteVector* pId)
{
    unsigned char id[16] = {'v', 'e', 'l', 'l', 'u', 'm', '-', 't'};
    unsigned long long n = ++m_nIds;
    // Fills bytes 15 down to 8 with the count, lowest byte last: count 258 puts 1 in byte 14 and 2
    // in byte 15. The first identifier has count 1.
    for (int i = 15; i >= 8; --i, n >>= 8)
        id[i] = static_cast<unsigned char>(n);
    pId->Clear();
    return pId->Append(id, sizeof(id));
}

int CTestResourceManager::GenerateRandomSequence(unsigned char* pBuffer, size_t nLength)
{
    // One generator step per byte, of which the top 8 bits are used. Requests for 3 and then 5
    // bytes thus give the same bytes as one request for 8.
    for (size_t i = 0; i < nLength; ++i)
        pBuffer[i] = static_cast<unsigned char>(m_random() >> 56);
    return PDF_OK;
}

int CTestResourceManager::GetCharSetRepresentations(const char* password, CPdfByteStringList* pList)
{
    size_t nLength = strlen(password);
    int status = pList->Append(reinterpret_cast<const unsigned char*>(password), static_cast<unsigned>(nLength));
    std::string latin1;
    // Each two-byte character shrinks to one byte, so equal lengths mean plain ASCII, and the
    // second entry would repeat the first.
    if (status == PDF_OK && Utf8ToLatin1(password, &latin1) && latin1.size() != nLength)
        status = pList->Append(reinterpret_cast<const unsigned char*>(latin1.data()),
                               static_cast<unsigned>(latin1.size()));
    // A failed append leaves no half-filled list behind.
    if (status != PDF_OK)
        pList->Clear();
    return status;
}
