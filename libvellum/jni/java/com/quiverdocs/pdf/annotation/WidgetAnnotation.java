package com.quiverdocs.pdf.annotation;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFRect;
import com.quiverdocs.pdf.actions.PDFAction;
import com.quiverdocs.pdf.form.PDFFormField;

/** The on-page face of a form field. */
public class WidgetAnnotation extends Annotation {
    public WidgetAnnotation() {
    }

    public native PDFFormField getField();
    public native WidgetScrollableContent getScrollableContentNative();
    public native int getFirstSelectedChoice();
    public native int drawBackground(PDFMatrix matrix, int[] pixels, int width);
    public native int reloadFieldValueNative();
    public native boolean isComboBox();
    public native boolean isEditableComboBox();
    public native boolean isPushButton();
    public native boolean isBoxChecked();
    public native int getBgrColor();
    public native int getBorderColor();
    public native int getRotation();
    public native float getFontSize();
    public native void getContentBoxNative(PDFRect rect);
    public native PDFAction getAction();
    public native PDFAction getActionDown();
    public native PDFAction getActionUp();
}
