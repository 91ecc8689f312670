package com.quiverdocs.pdf.signatures;

/** A usage-rights reference. */
public class PDFURSignatureReference extends PDFSignatureReference {

    public PDFURSignatureReference(long handle) {
        super(handle);
    }
}
