package com.quiverdocs.pdf.ui;

import android.media.AudioTrack;
import com.quiverdocs.pdf.PDFDocument;

/** Plays the sound object of a sound annotation. */
public class AudioPlayer {
    public static native AudioTrack createAudioTrack(PDFDocument document, int object, int generation);
    public static native int writeToTrack(PDFDocument document, int object, int generation, AudioTrack track);
}
