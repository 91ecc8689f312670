/*
 * Plays a document's sound object through a Java AudioTrack, in two native calls. createAudioTrack
 * reads the sound's dictionary and builds a track with the matching rate and channel layout.
 * writeToTrack then loads the same object through a CAndroidSoundStream, which decodes into the
 * Java short[] that CJavaTrackSink opens for it, and the sink hands each finished part to the
 * track while the load is still running. The two calls share no native state: the object's number
 * and generation and the track come in from Java.
 */
#include "com_quiverdocs_pdf_ui_AudioPlayer.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"
#include "jni/ui/AndroidSoundStream.h"
#include "jni/ui/JavaSampleBuffer.h"

namespace {

// android.media.AudioTrack's constants.
enum {
    kStreamMusic = 3,
    kChannelOutMono = 4,
    kChannelOutStereo = 12,
    kEncodingPcm16Bit = 2,
    kModeStream = 1,
};

// An integer entry, or the default when absent; false for anything else.
bool ReadInteger(CPdfDictionary* pDictionary, const char* pKey, CPdfIndirectObject* pResolver, int nDefault,
                 int* pValue)
{
    int status = pDictionary->GetInteger(pKey, pValue, pResolver);
    if (status == PDF_ERR_NOT_FOUND)
        *pValue = nDefault;
    return status == PDF_OK || status == PDF_ERR_NOT_FOUND;
}

// The track's rate and channel configuration for the sound's dictionary; false for a sound no
// track plays.
bool TrackParameters(CPdfDocument* pDocument, CPdfDictionary* pSound, int* pRate, int* pChannelConfig)
{
    // The presence of CO is enough to refuse the sound, whatever its value.
    if (pSound->Find("CO")) {
        PdfTrace("Sound compression is not supported");
        return false;
    }
    CPdfIndirectObject resolver(pDocument);
    int nRate = 0, nChannels = 0, nBits = 0;
    // R is required and must be at least 1, C defaults to 1 and may be 1 or 2, B defaults to 8. B
    // only has to be an integer here: the track gets 16-bit PCM whatever the stored width, and the
    // stream's SelectDecoder decides which encodings can be played.
    if (pSound->GetInteger("R", &nRate, &resolver) != PDF_OK || nRate < 1 ||
        !ReadInteger(pSound, "C", &resolver, 1, &nChannels) || (nChannels != 1 && nChannels != 2) ||
        !ReadInteger(pSound, "B", &resolver, 8, &nBits))
        return false;
    PdfTrace("SoundAnnotation.createAudioTrack() rate= %d, bps= %d, channels= %d\n", nRate, nBits, nChannels);
    *pRate = nRate;
    *pChannelConfig = nChannels == 2 ? kChannelOutStereo : kChannelOutMono;
    return true;
}

// Decoded samples go straight into the Java buffer, committed and written to the track part by
// part; nothing is copied back when the chunk is done.
class CJavaTrackSink : public ISoundSink {
public:
    // The sink keeps the handles as they are, without global references, so it must not outlive
    // the native call that received them.
    CJavaTrackSink(JNIEnv* env, jshortArray buffer, jobject track, jmethodID write)
        : m_pEnv(env), m_buffer(buffer), m_track(track), m_write(write)
    {
    }
    // Covers a load that stops before End was called; after a regular End this second one does
    // nothing.
    ~CJavaTrackSink() { End(); }
    CJavaTrackSink(const CJavaTrackSink&) = delete;
    CJavaTrackSink& operator=(const CJavaTrackSink&) = delete;

