/*
 * Connects the Java content page to the engine's CPdfContentPage. Once init has stored a page
 * pointer in the Java object, the other natives read it back and forward a call to it. Those that
 * return a status hand failures back as codes, while the getters with another result throw and
 * return a neutral value. Matrices and crop box corners are copied into objects the caller
 * supplies. destroy ends the peer's hold on the page, after which init could bind it to another.
 */
#include "com_quiverdocs_pdf_content_ContentPage.h"

#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "jni/JniGeometry.h"
#include "jni/PeerHandle.h"
#include "jni/content/ContentPeers.h"

#include <new>

// A peer holds one reference of its page from init until destroy.

namespace {

// A page matrix written into the Java matrix only when the engine made one.
template <typename F>
jint MatrixCall(JNIEnv* env, jobject self, jobject out, F make)
{
    // A missing peer is reported before out is looked at, because the null test runs inside the
    // lambda that PeerStatus calls only after a successful fetch.
    return PeerStatus<CPdfContentPage>(env, self, [&](CPdfContentPage* pPage) -> int {
        if (!out)
            return PDF_ERR_INVALID;
        // Starts as the identity, so make is handed defined values. The copy into out comes after
        // the status check, so a failed call leaves the caller's matrix as it was.
        CPdfMatrix m = {1, 0, 0, 1, 0, 0};
        int status = make(pPage, &m);
        if (status != PDF_OK)
            return status;
        return SetJavaMatrix(env, m, out) ? PDF_OK : PDF_ERR_INVALID;
    });
}

}  // namespace

// Binds a page to a peer that has none yet. A handle to an existing page shares that page and adds
// a reference; a null handle makes a new page, whose initial reference becomes the peer's, which
// is why only the first branch calls Retain.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_init(JNIEnv* env, jobject self, jlong page)
{
    // A second init would overwrite the stored pointer, and the reference held through it could no
    // longer be released.
    if (GetHandle<CPdfContentPage>(env, self))
        return PDF_ERR_BUSY;
    CPdfContentPage* pPage = HandleFromJava<CPdfContentPage>(page);
    if (pPage)
        pPage->Retain();
    else if (!(pPage = new (std::nothrow) CPdfContentPage))
        return PDF_ERR_NO_MEMORY;
    // Until the handle is stored, nothing on the Java side can release the reference. On failure
    // it is dropped here: for a shared page that undoes the Retain, for a new page it gives up the
    // only reference.
    if (!SetHandle(env, self, pPage)) {
        pPage->Release();
        return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentPage_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfContentPage>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_setCropBoxNative(JNIEnv* env, jobject self,
                                                                                  jfloat x1, jfloat y1, jfloat x2,
                                                                                  jfloat y2)
{
    // The corners are forwarded in the order given; nothing is swapped or normalised on this side.
    return PeerStatus<CPdfContentPage>(env, self,
                                       [&](CPdfContentPage* pPage) { return pPage->SetCropBox({x1, y1}, {x2, y2}); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getCropBox(JNIEnv* env, jobject self, jobject rect)
{
    CornersToJavaRect(env, self, &CPdfContentPage::GetCropBox, rect);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getCropBoxPoints(JNIEnv* env, jobject self,
                                                                                  jobject p1, jobject p2)
{
    CornersToJavaPoints(env, self, &CPdfContentPage::GetCropBox, p1, p2);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_setUserUnitNative(JNIEnv* env, jobject self,
                                                                                   jfloat unit)
{
    return PeerStatus<CPdfContentPage>(env, self, [&](CPdfContentPage* pPage) { return pPage->SetUserUnit(unit); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getUserUnit(JNIEnv* env, jobject self)
{
    // The 0 returned for a missing peer comes with an exception, so it is not to be read as a
    // unit.
    return PeerValue<CPdfContentPage>(env, self, 0.0f, [](CPdfContentPage* pPage) { return pPage->GetUserUnit(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_setRotationNative(JNIEnv* env, jobject self,
                                                                                   jint degrees)
{
    return PeerStatus<CPdfContentPage>(env, self,
                                       [&](CPdfContentPage* pPage) { return pPage->SetRotation(degrees); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getRotation(JNIEnv* env, jobject self)
{
    return PeerValue<CPdfContentPage>(env, self, 0, [](CPdfContentPage* pPage) { return pPage->GetRotation(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_setContentNative(JNIEnv* env, jobject self,
                                                                                  jlong content)
{
    // A null handle is not rejected here but passed on, so SetContent decides what null content
    // means.
    return PeerStatus<CPdfContentPage>(env, self, [&](CPdfContentPage* pPage) {
        return pPage->SetContent(HandleFromJava<CPdfContentObject>(content));
    });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getContentNative(JNIEnv* env, jobject self)
{
    // Each successful call builds a new Java peer with its own reference, so two calls give two
    // Java objects over the same engine object. The cast on nullptr is needed for the template to
    // deduce jobject as the result type.
    return PeerValue<CPdfContentPage>(env, self, static_cast<jobject>(nullptr), [&](CPdfContentPage* pPage) {
        return CreateContentObject(env, pPage->GetContent());
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_getRotationMatrixNative(JNIEnv* env, jobject self,
                                                                                         jobject out)
{
    return MatrixCall(env, self, out,
                      [](CPdfContentPage* pPage, CPdfMatrix* pMatrix) { return pPage->GetRotationMatrix(pMatrix); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPage_makeTransformMappingContentToRect(
    JNIEnv* env, jobject self, jobject out, jfloat x, jfloat y, jfloat width, jfloat height)
{
    // Capturing by reference is fine because MatrixCall runs the lambda before it returns.
    return MatrixCall(env, self, out, [&](CPdfContentPage* pPage, CPdfMatrix* pMatrix) {
        return pPage->MakeTransformMappingContentToRect(pMatrix, x, y, width, height);
    });
}
