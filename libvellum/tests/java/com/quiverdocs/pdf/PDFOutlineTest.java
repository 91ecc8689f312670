package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Test;

public class PDFOutlineTest extends VellumTestCase {
    private static final int INVALID = -999;
    private static final int NOT_FOUND = -998;
    private static final int BUSY = -994;

    /**
     * A (open: A1, A2 (closed: A2a)), B (closed: B1, titled in UTF-16). Visible: A, A1, A2, B.
     */
    private static final String[] NESTED = {
        "<</Type/Outlines/First 7 0 R/Last 10 0 R/Count 4>>",
        "<</Title(A)/Parent 6 0 R/Next 10 0 R/First 8 0 R/Last 9 0 R/Count 2>>",
        "<</Title(A1)/Parent 7 0 R/Next 9 0 R>>",
        "<</Title(A2)/Parent 7 0 R/Prev 8 0 R/First 11 0 R/Last 11 0 R/Count -1>>",
        "<</Title(B)/Parent 6 0 R/Prev 7 0 R/First 12 0 R/Last 12 0 R/Count -1>>",
        "<</Title(A2a)/Parent 9 0 R>>",
        "<</Title<FEFF00E9D83DDD11>/Parent 10 0 R>>",
    };

    /**
     * qpdf's outline as the visible rows, one a line: level, whether it has kids, whether it is
     * open, the title. Children show below an open item only.
     */
    private static final String QPDF_ROWS =
        "import json, sys\n"
        + "def walk(items, level):\n"
        + "    for item in items:\n"
        + "        kids = item.get('kids', [])\n"
        + "        print('%d\\t%d\\t%d\\t%s' % (level, bool(kids), bool(item['open']), item['title']))\n"
        + "        if kids and item['open']:\n"
        + "            walk(kids, level + 1)\n"
        + "walk(json.load(sys.stdin)['outlines'], 0)\n";

    private PDFOutline outline(TestDocument document, int expectedStatus) {
        PDFOutline outline = new PDFOutline();
        open.add(outline::destroy);
        assertEquals(expectedStatus, outline.init(OpenedPage.handleOf(document)));
        return outline;
    }

    private File nested() throws Exception {
        return write("nested.pdf", PdfFixture.onePage("/Outlines 6 0 R", "", "", "", NESTED));
    }

    private static PDFOutline.Item item(PDFOutline outline, int row) {
        Object item = outline.get(row);
        assertNotNull("row " + row, item);
        return (PDFOutline.Item) item;
    }

    /** Our visible rows in qpdf's line form. */
    private static List<String> rows(PDFOutline outline) {
        List<String> rows = new ArrayList<>();
        for (int row = 0; row < outline.count(); ++row) {
            PDFOutline.Item item = item(outline, row);
            boolean kids = item.isExpandable();
            // A leaf has nothing to open: qpdf calls it open, the outline says not expanded.
            boolean expanded = !kids || item.isExpanded();
            rows.add(item.nestingLevel() + "\t" + (kids ? 1 : 0) + "\t" + (expanded ? 1 : 0) + "\t" + item.text());
        }
        return rows;
    }

    /** Null when qpdf cannot read the file (exit 2); its warnings (exit 3) are fine. */
    private List<String> qpdfRows(File file) throws Exception {
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=outlines", file.getPath());
        if (json.exitCode == 2)
            return null;
        assertTrue(json.stderr, json.exitCode == 0 || json.exitCode == 3);
        File jsonFile = tmp.newFile();
        java.nio.file.Files.write(jsonFile.toPath(), json.stdout);
        ToolRunner.Result rows = ToolRunner.run("/usr/bin/python3", "-c",
                                                QPDF_ROWS.replace("sys.stdin", "open(sys.argv[1], encoding='utf-8')"),
                                                jsonFile.getPath());
        assertEquals(rows.stderr, 0, rows.exitCode);
        String text = rows.stdoutText();
        return text.isEmpty() ? new ArrayList<>() : Arrays.asList(text.split("\n"));
    }

    @Test
    public void nestedRowsAgreeWithQpdf() throws Exception {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is missing", new File("/usr/bin/python3").canExecute());
        File file = nested();
        PDFOutline outline = outline(openDocument(file, null), 0);
        assertEquals(4, outline.count());
        assertEquals(qpdfRows(file), rows(outline));
        assertEquals("\u00e9\ud83d\udd11", itemTitled(outline, "B"));
    }

