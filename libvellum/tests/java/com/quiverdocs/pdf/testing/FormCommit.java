package com.quiverdocs.pdf.testing;

/** Writes a document's changed form fields into its pending update, as a save needs them. */
public final class FormCommit {
    private FormCommit() {
    }

    /** The form's serialization status; -999 without a document or form. */
    public static int commit(TestDocument document) {
        VellumLibrary.loadShim();
        return serialize(document.handle());
    }

    private static native int serialize(long document);
}
