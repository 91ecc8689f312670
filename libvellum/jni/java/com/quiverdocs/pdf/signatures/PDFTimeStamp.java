package com.quiverdocs.pdf.signatures;

/** An RFC 3161 time stamp held by the engine. */
public class PDFTimeStamp {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFTimeStamp(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFTimeStamp.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();

    public native int getStatusNative();
    public native String getSignerName();
    public native String getSigningTimeNative();
    public native long getSigningTimeAccuracy();
    public native int getMessageImprintAlgorithmNative();
    public native int getSigningDigestAlgorithmNative();
    public native int getSigningEncryptAlgorithmNative();
    public native long getTimeStampCertificateNative();
}
