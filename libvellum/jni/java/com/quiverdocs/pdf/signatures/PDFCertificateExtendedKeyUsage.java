package com.quiverdocs.pdf.signatures;

/** The extended-key-usage extension. */
public class PDFCertificateExtendedKeyUsage extends PDFCertificateExtension {

    public PDFCertificateExtendedKeyUsage(long handle) {
        super(handle);
    }

    public native int getXKeyUsagesNative();
    public native int getNumUnknownXKeyUsages();
    public native String getUnknownXKeyUsage(int index);
}
