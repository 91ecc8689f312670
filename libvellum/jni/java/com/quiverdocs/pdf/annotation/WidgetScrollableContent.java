package com.quiverdocs.pdf.annotation;

/** The scrolling view of a text or choice widget's content; borrowed from its widget. */
public class WidgetScrollableContent {
    protected long _handle;
    private final WidgetAnnotation _widget;

    public WidgetScrollableContent(WidgetAnnotation widget) {
        _widget = widget;
    }

    public WidgetAnnotation getWidget() {
        return _widget;
    }

    public native float getVisibleWidth();
    public native float getVisibleHeight();
    public native void setVisibleWidth(float width);
    public native void setVisibleHeight(float height);
    public native float getContentWidth();
    public native float getContentHeight();
    public native float getScrollX();
    public native float getScrollY();
    public native void setScrollX(float x);
    public native void setScrollY(float y);
    public native int showChoiceOption(int option);
    public native int showFirstSelectedChoice();
}