    int Begin(int16_t** ppSamples, size_t* pRoom) override
    {
        // The VM may pin the array or return a copy, so the samples count as being in the Java
        // array only after a commit.
        m_pElements = m_pEnv->GetShortArrayElements(m_buffer, nullptr);
        if (!m_pElements) {
            // The pending OutOfMemoryError has to go before further JNI calls are made; the status
            // carries the failure instead.
            m_pEnv->ExceptionClear();
            return PDF_ERR_NO_MEMORY;
        }
        *ppSamples = reinterpret_cast<int16_t*>(m_pElements);
        *pRoom = static_cast<size_t>(m_pEnv->GetArrayLength(m_buffer));
        return PDF_OK;
    }
    int Write(size_t nCount) override
    {
        // JNI_COMMIT copies the samples back but keeps the elements, so the same pointer serves
        // the next part. Without it a VM that returned a copy would play the array's old contents.
        m_pEnv->ReleaseShortArrayElements(m_buffer, m_pElements, JNI_COMMIT);
        m_pEnv->CallIntMethod(m_track, m_write, m_buffer, 0, static_cast<jint>(nCount));
        // A track that throws ends playing; the engine goes on without a pending exception.
        // The load stops as cancelled: a damage status would have it read the object again.
        if (m_pEnv->ExceptionCheck()) {
            m_pEnv->ExceptionClear();
            PdfTrace("AudioTrack.write() failed");
            // Lets writeToTrack tell a throwing track from a load cancelled for another reason.
            m_bFailed = true;
            return PDF_ERR_CANCELLED;
        }
        return PDF_OK;
    }
    bool Failed() const { return m_bFailed; }
    void End() override
    {
        // JNI_ABORT frees the elements without copying back, as each played part was already
        // committed by Write.
        if (m_pElements)
            m_pEnv->ReleaseShortArrayElements(m_buffer, m_pElements, JNI_ABORT);
        m_pElements = nullptr;
    }

private:
    JNIEnv* m_pEnv;
    jshortArray m_buffer;
    jobject m_track;
    jmethodID m_write;
    // Non-null only between a successful Begin and End.
    jshort* m_pElements = nullptr;
    bool m_bFailed = false;
};

}  // namespace

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_ui_AudioPlayer_createAudioTrack(JNIEnv* env, jclass,
                                                                                 jobject document, jint nNumber,
                                                                                 jint nGeneration)
{
    CPdfDocument* pDocument = JavaDocumentOf(env, document);
    if (!pDocument || nNumber == 0)
        return nullptr;
    CPdfDictionaryHolder sound;
    int nRate = 0, nChannelConfig = 0;
    if (PdfLoadDictionary(pDocument, nNumber, nGeneration, sound.Out()) != PDF_OK ||
        !TrackParameters(pDocument, sound.Get(), &nRate, &nChannelConfig))
        return nullptr;
    jclass cls = FindPeerClass(env, "android/media/AudioTrack");
    if (!cls)
        return nullptr;
    jobject track = nullptr;
    jmethodID minBufferSize = env->GetStaticMethodID(cls, "getMinBufferSize", "(III)I");
    // A failed first lookup leaves an exception pending, and GetMethodID must not be called with
    // one, so the second lookup depends on the first.
    jmethodID init = minBufferSize ? env->GetMethodID(cls, "<init>", "(IIIIII)V") : nullptr;
    if (!init) {
        env->ExceptionClear();
    } else {
        // The size is in bytes and becomes the track's own buffer size; it is unrelated to the
        // length of the short[] used by writeToTrack.
        jint nSize = env->CallStaticIntMethod(cls, minBufferSize, nRate, nChannelConfig, kEncodingPcm16Bit);
        if (env->ExceptionCheck())
            env->ExceptionClear();
        // The platform's error values are negative: no track for parameters it does not take.
        else if (nSize > 0)
            track = env->NewObject(cls, init, kStreamMusic, nRate, nChannelConfig, kEncodingPcm16Bit, nSize,
                                   kModeStream);
    }
    env->DeleteLocalRef(cls);
    return track;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_ui_AudioPlayer_writeToTrack(JNIEnv* env, jclass, jobject document,
                                                                          jint nNumber, jint nGeneration, jobject track)
{
    CPdfDocument* pDocument = JavaDocumentOf(env, document);
    if (!pDocument || !track)
        return PDF_ERR_INVALID;
    if (nNumber == 0)
        return PDF_ERR_WRONG_TYPE;
    jmethodID write = nullptr;
    jshortArray buffer = nullptr;
    int status = NewJavaSampleBuffer(env, track, "write", &write, &buffer);
    if (status != PDF_OK)
        return status;
    {
        // The inner block ends the stream first, then the sink, whose destructor releases the
        // array elements while the buffer reference still exists; DeleteLocalRef comes after that.
        CJavaTrackSink sink(env, buffer, track, write);
        CAndroidSoundStream stream(pDocument, &sink);
        // The sink's flag is looked at before the load's status, because Write reports a throwing
        // track merely as cancelled and Java should get PDF_ERR_INVALID.
        status = pDocument->LoadObject(nNumber, nGeneration, &stream);
        if (sink.Failed())
            status = PDF_ERR_INVALID;
        // An object without a stream has no sound to play.
        else if (status == PDF_OK && !stream.HasDecoder())
            status = PDF_ERR_WRONG_TYPE;
    }
    env->DeleteLocalRef(buffer);
    return status;
}
