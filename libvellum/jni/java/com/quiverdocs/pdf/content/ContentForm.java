package com.quiverdocs.pdf.content;

/** A form XObject as content. */
public class ContentForm extends ContentObject {
    public ContentForm() {
    }

    protected ContentForm(long handle) {
        super(handle);
    }
}
