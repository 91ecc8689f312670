package com.quiverdocs.pdf.annotation;

/** A sound, stored as a sound stream object. */
public class SoundAnnotation extends MarkupAnnotation {
    public SoundAnnotation() {
    }

    public native int getStreamObject();
    public native int getStreamGeneration();
    public native int setStream(int object, int generation);
}
