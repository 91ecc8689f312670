package com.quiverdocs.pdf.content;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import android.graphics.Bitmap;
import com.quiverdocs.pdf.PDFError;
import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFPoint;
import com.quiverdocs.pdf.PDFRect;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.PpmWriter;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import org.junit.Test;

public class ContentBindingTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int NOT_FOUND = -998;
    private static final int WRONG_TYPE = -996;
    private static final int BUSY = -994;
    private static final float[][] POLYLINE = {{10, 10}, {90, 50}, {20, 80}};
    // A 100 by 100 point page drawn at twice its size.
    private static final int SIDE = 200;

    private <T extends ContentObject> T made(Supplier<T> make) {
        T object = make.get();
        assertEquals(OK, object.init(0));
        open.add(object::destroy);
        return object;
    }

    private <T extends ContentObject> T adopted(T peer) {
        open.add(peer::destroy);
        return peer;
    }

    private ContentPage page(float width, float height) {
        ContentPage page = new ContentPage();
        assertEquals(OK, page.init(0));
        open.add(page::destroy);
        assertEquals(OK, page.setCropBoxNative(0, 0, width, height));
        return page;
    }

    private static void assertMatrix(PDFMatrix m, float... expected) {
        assertArrayEquals(expected, new float[] {m.a, m.b, m.c, m.d, m.e, m.f}, 1e-5f);
    }

    // ---- pages ----

    @Test
    public void pageMatrices() {
        ContentPage page = new ContentPage();
        assertEquals(OK, page.init(0));
        open.add(page::destroy);
        assertEquals(BUSY, page.init(0));
        assertEquals(1.0f, page.getUserUnit(), 0);
        assertEquals(0, page.getRotation());
        PDFMatrix m = new PDFMatrix(7, 7, 7, 7, 7, 7);
        assertEquals("a new page has no area", INVALID, page.makeTransformMappingContentToRect(m, 0, 0, 300, 400));
        assertMatrix(m, 7, 7, 7, 7, 7, 7);

        assertEquals(OK, page.setRotationNative(90));
        assertEquals(90, page.getRotation());
        assertEquals(OK, page.getRotationMatrixNative(m));
        assertMatrix(m, 0, -1, 1, 0, 0, 0);
        assertEquals(OK, page.setRotationNative(45));
        m = new PDFMatrix(7, 7, 7, 7, 7, 7);
        assertEquals(INVALID, page.getRotationMatrixNative(m));
        assertMatrix(m, 7, 7, 7, 7, 7, 7);
        assertEquals(INVALID, page.getRotationMatrixNative(null));

        assertEquals(OK, page.setRotationNative(0));
        assertEquals(OK, page.setCropBoxNative(600, 800, 0, 0));
        PDFRect box = new PDFRect();
        page.getCropBox(box);
        assertArrayEquals(new float[] {0, 0, 600, 800}, new float[] {box.left, box.bottom, box.right, box.top}, 0);
        PDFPoint p1 = new PDFPoint(), p2 = new PDFPoint();
        page.getCropBoxPoints(p1, p2);
        assertArrayEquals(new float[] {0, 0, 600, 800}, new float[] {p1.x, p1.y, p2.x, p2.y}, 0);
        assertEquals(OK, page.makeTransformMappingContentToRect(m, 0, 0, 300, 400));
        assertMatrix(m, 0.5f, 0, 0, -0.5f, 0, 400);
        // Targets that are not numbers leave the matrix as it was.
        float[][] bad = {{Float.NaN, 0, 300, 400}, {0, Float.POSITIVE_INFINITY, 300, 400}, {0, 0, Float.NaN, 400},
                         {0, 0, 300, Float.NEGATIVE_INFINITY}};
        for (float[] b : bad) {
            PDFMatrix untouched = new PDFMatrix(7, 7, 7, 7, 7, 7);
            assertEquals(INVALID, page.makeTransformMappingContentToRect(untouched, b[0], b[1], b[2], b[3]));
            assertMatrix(untouched, 7, 7, 7, 7, 7, 7);
        }
        assertEquals(OK, page.setUserUnitNative(2.5f));
        assertEquals(2.5f, page.getUserUnit(), 0);
        page.destroy();
        page.destroy();
    }

    @Test
    public void thePagesRootComesBackAsItsOwnClass() {
        ContentPage page = page(100, 100);
        ContentGroup root = made(ContentGroup::new);
        assertNull(page.getContentNative());
        assertEquals(OK, page.setContentNative(root._handle));
        ContentObject back = adopted(page.getContentNative());
        assertEquals(ContentGroup.class, back.getClass());
        assertEquals(root._handle, back._handle);
        // The peer made by the engine holds its own reference: the root outlives the first peer.
        root.destroy();
        assertEquals(255, back.getOpacity());
        assertEquals(OK, page.setContentNative(0));
        assertNull(page.getContentNative());
        assertEquals(255, back.getOpacity());
    }

    // ---- objects and groups ----

    @Test
    public void initByClass() {
        assertEquals(WRONG_TYPE, new ContentObject().init(0));
        ContentObject base = new ContentObject();
        assertEquals(WRONG_TYPE, base.init(0));
        assertEquals("no handle left", 0, base._handle);
        ContentForm form = made(ContentForm::new);
        assertTrue(form._handle != 0);
        ContentPath path = made(ContentPath::new);
        assertEquals(BUSY, path.init(0));
        assertEquals(OK, path.moveToNative(1, 1));
        // An adopted handle takes its own reference.
        ContentObject again = new ContentObject();
        assertEquals(OK, again.init(path._handle));
        path.destroy();
        assertEquals(1.0f, again.getLineWidth(), 0);
        again.destroy();
    }

    @Test
    public void inheritedAttributesAndDefaults() {
        ContentGroup group = made(ContentGroup::new);
        ContentPath path = made(ContentPath::new);
        assertEquals(255, path.getOpacity());
        assertEquals(1.0f, path.getLineWidth(), 0);
        assertEquals(0xFF000000, path.getStrokeColorRGB());
        assertEquals(OK, group.setOpacityNative(128));
        assertEquals(OK, group.setLineWidthNative(3));
        assertEquals(OK, group.setStrokeColorRGBNative(0x336699));
        assertEquals(OK, group.addNative(path._handle));
        assertEquals(OK, path.setOpacityNative(64));
        assertEquals(64, path.getOpacity());
        assertEquals("255 inherits again", OK, path.setOpacityNative(255));
        assertEquals(128, path.getOpacity());
        assertEquals(3.0f, path.getLineWidth(), 0);
        assertEquals(0xFF336699, path.getStrokeColorRGB());
        assertFalse(path.isEditing());
        assertEquals(OK, path.startEditingNative());
        assertTrue(path.isEditing());
        assertEquals(OK, path.stopEditingNative());
        assertFalse(path.isEditing());

        assertEquals(OK, path.setMatrixNative(2, 0, 0, 2, 5, 6));
        PDFMatrix m = new PDFMatrix();
        path.getMatrixNative(m);
        assertMatrix(m, 2, 0, 0, 2, 5, 6);
        assertEquals(WRONG_TYPE, path.setMatrixNative(Float.NaN, 0, 0, 1, 0, 0));
    }

    @Test
    public void treesStayTrees() {
        ContentGroup a = made(ContentGroup::new), b = made(ContentGroup::new), c = made(ContentGroup::new);
        ContentPath path = made(ContentPath::new);
        assertEquals("itself", INVALID, a.addNative(a._handle));
        assertEquals(OK, a.addNative(b._handle));
        assertEquals(OK, b.addNative(path._handle));
        assertEquals("an ancestor", INVALID, b.addNative(a._handle));
        ContentGroup d = made(ContentGroup::new);
        assertEquals(OK, b.addNative(d._handle));
        assertEquals("an ancestor two up", INVALID, d.addNative(a._handle));
        assertEquals("no object", INVALID, c.addNative(0));
        assertEquals("a second parent", INVALID, c.addNative(path._handle));
        assertEquals(OK, c.addNative(a._handle));
        ContentPage page = page(100, 100);
        assertEquals("a child cannot be a root", INVALID, page.setContentNative(a._handle));
        assertEquals(OK, page.setContentNative(c._handle));
        assertEquals("a root cannot be a child", INVALID, made(ContentGroup::new).addNative(c._handle));

        assertEquals(NOT_FOUND, a.removeNative(path._handle));
        assertEquals(OK, b.removeNative(path._handle));
        assertEquals(NOT_FOUND, b.removeNative(path._handle));
        assertEquals("free again", OK, a.addNative(path._handle));

        assertEquals(OK, b.removeNative(d._handle));
        List<ContentObject> children = new ArrayList<>();
        a.getChildrenNative(children);
        assertEquals(2, children.size());
        for (ContentObject child : children)
            adopted(child);
        assertEquals(ContentGroup.class, children.get(0).getClass());
        assertEquals(b._handle, children.get(0)._handle);
        assertEquals(ContentPath.class, children.get(1).getClass());
        assertEquals(path._handle, children.get(1)._handle);
    }

    @Test
    public void peersOfAnotherTypeAreRefused() {
        ContentGroup group = made(ContentGroup::new);
        ContentPath wrong = new ContentPath();
        assertEquals(OK, wrong.init(group._handle));
        open.add(wrong::destroy);
        assertEquals(WRONG_TYPE, wrong.moveToNative(1, 1));
        assertEquals(WRONG_TYPE, wrong.drawPointsBackwardsInPixelsNative(null, new int[4], 2, 2, -1, 0));
        ContentGroup notAGroup = new ContentGroup();
        assertEquals(OK, notAGroup.init(made(ContentPath::new)._handle));
        open.add(notAGroup::destroy);
        assertEquals(WRONG_TYPE, notAGroup.addNative(made(ContentPath::new)._handle));
        List<ContentObject> none = new ArrayList<>();
        notAGroup.getChildrenNative(none);
        assertTrue(none.isEmpty());
    }

    @Test
    public void nativesWithoutAHandle() {
        ContentPath path = new ContentPath();
        ContentPage page = new ContentPage();
        int[] statuses = {path.moveToNative(1, 1), path.addPointNative(1, 1), path.finishPathsNative(),
                          path.setOpacityNative(1), path.setLineWidthNative(1), path.setStrokeColorRGBNative(1),
                          path.setBoundingBoxNative(0, 0, 1, 1), path.setMatrixNative(1, 0, 0, 1, 0, 0),
                          path.startEditingNative(), path.stopEditingNative(),
                          path.drawPointsBackwardsInPixelsNative(null, new int[4], 2, 2, -1, 0),
                          path.drawPointsBackwardsNative(null, Bitmap.createUnpaddedBitmap(2, 2, Bitmap.Config.ARGB_8888), -1, 0),
                          new ContentGroup().addNative(1), new ContentGroup().removeNative(1),
                          page.setCropBoxNative(0, 0, 1, 1), page.setUserUnitNative(1), page.setRotationNative(0),
                          page.setContentNative(0), page.getRotationMatrixNative(new PDFMatrix()),
                          page.makeTransformMappingContentToRect(new PDFMatrix(), 0, 0, 1, 1)};
        for (int i = 0; i < statuses.length; ++i)
            assertEquals("status native " + i, INVALID, statuses[i]);
        // name, the call
        Object[][] thrown = {
            {"getOpacity", (Supplier<Object>) path::getOpacity},
            {"getLineWidth", (Supplier<Object>) path::getLineWidth},
            {"getStrokeColorRGB", (Supplier<Object>) path::getStrokeColorRGB},
            {"isEditing", (Supplier<Object>) path::isEditing},
            {"hasValidPaths", (Supplier<Object>) path::hasValidPaths},
            {"getPath", (Supplier<Object>) () -> path.getPath(0, new ArrayList<>())},
            {"getUserUnit", (Supplier<Object>) page::getUserUnit},
            {"getRotation", (Supplier<Object>) page::getRotation},
            {"getContentNative", (Supplier<Object>) page::getContentNative},
            {"getCropBox", (Supplier<Object>) () -> { page.getCropBox(new PDFRect()); return null; }},
            {"getBoundingBox", (Supplier<Object>) () -> { path.getBoundingBox(new PDFRect()); return null; }},
            {"getMatrixNative", (Supplier<Object>) () -> { path.getMatrixNative(new PDFMatrix()); return null; }},
        };
        for (Object[] row : thrown) {
            try {
                @SuppressWarnings("unchecked")
                Object value = ((Supplier<Object>) row[1]).get();
                fail(row[0] + " gave " + value + " without throwing");
            } catch (PDFError e) {
                assertEquals((String) row[0], INVALID, e.getCode());
            }
        }
        List<ContentObject> children = new ArrayList<>();
        new ContentGroup().getChildrenNative(children);
        assertTrue("no throw, nothing added", children.isEmpty());
        path.destroy();
        page.destroy();
    }

    // ---- paths ----

    private ContentPath polyline(ContentPage page, int rgb, float width) {
        ContentPath path = made(ContentPath::new);
        assertEquals(OK, page.setContentNative(path._handle));
        assertEquals(OK, path.setStrokeColorRGBNative(rgb));
        assertEquals(OK, path.setLineWidthNative(width));
        assertFalse(path.hasValidPaths());
        assertEquals("no list yet", INVALID, path.addPointNative(1, 1));
        for (int i = 0; i < POLYLINE.length; ++i)
            assertEquals(OK, i == 0 ? path.moveToNative(POLYLINE[i][0], POLYLINE[i][1])
                                    : path.addPointNative(POLYLINE[i][0], POLYLINE[i][1]));
        assertTrue(path.hasValidPaths());
        return path;
    }

    private static PDFMatrix pixelMatrix(ContentPage page) {
        PDFMatrix m = new PDFMatrix();
        assertEquals(OK, page.makeTransformMappingContentToRect(m, 0, 0, SIDE, SIDE));
        return m;
    }

    @Test
    public void pointListsAndBounds() {
        ContentPage page = page(100, 100);
        ContentPath path = polyline(page, 0, 4);
        assertEquals(OK, path.moveToNative(50, 50));
        ArrayList<PDFPoint> points = new ArrayList<>();
        assertTrue(path.getPath(0, points));
        assertEquals(3, points.size());
        for (int i = 0; i < 3; ++i)
            assertArrayEquals(POLYLINE[i], new float[] {points.get(i).x, points.get(i).y}, 0);
        ArrayList<PDFPoint> dot = new ArrayList<>();
        assertTrue(path.getPath(1, dot));
        assertEquals(1, dot.size());
        for (int index : new int[] {2, -1, Integer.MIN_VALUE}) {
            ArrayList<PDFPoint> none = new ArrayList<>();
            assertFalse(String.valueOf(index), path.getPath(index, none));
            assertTrue(none.isEmpty());
        }
        assertEquals(OK, path.finishPathsNative());
        dot.clear();
        assertTrue(path.getPath(1, dot));
        assertEquals("a dot gets a second point", 2, dot.size());
        // Every point widened by half the width.
        PDFRect box = new PDFRect();
        path.getBoundingBox(box);
        assertArrayEquals(new float[] {8, 8, 92, 82}, new float[] {box.left, box.bottom, box.right, box.top}, 0.02f);
        PDFPoint p1 = new PDFPoint(), p2 = new PDFPoint();
        path.getBoundingBoxPoints(p1, p2);
        assertArrayEquals(new float[] {8, 8, 92, 82}, new float[] {p1.x, p1.y, p2.x, p2.y}, 0.02f);
        assertEquals(OK, path.setBoundingBoxNative(90, 90, 10, 20));
        path.getBoundingBox(box);
        assertArrayEquals(new float[] {10, 20, 90, 90}, new float[] {box.left, box.bottom, box.right, box.top}, 0);
    }

    @Test
    public void arraysTooSmallForTheirSizeAreRefused() {
        ContentPage page = page(100, 100);
        ContentPath path = polyline(page, 0, 1);
        PDFMatrix m = pixelMatrix(page);
        int[] small = new int[16];
        // width, height
        int[][] sizes = {{65536, 65536}, {5, 4}, {0, 4}, {4, 0}, {-4, -4}};
        for (int[] s : sizes)
            assertEquals(s[0] + "x" + s[1], WRONG_TYPE, path.drawPointsBackwardsInPixelsNative(m, small, s[0], s[1], -1, 0));
        assertEquals(WRONG_TYPE, path.drawPointsBackwardsInPixelsNative(m, null, 4, 4, -1, 0));
        for (int p : small)
            assertEquals(0, p);
        assertEquals(OK, path.drawPointsBackwardsInPixelsNative(m, small, 4, 4, -1, 0));
    }

    private static int at(int[] pixels, float x, float y) {
        return pixels[Math.round(SIDE - 2 * y) * SIDE + Math.round(2 * x)];
    }

    @Test
    public void budgetAndSkipChooseTheNewestSegments() {
        ContentPage page = page(100, 100);
        ContentPath path = polyline(page, 0x0000FF, 4);
        PDFMatrix m = pixelMatrix(page);
        // budget, skip, first segment drawn, last segment drawn
        Object[][] cases = {{-1, 0, true, true}, {1, 0, false, true}, {0, 0, false, false}, {5, 1, true, false},
                            {-1, 3, false, false}};
        for (Object[] c : cases) {
            int[] pixels = new int[SIDE * SIDE];
            assertEquals(OK, path.drawPointsBackwardsInPixelsNative(m, pixels, SIDE, SIDE, (Integer) c[0], (Integer) c[1]));
            String label = "budget " + c[0] + " skip " + c[1];
            assertEquals(label + " first", c[2], at(pixels, 50, 30) == 0xFF0000FF);
            assertEquals(label + " last", c[3], at(pixels, 55, 65) == 0xFF0000FF);
        }
    }

    private File strokedPdf(String name, String rgb, String opacity) throws Exception {
        StringBuilder content = new StringBuilder("4 w 1 J 1 j " + rgb + " RG ");
        for (int i = 0; i < POLYLINE.length; ++i)
            content.append(POLYLINE[i][0]).append(' ').append(POLYLINE[i][1]).append(i == 0 ? " m " : " l ");
        content.append("S");
        String gs = opacity == null ? "" : "/ExtGState<</G<</CA " + opacity + ">>>>";
        String prefix = opacity == null ? "" : "/G gs ";
        byte[] bytes = PdfFixture.build(java.util.Arrays.asList(
            "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<<" + gs + ">>/Contents 4 0 R>>",
            PdfFixture.stream("", prefix + content)));
        return write(name, bytes);
    }

    private Ppm mutool(File file) throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        File out = new File(tmp.getRoot(), file.getName() + ".ppm");
        ToolRunner.Result run = ToolRunner.run("mutool", "draw", "-q", "-r", "144", "-o", out.getPath(), file.getPath(), "1");
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    private static void assertLooksLike(String label, Ppm peer, Ppm ours) {
        assertTrue(label + " draws", ours.inked() > 500);
        assertEquals(label + " ink", peer.inked(), ours.inked(), peer.inked() * 0.08);
        // Away from the anti-aliased edges the two agree.
        assertTrue(label + " differs", peer.shareDifferingBy(ours, 96) < 0.01);
    }

    @Test
    public void pixelsAgreeWithMutool() throws Exception {
        ContentPage page = page(100, 100);
        ContentGroup group = made(ContentGroup::new);
        assertEquals(OK, page.setContentNative(group._handle));
        ContentPath path = made(ContentPath::new);
        assertEquals(OK, group.addNative(path._handle));
        assertEquals(OK, group.setOpacityNative(128));
        assertEquals(OK, path.setStrokeColorRGBNative(0x0000FF));
        assertEquals(OK, path.setLineWidthNative(4));
        for (int i = 0; i < POLYLINE.length; ++i)
            assertEquals(OK, i == 0 ? path.moveToNative(POLYLINE[i][0], POLYLINE[i][1])
                                    : path.addPointNative(POLYLINE[i][0], POLYLINE[i][1]));
        int[] pixels = new int[SIDE * SIDE];
        assertEquals(OK, path.drawPointsBackwardsInPixelsNative(pixelMatrix(page), pixels, SIDE, SIDE, -1, 0));
        // The inherited opacity applies to the array.
        assertLooksLike("half-transparent blue", mutool(strokedPdf("half.pdf", "0 0 1", "0.502")),
                        Ppm.parse(PpmWriter.encode(pixels, SIDE, SIDE)));
    }

    @Test
    public void bitmapsGetRgbaBytesOpaque() throws Exception {
        ContentPage page = page(100, 100);
        ContentPath path = polyline(page, 0x0000FF, 4);
        assertEquals(OK, path.setOpacityNative(128));
        Bitmap bitmap = Bitmap.createUnpaddedBitmap(SIDE, SIDE, Bitmap.Config.ARGB_8888);
        assertEquals(OK, path.drawPointsBackwardsNative(pixelMatrix(page), bitmap, -1, 0));
        assertEquals(0, bitmap.getLockCount());
        int[] argb = new int[SIDE * SIDE];
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x)
                argb[y * SIDE + x] = bitmap.getPixel(x, y);
        // Pure blue lands as the bytes 00 00 FF FF; the bitmap draws opaque.
        assertEquals(0xFF0000FF, at(argb, 50, 30));
        assertLooksLike("opaque blue", mutool(strokedPdf("blue.pdf", "0 0 1", null)), Ppm.parse(PpmWriter.encode(argb, SIDE, SIDE)));
    }

    @Test
    public void unusableBitmapsAreRefused() {
        ContentPage page = page(100, 100);
        ContentPath path = polyline(page, 0x0000FF, 4);
        PDFMatrix m = pixelMatrix(page);
        assertEquals("padded rows", WRONG_TYPE,
                     path.drawPointsBackwardsNative(m, Bitmap.createBitmap(SIDE, SIDE, Bitmap.Config.ARGB_8888), -1, 0));
        assertEquals("16-bit pixels", WRONG_TYPE,
                     path.drawPointsBackwardsNative(m, Bitmap.createUnpaddedBitmap(SIDE, SIDE, Bitmap.Config.RGB_565), -1, 0));
        assertEquals("no bitmap", WRONG_TYPE, path.drawPointsBackwardsNative(m, null, -1, 0));
        // failure mask, lock count afterwards
        int[][] failures = {{Bitmap.FAIL_GET_INFO, 0}, {Bitmap.FAIL_LOCK, 0}, {Bitmap.FAIL_UNLOCK, 1}};
        for (int[] f : failures) {
            Bitmap bitmap = Bitmap.createUnpaddedBitmap(SIDE, SIDE, Bitmap.Config.ARGB_8888);
            bitmap.setFailureMask(f[0]);
            assertEquals("mask " + f[0], WRONG_TYPE, path.drawPointsBackwardsNative(m, bitmap, -1, 0));
            assertEquals("mask " + f[0], f[1], bitmap.getLockCount());
        }
    }
}
