/*
 * Records from a Java recorder straight into a new stream object in the document's pending update.
 * storeRecord finds the recorder's method and makes the short[], then StoreRecord builds the
 * dictionary and chooses the A-law or Raw input stream. The update pulls its data from that
 * stream, which fetches samples through CJavaRecorderSource, so the Java recorder is called back
 * from inside the native call until it delivers nothing more. Java gets the new object's number or
 * an error status.
 */
#include "com_quiverdocs_pdf_ui_AudioRecorder.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"
#include "jni/ui/AndroidSoundStream.h"
#include "jni/ui/JavaSampleBuffer.h"

namespace {

// The recorder's readSamples into the Java buffer, copied out for the encoder.
class CJavaRecorderSource : public ISampleSource {
public:
    CJavaRecorderSource(JNIEnv* env, jshortArray buffer, jobject recorder, jmethodID readSamples)
        : m_pEnv(env), m_buffer(buffer), m_recorder(recorder), m_readSamples(readSamples)
    {
    }

    int ReadSamples(int16_t* pSamples, size_t nCount, size_t* pGot) override
    {
        *pGot = 0;
        // The count asked for must fit the Java buffer; the input streams are created with that
        // buffer's length as their capacity, which keeps it so.
        jint nRead = m_pEnv->CallIntMethod(m_recorder, m_readSamples, m_buffer, 0, static_cast<jint>(nCount));
        // A recorder that throws fails the recording: a cut sound is not stored as a success.
        if (m_pEnv->ExceptionCheck()) {
            m_pEnv->ExceptionClear();
            PdfTrace("AudioRecorder.readSamples() failed");
            return PDF_ERR_INVALID;
        }
        // Zero and negative counts both end the recording normally, with *pGot still 0, and what
        // was read before is kept.
        if (nRead < 1)
            return PDF_OK;
        // The recorder's answer is capped at the request, or the copy would run past pSamples:
        // asked for 1000 and told 1200, it takes 1000.
        const size_t n = static_cast<size_t>(nRead) < nCount ? static_cast<size_t>(nRead) : nCount;
        m_pEnv->GetShortArrayRegion(m_buffer, 0, static_cast<jsize>(n), reinterpret_cast<jshort*>(pSamples));
        *pGot = n;
        return PDF_OK;
    }

private:
    // Borrowed from the native call, like the sink's handles in playback; the source lives on
    // StoreRecord's stack.
    JNIEnv* m_pEnv;
    jshortArray m_buffer;
    jobject m_recorder;
    jmethodID m_readSamples;
};

// The new sound object's dictionary: one channel at the rate, A-law or 16-bit Raw.
int NewSoundDictionary(jint nRate, bool bALaw, CPdfDictionary** ppDictionary)
{
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    int status = pDictionary->SetName("Type", "Sound");
    if (status == PDF_OK)
        status = pDictionary->SetInteger("R", nRate);
    // The entries left out rely on PDF defaults: C is 1, an A-law sound's B is 8, and a sound
    // without E is Raw. Writing B as 16 is therefore enough for the second format.
    if (status == PDF_OK)
        status = bALaw ? pDictionary->SetName("E", "ALaw") : pDictionary->SetInteger("B", 16);
    if (status != PDF_OK) {
        // On failure the half-filled dictionary is released here and *ppDictionary stays
        // untouched, so the caller has nothing to free.
        pDictionary->Release();
        return status;
    }
    *ppDictionary = pDictionary;
    return PDF_OK;
}

int StoreRecord(JNIEnv* env, CPdfDocument* pDocument, jobject recorder, jmethodID readSamples, jshortArray buffer,
                jint nRate, bool bALaw)
{
    CPdfUpdate* pUpdate = nullptr;
    // Fetched before the dictionary is created, so a failure here can return without cleaning up.
    int status = pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = nullptr;
    status = NewSoundDictionary(nRate, bALaw, &pDictionary);
    if (status != PDF_OK)
        return status;
    CJavaRecorderSource source(env, buffer, recorder, readSamples);
    uint32_t nNumber = 0, nGeneration = 0;
    if (bALaw) {
        // The capacity equals the length of the Java array made by NewJavaSampleBuffer; a larger
        // one would ask the recorder to write past its end.
        CAndroidALawSoundInputStream input(&source, kSoundBufferSamples);
        status = pUpdate->AddStreamFromInput(pDictionary, &input, &nNumber, &nGeneration, true);
    } else {
        CAndroidRawSoundInputStream input(&source, kSoundBufferSamples);
        status = pUpdate->AddStreamFromInput(pDictionary, &input, &nNumber, &nGeneration, true);
    }
    // The reference from Create is given up whether or not the stream was stored.
    pDictionary->Release();
    // Object numbers and statuses share one return value: errors are negative, so Java can tell
    // them apart by sign.
    return status != PDF_OK ? status : static_cast<int>(nNumber);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_ui_AudioRecorder_storeRecord(JNIEnv* env, jobject self, jobject document,
                                                                           jint nRate, jboolean bALaw)
{
    PdfTrace("AudioRecorder.storeRecord()\n");
    CPdfDocument* pDocument = JavaDocumentOf(env, document);
    // A rate below 1 would store a sound nothing can play.
    if (!pDocument || nRate < 1)
        return PDF_ERR_INVALID;
    jmethodID readSamples = nullptr;
    jshortArray buffer = nullptr;
    // The Java object that owns this native method is itself the recorder whose readSamples is
    // called back.
    int status = NewJavaSampleBuffer(env, self, "readSamples", &readSamples, &buffer);
    if (status != PDF_OK)
        return status;
    status = StoreRecord(env, pDocument, self, readSamples, buffer, nRate, bALaw);
    env->DeleteLocalRef(buffer);
    return status;
}
