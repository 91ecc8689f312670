package com.quiverdocs.pdf.form;

/** A document's interactive form. */
public class PDFForm {
    protected long _handle;

    /** Receives the fully qualified names of the terminal fields. */
    public interface FieldNameCollector {
        void addField(String name);
    }

    public native int init(long document);
    public native void destroy();
    public native int getFieldNamesNative(FieldNameCollector collector);
    public native PDFFormField getField(String fullName);
    public native PDFFormField getFieldById(int object, int generation);
    public native PDFFormField firstField();
    public native PDFFormField nextField(PDFFormField current);
    public native PDFSignatureFormField addInvisibleSignatureFieldNative(long page);
}
