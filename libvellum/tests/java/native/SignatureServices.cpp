// Test-only natives of com.quiverdocs.pdf.testing.SignatureServices, in their own library over
// libvellum.so: they call the engine's certificate store, private key and time-stamp server the
// way its verifier and signer do, and hand the tests the process's test PKI.

#include "com_quiverdocs_pdf_testing_SignatureServices.h"

#include "TestPki.h"
#include "TestSignedRevisions.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "jni/PeerHandle.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfCertificateStore.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfPrivateKey.h"
#include "signatures/PdfSigningInfo.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

// A Java array's bytes as the engine's byte vector.
struct SBytes {
    // A null or empty array leaves the vector empty, and so does a failed Reserve. The bytes are
    // copied out, so the result can be used on a thread that has no JNIEnv.
    SBytes(JNIEnv* env, jbyteArray array)
    {
        jsize n = array ? env->GetArrayLength(array) : 0;
        if (n > 0 && bytes.Reserve(static_cast<unsigned>(n)) == PDF_OK) {
            env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(bytes.Data()));
            // Reserve makes room without changing the size, so the size is set once the bytes are
            // in place.
            bytes.SetSize(static_cast<unsigned>(n));
        }
    }
    CPdfByteVector bytes;
};

// Zero bytes give an empty Java array, not null. Null comes back when the JVM could not allocate
// the array.
jbyteArray ToJava(JNIEnv* env, const unsigned char* pData, size_t nLength)
{
    jbyteArray array = env->NewByteArray(static_cast<jsize>(nLength));
    if (array && nLength > 0)
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(nLength), reinterpret_cast<const jbyte*>(pData));
    return array;
}

// Here an empty string becomes null, unlike in the overload above, so Java can tell a PKI helper
// that produced nothing from one that returned data.
jbyteArray ToJava(JNIEnv* env, const std::string& bytes)
{
    return bytes.empty() ? nullptr
                         : ToJava(env, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Takes over the local reference: it is deleted even when the caller passed no array to store it
// in.
void SetFirst(JNIEnv* env, jobjectArray out, jobject value)
{
    if (out)
        env->SetObjectArrayElement(out, 0, value);
    env->DeleteLocalRef(value);
}

// The array may be null, and the value is then not stored.
void SetFirst(JNIEnv* env, jlongArray out, jlong value)
{
    if (out)
        env->SetLongArrayRegion(out, 0, 1, &value);
}

// The values are written from index 0 in the order given, so the Java array must have room for
// them all.
void SetInts(JNIEnv* env, jintArray out, std::initializer_list<jint> values)
{
    std::vector<jint> v(values);
    if (out)
        env->SetIntArrayRegion(out, 0, static_cast<jsize>(v.size()), v.data());
}

// A UTF-16 copy of a Java string as the engine's text.
struct SText {
    SText(JNIEnv* env, jstring string)
    {
        jsize n = string ? env->GetStringLength(string) : 0;
        // One unit more than the string needs, zeroed by resize, so the text is terminated and the
        // pointer is usable for a null or empty string too.
        units.resize(static_cast<size_t>(n) + 1);
        if (n > 0)
            env->GetStringRegion(string, 0, n, reinterpret_cast<jchar*>(units.data()));
        text = CPdfStringT<unsigned short>(units.data(), static_cast<unsigned>(n));
    }
    // Kept as a member so that the buffer handed to text lives as long as text does.
    std::vector<unsigned short> units;
    CPdfStringT<unsigned short> text;
};

// Looks up a certificate by a DER-encoded subject. On a match the caller gets the reference
// through ppFound. With a null ppFound the match is released here and the status alone is
// returned.
int FindBySubject(const CPdfByteVector& der, CPdfCancellationSignal* pCancel, CPdfCertificateImpl** ppFound)
{
    CPdfCertificateStore* pStore = GetCertificateStore();
    // A separate pointer is needed because d2i_X509_NAME moves it forward past what it has parsed.
    const unsigned char* p = der.Data();
    // The name is parsed only when there is a store. A missing store and bytes that are no valid
    // name both end in PDF_ERR_INVALID.
    X509_NAME* pName = pStore ? d2i_X509_NAME(nullptr, &p, static_cast<long>(der.Size())) : nullptr;
    if (!pName)
        return PDF_ERR_INVALID;
    CPdfCertificateName name(pName);
    CPdfCertificateImpl* pCert = CreateCertificate();
    if (!pCert)
        return PDF_ERR_NO_MEMORY;
    // The store fills a certificate object made by the caller, so an empty one has to exist before
    // the search.
    int status = pStore->FindBySubject(name, pCert, pCancel);
    // PDF_OK with no X509 inside means that the search ran and found nothing. The status is still
    // PDF_OK then, and *ppFound keeps the null its caller set.
    if (status == PDF_OK && pCert->GetX509() && ppFound) {
        *ppFound = pCert;
        return status;
    }
    pCert->Release();
    return status;
}

// A null array gives an empty list, but the elements themselves must be real strings.
std::vector<std::string> Strings(JNIEnv* env, jobjectArray array)
{
    std::vector<std::string> out;
    jsize n = array ? env->GetArrayLength(array) : 0;
    for (jsize i = 0; i < n; ++i) {
        jstring s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        const char* chars = env->GetStringUTFChars(s, nullptr);
        out.push_back(chars);
        env->ReleaseStringUTFChars(s, chars);
        // The local reference is dropped in each round, so a long array does not fill the JVM's
        // table of local references.
        env->DeleteLocalRef(s);
    }
    return out;
}

// Null and the empty string both come out empty, which lets the Java side leave out optional
// arguments. The bytes are the JVM's modified UTF-8.
std::string Utf(JNIEnv* env, jstring string)
{
    if (!string)
        return std::string();
    const char* chars = env->GetStringUTFChars(string, nullptr);
    std::string out(chars);
    env->ReleaseStringUTFChars(string, chars);
    return out;
}

const CTestPki* Pki()
{
    // The openssl runs of the PKI need no sanitizer runtime of the test VM.
    unsetenv("LD_PRELOAD");
    // The environment is changed before this call because a child process inherits it at its
    // start. Callers take null to mean that there is no PKI and return null or false.
    return CTestPki::Get();
}

}  // namespace

// Java receives one reference to the certificate and gives it back through releaseCertificate.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_findBySubject(JNIEnv* env, jclass,
                                                                                      jbyteArray derName,
                                                                                      jlong cancel,
                                                                                      jlongArray found)
{
    CPdfCertificateImpl* pFound = nullptr;
    // The temporary SBytes lives until the end of the full expression, so its vector stays valid
    // for the whole search.
    int status = FindBySubject(SBytes(env, derName).bytes, HandleFromJava<CPdfCancellationSignal>(cancel), &pFound);
    // The pointer is turned into the base class before it becomes a number, because isTrusted and
    // releaseCertificate read the handle as CPdfCertificate. When nothing matched, the handle is
    // made from a null pointer.
    SetFirst(env, found, HandleToJava(static_cast<CPdfCertificate*>(pFound)));
    return status;
}

