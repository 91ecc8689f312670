/*
 * Gives Java the MIME type, name and contents of an attached file. The type and the contents come
 * from the embedded file object, which is loaded from the document by the number and generation in
 * the file specification; the name comes from the specification itself. For the contents, the
 * document's load feeds decoded bytes to CFileStream, which passes them to the Java stream piece
 * by piece, so the whole file is never gathered in memory here.
 */
#include "com_quiverdocs_pdf_annotation_FileAttachmentAnnotation.h"

#include "annotations/PdfFileAttachmentAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfObject.h"
#include "core/PdfStream.h"
#include "jni/JniLocalRef.h"
#include "jni/JniStrings.h"
#include "jni/annotation/AnnotationPeer.h"

namespace {

// The size of the Java transfer array and so the upper limit of one write; copyAttachedFileNative
// allocates the array with this same constant, which OnDecodedData relies on.
const jsize kTransferSize = 1000;

CPdfFileAttachmentAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer<CPdfFileAttachmentAnnotation>(env, self);
}

// The embedded file's decoded bytes handed to an OutputStream's write, through one transfer
// array, in order. A write that throws stops the load: no JNI call may run with an exception
// pending, and the caller learns that the copy is incomplete.
class CFileStream : public CPdfStream {
public:
    // The JNI references are borrowed, not made global, so the object must stay within the native
    // call and thread that created it.
    CFileStream(CPdfDocument* pDocument, JNIEnv* env, jmethodID write, jbyteArray buffer, jobject out)
        : CPdfStream(pDocument), m_pEnv(env), m_write(write), m_buffer(buffer), m_out(out)
    {
    }

    int OnDecodedData(const unsigned char* pData, size_t nLength, bool) override
    {
        while (nLength) {
            // A block of 2500 bytes goes out as writes of 1000, 1000 and 500; an empty block
            // writes nothing. Comparing as size_t before narrowing keeps a length beyond jsize's
            // range from turning negative.
            const jsize n = nLength < static_cast<size_t>(kTransferSize) ? static_cast<jsize>(nLength) : kTransferSize;
            // The array is refilled for each piece, so the Java stream must have used or copied
            // the bytes by the time write returns.
            m_pEnv->SetByteArrayRegion(m_buffer, 0, n, reinterpret_cast<const jbyte*>(pData));
            m_pEnv->CallVoidMethod(m_out, m_write, m_buffer, 0, n);
            if (m_pEnv->ExceptionCheck()) {
                m_pEnv->ExceptionClear();
                return PDF_ERR_WRITE;
            }
            pData += n;
            nLength -= static_cast<size_t>(n);
        }
        return PDF_OK;
    }

private:
    JNIEnv* m_pEnv;
    jmethodID m_write;
    jbyteArray m_buffer;
    jobject m_out;
};

}  // namespace

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_FileAttachmentAnnotation_getFileMIMEType(JNIEnv* env,
                                                                                                     jobject self)
{
    CPdfFileAttachmentAnnotation* pAttachment = Peer(env, self);
    if (!pAttachment)
        return nullptr;
    const CPdfFileSpecification& file = pAttachment->GetFileSpecification();
    // Object number 0 means that no file is embedded.
    if (!file.GetEmbeddedFileNumber())
        return nullptr;
    CPdfIndirectObject stream(pAttachment->GetDocument());
    if (pAttachment->GetDocument()->LoadObject(file.GetEmbeddedFileNumber(), file.GetEmbeddedFileGeneration(),
                                               &stream) != PDF_OK)
        return nullptr;
    CPdfObject* pValue = stream.GetObject();
    // The type is read from the object's dictionary, so an object of another kind gives null.
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return nullptr;
    CPdfIndirectObject resolver(pAttachment->GetDocument());
    const char* pName = nullptr;
    // A missing Subtype ends here, which Java sees as null, just as it does for a missing file or
    // a failed load.
    if (static_cast<CPdfDictionary*>(pValue)->GetName("Subtype", &pName, &resolver) != PDF_OK)
        return nullptr;
    return NewJavaStringUTF(env, pName);
}

// /UF as it is; else the /F bytes as a PDF text string.
JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_FileAttachmentAnnotation_getFileName(JNIEnv* env,
                                                                                                 jobject self)
{
    CPdfFileAttachmentAnnotation* pAttachment = Peer(env, self);
    if (!pAttachment)
        return nullptr;
    const CPdfFileSpecification& file = pAttachment->GetFileSpecification();
    // The Unicode name needs no decoding and is preferred; a specification with both names never
    // reaches the bytes below.
    if (const unsigned short* pUnicode = file.GetUnicodeFileName())
        return NewJavaString(env, pUnicode);
    unsigned nLength = 0;
    const unsigned char* pBytes = file.GetFileName(&nLength);
    return NewJavaStringFromPdfText(env, pBytes, nLength);
}

// 0 without an embedded file; else the load's status, -982 when a write threw (the bytes
// written before stay written).
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FileAttachmentAnnotation_copyAttachedFileNative(
    JNIEnv* env, jobject self, jobject out)
{
    return AnnotationCall<CPdfFileAttachmentAnnotation>(env, self, [&](CPdfFileAttachmentAnnotation* p) -> int {
        if (!out)
            return PDF_ERR_INVALID;
        const CPdfFileSpecification& file = p->GetFileSpecification();
        if (!file.GetEmbeddedFileNumber())
            return PDF_OK;
        // CLocalRef ties these references to the scope, so the early returns need no explicit
        // deletes.
        CLocalRef buffer(env, env->NewByteArray(kTransferSize));
        if (!buffer.Get()) {
            env->ExceptionClear();
            return PDF_OK;
        }
        CLocalRef cls(env, env->GetObjectClass(out));
        // The lookup starts from the stream's own class and also finds an inherited write, so
        // subclasses of OutputStream work. An object without such a method is refused before
        // loading begins.
        jmethodID write = env->GetMethodID(static_cast<jclass>(cls.Get()), "write", "([BII)V");
        if (!write) {
            env->ExceptionClear();
            return PDF_ERR_INVALID;
        }
        CFileStream stream(p->GetDocument(), env, write, static_cast<jbyteArray>(buffer.Get()), out);
        // The load runs to its end inside this call, while buffer, cls and out are still valid; a
        // write error from OnDecodedData is meant to come back as this status.
        return p->GetDocument()->LoadObject(file.GetEmbeddedFileNumber(), file.GetEmbeddedFileGeneration(), &stream);
    });
}
