#ifndef VELLUM_CORE_PDFRESOURCEMANAGER_H
#define VELLUM_CORE_PDFRESOURCEMANAGER_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stddef.h>

class CPdfByteStringList;
class CPdfDictionary;
class CPdfDocument;
class CPdfEmbeddedFont;
class CPdfFile;
class CPdfGenericCMap;
class CPdfIndirectObject;
struct FT_FaceRec_;
struct FT_LibraryRec_;

// What the engine asks of the device: system fonts and CMaps, icon artwork, a CMYK profile,
// the edit-state cache file, default field names, document identifiers, random bytes and the
// character sets a password is tried in. The creator of a document supplies it and keeps it
// alive longer than the document; the engine never deletes it. Every operation returns 0 or a
// negative status.
class IPdfResourceManager {
public:
    // Opens a system font matching the request as a FreeType face in the given library (owned
    // by the caller afterwards). The three integers are the font's style flags, its weight and
    // a candidate index; -998 when the device has no font for that index, -1000 when FreeType
    // runs out of memory.
    virtual int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection,
                                  int nFlags, int nWeight, int nCandidate, FT_LibraryRec_* pLibrary,
                                  FT_FaceRec_** ppFace) = 0;
    // Loads the matching system font file into the target font (weight, candidate index); -998
    // when there is no such candidate.
    virtual int OpenSystemFont(CPdfDocument* pDocument, const char* fontName, int nWeight, int nCandidate,
                               CPdfEmbeddedFont* pFont) = 0;
    // Runs the named predefined CMap's program into the target; -996 for a null name, -998
    // when the device has no such CMap.
    virtual int LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap) = 0;
    // Loads a built-in form XObject for an annotation icon ("Note", "PushPin", "Speaker"),
    // coloured from the parameters, into the target; -998 for a name it does not know.
    virtual int LoadSystemXObject(CPdfDocument* pDocument, const char* iconName, CPdfDictionary* pParameters,
                                  CPdfIndirectObject* pTarget) = 0;
    // A Little CMS handle of a CMYK ICC profile, owned by the engine afterwards; an error means
    // that the device has none.
    virtual int LoadSystemCMYKProfile(void** ppProfile) = 0;
    // The document's edit-state cache file, open for reading and writing and created empty
    // when missing; the engine releases it. -993: the document has no cache file and is
    // read-only.
    virtual int OpenUpdateFile(CPdfDocument* pDocument, CPdfFile** ppFile) = 0;
    // The default name of a new form field of the given type (1 to 4: Button, Text, Choice,
    // Signature; anything else: Field).
    virtual int GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) = 0;
    // The bytes of a new, unique document identifier.
    virtual int GenerateDocId(CPdfDocument* pDocument, CPdfByteVector* pId) = 0;
    // nLength random bytes.
    virtual int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) = 0;
    // The password (zero-terminated) in each character set the device wants tried, in order;
    // an empty list makes the password wrong.
    virtual int GetCharSetRepresentations(const char* password, CPdfByteStringList* pList) = 0;

protected:
    ~IPdfResourceManager() = default;
};

#endif
