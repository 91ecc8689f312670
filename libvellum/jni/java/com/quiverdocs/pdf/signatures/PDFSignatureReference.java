package com.quiverdocs.pdf.signatures;

/** A signature reference; the subclass tells DocMDP, FieldMDP or UR. */
public class PDFSignatureReference {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFSignatureReference(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFSignatureReference.init: " + status);
    }

    public native int init(long handle);
    public native void destroy();
}
