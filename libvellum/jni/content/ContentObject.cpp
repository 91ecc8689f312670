/*
 * Ties Java content objects to shared, reference-counted native ones and exposes their editing
 * state, box, matrix and stroke properties. Init attaches the native object and destroy gives it
 * up; the other natives work only in between. Reads go through PeerValue, which has a fallback for
 * a missing object, and changes go through PeerStatus, which yields a status code. The matrix
 * getter is the exception: it returns nothing and reports failure by throwing.
 */
#include "com_quiverdocs_pdf_content_ContentObject.h"

#include "annotations/PdfContentObject.h"
#include "jni/JniGeometry.h"
#include "jni/PeerHandle.h"
#include "jni/content/ContentPeers.h"

// A peer holds one reference of its object from init (or CreateContentObject) until destroy.

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_init(JNIEnv* env, jobject self, jlong object)
{
    // A second init is refused, since overwriting the handle would lose the reference already held
    // and it would never be released.
    if (GetHandle<CPdfContentObject>(env, self))
        return PDF_ERR_BUSY;
    CPdfContentObject* pObject = HandleFromJava<CPdfContentObject>(object);
    if (pObject) {
        // The object already has other holders, so the peer takes a reference of its own. The
        // other branch gets its first reference from Create, and both leave exactly one for the
        // peer.
        pObject->Retain();
    } else {
        jclass cls = env->GetObjectClass(self);
        // With no object given, the Java class of the peer decides what type of native object is
        // made.
        int nType = ContentTypeFromClass(env, cls);
        env->DeleteLocalRef(cls);
        int status = CPdfContentObject::Create(nType, &pObject);
        // No handle has been set at this point, so the peer stays empty and init can be tried
        // again.
        if (status != PDF_OK)
            return status;
    }
    if (!SetHandle(env, self, pObject)) {
        // Gives back the one reference from either branch: a newly created object goes away with
        // it, while a shared one stays with its other holders.
        pObject->Release();
        return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentObject_destroy(JNIEnv* env, jobject self)
{
    // Gives up the reference taken in init, so the native object lives on if others still hold it.
    DestroySharedPeer<CPdfContentObject>(env, self);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_content_ContentObject_isEditing(JNIEnv* env, jobject self)
{
    // A missing object reads as not editing. The casts give the fallback and the lambda the same
    // type, jboolean.
    return PeerValue<CPdfContentObject>(env, self, static_cast<jboolean>(JNI_FALSE), [](CPdfContentObject* p) {
        return static_cast<jboolean>(p->IsEditing() ? JNI_TRUE : JNI_FALSE);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_startEditingNative(JNIEnv* env, jobject self)
{
    return PeerStatus<CPdfContentObject>(env, self, [](CPdfContentObject* p) { return p->StartEditing(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_stopEditingNative(JNIEnv* env, jobject self)
{
    return PeerStatus<CPdfContentObject>(env, self, [](CPdfContentObject* p) { return p->StopEditing(); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getBoundingBox(JNIEnv* env, jobject self,
                                                                                  jobject rect)
{
    // The getter is passed as a member pointer, so this native and getBoundingBoxPoints share one
    // source for the corners and differ only in the Java type they fill.
    CornersToJavaRect(env, self, &CPdfContentObject::GetBoundingBox, rect);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getBoundingBoxPoints(JNIEnv* env, jobject self,
                                                                                        jobject p1, jobject p2)
{
    CornersToJavaPoints(env, self, &CPdfContentObject::GetBoundingBox, p1, p2);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getMatrixNative(JNIEnv* env, jobject self,
                                                                                   jobject out)
{
    int status = PeerStatus<CPdfContentObject>(env, self, [&](CPdfContentObject* p) {
        // Starts as the identity matrix, so the array holds a valid matrix even before GetMatrix
        // writes to it.
        float v[6] = {1, 0, 0, 1, 0, 0};
        p->GetMatrix(v);
        return SetJavaMatrix(env, {v[0], v[1], v[2], v[3], v[4], v[5]}, out) ? PDF_OK : PDF_ERR_INVALID;
    });
    // Covers both a missing object and a Java matrix that could not be filled.
    if (status != PDF_OK)
        ThrowPDFError(env, status);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getOpacity(JNIEnv* env, jobject self)
{
    // Three cases: -1 for no object, the stored value when the object has its own opacity, and 255
    // when it has none. This matches setOpacityNative, where 255 removes the object's own opacity,
    // so 255 set is 255 read.
    return PeerValue<CPdfContentObject>(env, self, -1,
                                        [](CPdfContentObject* p) { return p->HasOpacity() ? p->GetOpacity() : 255; });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getLineWidth(JNIEnv* env, jobject self)
{
    // The fallback is -1 because 0 is a legal line width in PDF, meaning the thinnest line the
    // device can draw.
    return PeerValue<CPdfContentObject>(env, self, -1.0f, [](CPdfContentObject* p) { return p->GetLineWidth(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_getStrokeColorRGB(JNIEnv* env, jobject self)
{
    // -1 means no object. White as 0x00FFFFFF is 16777215 and does not clash with it; only a value
    // with all 32 bits set would.
    return PeerValue<CPdfContentObject>(env, self, -1, [](CPdfContentObject* p) {
        return static_cast<jint>(p->GetStrokeColorRGB());
    });
}

// 255 is passed on as -1 and everything else unchanged, so 128 stays 128, and a -1 from Java has
// the same effect as 255.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_setOpacityNative(JNIEnv* env, jobject self,
                                                                                    jint opacity)
{
    // Fully opaque is no opacity of its own: the object inherits again.
    return PeerStatus<CPdfContentObject>(env, self,
                                         [&](CPdfContentObject* p) { return p->SetOpacity(opacity == 255 ? -1 : opacity); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_setLineWidthNative(JNIEnv* env, jobject self,
                                                                                      jfloat width)
{
    return PeerStatus<CPdfContentObject>(env, self, [&](CPdfContentObject* p) { return p->SetLineWidth(width); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_setStrokeColorRGBNative(JNIEnv* env, jobject self,
                                                                                           jint rgb)
{
    return PeerStatus<CPdfContentObject>(env, self, [&](CPdfContentObject* p) {
        // The cast keeps the bit pattern, so a Java colour with its top byte set, negative as an
        // int, arrives with the same 32 bits.
        return p->SetStrokeColorRGB(static_cast<uint32_t>(rgb));
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_setBoundingBoxNative(JNIEnv* env, jobject self,
                                                                                        jfloat x1, jfloat y1,
                                                                                        jfloat x2, jfloat y2)
{
    // The four floats are paired into two opposite corners, in the order Java gave them.
    return PeerStatus<CPdfContentObject>(env, self,
                                         [&](CPdfContentObject* p) { return p->SetBoundingBox({x1, y1}, {x2, y2}); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentObject_setMatrixNative(JNIEnv* env, jobject self,
                                                                                   jfloat a, jfloat b, jfloat c,
                                                                                   jfloat d, jfloat e, jfloat f)
{
    return PeerStatus<CPdfContentObject>(env, self, [&](CPdfContentObject* p) {
        // The order is the one getMatrixNative reads back, with the translation last: 1, 0, 0, 1,
        // 10, 20 moves by 10 across and 20 up.
        const float v[6] = {a, b, c, d, e, f};
        return p->SetMatrix(v);
    });
}
