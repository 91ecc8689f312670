/*
 * Drives the native sides of the progress listener and the cancellation signal against Java probe
 * objects. init hangs a native peer on the object's _handle, calls on that peer reach the Java
 * object, whose fields the tests read and set, and destroy puts the handle back to zero. A second
 * init on a live peer gives PDF_ERR_BUSY. An init that fails for want of the callbacks still
 * leaves a peer behind, so destroy is due then too.
 */
#include "TestJvm.h"

#include "com_quiverdocs_pdf_PDFCancellationSignal.h"
#include "com_quiverdocs_pdf_PDFProgressListener.h"

#include "core/PdfErrors.h"
#include "jni/PdfCancellationSignalImpl.h"
#include "jni/PdfProgressListenerImpl.h"
#include "jni/PeerHandle.h"

#include <gtest/gtest.h>

namespace {

// The natives are called as functions: the test's VM has not loaded the library.
class ProgressCancelTest : public JvmTest {
protected:
    jlong LongField(jobject obj, const char* name)
    {
        jclass cls = env->GetObjectClass(obj);
        jlong value = env->GetLongField(obj, env->GetFieldID(cls, name, "J"));
        env->DeleteLocalRef(cls);
        return value;
    }
    void SetLongField(jobject obj, const char* name, jlong value)
    {
        jclass cls = env->GetObjectClass(obj);
        env->SetLongField(obj, env->GetFieldID(cls, name, "J"), value);
        env->DeleteLocalRef(cls);
    }
    void SetBoolField(jobject obj, const char* name, bool value)
    {
        jclass cls = env->GetObjectClass(obj);
        env->SetBooleanField(obj, env->GetFieldID(cls, name, "Z"), value ? JNI_TRUE : JNI_FALSE);
        env->DeleteLocalRef(cls);
    }
};

TEST_F(ProgressCancelTest, ProgressValuesKeep32Bits)
{
    jobject probe = NewTestObject(env, "com/quiverdocs/pdf/testing/ProgressProbe");
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFProgressListener_init(env, probe), PDF_OK);
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFProgressListener_init(env, probe), PDF_ERR_BUSY);
    // A jlong carries no type: the handle is read back as the Impl class and only then converted
    // to the interface, so the compiler can make any pointer adjustment.
    CPdfProgressListener* pListener = GetHandle<CPdfProgressListenerImpl>(env, probe);
    ASSERT_NE(pListener, nullptr);
    // Widened through a signed int, this would reach Java as -1, and 0x80000000 below as
    // -2147483648.
    pListener->SetProgress(0xFFFFFFFFu);
    EXPECT_EQ(LongField(probe, "progress"), 4294967295ll) << "zero-extended";
    pListener->SetProgressMax(0x80000000u);
    EXPECT_EQ(LongField(probe, "max"), 2147483648ll);
    // Both getters are answered from this field and keep the low 32 bits: 4294967301 comes back as
    // 5.
    SetLongField(probe, "answer", (1ll << 32) + 5);
    EXPECT_EQ(pListener->GetProgressMax(), 5u);
    EXPECT_EQ(pListener->GetProgress(), 5u);
    Java_com_quiverdocs_pdf_PDFProgressListener_destroy(env, probe);
    EXPECT_EQ(LongField(probe, "_handle"), 0);
    // The handle is already zero here, so a repeated destroy has no peer to act on.
    Java_com_quiverdocs_pdf_PDFProgressListener_destroy(env, probe);
    env->DeleteLocalRef(probe);
}

TEST_F(ProgressCancelTest, CancellationPollsJava)
{
    jobject probe = NewTestObject(env, "com/quiverdocs/pdf/testing/CancelProbe");
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFCancellationSignal_init(env, probe), PDF_OK);
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFCancellationSignal_init(env, probe), PDF_ERR_BUSY);
    CPdfCancellationSignal* pSignal = GetHandle<CPdfCancellationSignalImpl>(env, probe);
    ASSERT_NE(pSignal, nullptr);
    EXPECT_EQ(pSignal->IsCancelled(), 0);
    pSignal->Cancel();
    EXPECT_EQ(pSignal->IsCancelled(), 1);
    // A poll that throws stops the operation; the exception is for the native's caller.
    SetBoolField(probe, "throwing", true);
    // With the flag back at false, the 1 that follows can come only from the throwing poll.
    SetBoolField(probe, "cancelled", false);
    EXPECT_EQ(pSignal->IsCancelled(), 1);
    EXPECT_TRUE(env->ExceptionCheck());
    // Most JNI calls are not allowed with an exception pending, and TearDown would fail the test
    // for it.
    env->ExceptionClear();
    Java_com_quiverdocs_pdf_PDFCancellationSignal_destroy(env, probe);
    env->DeleteLocalRef(probe);
}

TEST_F(ProgressCancelTest, ClassWithoutTheCallbacksKeepsItsPeerForDestroy)
{
    jobject holder = NewTestObject(env, "com/quiverdocs/pdf/testing/LongHandleHolder");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFCancellationSignal_init(env, holder), PDF_ERR_INVALID);
    ExpectNoException(env);
    CPdfCancellationSignal* pSignal = GetHandle<CPdfCancellationSignalImpl>(env, holder);
    ASSERT_NE(pSignal, nullptr) << "stored before the lookups";
    EXPECT_EQ(pSignal->IsCancelled(), 1) << "no method to ask: cancelled";
    Java_com_quiverdocs_pdf_PDFCancellationSignal_destroy(env, holder);
    EXPECT_EQ(LongField(holder, "_handle"), 0);

    // The same holder can be used again because destroy zeroed its handle; with a peer still there
    // the answer would be PDF_ERR_BUSY.
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFProgressListener_init(env, holder), PDF_ERR_INVALID);
    EXPECT_NE(LongField(holder, "_handle"), 0);
    Java_com_quiverdocs_pdf_PDFProgressListener_destroy(env, holder);
    EXPECT_EQ(LongField(holder, "_handle"), 0);
    env->DeleteLocalRef(holder);
}

}  // namespace
