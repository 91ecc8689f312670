/*
 * Lets Java build a content path point by point, read its point lists back and draw its newest
 * segments into a bitmap or an int array. The short natives go through PeerStatus or PeerValue.
 * The two drawing natives fetch the peer themselves, because they have to obtain pixels, draw
 * through DrawInto and hand the pixels back before returning. The bitmap variant sets the stroke
 * colour on the device first; the array variant leaves colour to the path's own drawing call.
 */
#include "com_quiverdocs_pdf_content_ContentPath.h"

#include "annotations/PdfContentPath.h"
#include "graphics/PdfColorSpace.h"
#include "jni/JavaClassTables.h"
#include "jni/JniGeometry.h"
#include "jni/LockedBitmap.h"
#include "jni/content/ContentPeers.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

namespace {

// The path's strokes drawn back from the newest point into the pixels, on a device that lives
// for this one call.
int DrawInto(CPdfContentPath* pPath, CPdfBitmap* pBitmap, const CPdfMatrix& m, jint nSegments, jint nSkip,
             bool bObjectColor)
{
    CPdfRasterDevice device(pBitmap, nullptr);
    int status = device.Begin(m);
    if (status != PDF_OK)
        return status;
    if (!bObjectColor) {
        // The three components go on an RGB space whatever space the colour was set in.
        CPdfColorComponents components;
        // The steps are chained on status: a failed conversion skips the switch of colour space
        // and the component loop, and leaves through the one return below.
        status = ColorFromRGB(CLockedBitmap::DeviceColor(pPath->GetStrokeColorRGB()), components);
        if (status == PDF_OK)
            status = device.m_pState->SetStrokeColorSpaceByName("DeviceRGB");
        // Fetched after the switch to DeviceRGB, so that the components land on the new space. The
        // pointer is used only inside the loop, whose condition has already tested status.
        CPdfColorSpace* pSpace = device.m_pState->GetStrokeColorSpace();
        for (unsigned i = 0; i < components.Size() && status == PDF_OK; ++i)
            status = pSpace->SetComponent(static_cast<int>(i), components[i]);
        if (status != PDF_OK)
            return status;
    }
    // A negative skip count passes over nothing.
    const unsigned nPassed = nSkip > 0 ? static_cast<unsigned>(nSkip) : 0;
    // nSegments goes through unchanged, whereas a nSkip of -3 arrives as 0 instead of wrapping to
    // 4294967293.
    return pPath->DrawPointsBackwards(&device, nSegments, nPassed, bObjectColor, bObjectColor);
}

CPdfMatrix MatrixFromJava(JNIEnv* env, jobject matrix)
{
    // Starting from the identity keeps m defined even if GetJavaMatrix writes nothing.
    CPdfMatrix m = {1, 0, 0, 1, 0, 0};
    GetJavaMatrix(env, matrix, &m);
    return m;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPath_moveToNative(JNIEnv* env, jobject self, jfloat x,
                                                                              jfloat y)
{
    return PeerStatus<CPdfContentPath>(env, self, [&](CPdfContentPath* p) { return p->MoveTo({x, y}); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPath_addPointNative(JNIEnv* env, jobject self, jfloat x,
                                                                                jfloat y)
{
    return PeerStatus<CPdfContentPath>(env, self, [&](CPdfContentPath* p) { return p->AddPoint({x, y}); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPath_finishPathsNative(JNIEnv* env, jobject self)
{
    return PeerStatus<CPdfContentPath>(env, self, [](CPdfContentPath* p) { return p->FinishPaths(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_content_ContentPath_hasValidPaths(JNIEnv* env, jobject self)
{
    return PeerValue<CPdfContentPath>(env, self, static_cast<jboolean>(JNI_FALSE), [](CPdfContentPath* p) {
        return static_cast<jboolean>(p->HasValidPaths() ? JNI_TRUE : JNI_FALSE);
    });
}

// Appends the points of one list to out as new Java points. Running past the last list returns
// false without throwing, so a caller can count up from 0 until it gets false; the other failures
// leave an exception pending.
JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_content_ContentPath_getPath(JNIEnv* env, jobject self, jint index,
                                                                             jobject out)
{
    return PeerValue<CPdfContentPath>(env, self, static_cast<jboolean>(JNI_FALSE), [&](CPdfContentPath* p) -> jboolean {
        const CPdfList<CPdfContentPath::CPointList*>& lists = p->GetPointLists();
        auto* list = lists.Head();
        // The cast makes a negative index huge: -1 becomes 4294967295, the walk runs off the end
        // and the result is false.
        for (unsigned i = 0; list && i < static_cast<unsigned>(index); ++i)
            list = list->next;
        if (!list)
            return JNI_FALSE;
        if (!out || !g_pointClass || !JavaClasses::arrayListAdd) {
            ThrowPDFError(env, PDF_ERR_INVALID);
            return JNI_FALSE;
        }
        jmethodID init = env->GetMethodID(g_pointClass, "<init>", "(FF)V");
        if (!init) {
            // The lookup's own exception has to go before ThrowPDFError raises the one the caller
            // should see.
            env->ExceptionClear();
            ThrowPDFError(env, PDF_ERR_INVALID);
            return JNI_FALSE;
        }
        for (auto* point = list->value->Head(); point; point = point->next) {
            jobject peer = env->NewObject(g_pointClass, init, point->value.x, point->value.y);
            if (!peer)
                return JNI_FALSE;
            env->CallBooleanMethod(out, JavaClasses::arrayListAdd, peer);
            // Freed on each round, since a long path would otherwise fill the local reference
            // table before the native returns.
            env->DeleteLocalRef(peer);
            // An exception from add stays pending for Java. Points added before it remain in out.
            if (env->ExceptionCheck())
                return JNI_FALSE;
        }
        return JNI_TRUE;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPath_drawPointsBackwardsNative(JNIEnv* env, jobject self,
                                                                                           jobject matrix,
                                                                                           jobject bitmap,
                                                                                           jint segments, jint skip)
{
    CPdfContentPath* pPath = nullptr;
    int status = FetchPeer(env, self, &pPath);
    if (status != PDF_OK)
        return status;
    CLockedBitmap locked(env, bitmap);
    if (!locked.IsLocked())
        return PDF_ERR_WRONG_TYPE;
    status = DrawInto(pPath, locked.Get(), MatrixFromJava(env, matrix), segments, skip, false);
    // The unlock is attempted whatever DrawInto returned, and its failure takes precedence over
    // the drawing status.
    return locked.Unlock() ? status : PDF_ERR_WRONG_TYPE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentPath_drawPointsBackwardsInPixelsNative(
    JNIEnv* env, jobject self, jobject matrix, jintArray pixels, jint width, jint height, jint segments, jint skip)
{
    CPdfContentPath* pPath = nullptr;
    int status = FetchPeer(env, self, &pPath);
    if (status != PDF_OK)
        return status;
    const CPdfMatrix m = MatrixFromJava(env, matrix);
    // In 64 bits: the int product wraps and would pass for a short array.
    if (!pixels || width < 1 || height < 1 ||
        static_cast<int64_t>(width) * height > static_cast<int64_t>(env->GetArrayLength(pixels)))
        return PDF_ERR_WRONG_TYPE;
    // By now width * height is known to fit the array. A size of 65536 by 65536 gives 4294967296
    // in 64 bits, more than a Java array can hold, while a wrapped int product would have been 0.
    jint* pElements = env->GetIntArrayElements(pixels, nullptr);
    if (!pElements) {
        env->ExceptionClear();
        return PDF_ERR_NO_MEMORY;
    }
    // The bitmap only borrows the elements, so it must not be used once they are released below.
    CPdfBitmap target = {reinterpret_cast<uint32_t*>(pElements), width, height};
    status = DrawInto(pPath, &target, m, segments, skip, true);
    // Mode 0 copies the pixels back and frees the buffer. This happens after a failed draw too, so
    // whatever was drawn up to then reaches the Java array.
    env->ReleaseIntArrayElements(pixels, pElements, 0);
    return status;
}
