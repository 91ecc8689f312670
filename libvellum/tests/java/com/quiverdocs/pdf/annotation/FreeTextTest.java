package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.charset.StandardCharsets;
import org.junit.Test;

public class FreeTextTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final float UNTOUCHED = -7.5f;

    /** A box of 12-point blue Helvetica, and one whose stored appearance hides a /DA that does not parse. */
    private File fixture() throws Exception {
        return write("freetext.pdf", PdfFixture.onePage("", "/Annots[6 0 R 7 0 R]",
            "", "",
            "<</Type/Annot/Subtype/FreeText/Rect[20 20 180 100]/Contents(Hello world)"
                + "/DA(/Helvetica 12 Tf 0 0 1 rg)/RD[1 2 3 4]>>",
            "<</Type/Annot/Subtype/FreeText/Rect[20 120 180 180]/Contents(Broken)/DA(\\(F\\) 12 Tf)/AP<</N 8 0 R>>>>",
            PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 160 60]", "0 0 1 rg 0 0 160 60 re f")));
    }

    private FreeTextAnnotation freeText(File file) {
        return freeText(file, 0);
    }

    private FreeTextAnnotation freeText(File file, int index) {
        OpenedPage opened = openPage(file, new File(tmp.getRoot(), file.getName() + index + ".cache").getPath());
        return annotation(opened, index, FreeTextAnnotation.class);
    }

    private static float[] untouched(int n) {
        float[] out = new float[n];
        java.util.Arrays.fill(out, UNTOUCHED);
        return out;
    }

    @Test
    public void theDefaultAppearanceIsReadBack() throws Exception {
        FreeTextAnnotation a = freeText(fixture());
        assertEquals("the size below, nothing above", 12L, a.getFontSizeNative());
        assertEquals("Helvetica", a.getFontTypeface());
        assertEquals(0x0000FF, a.getFontColorRGB() & 0xFFFFFF);
        float[] diffs = untouched(4);
        a.getDiffsNative(diffs);
        assertArrayEquals("left, top, right, bottom", new float[] {1, 2, 3, 4}, diffs, 0);
        float[] size = untouched(2);
        assertEquals(OK, a.getTextDimensionsNative(size));
        assertTrue("a line of 12-point text: " + size[0] + " x " + size[1],
                   size[0] > 30 && size[0] < 156 && size[1] >= 12 && size[1] < 40);
        assertEquals(OK, a.startEditingNative());
    }

    @Test
    public void shortOrMissingArraysAreLeftAlone() throws Exception {
        FreeTextAnnotation a = freeText(fixture());
        float[] one = untouched(1);
        assertEquals(INVALID, a.getTextDimensionsNative(one));
        assertArrayEquals(untouched(1), one, 0);
        assertEquals(INVALID, a.getTextDimensionsNative(null));
        float[] three = untouched(3);
        a.getDiffsNative(three);
        assertArrayEquals(untouched(3), three, 0);
        a.getDiffsNative(null);
    }

    @Test
    public void editsAreSavedAndReadBack() throws Exception {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        File file = fixture();
        OpenedPage opened = openPage(file, new File(tmp.getRoot(), "edit.cache").getPath());
        FreeTextAnnotation a = annotation(opened, 0, FreeTextAnnotation.class);
        assertEquals(WRONG_TYPE, a.setFontSizeNative(-1));
        assertEquals(OK, a.setFontSizeNative(18));
        assertEquals("the low 8 bits of each", OK, a.setFontColorNative(255, 0x180, 0));
        assertEquals(OK, a.setFontTypefaceNative("Times Roman"));
        assertEquals(OK, a.serializeNative());
        File saved = new File(tmp.getRoot(), "edited.pdf");
        assertEquals(OK, opened.document.saveToPath(saved.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=qpdf", "--json-object=6", saved.getPath());
        assertEquals(json.stderr, 0, json.exitCode);
        String text = new String(json.stdout, StandardCharsets.UTF_8);
        assertTrue(text, text.contains("\"/DA\": \"u:/Times#20Roman 18 Tf 1.00 0.50 0.00 rg\""));

        FreeTextAnnotation reread = freeText(saved);
        assertEquals(18L, reread.getFontSizeNative());
        assertEquals("Times Roman", reread.getFontTypeface());
        assertEquals(0xFF8000, reread.getFontColorRGB() & 0xFFFFFF);
    }

    @Test
    public void typefaceNamesGoAsUtf8() throws Exception {
        FreeTextAnnotation a = freeText(fixture());
        assertEquals(OK, a.setFontTypefaceNative("Gr\u00fc\u00dfe Sans"));
        assertEquals("Gr\u00fc\u00dfe Sans", a.getFontTypeface());
        String[] refused = {null, "a\u0000b", "lone \ud800"};
        for (String name : refused)
            assertEquals(String.valueOf(name), INVALID, a.setFontTypefaceNative(name));
        assertEquals("an empty name", WRONG_TYPE, a.setFontTypefaceNative(""));
        assertEquals("Gr\u00fc\u00dfe Sans", a.getFontTypeface());
    }

    @Test
    public void aFailingLoadIsCarriedInTheHighBits() throws Exception {
        FreeTextAnnotation broken = freeText(fixture(), 1);
        long packed = broken.getFontSizeNative();
        assertTrue("a status above: " + Long.toHexString(packed), (int) (packed >> 32) < 0);
        assertEquals("0 below", 0, (int) packed);
        assertNull(broken.getFontTypeface());
        float[] size = untouched(2);
        assertTrue(broken.getTextDimensionsNative(size) < 0);
        assertArrayEquals(untouched(2), size, 0);
    }

    @Test
    public void aDestroyedPeerCarriesItsFailureInTheHighBits() throws Exception {
        OpenedPage opened = openPage(fixture(), null);
        FreeTextAnnotation a = (FreeTextAnnotation) opened.page.getAnnotation(0);
        a.destroy();
        long packed = a.getFontSizeNative();
        assertEquals("status above", INVALID, (int) (packed >> 32));
        assertEquals("0 below", 0, (int) packed);
        assertNull(a.getFontTypeface());
        assertEquals(0, a.getFontColorRGB());
        assertEquals(INVALID, a.setFontSizeNative(10));
        assertEquals(INVALID, a.setFontColorNative(1, 2, 3));
        assertEquals(INVALID, a.setFontTypefaceNative("Helvetica"));
        assertEquals(INVALID, a.startEditingNative());
        float[] size = untouched(2);
        assertEquals(INVALID, a.getTextDimensionsNative(size));
        assertArrayEquals(untouched(2), size, 0);
        float[] diffs = untouched(4);
        a.getDiffsNative(diffs);
        assertArrayEquals(untouched(4), diffs, 0);
    }
}
