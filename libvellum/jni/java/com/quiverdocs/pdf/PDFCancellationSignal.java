package com.quiverdocs.pdf;

/** Polled by long engine operations, which stop once it is cancelled. */
public class PDFCancellationSignal {
    protected long _handle;

    public native int init();

    public native void destroy();

    /** Called by the engine. */
    public void cancel() {
        throw new UnsupportedOperationException("PDFCancellationSignal.cancel");
    }

    /** Called by the engine. */
    public boolean isCancelled() {
        throw new UnsupportedOperationException("PDFCancellationSignal.isCancelled");
    }
}
