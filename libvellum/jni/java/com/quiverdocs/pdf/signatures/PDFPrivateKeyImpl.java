package com.quiverdocs.pdf.signatures;

import com.quiverdocs.pdf.PDFCancellationSignal;

/** A signing key kept by the device. */
public class PDFPrivateKeyImpl {
    protected long _handle;
    /** Written by init: the key algorithm of the certificate. */
    protected int _keyAlgorithm;

    public native int init(byte[] derCertificate);
    public native void destroy();
    public native long getCertificateNative();
    public native int setHash(byte[] value, int digestAlgorithm, int encryptAlgorithm, long hash);

    /** Called by the engine; the value is delivered through setHash. */
    public int sign(byte[] data, int digestAlgorithm, long hash, PDFCancellationSignal cancel) {
        throw new UnsupportedOperationException("PDFPrivateKeyImpl.sign");
    }
}
