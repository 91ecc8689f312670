package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFSize;
import com.quiverdocs.pdf.PDFText;
import java.io.File;

/** A page of a file opened on a TestDocument; close destroys the page before its document. */
public final class OpenedPage implements AutoCloseable {
    public final TestDocument document;
    public final TestPage page = new TestPage();

    private OpenedPage(TestDocument document) {
        this.document = document;
    }

    /** The page at the index, or an IllegalStateException naming the failing step. */
    public static OpenedPage open(File file, int index, String updatePath) {
        TestDocument document = new TestDocument(updatePath);
        OpenedPage opened = new OpenedPage(document);
        check("document", document.init(file.getPath(), false, 0, 0), opened);
        check("page count", document.loadPageCount(), opened);
        check("page init", opened.page.init(), opened);
        check("page open", opened.page.open(handleOf(document), index), opened);
        return opened;
    }

    /** The matrix onto a bitmap of the content size at the resolution, as the renderer's tool makes it. */
    public PDFMatrix matrixAt(float dpi) {
        PDFSize size = contentSize();
        PDFMatrix m = new PDFMatrix();
        check("matrix", page.makeTransformMappingContentToRect(m, 0, 0, size.width * dpi / 72, size.height * dpi / 72),
              null);
        return m;
    }

    /** Width and height in whole pixels at the resolution, rounded up as the renderer's tool does. */
    public int[] pixelSize(float dpi) {
        PDFSize size = contentSize();
        double s = dpi / 72.0;
        return new int[] {(int) Math.ceil(size.width * s - 0.001), (int) Math.ceil(size.height * s - 0.001)};
    }

    public PDFSize contentSize() {
        PDFSize size = new PDFSize();
        check("content size", page.getContentSize(size), null);
        return size;
    }

    /** The page's text collected through the matrix, without drawing. */
    public PDFText text(PDFMatrix matrix) {
        PDFText text = new PDFText();
        check("text init", text.init(), null);
        int status = page.loadContent(matrix, null, 0, text, 1);
        if (status != 0) {
            text.destroy();
            throw new IllegalStateException("text: " + status);
        }
        return text;
    }

    /** A peer's native handle, which the API keeps to its own package. */
    public static long handleOf(Object peer) {
        for (Class<?> cls = peer.getClass(); cls != null; cls = cls.getSuperclass()) {
            try {
                java.lang.reflect.Field field = cls.getDeclaredField("_handle");
                field.setAccessible(true);
                return field.getLong(peer);
            } catch (NoSuchFieldException e) {
                // A base class declares it.
            } catch (IllegalAccessException e) {
                throw new IllegalStateException(e);
            }
        }
        throw new IllegalStateException("no _handle in " + peer.getClass());
    }

    @Override
    public void close() {
        page.destroy();
        document.destroy();
    }

    private static void check(String step, int status, OpenedPage opened) {
        if (status == 0)
            return;
        if (opened != null)
            opened.close();
        throw new IllegalStateException(step + ": " + status);
    }
}