// Runs the same search on a thread the JVM does not know, where the store cannot count on a JNIEnv
// that is already attached.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_findBySubjectUnattached(JNIEnv* env, jclass,
                                                                                                jbyteArray derName)
{
    // The bytes are copied before the thread starts, since env may be used on the calling thread
    // alone.
    SBytes der(env, derName);
    int status = 0;
    // No place for the result is passed, so a match is released inside the thread. The captured
    // locals stay alive because join comes before the return, and join also makes status readable
    // here.
    std::thread thread([&] { status = FindBySubject(der.bytes, nullptr, nullptr); });
    thread.join();
    return status;
}

// Besides the bytes, Java gets the vector's capacity, so a test can see how much memory was set
// aside and not just how much was used.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_getCRLByUri(JNIEnv* env, jclass, jstring uri,
                                                                                    jobjectArray crl,
                                                                                    jintArray capacity)
{
    CPdfCertificateStore* pStore = GetCertificateStore();
    if (!pStore)
        return PDF_ERR_INVALID;
    SText text(env, uri);
    CPdfByteVector der;
    int status = pStore->GetCRLByUri(text.text, der, nullptr);
    // Stored for a failed status as well; if nothing arrived, Java finds an empty array and not
    // null.
    SetFirst(env, crl, ToJava(env, der.Data(), der.Size()));
    SetInts(env, capacity, {static_cast<jint>(der.Capacity())});
    return status;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_isTrusted(JNIEnv*, jclass,
                                                                                      jlong certificate)
{
    CPdfCertificate* pCert = HandleFromJava<CPdfCertificate>(certificate);
    return pCert && pCert->IsTrusted();
}

// Gives back the reference that findBySubject handed out. A handle that converts to null is
// ignored.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_releaseCertificate(JNIEnv*, jclass,
                                                                                           jlong certificate)
{
    if (CPdfCertificate* pCert = HandleFromJava<CPdfCertificate>(certificate))
        pCert->Release();
}

