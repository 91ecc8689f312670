/*
 * Carries the calls of a Java page to a native page held through the peer's handle. The init
 * native creates and attaches that page, open binds it to a document, and destroy clears the
 * handle and releases the page. Most natives pass through one helper that supplies the page or an
 * error status, then check their arguments, call the page and copy results into Java objects.
 * Annotations arriving from Java are matched against the page's own list before they are removed,
 * locked or unlocked. The drawing natives share a helper that attaches an optional text store to
 * the rendering.
 */
#include "com_quiverdocs_pdf_PDFPage.h"

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfFormFieldContainer.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "core/PdfVector.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"
#include "jni/DocumentHandle.h"
#include "jni/JavaIntBitmap.h"
#include "jni/JNIPage.h"
#include "jni/JniAnnotations.h"
#include "jni/JniGeometry.h"
#include "jni/PeerHandle.h"
#include "raster/PdfBitmap.h"

#include <stdint.h>

#include <new>

namespace {

// The order of the names must match the order of the floats handed over with them: x before y, and
// below, width before height.
const char* const kPointFields[] = {"x", "y"};
const char* const kSizeFields[] = {"width", "height"};

// Null before init has stored a page and again after destroy has cleared the handle, so callers
// test it first.
JNIPage* Page(JNIEnv* env, jobject self)
{
    return GetHandle<JNIPage>(env, self);
}

// A status native of the page; -999 without one.
template <typename F>
jint PageCall(JNIEnv* env, jobject self, F action)
{
    // The action runs only with a page, so the lambdas passed in use pPage without testing it. Its
    // result goes back to Java unchanged, whether it is a status or a value.
    JNIPage* pPage = Page(env, self);
    return pPage ? action(pPage) : PDF_ERR_INVALID;
}

// An annotation handed over as a Java Annotation peer; null for anything else.
CPdfAnnotation* AnnotationOf(JNIEnv* env, jobject annotation)
{
    return GetHandleOf<CPdfAnnotation>(env, annotation, "com/quiverdocs/pdf/annotation/Annotation");
}

// A widget's scrolling view handed over as its Java WidgetScrollableContent peer; null for
// anything else.
CPdfWidgetScrollableContent* ScrollableContentOf(JNIEnv* env, jobject content)
{
    return GetHandleOf<CPdfWidgetScrollableContent>(env, content,
                                                    "com/quiverdocs/pdf/annotation/WidgetScrollableContent");
}

// The list position of the annotation: the same object, or one with the same object number and
// generation (another page peer's view of it). Annotations without an object of their own match
// only themselves, so a stranger's number 0 never picks one of ours.
bool FindListed(const CPdfPage* pPage, const CPdfAnnotation* pAnnotation, unsigned* pIndex)
{
    // An annotation numbered 12, generation 0, taken from another peer of the same page matches
    // the entry 12 0 here although the pointers differ. The index is written only on a match, so
    // callers must look at the result before using it.
    for (unsigned i = 0; i < pPage->GetAnnotationCount(); ++i) {
        const CPdfAnnotation* pEntry = pPage->GetAnnotation(i);
        if (pEntry == pAnnotation ||
            (pAnnotation->GetObjectNumber() != 0 && pEntry->GetObjectNumber() == pAnnotation->GetObjectNumber() &&
             pEntry->GetGeneration() == pAnnotation->GetGeneration())) {
            *pIndex = i;
            return true;
        }
    }
    return false;
}

// Element 0 of a status array, when it has one.
void WriteStatus(JNIEnv* env, jintArray status, jint value)
{
    // A null array means the caller wants no status. The length is tested because writing to an
    // empty array would raise an exception in Java.
    if (status && env->GetArrayLength(status) > 0)
        env->SetIntArrayRegion(status, 0, 1, &value);
}

// The page remembers its edited annotation without a reference, so only one of its own list
// may become it.
template <typename F>
jint WithOwnAnnotation(JNIEnv* env, jobject self, jobject annotation, F action)
{
    // The result is PDF_OK once the annotation is found, since the action reports nothing back. A
    // peer of another class and an annotation that is not on this page get different errors.
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        CPdfAnnotation* pAnnotation = AnnotationOf(env, annotation);
        if (!pAnnotation)
            return PDF_ERR_WRONG_TYPE;
        unsigned nIndex = 0;
        if (!FindListed(pPage, pAnnotation, &nIndex))
            return PDF_ERR_NOT_FOUND;
        // The action receives the page's own entry and not the object that came from Java, which
        // may belong to another peer's list and live no longer than that peer.
        action(pPage, pPage->GetAnnotation(nIndex));
        return PDF_OK;
    });
}

