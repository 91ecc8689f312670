/*
 * Links a sound annotation to its sound stream by object number and generation, the pair that
 * names an indirect object in a PDF. Java reads the two halves with separate calls and sets them
 * together.
 */
#include "com_quiverdocs_pdf_annotation_SoundAnnotation.h"

#include "annotations/PdfSoundAnnotation.h"
#include "jni/annotation/AnnotationPeer.h"

namespace {

CPdfSoundAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer<CPdfSoundAnnotation>(env, self);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_SoundAnnotation_getStreamObject(JNIEnv* env, jobject self)
{
    CPdfSoundAnnotation* pSound = Peer(env, self);
    // No valid PDF object has the number 0, so 0 can stand for no annotation.
    return pSound ? pSound->GetSoundNumber() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_SoundAnnotation_getStreamGeneration(JNIEnv* env,
                                                                                             jobject self)
{
    CPdfSoundAnnotation* pSound = Peer(env, self);
    // Here 0 is also an ordinary generation, so only the object number tells a missing annotation
    // from a real stream.
    return pSound ? pSound->GetSoundGeneration() : 0;
}

// The same stream again leaves the annotation unmodified.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_SoundAnnotation_setStream(JNIEnv* env, jobject self,
                                                                                   jint nNumber, jint nGeneration)
{
    return AnnotationCall<CPdfSoundAnnotation>(env, self, [&](CPdfSoundAnnotation* p) {
        // Both halves must match to count as the same stream: going from 12 0 to 12 1 is a change
        // and is stored.
        if (nNumber != p->GetSoundNumber() || nGeneration != p->GetSoundGeneration())
            p->SetSound(nNumber, nGeneration);
        return PDF_OK;
    });
}