// Signs the raw data and returns the value and the pair of algorithm numbers, digest first and
// encryption second.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_sign(JNIEnv* env, jclass, jlong key,
                                                                             jbyteArray data, jint digest,
                                                                             jlong cancel, jobjectArray value,
                                                                             jintArray algorithms)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    if (!pKey)
        return PDF_ERR_INVALID;
    CPdfHash signature;
    SBytes bytes(env, data);
    int status = pKey->Sign(bytes.bytes.Data(), bytes.bytes.Size(), digest, &signature,
                            HandleFromJava<CPdfCancellationSignal>(cancel));
    // Both outputs are written whatever the status is, from the state the signature object is in,
    // so Java has to look at the status before it uses them.
    SetFirst(env, value, ToJava(env, signature.Data(), signature.Size()));
    SetInts(env, algorithms, {signature.GetDigestAlgorithm(), signature.GetEncryptAlgorithm()});
    return status;
}

// The signing counterpart of findBySubjectUnattached: the key is called from a thread that is not
// attached to the JVM.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signUnattached(JNIEnv* env, jclass,
                                                                                       jlong key, jbyteArray data,
                                                                                       jint digest)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    if (!pKey)
        return PDF_ERR_INVALID;
    SBytes bytes(env, data);
    int status = 0;
    // The signature lives and dies inside the thread, as the status is the one thing reported. The
    // key handle is resolved beforehand and must stay valid until join returns.
    std::thread thread([&] {
        CPdfHash signature;
        status = pKey->Sign(bytes.bytes.Data(), bytes.bytes.Size(), digest, &signature, nullptr);
    });
    thread.join();
    return status;
}

// The bytes are taken as a finished digest and not hashed again, unlike in sign.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signDigest(JNIEnv* env, jclass, jlong key,
                                                                                   jbyteArray digest,
                                                                                   jint algorithm)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    if (!pKey)
        return PDF_ERR_INVALID;
    CPdfHash hash, signature;
    SBytes bytes(env, digest);
    hash.SetData(bytes.bytes.Data(), static_cast<int>(bytes.bytes.Size()));
    // The raw bytes do not say which digest made them, so the algorithm is stored along with them
    // before the key sees the hash.
    hash.SetDigestAlgorithm(algorithm);
    return pKey->SignDigest(hash, &signature, nullptr);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_keyCertificate(JNIEnv*, jclass, jlong key)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    // A null key gives handle 0.
    return pKey ? HandleToJava(pKey->GetCertificate()) : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_keyAlgorithm(JNIEnv*, jclass, jlong key)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    // -1 stands for a null key, and keySize answers the same way.
    return pKey ? pKey->GetKeyAlgorithm() : -1;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_keySize(JNIEnv*, jclass, jlong key)
{
    CPdfPrivateKey* pKey = HandleFromJava<CPdfPrivateKey>(key);
    return pKey ? pKey->GetKeySize() : -1;
}

// Sends the caller's request bytes as they are and returns the server's answer unparsed, while
// timeStamp below lets the engine's stamp object do the whole exchange.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_requestTimeStamp(JNIEnv* env, jclass,
                                                                                         jstring url,
                                                                                         jbyteArray request,
                                                                                         jobjectArray response)
{
    CPdfTimeStampServer* pServer = GetTimeStampServer();
    if (!pServer)
        return PDF_ERR_INVALID;
    SText address(env, url);
    CPdfByteVector answer;
    int status = pServer->RequestTimeStamp(address.text, SBytes(env, request).bytes, answer, nullptr);
    // The answer is stored even after a failure, as an empty array if there was none, so the
    // status decides whether it means anything.
    SetFirst(env, response, ToJava(env, answer.Data(), answer.Size()));
    return status;
}

