/*
 * Lets Java change and list the children of a content group. Add and remove take the child as a
 * native handle and return a status. Listing instead makes a peer for each child and appends it to
 * a Java list given by the caller.
 */
#include "com_quiverdocs_pdf_content_ContentGroup.h"

#include "annotations/PdfContentObject.h"
#include "jni/PeerHandle.h"
#include "jni/content/ContentPeers.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentGroup_addNative(JNIEnv* env, jobject self, jlong child)
{
    return PeerStatus<CPdfContentGroup>(env, self, [&](CPdfContentGroup* pGroup) {
        CPdfContentObject* pChild = HandleFromJava<CPdfContentObject>(child);
        // The group refuses itself, its ancestors and objects that already have a place.
        return pChild ? pGroup->Add(pChild) : PDF_ERR_INVALID;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_content_ContentGroup_removeNative(JNIEnv* env, jobject self,
                                                                               jlong child)
{
    return PeerStatus<CPdfContentGroup>(env, self, [&](CPdfContentGroup* pGroup) {
        return pGroup->Remove(HandleFromJava<CPdfContentObject>(child));
    });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_content_ContentGroup_getChildrenNative(JNIEnv* env, jobject self,
                                                                                    jobject out)
{
    CPdfContentGroup* pGroup = nullptr;
    // Without a group or a list this returns quietly, leaving the list as it was.
    if (FetchPeer(env, self, &pGroup) != PDF_OK || !out)
        return;
    jclass list = env->FindClass("java/util/List");
    jmethodID add = list ? env->GetMethodID(list, "add", "(Ljava/lang/Object;)Z") : nullptr;
    // The method ID stays usable after this, because the list object keeps its class loaded.
    if (list)
        env->DeleteLocalRef(list);
    if (!add) {
        // A failed lookup leaves an exception pending; it is cleared, and Java sees only a list
        // with nothing added.
        env->ExceptionClear();
        return;
    }
    for (unsigned i = 0; i < pGroup->GetChildCount(); ++i) {
        jobject peer = CreateContentObject(env, pGroup->GetChild(i));
        if (!peer) {
            if (env->ExceptionCheck())
                return;
            // A child that gets no peer and raised no exception is skipped, so the list can end up
            // shorter than the child count.
            continue;
        }
        env->CallBooleanMethod(out, add, peer);
        // Freed on every pass, or a large group would pile up local references until the native
        // returns. JNI allows this call while an exception is pending, so it can come before the
        // check.
        env->DeleteLocalRef(peer);
        // A list that throws gets nothing more; its exception reaches the caller.
        if (env->ExceptionCheck())
            return;
    }
}
