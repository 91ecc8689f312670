package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.annotation.WidgetAnnotation;

/** A widget's scrolling view as the engine draws it for its own callers, without the page native. */
public final class ScrollableReference {
    private ScrollableReference() {
    }

    /** The view of the widget on the page, drawn at (x, y) over the background into width x height pixels. */
    public static int[] draw(OpenedPage opened, WidgetAnnotation widget, PDFMatrix m, int width, int height, float x,
                             float y, int background) {
        VellumLibrary.loadShim();
        int[] pixels = new int[width * height];
        float[] matrix = {m.a, m.b, m.c, m.d, m.e, m.f};
        int status = draw(OpenedPage.handleOf(opened.page), OpenedPage.handleOf(widget), matrix, pixels, width, x, y,
                          background);
        if (status != 0)
            throw new IllegalStateException("reference drawing: " + status);
        return pixels;
    }

    private static native int draw(long page, long widget, float[] matrix, int[] pixels, int width, float x, float y,
                                   int background);
}
