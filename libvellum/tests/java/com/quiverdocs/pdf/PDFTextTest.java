package com.quiverdocs.pdf;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumLibrary;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import org.junit.Before;
import org.junit.Test;

public class PDFTextTest extends VellumTestCase {
    private static final int INVALID = -999;
    private static final int BUSY = -994;
    /** The tool captures text at 72 dpi: device points from the top-left, as it prints them. */
    private static final float DPI = 72;

    /** Two lines of two and three words. */
    private static final String TWO_LINES = "BT /F1 12 Tf 20 150 Td (Hello world) Tj 0 -40 Td (Second line here) Tj ET";

    private OpenedPage page;
    private PDFText text;

    @Before
    public void openTwoLines() throws Exception {
        page = openPage(fixture("two.pdf", TWO_LINES), null);
        text = collect(page);
    }

    private File fixture(String name, String content) throws Exception {
        return write(name, PdfFixture.onePage("", "", "", content));
    }

    private PDFText collect(OpenedPage opened) {
        PDFText collected = opened.text(opened.matrixAt(DPI));
        open.add(collected::destroy);
        return collected;
    }

    private PDFText emptyText() {
        PDFText empty = new PDFText();
        assertEquals(0, empty.init());
        open.add(empty::destroy);
        return empty;
    }

    private String all() {
        return text.extractText(0, text.length());
    }

    private static String noSpace(String s) {
        return s.replaceAll("\\s+", "");
    }

    private static float[] center(PDFQuadrilateral q) {
        return new float[] {(q.x1 + q.x2 + q.x3 + q.x4) / 4, (q.y1 + q.y2 + q.y3 + q.y4) / 4};
    }

    // ---- the text and its peers ----

    private static String vellumTool() {
        String tool = VellumLibrary.tool();
        assumeTrue("vellum-tool is not built beside the library", tool != null);
        return tool;
    }

    private static String toolOutput(String command, File file, String... arguments) throws Exception {
        List<String> line = new ArrayList<>(Arrays.asList(vellumTool(), command, file.getPath()));
        line.addAll(Arrays.asList(arguments));
        ToolRunner.Result run = ToolRunner.run(line, 120);
        assertEquals(run.stderr, 0, run.exitCode);
        return run.stdoutText();
    }

