package com.quiverdocs.pdf;

/** Receives the progress of long engine operations. */
public class PDFProgressListener {
    protected long _handle;

    public native int init();

    public native void destroy();

    /** Called by the engine. */
    public void setProgressMax(long max) {
        throw new UnsupportedOperationException("PDFProgressListener.setProgressMax");
    }

    /** Called by the engine. */
    public void setProgress(long progress) {
        throw new UnsupportedOperationException("PDFProgressListener.setProgress");
    }

    /** Called by the engine. */
    public long getProgressMax() {
        throw new UnsupportedOperationException("PDFProgressListener.getProgressMax");
    }

    /** Called by the engine. */
    public long getProgress() {
        throw new UnsupportedOperationException("PDFProgressListener.getProgress");
    }
}
