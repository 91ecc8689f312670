package com.quiverdocs.pdf.signatures;

import com.quiverdocs.pdf.PDFCancellationSignal;

/** The device's trusted certificates and revocation lists, installed as the engine's store. */
public class PDFCertificateStoreImpl {
    protected long _handle;

    public native int init();
    public native void destroy();
    public native boolean matchSubject(long name, long certificate);
    public native int matchSubject2(long name, byte[] derSubject);
    public native int setCert(byte[] der, long certificate);
    public native int setCRL(byte[] der, long vector);

    /** Called by the engine; a match is delivered through setCert. */
    public int findCertificateBySubject(long name, long certificate, PDFCancellationSignal cancel) {
        throw new UnsupportedOperationException("PDFCertificateStoreImpl.findCertificateBySubject");
    }

    /** Called by the engine; the list is delivered through setCRL. */
    public int getCRLByUri(String uri, long vector, PDFCancellationSignal cancel) {
        throw new UnsupportedOperationException("PDFCertificateStoreImpl.getCRLByUri");
    }
}
