package com.quiverdocs.pdf.signatures;

/** The basic-constraints extension. */
public class PDFCertificateBasicConstraints extends PDFCertificateExtension {

    public PDFCertificateBasicConstraints(long handle) {
        super(handle);
    }

    public native boolean isCA();
    public native int getPathLen();
}
