package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;

import com.quiverdocs.pdf.testing.PdfErrors;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

public class PDFPrivateDataTest extends VellumTestCase {
    private TestDocument document;
    private final PDFPrivateData data = new PDFPrivateData();

    @Before
    public void open() throws Exception {
        File file = write("a.pdf", PdfFixture.pages(1));
        document = openDocument(file, new File(tmp.getRoot(), "update.cache").getPath());
    }

    /** Before the document goes. */
    @After
    public void destroy() {
        data.destroy();
    }

    @Test
    public void valuesAndTheirErrors() {
        long live = document.getPrivateDataNative();
        assertNotEquals(0, live);
        data.putInt(live, "count", 42);
        data.putObjId(live, "page", 12, 3);
        assertEquals(42, data.getInt(live, "count"));
        PDFObjectIdentifier id = (PDFObjectIdentifier) data.getObjId(live, "page");
        assertEquals(12, id.object);
        assertEquals(3, id.generation);
        assertEquals(-998, PdfErrors.codeOf(() -> data.getInt(live, "missing")));
        assertEquals(-998, PdfErrors.codeOf(() -> data.getObjId(live, "missing")));
        assertEquals(-996, PdfErrors.codeOf(() -> data.getInt(live, "page")));
        assertEquals(-996, PdfErrors.codeOf(() -> data.getObjId(live, "count")));
        data.clearNative(live);
        assertEquals(-998, PdfErrors.codeOf(() -> data.getInt(live, "count")));
    }

    @Test
    public void detachedCopyIsIndependent() {
        long live = document.getPrivateDataNative();
        data.putInt(live, "n", 1);
        assertEquals(0, data.detachNative(live));
        assertEquals(-994, data.detachNative(live));
        data.putInt(live, "n", 2);
        assertEquals(1, data.getInt(data._handle, "n"));
        assertEquals(2, data.getInt(live, "n"));
    }

    @Test
    public void undoAndRedoRestoreTheValues() {
        // Each value with an edit, recorded by a push.
        for (int value = 1; value <= 2; ++value) {
            data.putInt(document.getPrivateDataNative(), "n", value);
            assertEquals(0, document.insertPageNative(0, 0, 0, 100, 100));
            assertEquals(0, document.pushStateNative());
        }
        assertEquals(2, data.getInt(document.getPrivateDataNative(), "n"));
        assertEquals(0, document.undoNative());
        assertEquals(1, data.getInt(document.getPrivateDataNative(), "n"));
        assertEquals(0, document.redoNative());
        assertEquals(2, data.getInt(document.getPrivateDataNative(), "n"));
    }
}
