/*
 * Answers two questions about a go-to action: which page it leads to, and the full destination as
 * a Java object. Both natives take the action from the peer and the document from the Java
 * argument, then let ResolveDestination turn a stored name or page reference into a page index.
 * The document is needed because names and page objects are looked up in it. Without an action, a
 * document or a destination that resolves, getPage gives -1 and getDest null.
 */
#include "com_quiverdocs_pdf_actions_PDFActionGoTo.h"

#include "annotations/PdfActionTypes.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"

namespace {

// The explicit destination of the action and its page index: a named one is looked up in the
// document first, into the caller's record. False when either cannot be found.
bool ResolveDestination(CPdfDocument* pDocument, const CPdfDestination& stored, CPdfDestination* pLoaded,
                        const CPdfDestination** ppUsed, int* pPage, bool bLogPage)
{
    // The stored destination is used in place unless it is a name; then pUsed moves to the
    // caller's record, which must therefore outlive *ppUsed.
    const CPdfDestination* pUsed = &stored;
    const char* pName = nullptr;
    int nLength = 0;
    if (stored.GetName(&pName, &nLength)) {
        int status = pLoaded->LoadNamed(pDocument, pName, nLength);
        if (status != PDF_OK) {
            PdfTrace("WARNING: Can't load destination [err= %d]", status);
            return false;
        }
        pUsed = pLoaded;
    }
    int nNumber = 0;
    int nGeneration = 0;
    // A destination gives its page either as an index, taken as it is, or as the number and
    // generation of a page object, which the document maps to an index. With neither, the
    // destination is unusable.
    if (pUsed->GetPageIndex(pPage)) {
        // An integer page is the caller's to check against the page count.
    } else if (pUsed->GetPageReference(&nNumber, &nGeneration)) {
        if (bLogPage)
            PdfTrace("Page(obj= %d,gen= %d)", nNumber, nGeneration);
        int status = pDocument->GetPageIndex(nNumber, nGeneration, pPage);
        if (status != PDF_OK) {
            PdfTrace("WARNING: Can't get page number [err= %d]", status);
            return false;
        }
    } else {
        return false;
    }
    *ppUsed = pUsed;
    return true;
}

const CPdfActionGoTo* Action(JNIEnv* env, jobject self)
{
    return GetHandle<const CPdfActionGoTo>(env, self);
}

// The parameter when its bit is set, else 0.
jfloat Given(const CPdfDestination& destination, int nBit, float fValue)
{
    // A 0 from here can mean an absent parameter or a real 0, so getDest also passes the mask to
    // let Java tell them apart.
    return (destination.GetPresentMask() & nBit) ? fValue : 0.0f;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_actions_PDFActionGoTo_getPage(JNIEnv* env, jobject self,
                                                                            jobject document)
{
    PdfTrace("PDFAction.getPage()");
    const CPdfActionGoTo* pAction = Action(env, self);
    CPdfDocument* pDocument = pAction ? JavaDocumentOf(env, document) : nullptr;
    if (!pDocument)
        return -1;
    CPdfDestination loaded;
    const CPdfDestination* pUsed = nullptr;
    int nPage = -1;
    return ResolveDestination(pDocument, pAction->GetDestination(), &loaded, &pUsed, &nPage, true) ? nPage : -1;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_actions_PDFActionGoTo_getDest(JNIEnv* env, jobject self,
                                                                               jobject document)
{
    PdfTrace("PDFAction.getDest()");
    const CPdfActionGoTo* pAction = Action(env, self);
    CPdfDocument* pDocument = pAction ? JavaDocumentOf(env, document) : nullptr;
    if (!pDocument)
        return nullptr;
    CPdfDestination loaded;
    const CPdfDestination* pUsed = nullptr;
    int nPage = -1;
    if (!ResolveDestination(pDocument, pAction->GetDestination(), &loaded, &pUsed, &nPage, false))
        return nullptr;
    jclass cls = env->FindClass("com/quiverdocs/pdf/PDFDestination");
    if (!cls) {
        env->ExceptionClear();
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "(IIFFFFFI)V");
    jobject result = nullptr;
    if (init) {
        const CPdfDestination& d = *pUsed;
        // NewObject is variadic, so the compiler cannot check these against the signature: kind,
        // page, left, top, right, bottom, zoom, mask. With just the top bit set and a top of 700,
        // the floats are 0, 700, 0, 0, 0.
        result = env->NewObject(cls, init, d.GetKind(), nPage, Given(d, PDF_DEST_HAS_LEFT, d.GetLeft()),
                                Given(d, PDF_DEST_HAS_TOP, d.GetTop()), Given(d, PDF_DEST_HAS_RIGHT, d.GetRight()),
                                Given(d, PDF_DEST_HAS_BOTTOM, d.GetBottom()), Given(d, PDF_DEST_HAS_ZOOM, d.GetZoom()),
                                d.GetPresentMask());
    }
    if (!result)
        env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return result;
}
