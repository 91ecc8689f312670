package com.quiverdocs.pdf.signatures;

/** An X.509 certificate held by the engine. */
public class PDFCertificate {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFCertificate(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFCertificate.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();

    public native int getVersion();
    public native String getSubject();
    public native String getIssuer();
    public native String getSubjectName();
    public native String getIssuerName();
    public native byte[] getSerialNumber();
    public native byte[] getSubjectUID();
    public native byte[] getIssuerUID();
    public native byte[] getCertificateData();
    public native byte[] getCertificateDataHash();
    public native String getValidFromNative();
    public native String getValidToNative();
    public native String getValidationTimeNative();
    public native String getValidationTimeStampNative();
    public native String getChainExpirationTimeNative();
    public native int getSigningDigestAlgorithmNative();
    public native int getSigningEncryptAlgorithmNative();
    public native int getPublicKeyAlgorithmNative();
    public native int getPublicKeySize();
    public native int getStatusNative();
    public native int getChainStatusNative();
    public native boolean isLTVEnabled();
    public native long getIssuerCertNative();
    public native int getNumExtensions();
    public native PDFCertificateExtension getExtension(int index);
    public native long getBasicConstraintsNative();
    public native long getKeyUsageNative();
    public native long getExtendedKeyUsageNative();
}