// Builds a time stamp over the data and gives Java the only reference kept here, to be returned
// through releaseTimeStamp.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_timeStamp(JNIEnv* env, jclass, jstring url,
                                                                                  jbyteArray data, jint digest,
                                                                                  jlongArray stamp)
{
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (!pStamp)
        return PDF_ERR_NO_MEMORY;
    SText address(env, url);
    SBytes bytes(env, data);
    // The algorithm is set before the data, so it is known by the time SetData runs, and the
    // request follows once there is data to stamp.
    pStamp->SetDigestAlgorithm(digest);
    int status = pStamp->SetData(bytes.bytes.Data(), bytes.bytes.Size());
    if (status == PDF_OK)
        status = pStamp->Request(address.text, nullptr);
    // After a failure the object is released and the Java array is left untouched, so no handle to
    // a half-made stamp gets out.
    if (status != PDF_OK) {
        pStamp->Release();
        return status;
    }
    // Converted to the base class first, since releaseTimeStamp and setSigningInfoTimeStamp read
    // the handle back as CPdfTimeStamp.
    SetFirst(env, stamp, HandleToJava(static_cast<CPdfTimeStamp*>(pStamp)));
    return status;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_releaseTimeStamp(JNIEnv*, jclass, jlong stamp)
{
    if (CPdfTimeStamp* pStamp = HandleFromJava<CPdfTimeStamp>(stamp))
        pStamp->Release();
}

// Tells whether an earlier call left errors behind in OpenSSL and then empties the queue, so the
// next check starts fresh. The queue belongs to the current thread, so this has to be called on
// the thread that did the work.
JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_cryptoErrorsQueued(JNIEnv*, jclass)
{
    bool bQueued = ERR_peek_error() != 0;
    ERR_clear_error();
    return bQueued;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_pkiDir(JNIEnv* env, jclass)
{
    const CTestPki* pPki = Pki();
    return pPki ? env->NewStringUTF(pPki->Dir().c_str()) : nullptr;
}

// Null means either that there is no PKI or that no certificate came out, because the string
// overload of ToJava turns empty output into null.
JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_pkiSelfSigned(JNIEnv* env, jclass,
                                                                                            jobjectArray extensions,
                                                                                            jstring subject,
                                                                                            jstring options)
{
    const CTestPki* pPki = Pki();
    return pPki ? ToJava(env, pPki->SelfSigned(Strings(env, extensions), Utf(env, subject), Utf(env, options)))
                : nullptr;
}

// Null has the same two meanings as in pkiSelfSigned.
JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_pkiIssue(JNIEnv* env, jclass,
                                                                                       jstring name, jstring subject,
                                                                                       jstring ca,
                                                                                       jobjectArray extensions)
{
    const CTestPki* pPki = Pki();
    return pPki ? ToJava(env, pPki->Issue(Utf(env, name), Utf(env, subject), Utf(env, ca), Strings(env, extensions)))
                : nullptr;
}

namespace {

// Picks a text by the number the Java side uses. The pointer goes into pInfo itself and is good
// for as long as pInfo is. An unknown number gives null, which the callers turn into null or -1.
CPdfStringBuffer* InfoText(CPdfSigningInfo* pInfo, int nWhich)
{
    switch (nWhich) {
    case 0:
        return &pInfo->Reason();
    case 1:
        return &pInfo->LegalAttestation();
    case 2:
        return &pInfo->SignerName();
    case 3:
        return &pInfo->Location();
    case 4:
        return &pInfo->ContactInfo();
    case 5:
        return &pInfo->TimeStampServerUrl();
    default:
        return nullptr;
    }
}

jstring TextToJava(JNIEnv* env, const CPdfStringT<unsigned short>& text)
{
    // A text without storage has a null pointer. NewString then gets this unit with length 0, so
    // Java sees an empty string and no null is passed on.
    static const jchar kEmpty = 0;
    return env->NewString(text.Data() ? reinterpret_cast<const jchar*>(text.Data()) : &kEmpty,
                          static_cast<jsize>(text.Length()));
}

// Entry 0 is the filter, 1 is PubSec, and any other number means the application, so unlike
// InfoText no number is refused here. The result may still be null.
CPdfSignatureBuildData* BuildEntry(CPdfSigningInfo* pInfo, int nEntry)
{
    CPdfSignatureBuildProp& prop = pInfo->BuildProperties();
    return nEntry == 0 ? prop.GetFilter() : nEntry == 1 ? prop.GetPubSec() : prop.GetApp();
}

}  // namespace

// Null has two meanings for the test: an unknown number, or a text whose unit after the last one
// is not zero. A field that was not set comes back as an empty string.
JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoText(JNIEnv* env, jclass,
                                                                                           jlong info, jint which)
{
    CPdfStringBuffer* pText = InfoText(HandleFromJava<CPdfSigningInfo>(info), which);
    // The stored text must be terminated right after its length.
    if (!pText || pText->CStr()[pText->Length()] != 0)
        return nullptr;
    return TextToJava(env, *pText);
}

// Reports the room set aside for the text, not its length, or -1 for an unknown number.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoCapacity(JNIEnv*, jclass,
                                                                                            jlong info, jint which)
{
    CPdfStringBuffer* pText = InfoText(HandleFromJava<CPdfSigningInfo>(info), which);
    return pText ? static_cast<jint>(pText->Capacity()) : -1;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoTime(JNIEnv* env, jclass,
                                                                                           jlong info)
{
    const CPdfDateTime& time = HandleFromJava<CPdfSigningInfo>(info)->SigningTime();
    CPdfAsciiStringBuffer text;
    // An unset time and one that cannot be formatted both give null.
    if (time.IsEmpty() || time.Format(text) != PDF_OK)
        return nullptr;
    return env->NewStringUTF(text.CStr());
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoLockFields(JNIEnv* env,
                                                                                                     jclass,
                                                                                                     jlong info)
{
    CPdfSigningInfo* pInfo = HandleFromJava<CPdfSigningInfo>(info);
    jclass stringClass = env->FindClass("java/lang/String");
    // The array gets its final length up front. It is null when the JVM is out of memory, which
    // the loop condition tests before the first store.
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(pInfo->GetLockFieldCount()), stringClass, nullptr);
    for (unsigned i = 0; out && i < pInfo->GetLockFieldCount(); ++i) {
        jstring name = TextToJava(env, pInfo->GetLockField(i));
        env->SetObjectArrayElement(out, static_cast<jsize>(i), name);
        // Drops the local reference at once, so the number of fields does not strain the JVM's
        // local reference table.
        env->DeleteLocalRef(name);
    }
    env->DeleteLocalRef(stringClass);
    return out;
}

// The order of the nine numbers is an agreement with the Java test, which has just their positions
// to go by. A new value belongs at the end.
JNIEXPORT jintArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoNumbers(JNIEnv* env, jclass,
                                                                                                jlong info)
{
    CPdfSigningInfo* pInfo = HandleFromJava<CPdfSigningInfo>(info);
    jint numbers[] = {pInfo->GetType(),           pInfo->GetFilter(),         pInfo->GetSubFilter(),
                      pInfo->GetDigestAlgorithm(), pInfo->GetEncryptAlgorithm(), pInfo->GetMdpPermissions(),
                      pInfo->GetFieldLockAction(), pInfo->GetCreateTimeStamp(), pInfo->GetAddRevInfo()};
    jintArray out = env->NewIntArray(sizeof numbers / sizeof numbers[0]);
    if (out)
        env->SetIntArrayRegion(out, 0, sizeof numbers / sizeof numbers[0], numbers);
    return out;
}

// Flattens one build entry into strings. Slots 0 to 5 are the name, date, revision, pre-release
// flag, the two mode flags and the revision text; the operating systems follow from slot 6. An
// entry with two of them gives an array of 8.
JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signingInfoBuildData(JNIEnv* env,
                                                                                                     jclass,
                                                                                                     jlong info,
                                                                                                     jint entry)
{
    CPdfSignatureBuildData* pData = BuildEntry(HandleFromJava<CPdfSigningInfo>(info), entry);
    if (!pData)
        return nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(6 + pData->GetOSCount()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    // The name's bytes one per unit, so the test sees exactly what is stored.
    std::string name(pData->Name().CStr(), pData->Name().Length());
    // Where char is signed, a byte such as 0xE9 widens to 0xFFE9. The mask in the loop below cuts
    // it back to 0x00E9.
    std::vector<jchar> units(name.begin(), name.end());
    for (jchar& unit : units)
        unit &= 0xFF;
    // The two mode flags share one slot, with a word for each of the four combinations, so the
    // test reads them in one comparison.
    jobject values[] = {env->NewString(units.data(), static_cast<jsize>(units.size())),
                        TextToJava(env, pData->Date()),
                        env->NewStringUTF(std::to_string(pData->GetRevision()).c_str()),
                        env->NewStringUTF(pData->IsPreRelease() ? "true" : "false"),
                        env->NewStringUTF(pData->IsNonEFontNoWarn() && pData->IsTrustedMode() ? "both"
                                          : pData->IsNonEFontNoWarn()                         ? "nonEFontNoWarn"
                                          : pData->IsTrustedMode()                            ? "trustedMode"
                                                                                              : "none"),
                        TextToJava(env, pData->RevisionText())};
    // Storing an element makes the array hold the string, so the local reference can go right
    // afterwards.
    for (jsize i = 0; i < 6; ++i) {
        env->SetObjectArrayElement(out, i, values[i]);
        env->DeleteLocalRef(values[i]);
    }
    for (unsigned i = 0; i < pData->GetOSCount(); ++i) {
        jstring os = TextToJava(env, pData->GetOS(i));
        env->SetObjectArrayElement(out, static_cast<jsize>(6 + i), os);
        env->DeleteLocalRef(os);
    }
    return out;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_setSigningInfoTimeStamp(JNIEnv*, jclass,
                                                                                               jlong info,
                                                                                               jlong stamp)
{
    HandleFromJava<CPdfSigningInfo>(info)->SetTimeStamp(HandleFromJava<CPdfTimeStamp>(stamp));
}

// Signed files for the verification tests: the values come from the openssl command (cms, or
// ts for a document time stamp), never from the engine's signer.

namespace {

// Turns the handle back into the object without a null check. The natives below call straight
// through the result, so they need a handle from newSignedFile that has not been freed.
CTestSignedFile* SignedFile(jlong file)
{
    return HandleFromJava<CTestSignedFile>(file);
}

}  // namespace

// Java owns the object and has to pass it to freeSignedFile once, after its last use.
JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_newSignedFile(JNIEnv*, jclass)
{
    return HandleToJava(new CTestSignedFile());
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_freeSignedFile(JNIEnv*, jclass, jlong file)
{
    delete SignedFile(file);
}

// Adds one signature to the file. The file object works out the bytes to be signed and calls back
// for the value, so the signature's fields are filled in before Sign is called.
JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signRevision(
    JNIEnv* env, jclass, jlong file, jstring field, jstring subFilter, jstring signer, jstring cmsOptions,
    jstring extra, jboolean certify)
{
    const CTestPki* pPki = Pki();
    if (!pPki)
        return JNI_FALSE;
    CTestSignedFile::SSignature signature;
    signature.name = Utf(env, field);
    signature.subFilter = Utf(env, subFilter);
    signature.extra = Utf(env, extra);
    signature.bCertify = certify;
    const std::string who = Utf(env, signer), options = Utf(env, cmsOptions);
    // The sub-filter decides what kind of value goes in: ETSI.RFC3161 takes a time-stamp reply
    // over the bytes, anything else a CMS signature.
    const bool bTimeStamp = signature.subFilter == "ETSI.RFC3161";
    // The callback holds its own copies of the strings. For a time stamp the CMS options are not
    // used; for CMS the digest is fixed at SHA-256, the chain's certificates are included, and the
    // caller's options come last on the command.
    return SignedFile(file)->Sign(signature, [pPki, who, options, bTimeStamp](const std::string& bytes) {
        return bTimeStamp ? pPki->TimeStampReply(bytes, who, true)
                          : pPki->SignCms(bytes, who, "sha256", "-certfile chain.pem " + options);
    });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_reviseObjects(JNIEnv* env, jclass,
                                                                                      jlong file, jintArray numbers,
                                                                                      jobjectArray texts)
{
    std::vector<std::string> values = Strings(env, texts);
    // The count is taken from the texts, so numbers must be at least as long. Entry i of one array
    // belongs to entry i of the other.
    std::vector<jint> ids(values.size());
    if (!ids.empty())
        env->GetIntArrayRegion(numbers, 0, static_cast<jsize>(ids.size()), ids.data());
    std::vector<std::pair<uint32_t, std::string>> objects;
    for (size_t i = 0; i < values.size(); ++i)
        objects.push_back({static_cast<uint32_t>(ids[i]), values[i]});
    // The pairs are passed on in one call, so the objects change together and not one by one.
    SignedFile(file)->Revise(objects);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_newObjectNumber(JNIEnv*, jclass, jlong file)
{
    return static_cast<jint>(SignedFile(file)->NewNumber());
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signedFilePage(JNIEnv* env, jclass,
                                                                                          jlong file, jstring extra)
{
    return env->NewStringUTF(SignedFile(file)->PageText(Utf(env, extra)).c_str());
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_signedFileBytes(JNIEnv* env, jclass,
                                                                                              jlong file)
{
    // A file with no bytes yet comes back as null, by way of the string overload of ToJava.
    return ToJava(env, SignedFile(file)->Bytes());
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_SignatureServices_lastSignatureNumber(JNIEnv*, jclass,
                                                                                            jlong file)
{
    return static_cast<jint>(SignedFile(file)->LastSignature());
}
