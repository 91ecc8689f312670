/*
 * Collects the settings for a signing operation from Java into one engine object owned by the
 * peer. Numbers and flags pass through SetValue to an engine setter, and texts are written in
 * place into the engine's string buffers. Build data is first assembled in a separate object and
 * then handed to the build properties. The setters here report failure through a returned status,
 * so the Java side has to check each result. Init must have succeeded first, because without a
 * peer they answer PDF_ERR_INVALID.
 */
#include "com_quiverdocs_pdf_signatures_PDFSigningInfo.h"

#include "core/PdfErrors.h"
#include "jni/JniPeerInit.h"
#include "jni/JniStrings.h"
#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfSigningInfo.h"

#include <memory>
#include <new>

// The peer owns its signing info from init until destroy.

namespace {

CPdfSigningInfo* Info(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfSigningInfo>(env, self);
}

// The String's UTF-16 units replace the text; room is made first, so -1000 keeps the old text.
int ReplaceText(JNIEnv* env, jstring string, CPdfStringBuffer& text)
{
    // Null is refused, so it cannot be used to clear a text. An empty String can: its length is 0
    // and it replaces the old content.
    if (!string)
        return PDF_ERR_INVALID;
    CJavaStringChars chars(env, string);
    if (!chars.Data())
        return PDF_ERR_NO_MEMORY;
    // One unit more than the length is reserved, so 5 units ask for room for 6. The sum is made in
    // size_t and compared with the 32-bit limit before narrowing, because a wrapped value would
    // reserve too little.
    size_t nRoom = static_cast<size_t>(chars.Length()) + 1;
    // Whatever code Reserve fails with, the caller is told that memory ran out.
    if (nRoom > 0xFFFFFFFFu || text.Reserve(static_cast<unsigned>(nRoom)) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    return text.Assign(reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length());
}

// Takes a pointer to the accessor that returns the buffer by reference, so one body serves all the
// plain text settings. The buffer is changed in place and no setter of the signing info runs.
jint SetText(JNIEnv* env, jobject self, jstring string, CPdfStringBuffer& (CPdfSigningInfo::*text)())
{
    CPdfSigningInfo* pInfo = Info(env, self);
    return pInfo ? ReplaceText(env, string, (pInfo->*text)()) : PDF_ERR_INVALID;
}

// A is deduced both from the value and from the setter's parameter, and the two must agree
// exactly. That is why the flag natives compare with JNI_FALSE first: a raw jboolean is an
// unsigned char and would not match a setter that takes bool.
template <typename A>
jint SetValue(JNIEnv* env, jobject self, A value, int (CPdfSigningInfo::*set)(A))
{
    CPdfSigningInfo* pInfo = Info(env, self);
    return pInfo ? (pInfo->*set)(value) : PDF_ERR_INVALID;
}

// The String as real UTF-8 (modified UTF-8 would change U+0000 and every character beyond the
// BMP), stored as 8-bit text.
int ReplaceUtf8(JNIEnv* env, jstring string, CPdfStringBufferT<char>& text)
{
    // Unlike ReplaceText, this does not test for a null String; the caller has to do so.
    CJavaStringChars chars(env, string);
    if (!chars.Data())
        return PDF_ERR_NO_MEMORY;
    CPdfByteVector utf8;
    int status = Utf16ToUtf8(chars.Data(), chars.Length(), utf8);
    if (status != PDF_OK)
        return status;
    // The converted bytes must end with a terminator for this to hold. For "Aé" the vector has 4
    // bytes, 1 for A, 2 for é and 1 terminator, so n is 3; an empty String gives size 1 and n 0.
    unsigned n = utf8.Size() - 1;  // without the terminator
    // Room for the terminator is made before the old text is touched, so a failed reservation
    // leaves it as it was.
    status = text.Reserve(n + 1);
    return status == PDF_OK ? text.Assign(reinterpret_cast<const char*>(utf8.Data()), n) : status;
}

// Carries the eight arguments of a build data native to the shared code. The natives fill it by
// position, so the member order must follow their initialiser lists; swapping two neighbours of
// the same type would still compile. The strings are the call's own local references and must not
// be kept after it returns.
struct SBuildArguments {
    jstring name;
    jstring date;
    jint revision;
    jboolean preRelease;
    jstring os;
    jboolean nonEFontNoWarn;
    jboolean trustedMode;
    jstring revisionText;
};

// Runs the steps in order and stops at the first that fails, returning its status. The target may
// then be half filled, so it should be an object that nobody else uses yet. A null string skips
// its step and leaves that member as the constructor made it.
int FillBuildData(JNIEnv* env, const SBuildArguments& a, CPdfSignatureBuildData& data)
{
    int status = a.name ? ReplaceUtf8(env, a.name, data.Name()) : PDF_OK;
    if (status == PDF_OK && a.date)
        status = ReplaceText(env, a.date, data.Date());
    if (status == PDF_OK)
        status = data.SetRevision(a.revision);
    if (status == PDF_OK)
        status = data.SetPreRelease(a.preRelease != JNI_FALSE);
    // The system name is added to a list rather than replacing a text. It runs at most once per
    // call, so a fresh object gets no more than one entry from here.
    if (status == PDF_OK && a.os) {
        CJavaStringChars chars(env, a.os);
        status = chars.Data() ? data.AddOS(CPdfStringT<unsigned short>(
                                    reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length()))
                              : PDF_ERR_NO_MEMORY;
    }
    if (status == PDF_OK)
        status = data.SetNonEFontNoWarn(a.nonEFontNoWarn != JNI_FALSE);
    if (status == PDF_OK)
        status = data.SetTrustedMode(a.trustedMode != JNI_FALSE);
    if (status == PDF_OK && a.revisionText)
        status = ReplaceText(env, a.revisionText, data.RevisionText());
    return status;
}

// A new entry replaces the held one only when it was filled whole.
jint SetBuildData(JNIEnv* env, jobject self, const SBuildArguments& arguments,
                  int (CPdfSignatureBuildProp::*set)(CPdfSignatureBuildData*))
{
    CPdfSigningInfo* pInfo = Info(env, self);
    if (!pInfo)
        return PDF_ERR_INVALID;
    // The nothrow form turns a failed allocation of the object into a null pointer, since a C++
    // exception must not leave a native method and enter the Java VM.
    std::unique_ptr<CPdfSignatureBuildData> data(new (std::nothrow) CPdfSignatureBuildData());
    if (!data)
        return PDF_ERR_NO_MEMORY;
    int status = FillBuildData(env, arguments, *data);
    if (status != PDF_OK)
        return status;
    // The setter receives a bare pointer and becomes the owner only when it returns PDF_OK. Until
    // then the unique_ptr still owns the object and deletes it on return.
    status = (pInfo->BuildProperties().*set)(data.get());
    // Giving up ownership after success prevents a second delete of an object the build properties
    // now hold.
    if (status == PDF_OK)
        data.release();
    return status;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_init(JNIEnv* env, jobject self)
{
    CPdfSigningInfo* pInfo = nullptr;
    // Java passes no handle here, unlike the peers that share an engine object: the signing info
    // belongs to this peer alone.
    return StoreJavaPeer(env, self, &pInfo);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_destroy(JNIEnv* env, jobject self)
{
    // Must stay paired with StoreJavaPeer. DestroySharedPeer, used for the signature peers, gives
    // back a counted reference, which is not how this object is held.
    DestroyJavaPeer<CPdfSigningInfo>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setTypeNative(JNIEnv* env, jobject self,
                                                                                      jint type)
{
    // The number is not checked here. The engine setter judges it, and its status goes back to
    // Java unchanged.
    return SetValue(env, self, type, &CPdfSigningInfo::SetType);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setFilterNative(JNIEnv* env, jobject self,
                                                                                        jint filter)
{
    return SetValue(env, self, filter, &CPdfSigningInfo::SetFilter);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setSubFilterNative(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jint subFilter)
{
    return SetValue(env, self, subFilter, &CPdfSigningInfo::SetSubFilter);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setDigestAlgorithmNative(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jint digest)
{
    return SetValue(env, self, digest, &CPdfSigningInfo::SetDigestAlgorithm);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setEncryptAlgorithmNative(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jint encrypt)
{
    return SetValue(env, self, encrypt, &CPdfSigningInfo::SetEncryptAlgorithm);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setMdpPermissionsNative(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jint permissions)
{
    return SetValue(env, self, permissions, &CPdfSigningInfo::SetMdpPermissions);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setFieldLockActionNative(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jint action)
{
    return SetValue(env, self, action, &CPdfSigningInfo::SetFieldLockAction);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setCreateTimeStampNative(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jboolean create)
{
    // The comparison yields a real bool, which SetValue needs to match the setter's parameter
    // type.
    return SetValue(env, self, create != JNI_FALSE, &CPdfSigningInfo::SetCreateTimeStamp);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setAddRevInfoNative(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jboolean add)
{
    return SetValue(env, self, add != JNI_FALSE, &CPdfSigningInfo::SetAddRevInfo);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setReasonNative(JNIEnv* env, jobject self,
                                                                                        jstring reason)
{
    return SetText(env, self, reason, &CPdfSigningInfo::Reason);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setLegalAttestationNative(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jstring text)
{
    return SetText(env, self, text, &CPdfSigningInfo::LegalAttestation);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setSignerNameNative(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jstring name)
{
    return SetText(env, self, name, &CPdfSigningInfo::SignerName);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setLocationNative(JNIEnv* env, jobject self,
                                                                                          jstring location)
{
    return SetText(env, self, location, &CPdfSigningInfo::Location);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setContactInfoNative(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jstring contactInfo)
{
    return SetText(env, self, contactInfo, &CPdfSigningInfo::ContactInfo);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setTssURLNative(JNIEnv* env, jobject self,
                                                                                        jstring url)
{
    // The Java name differs from the engine's: this text lands in TimeStampServerUrl.
    return SetText(env, self, url, &CPdfSigningInfo::TimeStampServerUrl);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setTimeNative(JNIEnv* env, jobject self,
                                                                                      jstring pdfDate)
{
    CPdfSigningInfo* pInfo = Info(env, self);
    if (!pInfo || !pdfDate)
        return PDF_ERR_INVALID;
    // The text is taken as bytes, not UTF-16 units, for the date parser. Modified UTF-8 equals
    // ASCII for the digits, letters and signs of a PDF date.
    const char* bytes = env->GetStringUTFChars(pdfDate, nullptr);
    if (!bytes) {
        // The failure is told through the status alone, so the pending Java exception is removed.
        env->ExceptionClear();
        return PDF_ERR_NO_MEMORY;
    }
    // This counts bytes of the modified UTF-8 form, not characters, and so matches the buffer
    // given to the parser.
    jsize nLength = env->GetStringUTFLength(pdfDate);
    // Parsed apart, so that a bad text leaves the old time whole.
    CPdfDateTime time;
    int status = time.Parse(0, bytes, static_cast<unsigned>(nLength));
    // Released before the status is looked at, so that both outcomes give the buffer back. The
    // parser has finished with the bytes by then.
    env->ReleaseStringUTFChars(pdfDate, bytes);
    if (status == PDF_OK)
        pInfo->SigningTime().Assign(time);
    return status;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_addLockFieldNative(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jstring name)
{
    // Each call offers one more name, so a list of fields is built by repeated calls; nothing here
    // replaces or removes earlier names. Duplicates are left to AddLockField to handle.
    CPdfSigningInfo* pInfo = Info(env, self);
    if (!pInfo || !name)
        return PDF_ERR_INVALID;
    CJavaStringChars chars(env, name);
    if (!chars.Data())
        return PDF_ERR_NO_MEMORY;
    return pInfo->AddLockField(
        CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length()));
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setAppBuildDataNative(
    JNIEnv* env, jobject self, jstring name, jstring date, jint revision, jboolean preRelease, jstring os,
    jboolean nonEFontNoWarn, jboolean trustedMode, jstring revisionText)
{
    // The braces fill SBuildArguments by position, and the member pointer names the slot to be
    // set. The filter and PubSec natives below differ from this one only in that pointer, so a
    // change to the argument list has to be made in all three.
    return SetBuildData(env, self, {name, date, revision, preRelease, os, nonEFontNoWarn, trustedMode, revisionText},
                        &CPdfSignatureBuildProp::SetApp);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setFilterBuildDataNative(
    JNIEnv* env, jobject self, jstring name, jstring date, jint revision, jboolean preRelease, jstring os,
    jboolean nonEFontNoWarn, jboolean trustedMode, jstring revisionText)
{
    return SetBuildData(env, self, {name, date, revision, preRelease, os, nonEFontNoWarn, trustedMode, revisionText},
                        &CPdfSignatureBuildProp::SetFilter);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_setPubSecBuildDataNative(
    JNIEnv* env, jobject self, jstring name, jstring date, jint revision, jboolean preRelease, jstring os,
    jboolean nonEFontNoWarn, jboolean trustedMode, jstring revisionText)
{
    return SetBuildData(env, self, {name, date, revision, preRelease, os, nonEFontNoWarn, trustedMode, revisionText},
                        &CPdfSignatureBuildProp::SetPubSec);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSigningInfo_getTimeStampNative(JNIEnv* env,
                                                                                            jobject self)
{
    // The long is an address with no reference taken for the caller, so it must not be used once
    // the signing info has let go of the time stamp.
    return GetFrom(Info(env, self), [](auto p) { return HandleToJava(p->GetTimeStamp()); });
}
