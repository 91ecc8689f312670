package com.quiverdocs.pdf.signatures;

import com.quiverdocs.pdf.PDFCancellationSignal;

/** A time-stamp server reached by the device, installed as the engine's server. */
public class PDFTimeStampServerImpl {
    protected long _handle;

    public native int init();
    public native void destroy();
    public native int setTsResult(byte[] der, long vector);

    /** Called by the engine; the response is delivered through setTsResult. */
    public int requestTimeStamp(String url, byte[] request, long vector, PDFCancellationSignal cancel) {
        throw new UnsupportedOperationException("PDFTimeStampServerImpl.requestTimeStamp");
    }
}
