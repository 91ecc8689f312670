package com.quiverdocs.pdf.signatures;

/** A FieldMDP reference. */
public class PDFFieldMDPSignatureReference extends PDFSignatureReference {

    public PDFFieldMDPSignatureReference(long handle) {
        super(handle);
    }

    public native int getMDPPermissionsNative();
    public native int getFieldLockActionNative();
    public native String[] getLockFields();
}
