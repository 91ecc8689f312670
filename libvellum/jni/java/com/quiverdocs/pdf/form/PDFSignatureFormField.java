package com.quiverdocs.pdf.form;

/** A signature field. */
public class PDFSignatureFormField extends PDFFormField {
    public PDFSignatureFormField(long handle) {
        super(handle);
    }

    public native int signNative(long privateKey, long signingInfo, String outputPath, long cancel);
    public native boolean isSigned();
    public native boolean hasSeed();
    public native long getSignatureHandle();
}
