package com.quiverdocs.pdf;

/** A resolved destination: kind, page index, the parameters and which of them are given. */
public class PDFDestination {
    public static final int TOP = 1;
    public static final int BOTTOM = 2;
    public static final int LEFT = 4;
    public static final int RIGHT = 8;
    public static final int ZOOM = 16;

    public final int kind;
    public final int page;
    public final float left;
    public final float top;
    public final float right;
    public final float bottom;
    public final float zoom;
    public final int present;

    public PDFDestination(int kind, int page, float left, float top, float right, float bottom, float zoom,
                          int present) {
        this.kind = kind;
        this.page = page;
        this.left = left;
        this.top = top;
        this.right = right;
        this.bottom = bottom;
        this.zoom = zoom;
        this.present = present;
    }
}
