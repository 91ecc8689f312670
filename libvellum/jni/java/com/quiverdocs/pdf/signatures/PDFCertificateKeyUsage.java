package com.quiverdocs.pdf.signatures;

/** The key-usage extension. */
public class PDFCertificateKeyUsage extends PDFCertificateExtension {

    public PDFCertificateKeyUsage(long handle) {
        super(handle);
    }

    public native int getKeyUsagesNative();
}
