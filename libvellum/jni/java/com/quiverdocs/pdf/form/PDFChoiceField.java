package com.quiverdocs.pdf.form;

/** List boxes and combo boxes. */
public class PDFChoiceField extends PDFFormField {
    public PDFChoiceField(long handle) {
        super(handle);
    }

    public native int toggleValueNative(int index);
    public native int selectValueNative(int index);
    public native int selectMultipleValuesNative(int[] indices);
    public native int setEditableValueNative(String value);
    public native String getEditableValue();
    public native String[] getExportValue();
    public native int getOptionsCount();
    public native boolean commitOnSelChange();
}
