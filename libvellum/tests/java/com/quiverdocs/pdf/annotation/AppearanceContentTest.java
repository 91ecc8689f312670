package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.content.ContentPage;
import com.quiverdocs.pdf.content.ContentPath;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import org.junit.Test;

/** Content drawn through the content peers becomes an annotation's saved appearance. */
public class AppearanceContentTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int SIZE = 200;

    /** A content page of 100 by 100 points holding one blue stroke from (10, 10) to (90, 90), 4 wide, boxed by the page. */
    private ContentPage diagonal() {
        ContentPage page = new ContentPage();
        assertEquals(OK, page.init(0));
        open.add(page::destroy);
        assertEquals(OK, page.setCropBoxNative(0, 0, 100, 100));
        ContentPath path = new ContentPath();
        assertEquals(OK, path.init(0));
        open.add(path::destroy);
        assertEquals(OK, page.setContentNative(OpenedPage.handleOf(path)));
        assertEquals(OK, path.setStrokeColorRGBNative(0x0000FF));
        assertEquals(OK, path.setLineWidthNative(4));
        assertEquals(OK, path.moveToNative(10, 10));
        assertEquals(OK, path.addPointNative(90, 90));
        // The root's box is what the fit maps into the annotation's: the whole page.
        assertEquals(OK, path.setBoundingBoxNative(0, 0, 100, 100));
        return page;
    }

    private Ppm mutool(File file) throws Exception {
        File out = new File(file.getPath() + ".ppm");
        ToolRunner.Result run = ToolRunner.run("mutool", "draw", "-q", "-r", "72", "-o", out.getPath(), file.getPath(),
                                               "1");
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    private static int[] rgbAt(Ppm picture, int x, int y) {
        int i = 3 * ((SIZE - y) * SIZE + x);
        return new int[] {picture.rgb[i] & 0xFF, picture.rgb[i + 1] & 0xFF, picture.rgb[i + 2] & 0xFF};
    }

    private static boolean blue(int[] rgb) {
        return rgb[0] < 80 && rgb[1] < 80 && rgb[2] > 180;
    }

    private static boolean white(int[] rgb) {
        return rgb[0] > 240 && rgb[1] > 240 && rgb[2] > 240;
    }

    @Test
    public void theContentIsStretchedIntoTheBoxAndSaved() throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        File file = write("stamp.pdf", PdfFixture.onePage("", "/Annots[6 0 R]", "",
            "", "<</Type/Annot/Subtype/Stamp/Rect[50 50 150 150]/F 4>>"));
        OpenedPage opened = openPage(file);
        Annotation stamp = (Annotation) opened.page.getAnnotation(0);
        assertNotNull(stamp);
        open.add(stamp::destroy);
        assertFalse(stamp.isModified());
        assertEquals(OK, stamp.setAppearanceContentNative(OpenedPage.handleOf(diagonal()), 0, 0));
        assertTrue(stamp.isModified());
        assertEquals(OK, stamp.serializeNative());
        File saved = new File(tmp.getRoot(), "drawn.pdf");
        assertEquals(OK, opened.document.saveToPath(saved.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);

        // The box is the content's size: the stroke runs from (60, 60) to (140, 140) on the page.
        Ppm ours = mutool(saved);
        File reference = write("reference.pdf",
                               PdfFixture.onePage("", "", "", "0 0 1 RG 4 w 1 J 1 j 60 60 m 140 140 l S"));
        Ppm peer = mutool(reference);
        for (int[] p : new int[][] {{62, 62}, {100, 100}, {138, 138}})
            assertTrue("stroke at " + p[0] + "," + p[1], blue(rgbAt(ours, p[0], p[1])));
        for (int[] p : new int[][] {{40, 40}, {145, 145}, {130, 70}, {70, 130}})
            assertTrue("nothing at " + p[0] + "," + p[1], white(rgbAt(ours, p[0], p[1])));
        assertEquals("ink", peer.inked(), ours.inked(), peer.inked() * 0.15);
        assertTrue("against mutool", ours.shareDifferingBy(peer, 96) < 0.01);
    }

    @Test
    public void aDestroyedContentPeerLeavesTheAppearanceDrawable() throws Exception {
        File file = write("stamp.pdf", PdfFixture.onePage("", "/Annots[6 0 R]", "",
            "", "<</Type/Annot/Subtype/Stamp/Rect[50 50 150 150]/F 4>>"));
        OpenedPage opened = openPage(file);
        Annotation stamp = (Annotation) opened.page.getAnnotation(0);
        open.add(stamp::destroy);
        ContentPage content = diagonal();
        assertEquals(OK, stamp.setAppearanceContentNative(OpenedPage.handleOf(content), 0, 2));
        content.destroy();
        // The annotation keeps its own reference to the content.
        assertEquals(OK, stamp.serializeNative());
        assertEquals(OK, stamp.setAppearanceContentNative(0, 0, 0));
        assertEquals(OK, stamp.serializeNative());
    }
}
