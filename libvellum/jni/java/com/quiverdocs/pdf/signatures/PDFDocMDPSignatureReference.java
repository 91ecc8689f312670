package com.quiverdocs.pdf.signatures;

/** A DocMDP reference. */
public class PDFDocMDPSignatureReference extends PDFSignatureReference {

    public PDFDocMDPSignatureReference(long handle) {
        super(handle);
    }

    public native int getMDPPermissionsNative();
}
