package com.quiverdocs.pdf.ui;

import com.quiverdocs.pdf.PDFDocument;

/** Records a new sound object; the samples come from readSamples. */
public class AudioRecorder {
    public native int storeRecord(PDFDocument document, int samplingRate, boolean aLaw);

    /** Called by the engine; fewer than one sample ends the recording. */
    public int readSamples(short[] buffer, int offset, int count) {
        throw new UnsupportedOperationException("AudioRecorder.readSamples");
    }
}
