package com.quiverdocs.pdf.signatures;

/** The handles of peers, for tests in this package. */
final class HandleOf {
    private HandleOf() {
    }

    static long certificate(PDFCertificate certificate) {
        return certificate._handle;
    }

    static long extension(PDFCertificateExtension extension) {
        return extension._handle;
    }

    static long reference(PDFSignatureReference reference) {
        return reference._handle;
    }
}
