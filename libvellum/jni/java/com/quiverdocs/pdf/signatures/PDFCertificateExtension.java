package com.quiverdocs.pdf.signatures;

/** A certificate extension; the subclass tells its kind. */
public class PDFCertificateExtension {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFCertificateExtension(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFCertificateExtension.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();

    public native int getTypeNative();
    public native String getId();
    public native boolean isCritical();
    public native byte[] getValue();
}