    /** The title of the first child of the top-level item with the title, after expanding it. */
    private static String itemTitled(PDFOutline outline, String title) {
        for (int row = 0; row < outline.count(); ++row) {
            PDFOutline.Item item = item(outline, row);
            if (title.equals(item.text())) {
                item.setExpanded(true);
                String child = item(outline, row + 1).text();
                item.setExpanded(false);
                return child;
            }
        }
        return null;
    }

    @Test
    public void expandingChangesTheRows() throws Exception {
        PDFOutline outline = outline(openDocument(nested(), null), 0);
        PDFOutline.Item a = item(outline, 0);
        PDFOutline.Item a2 = item(outline, 2);
        assertEquals("A2", a2.text());
        assertEquals(1, a2.nestingLevel());
        assertTrue(a2.isExpandable());
        assertFalse(a2.isExpanded());
        a2.setExpanded(true);
        assertEquals(5, outline.count());
        assertEquals("A2a", item(outline, 3).text());
        assertEquals(2, item(outline, 3).nestingLevel());
        assertFalse(item(outline, 3).isExpandable());
        a.setExpanded(false);
        assertEquals("the subtree hides with its top", 2, outline.count());
        assertEquals("B", item(outline, 1).text());
        a.setExpanded(true);
        assertEquals("A2 stays open inside", 5, outline.count());
        item(outline, 4).setExpanded(true);
        assertEquals(6, outline.count());
        assertEquals(0, item(outline, 4).nestingLevel());
    }

    @Test
    public void rowsPastTheEndHaveNoHandle() throws Exception {
        PDFOutline outline = outline(openDocument(nested(), null), 0);
        for (int row : new int[] {outline.count(), -1, Integer.MAX_VALUE}) {
            PDFOutline.Item none = item(outline, row);
            assertEquals(0, OpenedPage.handleOf(none));
            assertNull(none.text());
            assertFalse(none.isExpandable());
            assertFalse(none.isExpanded());
            none.setExpanded(true);
            assertEquals(0, none.nestingLevel());
        }
        assertEquals("nothing expanded", 4, outline.count());
    }

    @Test
    public void documentWithoutOutline() throws Exception {
        File file = write("plain.pdf", PdfFixture.pages(1));
        PDFOutline outline = outline(openDocument(file, null), NOT_FOUND);
        assertEquals(0, outline.count());
        assertEquals(0, OpenedPage.handleOf(item(outline, 0)));
    }

    @Test
    public void lifeOfAnOutline() throws Exception {
        TestDocument document = openDocument(nested(), null);
        PDFOutline outline = new PDFOutline();
        assertEquals(INVALID, outline.init(0));
        assertEquals("the outline object stays", BUSY, outline.init(OpenedPage.handleOf(document)));
        outline.destroy();
        outline.destroy();
        assertEquals(INVALID, outline.count());
        assertNull(outline.get(0));
        assertEquals(0, outline.init(OpenedPage.handleOf(document)));
        assertEquals(BUSY, outline.init(OpenedPage.handleOf(document)));
        assertEquals(4, outline.count());
        outline.destroy();
    }

    @Test
    public void corpusOutlinesAgreeWithQpdf() throws Exception {
        String shared = System.getenv("SHARED_DIR");
        assumeTrue("SHARED_DIR is not set", shared != null);
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is missing", new File("/usr/bin/python3").canExecute());
        File[] folders = new File(shared, "corpus/pdf-samples").listFiles(File::isDirectory);
        assumeTrue("the corpus is missing", folders != null);
        int compared = 0;
        for (File folder : folders) {
            File[] pdfs = folder.listFiles((dir, name) -> name.endsWith(".pdf"));
            for (File pdf : pdfs == null ? new File[0] : pdfs) {
                List<String> expected = qpdfRows(pdf);
                if (expected == null || expected.isEmpty())
                    continue;
                TestDocument document = new TestDocument(null);
                open.add(document::destroy);
                if (document.init(pdf.getPath(), false, 0, 0) != 0 || document.requiresPassword())
                    continue;
                PDFOutline outline = outline(document, 0);
                assertEquals(pdf.getName(), expected, rows(outline));
                ++compared;
            }
        }
        assumeTrue("no corpus file has an outline", compared > 0);
    }
}
