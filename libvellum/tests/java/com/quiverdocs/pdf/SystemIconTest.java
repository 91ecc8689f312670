package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.Arrays;
import org.junit.Test;

// Notes without an appearance of their own are drawn with the built-in icons the Java document's
// handle hands the engine.
public class SystemIconTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int DPI = 144;

    /** Pixels of the colour's dominant channel (0xRRGGBB with one channel 0xFF, the others 0). */
    private static long inkOf(int[] pixels, int rgb) {
        return Arrays.stream(pixels).filter(p -> {
            for (int shift = 0; shift < 24; shift += 8) {
                int want = (rgb >> shift) & 0xFF, got = (p >> shift) & 0xFF;
                if (want == 0xFF ? got < 200 : got > 60)
                    return false;
            }
            return (p >>> 24) == 0xFF;
        }).count();
    }

    @Test
    public void notesWithoutAnAppearanceGetTheBuiltInIcon() throws Exception {
        // 6 a red Note, 7 a blue note of a name without an icon (drawn as the Note), 8 a green
        // PushPin; each on an 18 by 18 rectangle, the icon's own size.
        File file = write("notes.pdf", PdfFixture.onePage(
            "", "/Annots[6 0 R 7 0 R 8 0 R]", "", "",
            "<</Type/Annot/Subtype/Text/Rect[20 20 38 38]/Name/Note/C[1 0 0]>>",
            "<</Type/Annot/Subtype/Text/Rect[60 20 78 38]/Name/Comment/C[0 0 1]>>",
            "<</Type/Annot/Subtype/Text/Rect[100 20 118 38]/Name/PushPin/C[0 1 0]>>"));
        OpenedPage opened = openPage(file);
        int[] size = opened.pixelSize(DPI);
        PDFMatrix m = opened.matrixAt(DPI);
        int[] colours = {0xFF0000, 0x0000FF, 0x00FF00};
        long[] inks = new long[3];
        int iconPixels = (18 * DPI / 72) * (18 * DPI / 72);
        for (int i = 0; i < 3; ++i) {
            int[] pixels = new int[size[0] * size[1]];
            assertEquals("note " + i, OK, opened.page.loadAnnotationContent(opened.page.getAnnotation(i), m, pixels,
                                                                            size[0], 0, null));
            inks[i] = inkOf(pixels, colours[i]);
            assertTrue("note " + i + " drawn in its colour: " + inks[i], inks[i] > iconPixels / 20);
            assertTrue("note " + i + " stays inside its icon", inks[i] < iconPixels);
            for (int other = 0; other < 3; ++other)
                if (other != i)
                    assertEquals("note " + i + " has none of " + other + "'s colour", 0, inkOf(pixels, colours[other]));
        }
        // The note and the one drawn as the note fill the same bubble.
        assertEquals(inks[0], inks[1], inks[0] / 50 + 1);
        assertTrue("the pin is another picture", Math.abs(inks[2] - inks[0]) > inks[0] / 50 + 1);
    }
}