// The drawing with a text sink over the PDFText's store when one is given; -999 for a PDFText
// without a store. The sink empties the store, so the last rendering's text replaces the earlier.
template <typename F>
int WithTextSink(JNIEnv* env, jobject text, F draw)
{
    // A null sink tells the drawing that no text is wanted; this is not an error.
    if (!text)
        return draw(nullptr);
    CPdfText* pStore = GetHandle<CPdfText>(env, text);
    if (!pStore)
        return PDF_ERR_INVALID;
    // The builder lives on the stack until draw returns, so the page must not keep the sink beyond
    // the call.
    CPdfTextBuilder builder(pStore);
    return draw(&builder);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_init(JNIEnv* env, jobject self)
{
    // A second init is refused, since storing another page over the first would lose the only
    // handle through which destroy can release it.
    if (Page(env, self))
        return PDF_ERR_BUSY;
    // The non-throwing form turns a failed allocation into a status, as a C++ exception must not
    // pass through a JNI native into Java.
    JNIPage* pPage = new (std::nothrow) JNIPage;
    if (!pPage)
        return PDF_ERR_NO_MEMORY;
    // Until the handle is stored, nothing but this function knows the page, so it has to be
    // released here on failure.
    if (!SetHandle(env, self, pPage)) {
        pPage->Release();
        return PDF_ERR_INVALID;
    }
    // Attach comes after the handle is stored, and its failure does not undo that here: destroy
    // remains responsible for the page.
    return pPage->Attach(env, self);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFPage_destroy(JNIEnv* env, jobject self)
{
    JNIPage* pPage = Page(env, self);
    if (!pPage)
        return;
    // The handle is cleared before the release, so the Java object does not refer to a page
    // already given up. A second destroy then finds no page and returns.
    SetHandle<JNIPage>(env, self, nullptr);
    pPage->Release();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_open(JNIEnv* env, jobject self, jlong document, jint nIndex)
{
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        // A missing document gives the same PDF_ERR_INVALID as a missing page, so Java cannot tell
        // the two apart.
        return pHandle ? pPage->Open(pHandle->Document(), nIndex) : PDF_ERR_INVALID;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_close(JNIEnv* env, jobject self)
{
    return PageCall(env, self, [](JNIPage* pPage) -> int { return pPage->Close(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_cropBox(JNIEnv* env, jobject self, jobject lowerLeft,
                                                              jobject upperRight)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        if (!lowerLeft || !upperRight)
            return PDF_ERR_INVALID;
        // The first two values are the lower-left corner and the last two the upper-right. With 0,
        // 0, 612, 792 the first object receives (0, 0) and the second, read from box + 2, receives
        // (612, 792).
        float box[4] = {0, 0, 0, 0};
        int status = pPage->GetCropBox(&box[0], &box[1], &box[2], &box[3]);
        if (status != PDF_OK)
            return status;
        PdfTrace("cropBox(%f, %f, %f, %f)", box[0], box[1], box[2], box[3]);
        // Each corner through its own object's class: the two may be of different classes.
        if (!SetJavaFloatFields(env, lowerLeft, kPointFields, box, 2) ||
            !SetJavaFloatFields(env, upperRight, kPointFields, box + 2, 2))
            return PDF_ERR_INVALID;
        return PDF_OK;
    });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_PDFPage_getUserUnit(JNIEnv* env, jobject self)
{
    JNIPage* pPage = Page(env, self);
    // The return type is a float, so a missing page is reported as -999.0 in place of a unit.
    return pPage ? pPage->GetUserUnit() : static_cast<jfloat>(PDF_ERR_INVALID);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_getRotation(JNIEnv* env, jobject self)
{
    return PageCall(env, self, [](JNIPage* pPage) -> int { return pPage->GetRotation(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_getContentSize(JNIEnv* env, jobject self, jobject size)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        if (!size)
            return PDF_ERR_INVALID;
        float values[2] = {0, 0};
        // The size is read into local floats first, so a failing page leaves the Java object as it
        // was.
        int status = pPage->GetContentSize(&values[0], &values[1]);
        if (status != PDF_OK)
            return status;
        return SetJavaFloatFields(env, size, kSizeFields, values, 2) ? PDF_OK : PDF_ERR_INVALID;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_makeTransformMappingContentToRect(JNIEnv* env, jobject self,
                                                                                        jobject matrix, jfloat r1,
                                                                                        jfloat r2, jfloat r3,
                                                                                        jfloat r4)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        if (!matrix)
            return PDF_ERR_INVALID;
        // The transform is computed in a native matrix and copied to Java only on success; on an
        // error from the page the caller's matrix keeps its old values.
        CPdfMatrix m;
        int status = pPage->MakeTransformMappingContentToRect(&m, r1, r2, r3, r4);
        if (status != PDF_OK)
            return status;
        return SetJavaMatrix(env, m, matrix) ? PDF_OK : PDF_ERR_INVALID;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_getAnnotationsCount(JNIEnv* env, jobject self)
{
    return PageCall(env, self, [](JNIPage* pPage) -> int { return static_cast<int>(pPage->GetAnnotationCount()); });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFPage_getAnnotation(JNIEnv* env, jobject self, jint nIndex)
{
    JNIPage* pPage = Page(env, self);
    // Negative indexes are stopped before the cast, where -1 would turn into 4294967295. The upper
    // bound is left to the page.
    if (!pPage || nIndex < 0)
        return nullptr;
    return CreateAnnotation(env, pPage->GetAnnotation(static_cast<unsigned>(nIndex)));
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFPage_getAnnotationByIdNative(JNIEnv* env, jobject self,
                                                                                 jint nObject, jint nGeneration)
{
    JNIPage* pPage = Page(env, self);
    return pPage ? CreateAnnotation(env, pPage->FindAnnotation(nObject, nGeneration)) : nullptr;
}

// The hit test turns NoRotate annotations by the page's own rotation, which the page knows; the
// caller's rotation is that same value.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFPage_getAnnotationByPt(JNIEnv* env, jobject self, jfloat x,
                                                                           jfloat y, jfloat fTolerance, jint)
{
    JNIPage* pPage = Page(env, self);
    return pPage ? CreateAnnotation(env, pPage->GetAnnotationByPt(x, y, fTolerance)) : nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFPage_addAnnotation(JNIEnv* env, jobject self, jclass type,
                                                                       jfloat x1, jfloat y1, jfloat x2, jfloat y2,
                                                                       jintArray status)
{
    JNIPage* pPage = Page(env, self);
    CPdfAnnotation* pAnnotation = nullptr;
    // This starting value is what the status array reports when there is no page.
    int result = PDF_ERR_INVALID;
    if (pPage) {
        // Finding the type calls into Java and may throw. In that case the function returns
        // without writing the status, because setting an array element is not allowed while an
        // exception is pending.
        int nType = AnnotationTypeFromClass(env, type);
        // A class whose equals threw: no further Java call with its exception pending.
        if (env->ExceptionCheck())
            return nullptr;
        result = pPage->AddAnnotation(nType, {x1, y1}, {x2, y2}, &pAnnotation);
    }
    // The status is written before the Java peer is made, so it describes only the page's own
    // work. A null result with PDF_OK therefore means that the annotation was added but no peer
    // came back.
    WriteStatus(env, status, result);
    if (result != PDF_OK) {
        PdfTrace("AddAnnotation failed %d", result);
        return nullptr;
    }
    return CreateAnnotation(env, pAnnotation);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_removeAnnotationNative(JNIEnv* env, jobject self,
                                                                             jobject annotation)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        CPdfAnnotation* pAnnotation = AnnotationOf(env, annotation);
        if (!pAnnotation)
            return PDF_ERR_WRONG_TYPE;
        unsigned nIndex = 0;
        // Removal goes by list position, so a peer obtained through another page object still
        // removes this page's matching entry.
        return FindListed(pPage, pAnnotation, &nIndex) ? pPage->RemoveAnnotation(nIndex) : PDF_ERR_NOT_FOUND;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_lockAnnotation(JNIEnv* env, jobject self, jobject annotation)
{
    // Locking goes through the list check, so an annotation of another page gives
    // PDF_ERR_NOT_FOUND and the page is not called.
    return WithOwnAnnotation(env, self, annotation,
                             [](JNIPage* pPage, CPdfAnnotation* pAnnotation) { pPage->LockAnnotation(pAnnotation); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_unlockAnnotation(JNIEnv* env, jobject self, jobject annotation)
{
    return WithOwnAnnotation(env, self, annotation,
                             [](JNIPage* pPage, CPdfAnnotation* pAnnotation) { pPage->UnlockAnnotation(pAnnotation); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_serializeNative(JNIEnv* env, jobject self)
{
    return PageCall(env, self, [](JNIPage* pPage) -> int { return pPage->Serialize(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_reloadNative(JNIEnv* env, jobject self)
{
    return PageCall(env, self, [](JNIPage* pPage) -> int { return pPage->Reload(); });
}

// ids holds (object number, generation) pairs; an odd last element is no pair.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_embedAnnotationsNative(JNIEnv* env, jobject self,
                                                                             jboolean bListed, jintArray ids)
{
    JNIPage* pPage = Page(env, self);
    // A missing page answers PDF_ERR_WRONG_TYPE here, while natives that go through PageCall
    // answer PDF_ERR_INVALID.
    if (!pPage)
        return PDF_ERR_WRONG_TYPE;
    const int nSelector = bListed ? 1 : 0;
    // The division drops an odd last element: five integers make two pairs, and only four values
    // are read below.
    const jsize nPairs = ids ? env->GetArrayLength(ids) / 2 : 0;
    // A null array, an empty one or a single integer still reaches the page, with the selector and
    // no references.
    if (nPairs == 0)
        return pPage->EmbedAnnotations(nSelector, nullptr, 0);
    CPdfVector<jint, 16> values;
    CPdfVector<SPdfObjectId, 8> references;
    // Both reservations are made before anything is copied, so running out of memory is reported
    // before the page is called.
    if (values.Reserve(static_cast<unsigned>(2 * nPairs)) != PDF_OK ||
        references.Reserve(static_cast<unsigned>(nPairs)) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    // The size must be set before the copy, which writes straight into the vector's storage and
    // does not grow it.
    values.SetSize(static_cast<unsigned>(2 * nPairs));
    env->GetIntArrayRegion(ids, 0, 2 * nPairs, values.Data());
    // The values 12, 0, 15, 1 become the references (12, 0) and (15, 1).
    for (jsize i = 0; i < nPairs; ++i)
        references.Append({values[2 * i], values[2 * i + 1]});
    return pPage->EmbedAnnotations(nSelector, references.Data(), references.Size());
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_export(JNIEnv* env, jobject self, jobject targetDocument,
                                                             jfloat fScale, jint nResolution)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        CPdfDocument* pTarget = JavaDocumentOf(env, targetDocument);
        // A resolution below 1 is refused before the cast to unsigned, which would turn -1 into
        // 4294967295.
        if (!pTarget || nResolution < 1)
            return PDF_ERR_WRONG_TYPE;
        // The page hands back an object number and generation through these two, but they are
        // dropped: Java receives only the status.
        int nNumber = 0, nGeneration = 0;
        return pPage->ExportAsImage(pTarget, &nNumber, &nGeneration, static_cast<uint32_t>(nResolution), fScale);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_loadContent(JNIEnv* env, jobject self, jobject matrix,
                                                                  jintArray pixels, jint nWidth, jobject text,
                                                                  jint nFlags)
{
    JNIPage* pPage = Page(env, self);
    if (!pPage)
        return PDF_ERR_INVALID;
    // The width matters only together with pixels; a call without a bitmap may pass any value.
    if (pixels && nWidth < 1)
        return PDF_ERR_WRONG_TYPE;
    CPdfMatrix m;
    // The matrix is read before the text sink exists, so a call refused up to this point leaves
    // the text of an earlier rendering in the store.
    if (!GetJavaMatrix(env, matrix, &m))
        return PDF_ERR_INVALID;
    PdfTrace("matrix(%f, %f, %f, %f, %f, %f, )", m.a, m.b, m.c, m.d, m.e, m.f);
    return WithTextSink(env, text, [&](CPdfTextBuilder* pSink) -> int {
        // Without pixels the page is still called, even when there is no text store either; the
        // flags and matrix go along as usual.
        if (!pixels)
            return pPage->LoadContent(m, nullptr, pSink, static_cast<unsigned>(nFlags));
        // The bitmap wraps the Java array for this one drawing and is destroyed on leaving the
        // lambda, after LoadContent has returned. Its status must be checked before Get is used.
        CJavaBitmap bitmap(env, pixels, nWidth);
        if (bitmap.Status() != PDF_OK)
            return bitmap.Status();
        return pPage->LoadContent(m, bitmap.Get(), pSink, static_cast<unsigned>(nFlags));
    });
}

// A usable bitmap is drawn into (and the text collected with it); without one only the text is
// collected; with neither nothing is done.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_loadAnnotationContent(JNIEnv* env, jobject self,
                                                                            jobject annotation, jobject matrix,
                                                                            jintArray pixels, jint nWidth,
                                                                            jint nFlags, jobject text)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        // Only the peer's class is checked here. Unlike locking and removal, drawing does not
        // require the annotation to be in this page's list.
        CPdfAnnotation* pAnnotation = AnnotationOf(env, annotation);
        if (!pAnnotation)
            return PDF_ERR_WRONG_TYPE;
        CPdfMatrix m;
        if (!GetJavaMatrix(env, matrix, &m))
            return PDF_ERR_INVALID;
        // Pixels with a width of 0 or less count as no bitmap, where loadContent would return an
        // error. With a width of 0 and a text store, only text is collected; with no store, the
        // answer is PDF_OK. The annotation and the matrix have been checked by then, so their
        // errors still come first.
        const bool bPixels = pixels && nWidth > 0;
        if (!bPixels && !text)
            return PDF_OK;
        return WithTextSink(env, text, [&](CPdfTextBuilder* pSink) -> int {
            // A null bitmap asks the page for text alone, and the sink is known to exist because
            // the case with neither has already returned.
            if (!bPixels)
                return pPage->LoadAnnotationContent(pAnnotation, m, nullptr, nFlags, pSink);
            CJavaBitmap bitmap(env, pixels, nWidth);
            if (bitmap.Status() != PDF_OK)
                return bitmap.Status();
            return pPage->LoadAnnotationContent(pAnnotation, m, bitmap.Get(), nFlags, pSink);
        });
    });
}

// The view is drawn with its lower-left corner at (x, y) over a bitmap first filled with the
// background; only the view's own text goes to a PDFText.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPage_loadWidgetScrollableContent(JNIEnv* env, jobject self,
                                                                                  jobject content, jobject matrix,
                                                                                  jintArray pixels, jint nWidth,
                                                                                  jfloat x, jfloat y,
                                                                                  jint nBackground, jobject text)
{
    return PageCall(env, self, [&](JNIPage* pPage) -> int {
        // A bitmap is required here, so there is no text-only form as in the two natives above.
        if (!pixels || nWidth < 1)
            return PDF_ERR_WRONG_TYPE;
        CPdfWidgetScrollableContent* pContent = ScrollableContentOf(env, content);
        if (!pContent)
            return PDF_ERR_WRONG_TYPE;
        CPdfMatrix m;
        if (!GetJavaMatrix(env, matrix, &m))
            return PDF_ERR_INVALID;
        // The point is passed on by address, so it is declared outside the lambda and stays alive
        // until the drawing has returned.
        const CPdfPoint origin = {x, y};
        return WithTextSink(env, text, [&](CPdfTextBuilder* pSink) -> int {
            CJavaBitmap bitmap(env, pixels, nWidth);
            if (bitmap.Status() != PDF_OK)
                return bitmap.Status();
            // The page is given the widget behind the view, not the view itself. The cast keeps
            // the bits of the background, as Java has no unsigned int: -1 arrives as 0xFFFFFFFF.
            return pPage->LoadWidgetScrollableContent(pContent->GetWidget(), m, bitmap.Get(),
                                                      static_cast<uint32_t>(nBackground), &origin, pSink);
        });
    });
}
