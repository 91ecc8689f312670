package com.quiverdocs.pdf.signatures;

/** The signatures of a document in the order they were applied. */
public class PDFSignatureCache {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFSignatureCache(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFSignatureCache.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();

    public native long findNextNative(long signature);
    public native long findPrevNative(long signature);
    public native long findNative(byte[] digest);
}
