/*
 * Turns engine content objects into Java peers, and Java peers back into engine pointers. Creation
 * picks the Java class by the object's type number, while the group and path fetches compare that
 * number before they downcast. A fetched pointer is borrowed: no reference is added, and it is
 * null whenever the status is a failure.
 */
#include "jni/content/ContentPeers.h"

#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "annotations/PdfContentPath.h"
#include "core/PdfTrace.h"
#include "jni/JavaClassTables.h"
#include "jni/JniGeometry.h"
#include "jni/PeerHandle.h"

namespace {

const char* const kPointFields[] = {"x", "y"};

// Reads the handle as the base class, because GetType must confirm the type before a caller casts
// down. Nulling the pointer on a mismatch makes the caller's unconditional static_cast yield null
// as well.
int FetchTyped(JNIEnv* env, jobject self, int nType, CPdfContentObject** ppObject)
{
    int status = FetchPeer(env, self, ppObject);
    if (status == PDF_OK && (*ppObject)->GetType() != nType) {
        *ppObject = nullptr;
        return PDF_ERR_WRONG_TYPE;
    }
    return status;
}

}  // namespace

int ContentTypeFromClass(JNIEnv* env, jclass cls)
{
    return ClassTableIndex(env, cls, ContentClassTable, kContentClassCount);
}

jobject CreateContentObject(JNIEnv* env, CPdfContentObject* pObject)
{
    if (!pObject)
        return nullptr;
    const int nType = pObject->GetType();
    // The range test must come before the table lookup; an empty table slot is then treated like a
    // number out of range.
    jclass cls = nType >= 0 && nType < kContentClassCount ? ContentClassTable[nType] : nullptr;
    if (!cls) {
        PdfTrace("WARNING: CreateContentObject() failed: Unsupported content object type '%d'\n", nType);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "(J)V");
    if (!init) {
        env->ExceptionClear();
        return nullptr;
    }
    // The reference is taken only once the peer exists, so a failed construction leaves the count
    // unchanged. Its exception, unlike that of the constructor lookup, stays pending.
    jobject peer = env->NewObject(cls, init, HandleToJava(pObject));
    if (peer)
        pObject->Retain();
    return peer;
}

int FetchPeer(JNIEnv* env, jobject self, CPdfContentPage** ppPage)
{
    *ppPage = GetHandle<CPdfContentPage>(env, self);
    return *ppPage ? PDF_OK : PDF_ERR_INVALID;
}

int FetchPeer(JNIEnv* env, jobject self, CPdfContentObject** ppObject)
{
    *ppObject = GetHandle<CPdfContentObject>(env, self);
    return *ppObject ? PDF_OK : PDF_ERR_INVALID;
}

int FetchPeer(JNIEnv* env, jobject self, CPdfContentGroup** ppGroup)
{
    CPdfContentObject* pObject = nullptr;
    int status = FetchTyped(env, self, PDF_CONTENT_GROUP, &pObject);
    *ppGroup = static_cast<CPdfContentGroup*>(pObject);
    return status;
}

int FetchPeer(JNIEnv* env, jobject self, CPdfContentPath** ppPath)
{
    CPdfContentObject* pObject = nullptr;
    int status = FetchTyped(env, self, PDF_CONTENT_PATH, &pObject);
    *ppPath = static_cast<CPdfContentPath*>(pObject);
    return status;
}

int SetJavaCorners(JNIEnv* env, jobject p1, jobject p2, float x1, float y1, float x2, float y2)
{
    const float values[4] = {x1, y1, x2, y2};
    // Stops at the first failure: if p2 cannot be written, p1 already holds its new values.
    if (!SetJavaFloatFields(env, p1, kPointFields, values, 2) || !SetJavaFloatFields(env, p2, kPointFields, values + 2, 2))
        return PDF_ERR_INVALID;
    return PDF_OK;
}
