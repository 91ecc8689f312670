package com.quiverdocs.pdf.annotation;

import com.quiverdocs.pdf.actions.PDFAction;

/** A link; its action belongs to the annotation. */
public class LinkAnnotation extends Annotation {
    public LinkAnnotation() {
    }

    public native PDFAction getAction();
}
