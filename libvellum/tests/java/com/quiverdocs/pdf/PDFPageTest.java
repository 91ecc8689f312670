package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.annotation.PolygonAnnotation;
import com.quiverdocs.pdf.annotation.PopoutAnnotation;
import com.quiverdocs.pdf.annotation.SquareAnnotation;
import com.quiverdocs.pdf.annotation.TextAnnotation;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.PpmWriter;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.TestPage;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumLibrary;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;

public class PDFPageTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int NOT_FOUND = -998;
    private static final int UNSUPPORTED = -997;
    private static final int WRONG_TYPE = -996;
    private static final int BUSY = -994;
    private static final int LOCKED = -993;
    private static final int NOT_IMPLEMENTED = -989;
    private static final int SENTINEL = 0x12345678;

    private static final String CONTENT = "0 0.5 0 rg 10 10 60 40 re f BT /F1 14 Tf 20 150 Td (Page text) Tj ET";
    /** A square with a blue appearance (object 6) and a text note without one (object 7). */
    private static final String ANNOTATED_PAGE = "/Annots[6 0 R 7 0 R]";
    private static final String[] ANNOTATIONS = {
        "<</Type/Annot/Subtype/Square/Rect[100 20 180 80]/AP<</N 8 0 R>>>>",
        "<</Type/Annot/Subtype/Text/Rect[20 60 40 80]>>",
        PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 80 60]", "0 0 1 rg 0 0 80 60 re f"),
    };

    private File fixture(String name, String pageEntries, String resources, String content, String... extras)
        throws Exception {
        return write(name, PdfFixture.onePage("", pageEntries, resources, content, extras));
    }

    private File annotated() throws Exception {
        return fixture("annotated.pdf", ANNOTATED_PAGE, "", CONTENT, ANNOTATIONS);
    }

    private static void assumeTools(String... tools) {
        for (String tool : tools)
            assumeTrue(tool + " is not installed", ToolRunner.onPath(tool));
    }

    /** The page at 150 dpi onto a bitmap of the renderer tool's size, with the flags. */
    private static int[] render(OpenedPage opened, int flags, int[] status) {
        int[] size = opened.pixelSize(150);
        int[] pixels = new int[size[0] * size[1]];
        Arrays.fill(pixels, SENTINEL);
        status[0] = opened.page.loadContent(opened.matrixAt(150), pixels, size[0], null, flags);
        return pixels;
    }

    private Ppm ours(OpenedPage opened, int flags) throws Exception {
        int[] status = {1};
        int[] pixels = render(opened, flags, status);
        assertEquals(OK, status[0]);
        int[] size = opened.pixelSize(150);
        return Ppm.parse(PpmWriter.encode(pixels, size[0], size[1]));
    }

    private Ppm tool(File file, String... options) throws Exception {
        File out = new File(tmp.getRoot(), file.getName() + ".tool.ppm");
        List<String> command = new ArrayList<>(Arrays.asList(vellumTool(), "render", file.getPath(), "0",
                                                             out.getPath(), "--dpi", "150"));
        command.addAll(Arrays.asList(options));
        ToolRunner.Result run = ToolRunner.run(command, 120);
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    private Ppm mutool(File file, int dpi) throws Exception {
        File out = new File(tmp.getRoot(), file.getName() + ".mutool.ppm");
        ToolRunner.Result run = ToolRunner.run("mutool", "draw", "-q", "-r", String.valueOf(dpi), "-o", out.getPath(),
                                               file.getPath(), "1");
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    /** The tool beside the library of this build. */
    private static String vellumTool() {
        String tool = VellumLibrary.tool();
        assumeTrue("vellum-tool is not built beside the library", tool != null);
        return tool;
    }

    // ---- life ----

    @Test
    public void nativesOfADestroyedPage() throws Exception {
        OpenedPage opened = openPage(annotated());
        TestPage page = new TestPage();
        assertEquals(OK, page.init());
        assertEquals(BUSY, page.init());
        assertEquals(OK, page.open(OpenedPage.handleOf(opened.document), 0));
        page.destroy();
        page.destroy();
        assertEquals(INVALID, page.open(OpenedPage.handleOf(opened.document), 0));
        assertEquals(INVALID, page.close());
        assertEquals(INVALID, page.cropBox(new PDFPoint(), new PDFPoint()));
        assertEquals(INVALID, page.getRotation());
        assertEquals(INVALID, page.getUserUnit(), 0);
        assertEquals(INVALID, page.getContentSize(new PDFSize()));
        assertEquals(INVALID, page.getAnnotationsCount());
        assertNull(page.getAnnotation(0));
        assertNull(page.getAnnotationByIdNative(6, 0));
        assertEquals(INVALID, page.loadContent(new PDFMatrix(), new int[4], 2, null, 7));
        assertEquals(INVALID, page.export(opened.document, 1, 72));
        assertEquals(INVALID, page.serializeNative());
    }

    @Test
    public void openingAndReopening() throws Exception {
        OpenedPage opened = openPage(annotated());
        long document = OpenedPage.handleOf(opened.document);
        TestPage page = new TestPage();
        assertEquals(OK, page.init());
        open.add(page::destroy);
        assertEquals(INVALID, page.open(0, 0));
        assertEquals(NOT_FOUND, page.open(document, 1));
        assertEquals(OK, page.open(document, 0));
        assertEquals(BUSY, page.open(document, 0));
        assertEquals(OK, page.close());
        assertEquals(OK, page.open(document, 0));
        assertEquals(2, page.getAnnotationsCount());
        assertEquals(OK, page.serializeNative());
        assertEquals(OK, page.reloadNative());
        assertEquals(2, page.getAnnotationsCount());
    }

    // ---- geometry ----

    /** Another class with the fields of a point. */
    public static class Corner {
        public float x = -1;
        public float y = -1;
    }

    @Test
    public void geometryOfBoxesRotationsAndUserUnits() throws Exception {
        // page entries, crop box, rotation, user unit
        Object[][] cases = {
            {"", new float[] {0, 0, 200, 200}, 0, 1f},
            {"/CropBox[10 20 110 170]", new float[] {10, 20, 110, 170}, 0, 1f},
            {"/CropBox[10 20 110 170]/Rotate 90", new float[] {10, 20, 110, 170}, 90, 1f},
            {"/Rotate 270/UserUnit 2", new float[] {0, 0, 200, 200}, 270, 2f},
            {"/CropBox[0 0 50 100]/Rotate -90/UserUnit 0.5", new float[] {0, 0, 50, 100}, 270, 0.5f},
        };
        int n = 0;
        for (Object[] c : cases) {
            String entries = (String) c[0];
            float[] box = (float[]) c[1];
            int rotation = (Integer) c[2];
            float unit = (Float) c[3];
            File file = fixture("geometry" + ++n + ".pdf", entries, "", CONTENT);
            OpenedPage opened = openPage(file);
            PDFPoint lowerLeft = new PDFPoint();
            Corner upperRight = new Corner();
            assertEquals(entries, OK, opened.page.cropBox(lowerLeft, upperRight));
            assertEquals(entries, box[0], lowerLeft.x, 1e-4);
            assertEquals(entries, box[1], lowerLeft.y, 1e-4);
            assertEquals(entries, box[2], upperRight.x, 1e-4);
            assertEquals(entries, box[3], upperRight.y, 1e-4);
            assertEquals(entries, rotation, opened.page.getRotation());
            assertEquals(entries, unit, opened.page.getUserUnit(), 1e-6);
            PDFSize size = opened.contentSize();
            boolean turned = rotation % 180 != 0;
            float w = (box[2] - box[0]) * unit, h = (box[3] - box[1]) * unit;
            assertEquals(entries, turned ? h : w, size.width, 1e-3);
            assertEquals(entries, turned ? w : h, size.height, 1e-3);
            assertEquals(entries, INVALID, opened.page.cropBox(null, upperRight));
            assertEquals(entries, INVALID, opened.page.getContentSize(null));
            expectCornersOnTheRectangle(opened, box, entries);
            expectToolPages(file, box, rotation);
        }
    }

    private static void expectCornersOnTheRectangle(OpenedPage opened, float[] box, String entries) {
        PDFMatrix m = new PDFMatrix();
        assertEquals(INVALID, opened.page.makeTransformMappingContentToRect(null, 5, 7, 300, 200));
        assertEquals(OK, opened.page.makeTransformMappingContentToRect(m, 5, 7, 300, 200));
        float[][] expected = {{5, 7}, {305, 7}, {5, 207}, {305, 207}};
        float[][] corners = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
        for (float[] corner : corners) {
            float x = m.a * corner[0] + m.c * corner[1] + m.e;
            float y = m.b * corner[0] + m.d * corner[1] + m.f;
            boolean found = false;
            for (float[] e : expected)
                found |= Math.abs(e[0] - x) < 1e-2 && Math.abs(e[1] - y) < 1e-2;
            assertTrue(entries + ": corner " + x + ", " + y, found);
        }
    }

    private static void expectToolPages(File file, float[] box, int rotation) throws Exception {
        ToolRunner.Result run = ToolRunner.run(vellumTool(), "pages", file.getPath());
        assertEquals(run.stderr, 0, run.exitCode);
        String[] words = run.stdoutText().trim().split("\\s+");
        int crop = Arrays.asList(words).indexOf("cropbox");
        for (int i = 0; i < 4; ++i)
            assertEquals(run.stdoutText(), box[i], Float.parseFloat(words[crop + 1 + i]), 1e-3);
        assertEquals(run.stdoutText(), rotation, Integer.parseInt(words[Arrays.asList(words).indexOf("rotate") + 1]));
    }

    // ---- rendering ----

    @Test
    public void renderingEqualsTheToolAndLooksLikeMutool() throws Exception {
        assumeTools("mutool");
        // A plain page, and one with a stored square appearance (a note without one would get
        // mutool's own icon).
        File[] files = {fixture("plain.pdf", "/CropBox[0 0 180 190]", "", CONTENT),
                        fixture("square.pdf", "/Annots[6 0 R]", "", CONTENT, ANNOTATIONS)};
        for (File file : files) {
            OpenedPage opened = openPage(file);
            Ppm ours = ours(opened, 7);
            assertTrue(file.getName() + ": something was drawn", ours.inked() > 1000);
            // Both composite over white; the two roundings may differ by one.
            assertTrue(file.getName() + " against the tool", ours.maxDifference(tool(file)) <= 1);
            assertTrue(file.getName() + " against mutool", ours.shareDifferingBy(mutool(file, 150), 64) < 0.01);
        }
    }

    @Test
    public void flagsChooseWhatIsDrawn() throws Exception {
        File file = annotated();
        OpenedPage opened = openPage(file);
        int[] status = {1};
        int[] cleared = render(opened, 4, status);
        assertEquals(OK, status[0]);
        for (int p : cleared)
            assertEquals(0, p);

        // The square's appearance is blue at (140, 50); the content's rectangle green at (40, 30).
        int[] size = opened.pixelSize(150);
        int square = pixelAt(140, 50, size), rectangle = pixelAt(40, 30, size);
        int[] content = render(opened, 1, status);
        assertEquals(OK, status[0]);
        assertEquals("annotations not drawn", SENTINEL, content[square]);
        assertPixelNear(0xFF008000, content[rectangle], 2);
        opened.page.warnings.clear();
        int[] annotations = render(opened, 2, status);
        assertEquals(OK, status[0]);
        assertEquals("content not drawn", SENTINEL, annotations[rectangle]);
        assertEquals("the square's stored appearance", 0xFF0000FF, annotations[square]);
        assertFalse("nothing left undrawn: " + opened.page.warnings, opened.page.warnings.contains(NOT_IMPLEMENTED));
        int[] both = render(opened, 7, status);
        assertEquals(OK, status[0]);
        assertEquals(0xFF0000FF, both[square]);
        assertEquals(content[rectangle], both[rectangle]);
        assertEquals("cleared where nothing is drawn", 0, both[pixelAt(190, 190, size)]);
    }

    private static int pixelAt(float x, float y, int[] size) {
        int column = (int) (x * 150 / 72), row = size[1] - 1 - (int) (y * 150 / 72);
        return row * size[0] + column;
    }

    /** Each channel within the tolerance. */
    private static void assertPixelNear(int expected, int actual, int tolerance) {
        for (int shift = 0; shift < 32; shift += 8) {
            int e = (expected >>> shift) & 0xFF, a = (actual >>> shift) & 0xFF;
            assertTrue(String.format("%08x against %08x", actual, expected), Math.abs(e - a) <= tolerance);
        }
    }

    @Test
    public void bitmapsOfWholeRowsOnly() throws Exception {
        OpenedPage opened = openPage(fixture("black.pdf", "", "", "0 g 0 0 200 200 re f"));
        PDFMatrix m = new PDFMatrix(0.15f, 0, 0, -0.15f, 0, 30);
        int[] pixels = new int[100];
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, opened.page.loadContent(m, pixels, 30, null, 7));
        for (int i = 0; i < 90; ++i)
            assertEquals("pixel " + i, 0xFF000000, pixels[i]);
        for (int i = 90; i < 100; ++i)
            assertEquals("pixel " + i, SENTINEL, pixels[i]);
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, opened.page.loadContent(m, pixels, 30, null, 4));
        for (int i = 0; i < 100; ++i)
            assertEquals("pixel " + i, i < 90 ? 0 : SENTINEL, pixels[i]);

        // width, length: what is refused before anything is drawn
        int[][] refused = {{0, 100}, {-5, 100}, {30, 29}, {30, 0}};
        for (int[] c : refused) {
            int[] some = new int[c[1]];
            Arrays.fill(some, SENTINEL);
            assertEquals(c[0] + " by " + c[1], WRONG_TYPE, opened.page.loadContent(m, some, c[0], null, 7));
            for (int p : some)
                assertEquals(SENTINEL, p);
        }
        assertEquals(INVALID, opened.page.loadContent(null, pixels, 30, null, 7));
    }

    @Test
    public void textOnlyWithoutPixels() throws Exception {
        OpenedPage opened = openPage(annotated());
        PDFText text = new PDFText();
        assertEquals(OK, text.init());
        open.add(text::destroy);
        assertEquals(OK, opened.page.loadContent(opened.matrixAt(72), null, 0, text, 1));
        assertEquals("Page text", text.extractText(0, text.length()));
        assertEquals(OK, opened.page.loadContent(opened.matrixAt(72), null, -3, null, 1));
    }

    @Test
    public void warningsAreJavasToDecide() throws Exception {
        String mesh = "<</ShadingType 4/ColorSpace/DeviceRGB/BitsPerCoordinate 8/BitsPerComponent 8/BitsPerFlag 8"
                      + "/Decode[0 200 0 200 0 1 0 1 0 1]>>";
        File file = fixture("mesh.pdf", "", "/Shading<</S1 6 0 R>>", "0 g 10 10 50 50 re f /S1 sh",
                            PdfFixture.stream(mesh.substring(2, mesh.length() - 2), "\0\0\0\0\0\0"));
        OpenedPage opened = openPage(file);
        int[] status = {1};
        opened.page.answer = TestPage.Answer.GO_ON;
        render(opened, 7, status);
        assertEquals(OK, status[0]);
        assertTrue("warned: " + opened.page.warnings, opened.page.warnings.contains(NOT_IMPLEMENTED));
        opened.page.answer = TestPage.Answer.STOP;
        render(opened, 7, status);
        assertEquals(NOT_IMPLEMENTED, status[0]);
        opened.page.answer = TestPage.Answer.THROW;
        opened.page.warnings.clear();
        try {
            render(opened, 7, status);
            fail("the exception of onWarning reaches Java");
        } catch (IllegalStateException e) {
            assertEquals("onWarning -989", e.getMessage());
        }
        assertEquals("asked once, then stopped", 1, opened.page.warnings.size());
        opened.page.answer = TestPage.Answer.GO_ON;
        render(opened, 7, status);
        assertEquals("the page renders again", OK, status[0]);
    }

    // ---- annotations ----

    @Test
    public void annotationListAndPeers() throws Exception {
        assumeTools("qpdf");
        File file = annotated();
        ToolRunner.Result page = ToolRunner.run("qpdf", "--show-object=4", file.getPath());
        assertEquals(page.stderr, 0, page.exitCode);
        String annotsArray = page.stdoutText().split("/Annots")[1].split("\\]")[0];
        int annots = annotsArray.split("\\d+ \\d+ R", -1).length - 1;
        OpenedPage opened = openPage(file);
        assertEquals(annots, opened.page.getAnnotationsCount());
        assertTrue(opened.page.getAnnotation(0) instanceof SquareAnnotation);
        assertTrue(opened.page.getAnnotation(1) instanceof TextAnnotation);
        assertNull(opened.page.getAnnotation(2));
        assertNull(opened.page.getAnnotation(-1));
        assertNull(opened.page.getAnnotation(Integer.MIN_VALUE));
        assertTrue(opened.page.getAnnotationByIdNative(7, 0) instanceof TextAnnotation);
        assertTrue(opened.page.getAnnotationByIdNative(6, 0) instanceof SquareAnnotation);
        assertNull(opened.page.getAnnotationByIdNative(6, 1));
        assertNull(opened.page.getAnnotationByIdNative(99, 0));
        assertNull(opened.page.getAnnotationByIdNative(0, 0));
    }

    @Test
    public void addedAnnotationsAreSaved() throws Exception {
        assumeTools("qpdf");
        OpenedPage opened = openPage(annotated());
        TraceLog log = TraceLog.start();
        // the classes the engine makes new, with their subtypes
        Object[][] rows = {{PopoutAnnotation.class, "Popup"}};
        List<String> expected = new ArrayList<>(Arrays.asList("Square", "Text"));
        for (Object[] row : rows) {
            Class<?> type = (Class<?>) row[0];
            int[] status = {1, 7};
            Object peer = opened.page.addAnnotation(type, 150, 190, 110, 120, status);
            assertNotNull(type.getName(), peer);
            assertEquals(type, peer.getClass());
            assertEquals(OK, status[0]);
            assertEquals("only element 0 is written", 7, status[1]);
            expected.add((String) row[1]);
            assertEquals(expected.size(), opened.page.getAnnotationsCount());
            assertEquals("the list's entry", OpenedPage.handleOf(peer),
                         OpenedPage.handleOf(opened.page.getAnnotation(expected.size() - 1)));
        }
        assertFalse(log.anyStartsWith("AddAnnotation failed"));
        assertEquals(expected, subtypesByQpdf(saved(opened, "added.pdf")));
    }

    /** The page's own peer of the annotation with that object number (peers of one annotation share its handle). */
    private static long handleOfObject(OpenedPage opened, int number) {
        Object peer = opened.page.getAnnotationByIdNative(number, 0);
        assertNotNull("annotation " + number, peer);
        return OpenedPage.handleOf(peer);
    }

    @Test
    public void annotationsByPoint() throws Exception {
        // 6 the square, 7 the note, 9 a square over the first one's corner, 10 hidden, 11 a popup
        File file = fixture("points.pdf", "/Annots[6 0 R 7 0 R 9 0 R 10 0 R 11 0 R]", "", CONTENT,
                            ANNOTATIONS[0], ANNOTATIONS[1], ANNOTATIONS[2],
                            "<</Type/Annot/Subtype/Square/Rect[150 50 190 90]>>",
                            "<</Type/Annot/Subtype/Square/Rect[20 120 60 160]/F 2>>",
                            "<</Type/Annot/Subtype/Popup/Rect[60 120 100 160]>>");
        OpenedPage opened = openPage(file);
        // x, y, the expected object (0: none)
        float[][] cases = {{140, 50, 6}, {100, 20, 6}, {180, 80, 9}, {160, 60, 9}, {185, 85, 9}, {30, 70, 7},
                           {40, 140, 0}, {80, 140, 0}, {5, 5, 0}, {99.5f, 50, 0}};
        for (float[] c : cases) {
            Object found = opened.page.getAnnotationByPt(c[0], c[1], 2, 0);
            String at = c[0] + ", " + c[1];
            if (c[2] == 0) {
                assertNull(at, found);
                continue;
            }
            assertNotNull(at, found);
            assertEquals(at, handleOfObject(opened, (int) c[2]), OpenedPage.handleOf(found));
        }
    }

    @Test
    public void aLockedAnnotationIsSkipped() throws Exception {
        File file = annotated();
        OpenedPage opened = openPage(file);
        int[] size = opened.pixelSize(150);
        int square = pixelAt(140, 50, size);
        Object peer = opened.page.getAnnotation(0);
        int[] status = {1};
        assertEquals(OK, opened.page.lockAnnotation(peer));
        int[] locked = render(opened, 2, status);
        assertEquals(OK, status[0]);
        assertEquals("the edited square is not drawn", SENTINEL, locked[square]);
        assertEquals(0, render(opened, 7, status)[square]);
        assertEquals(OK, opened.page.unlockAnnotation(peer));
        assertEquals(0xFF0000FF, render(opened, 2, status)[square]);

        // The same annotation seen through another document's page peer is ours by its number.
        OpenedPage other = openPage(file);
        assertEquals(OK, opened.page.lockAnnotation(other.page.getAnnotation(0)));
        assertEquals(SENTINEL, render(opened, 2, status)[square]);
        assertEquals("the other page still draws it", 0xFF0000FF, render(other, 2, status)[square]);
        assertEquals(OK, opened.page.unlockAnnotation(peer));
        assertEquals(0xFF0000FF, render(opened, 2, status)[square]);

        OpenedPage stranger = openPage(fixture("stranger.pdf", "/Annots[9 0 R]", "", CONTENT, "<<>>", "<<>>", "<<>>",
                                               "<</Type/Annot/Subtype/Square/Rect[0 0 10 10]>>"));
        Object foreign = stranger.page.getAnnotation(0);
        Object[] refused = {foreign, "a string", null, new PDFPoint()};
        int[] expected = {NOT_FOUND, WRONG_TYPE, WRONG_TYPE, WRONG_TYPE};
        for (int i = 0; i < refused.length; ++i) {
            assertEquals(String.valueOf(refused[i]), expected[i], opened.page.lockAnnotation(refused[i]));
            assertEquals(String.valueOf(refused[i]), expected[i], opened.page.unlockAnnotation(refused[i]));
        }
        assertEquals(0xFF0000FF, render(opened, 2, status)[square]);
    }

    @Test
    public void addingWhatCannotBeMade() throws Exception {
        OpenedPage opened = openPage(annotated());
        TraceLog log = TraceLog.start();
        // class, status: no peer class, none at all, and a type the engine never makes new
        Object[][] cases = {{String.class, WRONG_TYPE}, {null, WRONG_TYPE},
                            {com.quiverdocs.pdf.annotation.Annotation.class, WRONG_TYPE},
                            {PolygonAnnotation.class, UNSUPPORTED}};
        for (Object[] c : cases) {
            Class<?> type = (Class<?>) c[0];
            int[] status = {1};
            log.mark();
            assertNull(String.valueOf(type), opened.page.addAnnotation(type, 10, 10, 50, 50, status));
            assertEquals(String.valueOf(type), c[1], status[0]);
            assertEquals(String.valueOf(type), 1, log.count("AddAnnotation failed " + c[1]));
            // Without room for the status nothing is written and nothing is thrown.
            assertNull(opened.page.addAnnotation(type, 10, 10, 50, 50, null));
            assertNull(opened.page.addAnnotation(type, 10, 10, 50, 50, new int[0]));
        }
        assertEquals(2, opened.page.getAnnotationsCount());
        TestPage closed = new TestPage();
        int[] status = {1};
        assertNull(closed.addAnnotation(SquareAnnotation.class, 0, 0, 1, 1, status));
        assertEquals(INVALID, status[0]);
    }

    private static String qpdfObject(File file, String number) throws Exception {
        ToolRunner.Result shown = ToolRunner.run("qpdf", "--show-object=" + number, file.getPath());
        assertEquals(shown.stderr, 0, shown.exitCode);
        return shown.stdoutText();
    }

    /** The /Subtype of each annotation of the page (object 4), as qpdf reads them, in /Annots order. */
    private static List<String> subtypesByQpdf(File file) throws Exception {
        String page = qpdfObject(file, "4");
        Matcher list = Pattern.compile("/Annots\\s*(\\[[^\\]]*\\]|(\\d+) 0 R)").matcher(page);
        assertTrue(page, list.find());
        String annots = list.group(2) != null ? qpdfObject(file, list.group(2)) : list.group(1);
        Matcher each = Pattern.compile("(\\d+) 0 R").matcher(annots);
        List<String> subtypes = new ArrayList<>();
        while (each.find()) {
            String annotation = qpdfObject(file, each.group(1));
            Matcher subtype = Pattern.compile("/Subtype\\s*/(\\w+)").matcher(annotation);
            assertTrue(annotation, subtype.find());
            subtypes.add(subtype.group(1));
        }
        return subtypes;
    }

    private File saved(OpenedPage opened, String name) throws Exception {
        assertEquals(OK, opened.page.serializeNative());
        File out = new File(tmp.getRoot(), name);
        assertEquals(OK, opened.document.saveToPath(out.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", out.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        return out;
    }

    @Test
    public void removingAnnotations() throws Exception {
        assumeTools("qpdf");
        // 6 the square, 7 the note, 9 a locked square
        File file = fixture("removing.pdf", "/Annots[6 0 R 7 0 R 9 0 R]", "", CONTENT, ANNOTATIONS[0], ANNOTATIONS[1],
                            ANNOTATIONS[2], "<</Type/Annot/Subtype/Square/Rect[10 150 50 190]/F 128>>");
        assertEquals(Arrays.asList("Square", "Text", "Square"), subtypesByQpdf(file));
        OpenedPage opened = openPage(file);
        OpenedPage stranger = openPage(fixture("stranger.pdf", "/Annots[10 0 R]", "", CONTENT, "<<>>", "<<>>", "<<>>",
                                               "<<>>", "<</Type/Annot/Subtype/Text/Rect[0 0 10 10]>>"));
        assertEquals(NOT_FOUND, opened.page.removeAnnotationNative(stranger.page.getAnnotation(0)));
        assertEquals(WRONG_TYPE, opened.page.removeAnnotationNative("a string"));
        assertEquals(WRONG_TYPE, opened.page.removeAnnotationNative(null));
        assertEquals(LOCKED, opened.page.removeAnnotationNative(opened.page.getAnnotation(2)));
        assertEquals(3, opened.page.getAnnotationsCount());
        Object square = opened.page.getAnnotation(0);
        assertEquals(OK, opened.page.removeAnnotationNative(square));
        assertEquals(NOT_FOUND, opened.page.removeAnnotationNative(square));
        assertEquals(2, opened.page.getAnnotationsCount());
        assertNull(opened.page.getAnnotationByIdNative(6, 0));
        int[] status = {1};
        assertEquals("the removed square is no longer drawn", SENTINEL,
                     render(opened, 2, status)[pixelAt(140, 50, opened.pixelSize(150))]);
        assertEquals(Arrays.asList("Text", "Square"), subtypesByQpdf(saved(opened, "removed.pdf")));
    }

    @Test
    public void flatteningAnnotations() throws Exception {
        assumeTools("qpdf", "mutool");
        // Three squares with appearances (6, 9, 11 over the forms 8, 10, 12), a locked one last (13).
        String[] extras = {ANNOTATIONS[0], "<<>>", ANNOTATIONS[2],
                           "<</Type/Annot/Subtype/Square/Rect[20 120 60 160]/AP<</N 10 0 R>>>>",
                           PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", "1 0 0 rg 0 0 40 40 re f"),
                           "<</Type/Annot/Subtype/Square/Rect[120 120 160 160]/AP<</N 12 0 R>>>>",
                           PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", "0 1 0 rg 0 0 40 40 re f"),
                           "<</Type/Annot/Subtype/Square/Rect[70 120 110 160]/F 128/AP<</N 12 0 R>>>>"};
        File file = fixture("flatten.pdf", "/Annots[6 0 R 9 0 R 11 0 R 13 0 R]", "", CONTENT, extras);
        Ppm before = mutool(file, 72);

        // The first two pairs of five elements; the odd last one is no pair.
        OpenedPage listed = openPage(file);
        assertEquals(OK, listed.page.embedAnnotationsNative(true, new int[] {6, 0, 11, 0, 9}));
        assertEquals(2, listed.page.getAnnotationsCount());
        assertNotNull(listed.page.getAnnotationByIdNative(9, 0));
        assertNotNull(listed.page.getAnnotationByIdNative(13, 0));
        File flattened = saved(listed, "listed.pdf");
        assertEquals(Arrays.asList("Square", "Square"), subtypesByQpdf(flattened));
        assertTrue("looks as before", before.shareDifferingBy(mutool(flattened, 72), 64) < 0.01);

        // All but the listed one; without a list, all that are not locked.
        OpenedPage unlisted = openPage(file);
        assertEquals(OK, unlisted.page.embedAnnotationsNative(false, new int[] {9, 0}));
        assertEquals(2, unlisted.page.getAnnotationsCount());
        assertNotNull(unlisted.page.getAnnotationByIdNative(9, 0));
        OpenedPage all = openPage(file);
        assertEquals(OK, all.page.embedAnnotationsNative(true, null));
        assertEquals("listed without a list: none", 4, all.page.getAnnotationsCount());
        assertEquals(OK, all.page.embedAnnotationsNative(false, new int[] {9}));
        assertEquals("the locked one stays", 1, all.page.getAnnotationsCount());
        File flat = saved(all, "all.pdf");
        assertEquals(Arrays.asList("Square"), subtypesByQpdf(flat));
        assertTrue("looks as before", before.shareDifferingBy(mutool(flat, 72), 64) < 0.01);
        TestPage closed = new TestPage();
        assertEquals(WRONG_TYPE, closed.embedAnnotationsNative(false, null));
    }

    @Test
    public void oneAnnotationIntoABitmapOfItsOwn() throws Exception {
        String forms = "/Type/XObject/Subtype/Form/BBox[0 0 80 60]";
        // 6 a square with normal, rollover and down appearances (8, 9, 10), the last one
        // drawing a missing form; 7 a hidden note with text (11)
        File file = fixture("one.pdf", "/Annots[6 0 R 7 0 R]", "", CONTENT,
                            "<</Type/Annot/Subtype/Square/Rect[100 20 180 80]/AP<</N 8 0 R/R 9 0 R/D 10 0 R>>>>",
                            "<</Type/Annot/Subtype/FreeText/Rect[20 100 100 160]/F 2/AP<</N 11 0 R>>>>",
                            PdfFixture.stream(forms, "0 0 1 rg 0 0 80 60 re f"),
                            PdfFixture.stream(forms, "0 1 0 rg 0 0 80 60 re f"),
                            PdfFixture.stream(forms, "1 0 0 rg 0 0 80 60 re f /Missing Do"),
                            PdfFixture.stream(forms + "/Resources<</Font<</F1 3 0 R>>>>",
                                              "BT /F1 20 Tf 5 15 Td (Note) Tj ET"));
        OpenedPage opened = openPage(file);
        Object square = opened.page.getAnnotation(0), note = opened.page.getAnnotation(1);
        int[] size = opened.pixelSize(150);
        PDFMatrix m = opened.matrixAt(150);
        int inside = pixelAt(140, 50, size), outside = pixelAt(40, 30, size);
        // mode, the square's colour, the warnings
        Object[][] modes = {{0, 0xFF0000FF, 0}, {1, 0xFF00FF00, 0}, {2, 0xFFFF0000, 1}};
        for (Object[] c : modes) {
            int[] pixels = new int[size[0] * size[1]];
            Arrays.fill(pixels, SENTINEL);
            opened.page.warnings.clear();
            opened.page.answer = TestPage.Answer.GO_ON;
            assertEquals("mode " + c[0], OK, opened.page.loadAnnotationContent(square, m, pixels, size[0], (Integer) c[0], null));
            assertEquals("mode " + c[0], (int) (Integer) c[1], pixels[inside]);
            assertEquals("cleared outside the annotation", 0, pixels[outside]);
            assertEquals(opened.page.warnings.toString(), (int) (Integer) c[2], opened.page.warnings.size());
        }
        opened.page.answer = TestPage.Answer.STOP;
        int[] pixels = new int[size[0] * size[1]];
        assertEquals(NOT_IMPLEMENTED, opened.page.loadAnnotationContent(square, m, pixels, size[0], 2, null));
        assertEquals(WRONG_TYPE, opened.page.loadAnnotationContent(square, m, pixels, size[0], 3, null));
        opened.page.answer = TestPage.Answer.GO_ON;

        // Asked for by name, the hidden note is drawn; its text comes with it, or alone.
        PDFText text = new PDFText();
        assertEquals(OK, text.init());
        open.add(text::destroy);
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, opened.page.loadAnnotationContent(note, m, pixels, size[0], 0, text));
        assertEquals("Note", text.extractText(0, text.length()));
        assertTrue("drawn", Arrays.stream(pixels).anyMatch(p -> p != 0 && p != SENTINEL));
        PDFText alone = new PDFText();
        assertEquals(OK, alone.init());
        open.add(alone::destroy);
        assertEquals(OK, opened.page.loadAnnotationContent(note, m, null, 0, 0, alone));
        assertEquals("Note", alone.extractText(0, alone.length()));
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, opened.page.loadAnnotationContent(note, m, pixels, 0, 0, alone));
        assertEquals("Note", alone.extractText(0, alone.length()));
        assertTrue("no bitmap of width 0", Arrays.stream(pixels).allMatch(p -> p == SENTINEL));

        // Neither a bitmap nor a text: nothing is done.
        assertEquals(OK, opened.page.loadAnnotationContent(square, m, null, size[0], 0, null));
        assertEquals(OK, opened.page.loadAnnotationContent(square, m, pixels, -1, 0, null));
        assertTrue(Arrays.stream(pixels).allMatch(p -> p == SENTINEL));
        assertEquals(WRONG_TYPE, opened.page.loadAnnotationContent("a string", m, pixels, size[0], 0, null));
        assertEquals(WRONG_TYPE, opened.page.loadAnnotationContent(null, m, pixels, size[0], 0, null));
        assertEquals(INVALID, opened.page.loadAnnotationContent(square, null, pixels, size[0], 0, null));
        assertEquals(WRONG_TYPE, opened.page.loadAnnotationContent(square, m, new int[size[0] - 1], size[0], 0, null));
        assertTrue(Arrays.stream(pixels).allMatch(p -> p == SENTINEL));
    }

    // ---- export ----

    @Test
    public void exportIntoACreatedDocument() throws Exception {
        assumeTools("qpdf", "pdftoppm");
        File file = annotated();
        OpenedPage opened = openPage(file);
        File target = new File(tmp.getRoot(), "exported.pdf");
        TestDocument created = new TestDocument(new File(tmp.getRoot(), "exported.cache").getPath());
        open.add(created::destroy);
        assertEquals(OK, created.init(target.getPath(), true, 0, 0));
        assertEquals(WRONG_TYPE, opened.page.export("not a document", 1, 72));
        assertEquals(WRONG_TYPE, opened.page.export(null, 1, 72));
        assertEquals(WRONG_TYPE, opened.page.export(created, 1, 0));
        assertEquals(WRONG_TYPE, opened.page.export(created, 1, -72));
        assertEquals(0, created.pageCount());
        assertEquals(OK, opened.page.export(created, 1, 150));
        assertEquals(1, created.pageCount());
        File saved = new File(tmp.getRoot(), "saved.pdf");
        assertEquals(OK, created.saveToPath(saved.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        File prefix = new File(tmp.getRoot(), "pdftoppm");
        ToolRunner.Result run = ToolRunner.run("pdftoppm", "-r", "150", "-singlefile", saved.getPath(), prefix.getPath());
        assertEquals(run.stderr, 0, run.exitCode);
        Ppm exported = Ppm.read(new File(prefix.getPath() + ".ppm"));
        Ppm ours = ours(opened, 7);
        assertTrue("exported page against ours", ours.shareDifferingBy(exported, 64) < 0.01);
    }

    // ---- the trace ----

    @Test
    public void cropBoxAndMatrixAreTraced() throws Exception {
        OpenedPage opened = openPage(fixture("traced.pdf", "/CropBox[10 20 110 170]", "", CONTENT));
        TraceLog log = TraceLog.start();
        assertEquals(OK, opened.page.cropBox(new PDFPoint(), new PDFPoint()));
        assertEquals(OK, opened.page.loadContent(new PDFMatrix(2, 0, 0, -2, 5, 400), new int[4], 2, null, 0));
        List<String> lines = log.lines();
        assertTrue(lines.toString(), lines.contains("cropBox(10.000000, 20.000000, 110.000000, 170.000000)"));
        assertTrue(lines.toString(),
                   lines.contains("matrix(2.000000, 0.000000, 0.000000, -2.000000, 5.000000, 400.000000, )"));
        assertNotNull(lines);
    }
}
