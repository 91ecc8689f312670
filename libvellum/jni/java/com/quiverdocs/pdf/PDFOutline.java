package com.quiverdocs.pdf;

/** A document's outline as visible rows. */
public class PDFOutline {
    protected long _handle;

    public native int init(long document);
    public native void destroy();
    public native int count();
    public native Object get(int row);

    /** One row; valid while its outline lives. */
    public static class Item {
        protected long _handle;

        public Item() {
        }

        public native String text();
        public native Object action();
        public native boolean isExpandable();
        public native boolean isExpanded();
        public native void setExpanded(boolean expanded);
        public native int nestingLevel();
    }
}
