package com.quiverdocs.pdf.annotation;

import java.io.OutputStream;

/** An embedded file. */
public class FileAttachmentAnnotation extends MarkupAnnotation {
    public FileAttachmentAnnotation() {
    }

    public native String getFileMIMEType();
    public native String getFileName();
    public native int copyAttachedFileNative(OutputStream out);
}