    private static String format(PDFQuadrilateral q) {
        return String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", q.x1, q.y1, q.x2, q.y2, q.x3, q.y3,
                             q.x4, q.y4);
    }

    @Test
    public void textEqualsTheTool() throws Exception {
        assertEquals(toolOutput("text", new File(tmp.getRoot(), "two.pdf"), "0"), all());
    }

    /** Each hit of the tool's search, as "START LENGTH" and its quadrilaterals, selected here. */
    @Test
    public void selectionsEqualTheToolsSearch() throws Exception {
        File file = new File(tmp.getRoot(), "two.pdf");
        for (String word : new String[] {"e", "dS", "LINE", "o w", "Hello worldSecond line here", "zz"}) {
            String[] lines = toolOutput("search", file, "0", word).split("\n");
            List<String> expected = new ArrayList<>();
            for (String line : lines)
                if (!line.isEmpty())
                    expected.add(line);
            List<String> ours = new ArrayList<>();
            for (int at = text.indexOf(word, 0); at >= 0; at = text.indexOf(word, at + word.length())) {
                ours.add(at + " " + word.length());
                text.setCursor(at, false);
                text.setCursor(at + word.length(), true);
                for (int i = 0; i < text.quadrilaterals(); ++i)
                    ours.add(format((PDFQuadrilateral) text.getQuadrilateral(i)));
            }
            assertEquals(word, expected, ours);
        }
    }

    @Test
    public void textEqualsPdftotextWithoutWhitespace() throws Exception {
        assumeTrue("pdftotext is not installed", ToolRunner.onPath("pdftotext"));
        ToolRunner.Result raw = ToolRunner.run("pdftotext", "-raw", new File(tmp.getRoot(), "two.pdf").getPath(), "-");
        assertEquals(raw.stderr, 0, raw.exitCode);
        assertEquals(noSpace(raw.stdoutText()), noSpace(all()));
        assertTrue(all(), all().contains("Hello world"));
    }

    @Test
    public void corpusPagesAgreeWithTheToolAndPdftotext() throws Exception {
        String shared = System.getenv("SHARED_DIR");
        assumeTrue("SHARED_DIR is not set", shared != null);
        assumeTrue("pdftotext is not installed", ToolRunner.onPath("pdftotext"));
        String[] files = {"001-trivial/minimal-document.pdf", "004-pdflatex-4-pages/pdflatex-4-pages.pdf"};
        int compared = 0;
        for (String name : files) {
            File file = new File(shared, "corpus/pdf-samples/" + name);
            if (!file.isFile())
                continue;
            ToolRunner.Result raw = ToolRunner.run("pdftotext", "-raw", "-f", "1", "-l", "1", file.getPath(), "-");
            assertEquals(raw.stderr, 0, raw.exitCode);
            OpenedPage opened = openPage(file, null);
            PDFText pageText = collect(opened);
            String ours = pageText.extractText(0, pageText.length());
            assertEquals(name, noSpace(raw.stdoutText()), noSpace(ours));
            assertEquals(name, toolOutput("text", file, "0"), ours);
            ++compared;
        }
        assumeTrue("no corpus file found", compared > 0);
    }

    @Test
    public void indexOfFindsWhatASearchOfTheTextFinds() {
        String whole = all().toLowerCase(Locale.ROOT);
        for (String needle : new String[] {"l", "line", "HELLO", "e", "world", "absent"}) {
            List<Integer> ours = new ArrayList<>();
            List<Integer> expected = new ArrayList<>();
            for (int at = text.indexOf(needle, 0); at >= 0; at = text.indexOf(needle, at + 1))
                ours.add(at);
            String lower = needle.toLowerCase(Locale.ROOT);
            for (int at = whole.indexOf(lower); at >= 0; at = whole.indexOf(lower, at + 1))
                expected.add(at);
            assertEquals(needle, expected, ours);
        }
        assertEquals(-1, text.indexOf(null, 0));
        assertEquals(all().indexOf("Hello"), text.indexOf("Hello", -5));
    }

    // ---- the cursor and the selection ----

    @Test
    public void cursorOffsetsFromZeroToTheLength() {
        int length = text.length();
        Object[][] cases = {{0, true}, {length, true}, {length + 1, false}, {-1, false}, {Integer.MAX_VALUE, false}};
        for (Object[] c : cases) {
            int offset = (Integer) c[0];
            text.setCursor(3, false);
            try {
                text.setCursor(offset, false);
                assertTrue("accepted " + offset, (Boolean) c[1]);
                assertEquals(offset, text.getSelectionStart());
            } catch (IndexOutOfBoundsException e) {
                assertFalse("refused " + offset, (Boolean) c[1]);
                assertNull(e.getMessage());
                assertEquals("nothing changes", 3, text.getSelectionStart());
            }
        }
    }

    @Test
    public void extendingSelectsBetweenAnchorAndCursor() {
        text.setCursor(5, false);
        text.setCursor(2, true);
        assertEquals(2, text.getSelectionStart());
        assertEquals(5, text.getSelectionEnd());
        assertEquals(1, text.quadrilaterals());
        // Across the line end: one quadrilateral per line, each on its line.
        int second = text.getLineStart(1);
        text.setCursor(second + 3, true);
        assertEquals(2, text.quadrilaterals());
        for (int i = 0; i < 2; ++i) {
            PDFQuadrilateral q = (PDFQuadrilateral) text.getQuadrilateral(i);
            float[] c = center(q);
            assertEquals("quadrilateral " + i, i, text.getLineIndex(text.getTextOffset(c[0], c[1], false)));
        }
        assertNull(text.getQuadrilateral(2));
        assertNull(text.getQuadrilateral(-1));
    }

    @Test
    public void extractTextBounds() {
        int length = text.length();
        Object[][] cases = {
            {3, 3, ""},
            {4, 3, null},
            {0, Integer.MAX_VALUE, all()},
            {-1, 3, null},
            {length + 1, length + 2, null},
            {length, length, ""},
            {Integer.MAX_VALUE - 1, Integer.MAX_VALUE, null},
            {1, 4, all().substring(1, 4)},
        };
        assertEquals(length, all().length());
        for (Object[] c : cases)
            assertEquals(c[0] + ".." + c[1], c[2], text.extractText((Integer) c[0], (Integer) c[1]));
    }

    // ---- hit tests ----

    @Test
    public void offsetsOfPointsPackTheCount() {
        PDFQuadrilateral line = (PDFQuadrilateral) text.getLineQuadrilateral(1);
        assertNotNull(line);
        float[] c = center(line);
        long plain = text.getOffsetNative(c[0], c[1], true, false);
        long counted = text.getOffsetNative(c[0], c[1], true, true);
        assertTrue("hit: " + plain, plain >= 0);
        assertEquals(1, text.getLineIndex((int) plain));
        assertEquals("the offset in the low half", plain, counted & 0xFFFFFFFFL);
        assertTrue("a count in the high half", (counted >>> 32) <= 1);
        assertEquals("only the exact pass misses", -1, text.getOffsetNative(-500, -500, true, true));
        assertEquals(-1, emptyText().getOffsetNative(c[0], c[1], false, true));
    }

    /** The tool's "BOXES NEAREST" for points on, between and far from the lines. */
    @Test
    public void hitsEqualTheTool() throws Exception {
        File file = new File(tmp.getRoot(), "two.pdf");
        float[][] points = {{30, 47}, {90, 85}, {25, 120}, {500, 500}, {-50, -50}, {21, 50}};
        for (float[] p : points) {
            String x = String.valueOf(p[0]), y = String.valueOf(p[1]);
            String expected = toolOutput("hit", file, "0", x, y).trim();
            long boxes = text.getOffsetNative(p[0], p[1], false, false);
            // Java's false asks the store for the nearest caret.
            int nearest = text.getTextOffset(p[0], p[1], false);
            assertEquals(x + ", " + y, expected, boxes + " " + nearest);
        }
    }

    @Test
    public void textOffsetsWithTheInvertedFlag() {
        // True passes false: only a point inside a line has an offset.
        assertEquals(-1, text.getTextOffset(500, 500, true));
        assertTrue(text.getTextOffset(500, 500, false) >= 0);
        assertEquals(-1, emptyText().getTextOffset(10, 10, true));
        assertEquals(-1, emptyText().getTextOffset(10, 10, false));
        PDFQuadrilateral line = (PDFQuadrilateral) text.getLineQuadrilateral(0);
        float[] c = center(line);
        int offset = text.getTextOffset(c[0], c[1], true);
        assertEquals(0, text.getLineIndex(offset));
    }

    @Test
    public void cursorPointsGoOnlyIntoPoints() {
        text.setCursor(2, false);
        PDFPoint first = new PDFPoint(-7, -7);
        PDFPoint second = new PDFPoint(-7, -7);
        text.getCursorPoints(first, second);
        assertFalse("the caret was written", first.x == -7 && first.y == -7);
        PDFPoint untouched = new PDFPoint(-7, -7);
        text.getCursorPoints(untouched, null);
        assertEquals(-7, untouched.x, 0);
        assertFalse(text.getAltCursorPoints(untouched, null));
        assertEquals(-7, untouched.x, 0);
    }

    // ---- words and lines ----

    @Test
    public void wordsAndLinesOfTwoLines() {
        String whole = all();
        int world = whole.indexOf("world");
        int[] word = {-1, -1};
        assertTrue(text.getWordNative(world + 2, word));
        assertArrayEquals(new int[] {world, 5}, word);
        int[] shortArray = {-1};
        assertFalse(text.getWordNative(world, shortArray));
        assertArrayEquals(new int[] {-1}, shortArray);
        assertFalse(text.getWordNative(world, null));
        assertFalse(text.getWordNative(-1, word));

        assertEquals(5, text.getNextWordBorder(0, true));
        assertEquals(world, text.getNextWordBorder(world + 3, false));
        assertEquals(-3, text.getNextWordBorder(-3, true));

        assertEquals(0, text.getLineStart(0));
        int second = text.getLineStart(1);
        assertEquals(second, text.getLineEnd(0));
        assertTrue(whole.substring(0, second), whole.substring(0, second).startsWith("Hello world"));
        assertTrue(whole.substring(second), whole.substring(second).startsWith("Second line here"));
        assertEquals(text.length(), text.getLineEnd(1));
        assertEquals(-1, text.getLineStart(2));
        assertEquals(-1, text.getLineStart(-1));
        assertEquals(0, text.getLineIndex(0));
        assertEquals(1, text.getLineIndex(second));
        assertEquals(-1, text.getLineIndex(text.length()));
        assertEquals(-1, text.getLineIndex(-1));
        assertNull(text.getLineQuadrilateral(2));
        assertNull(text.getLineQuadrilateral(-1));
    }

    @Test
    public void theLastRenderingReplacesTheText() {
        int first = text.length();
        assertEquals(0, page.page.loadContent(page.matrixAt(DPI), null, 0, text, 1));
        assertEquals(first, text.length());
        assertEquals(0, page.page.loadContent(page.matrixAt(DPI), null, 0, text, 0));
        assertEquals("nothing run, nothing collected", 0, text.length());
    }

    // ---- life ----

    @Test
    public void destroyedTextsAnswerWithoutAStore() {
        PDFText t = new PDFText();
        assertEquals(0, t.init());
        assertEquals(BUSY, t.init());
        t.destroy();
        t.destroy();
        assertEquals(INVALID, t.length());
        assertNull(t.extractText(0, 1));
        assertEquals(INVALID, t.indexOf("a", 0));
        t.setCursor(0, false);
        assertNull(t.getQuadrilateral(0));
        assertFalse(t.getWordNative(0, new int[2]));
        assertEquals(INVALID, t.getLineStart(0));
        assertEquals(INVALID, t.getTextOffset(0, 0, true));
        assertNull(t.getLineQuadrilateral(0));
        assertEquals("a text without a store cannot collect", INVALID,
                     page.page.loadContent(new PDFMatrix(), null, 0, t, 1));
    }

    @Test
    public void emptyTextEdges() {
        PDFText empty = emptyText();
        assertEquals(0, empty.length());
        assertEquals("", empty.extractText(0, 0));
        empty.setCursor(0, false);
        try {
            empty.setCursor(1, false);
            fail("past the end of an empty text");
        } catch (IndexOutOfBoundsException expected) {
            // the standard exception, as for any list
        }
        assertEquals(-1, empty.indexOf("a", 0));
        assertEquals(-1, empty.getLineIndex(0));
    }
}
