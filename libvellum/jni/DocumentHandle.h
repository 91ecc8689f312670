#ifndef VELLUM_JNI_DOCUMENTHANDLE_H
#define VELLUM_JNI_DOCUMENTHANDLE_H

#include "core/PdfDocument.h"
#include "core/PdfLock.h"
#include "core/PdfRefHandler.h"
#include "core/PdfResourceManager.h"
#include "jni/JavaCallback.h"

#include <jni.h>
#include <stdint.h>

#include <memory>

// The native side of a Java PDFDocument: the document, its file and the device services that
// the engine asks of Java. Java objects sharing a document each hold one reference.
class CDocumentHandle : public IPdfResourceManager, public IPdfLock, public CPdfRefHandler {
public:
    // The document's file and every other file the handle opens, over a stdio stream.
    class CFile;

    // A new handle (one reference) whose document has the XObject cache budget; -1000.
    static int Create(uint32_t nCacheBudget, CDocumentHandle** ppHandle);

    // Keeps a weak reference to the Java document and finds its callbacks; a missing method
    // leaves its callback failing. 0, or -999 when the VM or the reference cannot be had.
    int AttachJavaObject(JNIEnv* env, jobject document);

    CPdfDocument* Document() { return &m_document; }
    CFile* File() { return m_pFile.get(); }

    // The Java side's own counts per lock kind (0 or 1; others -999) and owner.
    int IncrementLockCount(int nKind, int nOwner);
    int DecrementLockCount(int nKind, int nOwner);
    int GetLockCount(int nKind, int nOwner) const;

    // IPdfLock, answered by the Java document.
    int Lock(int nKind) override;
    int Unlock(int nKind) override;
    int TryLock(int nKind) override;
    int HasLock(int nKind) override;

    // IPdfResourceManager (DocumentHandleResources.cpp).
    int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection, int nFlags,
                          int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace) override;
    int OpenSystemFont(CPdfDocument* pDocument, const char* fontName, int nWeight, int nCandidate,
                       CPdfEmbeddedFont* pFont) override;
    int LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap) override;
    // The engine's built-in icons; -998 for a name it has none for.
    int LoadSystemXObject(CPdfDocument* pDocument, const char* iconName, CPdfDictionary* pParameters,
                          CPdfIndirectObject* pTarget) override;
    int LoadSystemCMYKProfile(void** ppProfile) override;
    int OpenUpdateFile(CPdfDocument* pDocument, CPdfFile** ppFile) override;
    int GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) override;
    int GenerateDocId(CPdfDocument* pDocument, CPdfByteVector* pId) override;
    int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) override;
    int GetCharSetRepresentations(const char* password, CPdfByteStringList* pList) override;

    // The name of a new field of the type: "Button", "Text", "Choice", "Signature", else "Field".
    static int DefaultFieldName(int nFieldType, CPdfStringBuffer* pName);
    // A Java document ID text as bytes: hexadecimal digits two to a byte, "-" skipped, any other
    // character the digit 0, a last unpaired digit dropped.
    static int PackDocId(const jchar* text, unsigned nLength, CPdfByteVector* pId);

protected:
    ~CDocumentHandle() override;

private:
    explicit CDocumentHandle(uint32_t nCacheBudget);

    struct SLockCount {
        int nCount = 0;
        int nOwner = 0;
    };
    SLockCount* FindLockCount(int nKind);
    // Java's path of a font file (a local reference), or null with the status.
    jobject CallFontPath(JNIEnv* env, const char* fontName, const char* collection, int nFlags, int nWeight,
                         int nCandidate, int* pStatus);
    int ReadCMapStream(JNIEnv* env, jobject stream, jbyteArray buffer, CPdfDocument* pDocument, CPdfGenericCMap* pCMap);
    int AppendRepresentations(JNIEnv* env, jobject list, CPdfByteStringList* pList);

    CJavaCallback m_java;
    jmethodID m_fontPath = nullptr;
    jmethodID m_cmapStream = nullptr;
    jmethodID m_cmykProfile = nullptr;
    jmethodID m_updatePath = nullptr;
    jmethodID m_docId = nullptr;
    jmethodID m_randomBytes = nullptr;
    jmethodID m_lock = nullptr;
    jmethodID m_unlock = nullptr;
    jmethodID m_tryLock = nullptr;
    jmethodID m_hasLock = nullptr;
    jmethodID m_charSets = nullptr;
    SLockCount m_lockCounts[2];
    // Declared before the document, so the document goes first: it may still use its file.
    std::unique_ptr<CFile> m_pFile;
    CPdfDocument m_document;
};

// The document of an argument that must be a Java PDFDocument; null for null, another class or
// a document without a handle.
CPdfDocument* JavaDocumentOf(JNIEnv* env, jobject document);

#endif
