package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import android.graphics.Bitmap;
import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.PpmWriter;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.Arrays;
import org.junit.Test;

public class InkDrawingTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int SENTINEL = 0x12345678;
    private static final int SIZE = 200;

    /** P1 to P5 of the one ink path, in page space. */
    private static final float[][] P = {{20, 20}, {60, 150}, {100, 40}, {140, 160}, {180, 30}};

    private InkAnnotation ink(OpenedPage[] opened) throws Exception {
        StringBuilder points = new StringBuilder();
        for (float[] p : P)
            points.append(p[0]).append(' ').append(p[1]).append(' ');
        File file = write("ink.pdf", PdfFixture.onePage("", "/Annots[6 0 R]", "", "",
            "<</Type/Annot/Subtype/Ink/Rect[0 0 200 200]/InkList[[" + points + "]]/C[1 0 0]/BS<</W 6>>>>"));
        opened[0] = openPage(file, null);
        return annotation(opened[0], 0, InkAnnotation.class);
    }

    /** mutool's picture of a page stroking P[from] back to P[to] as the ink does. */
    private Ppm mutoolStroke(int from, int to, String color) throws Exception {
        StringBuilder content = new StringBuilder(color + " RG 6 w 1 J 1 j ");
        for (int i = from; i >= to; --i)
            content.append(P[i][0]).append(' ').append(P[i][1]).append(i == from ? " m " : " l ");
        content.append("S");
        File file = PdfFixture.write(tmp.newFile(), PdfFixture.onePage("", "", "", content.toString()));
        File out = new File(file.getPath() + ".ppm");
        ToolRunner.Result run = ToolRunner.run("mutool", "draw", "-q", "-r", "72", "-o", out.getPath(), file.getPath(),
                                               "1");
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    /** The page point as an index into a SIZE x SIZE picture. */
    private static int at(float x, float y) {
        return (SIZE - (int) y) * SIZE + (int) x;
    }

    private static float[] middle(int a, int b) {
        return new float[] {(P[a][0] + P[b][0]) / 2, (P[a][1] + P[b][1]) / 2};
    }

    // skip, budget, the newest and oldest point stroked (indexes into P)
    private static final int[][] WALKS = {{1, 2, 3, 1}, {0, -1, 4, 0}, {0, 2, 4, 2}, {2, 1, 2, 1}};

    private static void checkWalk(String what, int[] argb, int[] walk, Ppm reference, int color) throws Exception {
        Ppm ours = Ppm.parse(PpmWriter.encode(argb, SIZE, SIZE));
        assertTrue(what + ": something was drawn", ours.inked() > 200);
        // Only the stroke's edges may differ: the two rasterisers cover edge pixels differently.
        assertTrue(what + " against mutool", ours.shareDifferingBy(reference, 64) < 0.02);
        float[] drawn = middle(walk[2], walk[2] - 1);
        assertEquals(what + ": the newest segment", color, argb[at(drawn[0], drawn[1])] | 0xFF000000);
        if (walk[2] < 4) {
            float[] skipped = middle(4, 3);
            assertEquals(what + ": the skipped segment", 0, argb[at(skipped[0], skipped[1])]);
        }
        if (walk[3] > 0) {
            float[] past = middle(walk[3], walk[3] - 1);
            assertEquals(what + ": past the budget", 0, argb[at(past[0], past[1])]);
        }
    }

    @Test
    public void intoAnIntArrayLikeMutool() throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        OpenedPage[] opened = new OpenedPage[1];
        InkAnnotation ink = ink(opened);
        PDFMatrix m = opened[0].matrixAt(72);
        for (int[] walk : WALKS) {
            String what = "skip " + walk[0] + " budget " + walk[1];
            int[] pixels = new int[SIZE * SIZE];
            assertEquals(what, OK, ink.drawPointsBackwardsNativeAPI7(m, pixels, SIZE, walk[1], walk[0]));
            checkWalk(what, pixels, walk, mutoolStroke(walk[2], walk[3], "1 0 0"), 0xFFFF0000);
        }
    }

    @Test
    public void intoABitmapLikeMutool() throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        OpenedPage[] opened = new OpenedPage[1];
        InkAnnotation ink = ink(opened);
        PDFMatrix m = opened[0].matrixAt(72);
        // The colour argument, not /C; red and blue must land in their own bytes.
        int[][] colors = {{0xFF0000FF, 0}, {0x80FF8000, 1}};
        String[] rg = {"0 0 1", "1 0.50196 0"};
        for (int[] c : colors) {
            int[] walk = WALKS[c[1]];
            String what = "colour " + Integer.toHexString(c[0]);
            Bitmap bitmap = Bitmap.createUnpaddedBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888);
            assertEquals(what, OK, ink.drawPointsBackwardsNative(m, bitmap, walk[1], walk[0], c[0]));
            assertEquals("unlocked", 0, bitmap.getLockCount());
            int[] pixels = new int[SIZE * SIZE];
            for (int y = 0; y < SIZE; ++y)
                for (int x = 0; x < SIZE; ++x)
                    pixels[y * SIZE + x] = bitmap.getPixel(x, y);
            checkWalk(what, pixels, walk, mutoolStroke(walk[2], walk[3], rg[c[1]]), c[0] | 0xFF000000);
        }
    }

    @Test
    public void bitmapsThatCannotBeDrawn() throws Exception {
        OpenedPage[] opened = new OpenedPage[1];
        InkAnnotation ink = ink(opened);
        PDFMatrix m = opened[0].matrixAt(72);
        // bitmap, failure mask, the line logged (null: none)
        Object[][] cases = {
            {Bitmap.createBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888), 0, null},
            {Bitmap.createBitmap(SIZE, SIZE, Bitmap.Config.RGB_565), 0, null},
            {Bitmap.createUnpaddedBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888), Bitmap.FAIL_GET_INFO,
             "WARNING: AndroidBitmap_getInfo failed: -2"},
            {Bitmap.createUnpaddedBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888), Bitmap.FAIL_LOCK,
             "WARNING: AndroidBitmap_lockPixels failed: -3"},
        };
        for (Object[] c : cases) {
            Bitmap bitmap = (Bitmap) c[0];
            String what = bitmap.getConfig() + " rows of " + bitmap.getRowBytes() + " mask " + c[1];
            bitmap.eraseColor(SENTINEL);
            bitmap.setFailureMask((Integer) c[1]);
            TraceLog log = TraceLog.start();
            assertEquals(what, WRONG_TYPE, ink.drawPointsBackwardsNative(m, bitmap, -1, 0, 0xFF0000FF));
            assertEquals(what, 0, bitmap.getLockCount());
            if (c[2] != null)
                assertEquals(what, 1, log.count((String) c[2]));
            else
                assertFalse(what + " " + log.lines(), log.anyStartsWith("WARNING: AndroidBitmap"));
            bitmap.setFailureMask(0);
            int stored = storedSentinel(bitmap.getConfig());
            for (int y = 0; y < SIZE; ++y)
                for (int x = 0; x < SIZE; ++x)
                    assertEquals(what + " untouched", stored, bitmap.getPixel(x, y));
        }
        // Pixels that cannot be given back: drawn, but the call fails.
        Bitmap bitmap = Bitmap.createUnpaddedBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888);
        bitmap.setFailureMask(Bitmap.FAIL_UNLOCK);
        TraceLog log = TraceLog.start();
        assertEquals(WRONG_TYPE, ink.drawPointsBackwardsNative(m, bitmap, -1, 0, 0xFF0000FF));
        assertEquals(1, log.count("WARNING: AndroidBitmap_unlockPixels failed: -2"));
        assertEquals(INVALID, ink.drawPointsBackwardsNative(null, bitmap, -1, 0, 0));
        assertEquals(WRONG_TYPE, ink.drawPointsBackwardsNative(m, null, -1, 0, 0));
    }

    /** The sentinel as a bitmap of the configuration reads it back. */
    private static int storedSentinel(Bitmap.Config config) {
        Bitmap probe = Bitmap.createBitmap(1, 1, config);
        probe.setPixel(0, 0, SENTINEL);
        return probe.getPixel(0, 0);
    }

    @Test
    public void arraysThatCannotBeDrawn() throws Exception {
        OpenedPage[] opened = new OpenedPage[1];
        InkAnnotation ink = ink(opened);
        PDFMatrix m = opened[0].matrixAt(72);
        // pixels, row width
        Object[][] cases = {{new int[SIZE * SIZE], 0}, {new int[SIZE * SIZE], -5}, {null, SIZE}, {new int[SIZE - 1], SIZE}};
        for (Object[] c : cases) {
            int[] pixels = (int[]) c[0];
            if (pixels != null)
                Arrays.fill(pixels, SENTINEL);
            int[] before = pixels == null ? null : pixels.clone();
            assertEquals(Arrays.toString(c), WRONG_TYPE, ink.drawPointsBackwardsNativeAPI7(m, pixels, (Integer) c[1], -1, 0));
            assertArrayEquals(before, pixels);
        }
        assertEquals(INVALID, ink.drawPointsBackwardsNativeAPI7(null, new int[SIZE * SIZE], SIZE, -1, 0));
        // 10,000 elements of rows of 100: a picture of 100 by 100, the page at half size.
        int[] small = new int[10000];
        assertEquals(OK, ink.drawPointsBackwardsNativeAPI7(opened[0].matrixAt(36), small, 100, -1, 0));
        assertEquals("P1 in the lowest rows", 0xFFFF0000, small[90 * 100 + 10] | 0xFF000000);
    }
}
