package com.quiverdocs.pdf.content;

import java.util.List;

/** A group of content objects. */
public class ContentGroup extends ContentObject {
    public ContentGroup() {
    }

    protected ContentGroup(long handle) {
        super(handle);
    }

    public native int addNative(long child);
    public native int removeNative(long child);
    public native void getChildrenNative(List<ContentObject> out);
}
