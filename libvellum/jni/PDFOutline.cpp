/*
 * Binds a Java outline and its rows to one native outline. The init native stores the peer and
 * loads it from the document, count and get read its rows, and get wraps a row's native item in a
 * new Java item. The item natives then work directly on that native item through the handle. Since
 * items point into the outline, they must not be used after destroy.
 */
#include "com_quiverdocs_pdf_PDFOutline.h"
#include "com_quiverdocs_pdf_PDFOutline_Item.h"

#include "annotations/PdfOutline.h"
#include "core/PdfErrors.h"
#include "jni/DocumentHandle.h"
#include "jni/actions/JniActions.h"
#include "jni/JniPeerInit.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

// Items are views into their outline, neither owned nor counted; an item of a row past the end
// has no handle, and its natives answer null, false or 0.

namespace {

CPdfOutline* Outline(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfOutline>(env, self);
}

CPdfOutlineItem* Item(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfOutlineItem>(env, self);
}

// A new Java item over the row's item (none: handle 0), or null when it cannot be made.
jobject NewItem(JNIEnv* env, CPdfOutlineItem* pItem)
{
    // The dollar sign is the binary name of a nested class. A failed lookup leaves an exception
    // pending, so it is cleared and the caller sees only null.
    jclass cls = env->FindClass("com/quiverdocs/pdf/PDFOutline$Item");
    if (!cls) {
        env->ExceptionClear();
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    // NewObject is skipped without a constructor id, because JNI forbids that call with the
    // lookup's exception pending.
    jobject item = init ? env->NewObject(cls, init) : nullptr;
    env->DeleteLocalRef(cls);
    // Only the lookup's exception is cleared; one thrown by the constructor itself stays pending
    // and surfaces in Java.
    if (!init)
        env->ExceptionClear();
    if (item && !SetHandle(env, item, pItem)) {
        env->DeleteLocalRef(item);
        return nullptr;
    }
    return item;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFOutline_init(JNIEnv* env, jobject self, jlong document)
{
    CPdfOutline* pOutline = nullptr;
    int status = StoreJavaPeer(env, self, &pOutline);
    if (status != PDF_OK)
        return status;
    // The peer is stored before the document is examined, so destroy is still due when this
    // returns an error.
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    return pHandle ? pOutline->Load(pHandle->Document()) : PDF_ERR_INVALID;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFOutline_destroy(JNIEnv* env, jobject self)
{
    DestroyJavaPeer<CPdfOutline>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFOutline_count(JNIEnv* env, jobject self)
{
    CPdfOutline* pOutline = Outline(env, self);
    // The error is negative (-999), so it cannot be mistaken for a row count.
    return pOutline ? pOutline->GetCount() : PDF_ERR_INVALID;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFOutline_get(JNIEnv* env, jobject self, jint nRow)
{
    CPdfOutline* pOutline = Outline(env, self);
    // The row is passed on unchecked. A null item still yields a Java object, so null here means
    // no outline or a failed creation.
    return pOutline ? NewItem(env, pOutline->GetItem(nRow)) : nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_text(JNIEnv* env, jobject self)
{
    CPdfOutlineItem* pItem = Item(env, self);
    return pItem ? NewJavaString(env, pItem->GetTitle()) : nullptr;
}

// The action peer borrows the item's action: it is valid while the outline lives.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_action(JNIEnv* env, jobject self)
{
    CPdfOutlineItem* pItem = Item(env, self);
    return pItem ? CreateAction(env, pItem->GetAction()) : nullptr;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_isExpandable(JNIEnv* env, jobject self)
{
    CPdfOutlineItem* pItem = Item(env, self);
    return pItem && pItem->GetFirstChild() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_isExpanded(JNIEnv* env, jobject self)
{
    CPdfOutlineItem* pItem = Item(env, self);
    return pItem && pItem->IsExpanded() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_setExpanded(JNIEnv* env, jobject self,
                                                                              jboolean bExpanded)
{
    CPdfOutlineItem* pItem = Item(env, self);
    if (pItem)
        pItem->SetExpanded(bExpanded != JNI_FALSE);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFOutline_00024Item_nestingLevel(JNIEnv* env, jobject self)
{
    CPdfOutlineItem* pItem = Item(env, self);
    int nLevel = 0;
    // Counting starts at the parent: an item with a parent and a grandparent gives 2, one without
    // a parent gives 0.
    for (const CPdfOutlineItem* p = pItem ? pItem->GetParent() : nullptr; p; p = p->GetParent())
        ++nLevel;
    return nLevel;
}
