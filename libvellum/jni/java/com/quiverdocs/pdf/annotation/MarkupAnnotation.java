package com.quiverdocs.pdf.annotation;

/** An annotation with an author, an opacity and a popup. */
public class MarkupAnnotation extends Annotation {
    public MarkupAnnotation() {
    }

    public native void setOpacity(int opacity);
    public native int getOpacity();
    public native String getTitle();
    public native int setTitleNative(String title);
}
