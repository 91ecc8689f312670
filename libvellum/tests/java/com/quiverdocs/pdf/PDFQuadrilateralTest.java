package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.VellumLibrary;
import java.util.Arrays;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

@RunWith(Parameterized.class)
public class PDFQuadrilateralTest {
    private static final float[] SQUARE = {0, 0, 10, 0, 10, 10, 0, 10};
    private static final float NAN = Float.NaN;

    @BeforeClass
    public static void load() {
        VellumLibrary.load();
    }

    /** Corners, the point's x, and the projected y (NaN: no projection). */
    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(new Object[][] {
            {"square middle", SQUARE, 5f, 5f},
            {"square left edge", SQUARE, 0f, NAN},
            {"square right edge", SQUARE, 10f, NAN},
            {"square outside", SQUARE, 11f, NAN},
            {"diamond", new float[] {5, 0, 10, 5, 5, 10, 0, 5}, 2.5f, 5f},
            {"diamond tip", new float[] {5, 0, 10, 5, 5, 10, 0, 5}, 5f, NAN},
            // Concave: the first two crossings in edge order, not the outermost ones.
            {"arrowhead", new float[] {0, 0, 10, 5, 0, 10, 4, 5}, 2f, 5f},
            {"dented", new float[] {0, 0, 10, 0, 5, 2, 0, 10}, 7f, 0.6f},
            {"NaN x", SQUARE, NAN, NAN},
        });
    }

    private final float[] mCorners;
    private final float mX;
    private final float mY;

    public PDFQuadrilateralTest(String name, float[] corners, float x, float y) {
        mCorners = corners;
        mX = x;
        mY = y;
    }

    @Test
    public void projectsOntoTheFirstTwoCrossedEdges() {
        float[] c = mCorners;
        PDFQuadrilateral quad = new PDFQuadrilateral(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        PDFPoint out = new PDFPoint(-1, -1);
        boolean projected = quad.getYProjection(new PDFPoint(mX, 0), out);
        if (Float.isNaN(mY)) {
            assertFalse(projected);
            assertEquals(-1, out.x, 0);
            assertEquals(-1, out.y, 0);
        } else {
            assertTrue(projected);
            assertEquals(mX, out.x, 0);
            assertEquals(mY, out.y, 1e-5);
        }
    }

    @Test
    public void nullPointsFailWithoutException() {
        PDFQuadrilateral quad = new PDFQuadrilateral(0, 0, 10, 0, 10, 10, 0, 10);
        assertFalse(quad.getYProjection(null, new PDFPoint()));
        assertFalse(quad.getYProjection(new PDFPoint(5, 0), null));
    }
}
