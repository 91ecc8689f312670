package com.quiverdocs.pdf.security;

/** A document's security handler, or a new one for the next save. */
public class PDFSecurityHandler {
    protected long _handle;

    public PDFSecurityHandler() {
    }

    /** The engine's constructor: init takes the peer's reference. */
    public PDFSecurityHandler(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFSecurityHandler.init: " + status);
    }

    public native int init(long handler);
    public native int create(int type, long document);
    public native void destroy();
    public native boolean isEncrypted();
    public native boolean encryptMetadata();
    public native int cryptMethod();
    public native int keylenInBits();
}
