package com.quiverdocs.pdf.signatures;

/** A signature of an open document. */
public class PDFSignature {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFSignature(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFSignature.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();

    public static native int getSupportedSigTypesNative();
    public static native int getSupportedFiltersNative(int type);
    public static native int getSupportedSubFiltersNative(int type);
    public static native int getSupportedDigestAlgorithmsNative(int subFilter);
    public static native int getSupportedEncryptAlgorithmsNative(int subFilter);
    public native int getTypeNative();
    public native int getStatusNative();
    public native int getModStatusNative();
    public native int getMDStatusNative();
    public native int getSigningStatusNative();
    public native int getContentDigestAlgorithmNative();
    public native int getSigningDigestAlgorithmNative();
    public native int getSigningEncryptAlgorithmNative();
    public native long getParentFormFieldNative();
    public native long getSigningCertificateNative();
    public native long getSigningTimeStampNative();
    public native String getSignerName();
    public native String getSignerContactInfo();
    public native String getSigningLocation();
    public native String getSigningReason();
    public native String getSigningTimeNative();
    public native byte[] getSignatureDataHash();
    public native long getSignedContentSize();
    public native int getNumMDResults();
    public native PDFMDResult getMDResult(int index);
    public native int getNumSigRefs();
    public native PDFSignatureReference getSigRef(int index);
}
