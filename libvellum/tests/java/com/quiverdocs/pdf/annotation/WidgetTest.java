package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNotSame;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFRect;
import com.quiverdocs.pdf.actions.PDFActionJS;
import com.quiverdocs.pdf.actions.PDFActionNamed;
import com.quiverdocs.pdf.actions.PDFActionURI;
import com.quiverdocs.pdf.form.PDFButtonField;
import com.quiverdocs.pdf.form.PDFChoiceField;
import com.quiverdocs.pdf.form.PDFFormField;
import com.quiverdocs.pdf.form.PDFTextFormField;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.PpmWriter;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.Arrays;
import org.junit.Test;

public class WidgetTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int SIZE = 200;
    private static final int SENTINEL = 0x12345678;

    /** The widget's rectangle, /MK and border for the background's peer picture. */
    private static final String BOX = "/Rect[30 40 170 80]/MK<</BG[1 1 0]/BC[0 0 1]/R 270>>/BS<</W 4>>";

    /** Objects 6 on, in page order: merged fields and widgets, then an appearance stream. */
    private static final String[] WIDGETS = {
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Hello)" + BOX + "/DA(/Helv 12 Tf 0 g)"
            + "/A<</S/URI/URI(http://example.org/)>>/AA<</D<</S/Named/N/NextPage>>/U<</S/JavaScript/JS(go\\(\\))>>>>>>",
        "<</Type/Annot/Subtype/Widget/FT/Ch/T(list)/Opt[(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)]/V[(h)(d)]/I[3 7]"
            + "/Rect[20 100 100 140]/DA(/Helv 12 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Ch/T(combo)/Ff 131072/Opt[(x)(y)]/Rect[110 100 190 120]/DA(/Helv 10 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Ch/T(edit)/Ff 393216/Opt[(x)(y)]/Rect[110 130 190 150]/DA(/Helv 0 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Btn/T(push)/Ff 65536/Rect[20 160 60 180]>>",
        "<</Type/Annot/Subtype/Widget/FT/Btn/T(check)/V/Yes/AS/Yes/Rect[70 160 90 180]/AP<</N<</Yes 12 0 R/Off 12 0 R>>>>>>",
        PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 20 20]", "0 0 20 20 re f"),
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(plain)/Rect[30 10 170 30]/DA(/Helv 12 Tf 0 g)>>",
    };

    private OpenedPage openPage() throws Exception {
        String fields = "6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 13 0 R";
        return openPage(write("widgets.pdf",
            PdfFixture.onePage("/AcroForm<</Fields[" + fields + "]/DR<</Font<</Helv 3 0 R>>>>/DA(/Helv 0 Tf 0 g)>>",
                               "/Annots[" + fields + "]", "", "", WIDGETS)));
    }

    private WidgetAnnotation widget(OpenedPage opened, int index) {
        return annotation(opened, index, WidgetAnnotation.class);
    }

    @Test
    public void whatTheWidgetTellsOfItself() throws Exception {
        OpenedPage opened = openPage();
        WidgetAnnotation text = widget(opened, 0);
        assertEquals(0xFFFFFF00, text.getBgrColor());
        assertEquals(0xFF0000FF, text.getBorderColor());
        assertEquals(270, text.getRotation());
        assertEquals(12, text.getFontSize(), 0);
        PDFRect box = new PDFRect();
        text.getContentBoxNative(box);
        assertArrayEquals("inset by the border width", new float[] {34, 44, 166, 76},
                          new float[] {box.left, box.bottom, box.right, box.top}, 0);
        text.getContentBoxNative(null);
        assertTrue(text.getAction() instanceof PDFActionURI);
        assertEquals("http://example.org/", ((PDFActionURI) text.getAction()).getURI());
        assertTrue(text.getActionDown() instanceof PDFActionNamed);
        assertTrue(text.getActionUp() instanceof PDFActionJS);
        assertEquals(-1, text.getFirstSelectedChoice());
        assertEquals(OK, text.reloadFieldValueNative());

        WidgetAnnotation plain = widget(opened, 6);
        assertEquals(0, plain.getBgrColor());
        assertEquals(0, plain.getBorderColor());
        assertEquals("no /MK /R", 0, plain.getRotation());
        assertNull(plain.getAction());
        assertNull(plain.getActionDown());
        assertNull(plain.getActionUp());

        // The field kinds, each with the one question it answers yes to.
        String[] kinds = {"list", "combo", "edit", "push", "check"};
        boolean[][] answers = {
            {false, false, false, false}, {true, false, false, false}, {true, true, false, false},
            {false, false, true, false}, {false, false, false, true}};
        for (int i = 0; i < kinds.length; ++i) {
            WidgetAnnotation w = widget(opened, 1 + i);
            boolean[] got = {w.isComboBox(), w.isEditableComboBox(), w.isPushButton(), w.isBoxChecked()};
            assertArrayEquals(kinds[i], answers[i], got);
        }
        assertEquals("the smallest selected index", 3, widget(opened, 1).getFirstSelectedChoice());

        // The field comes as the class of its type, and is the field the widget shows.
        Class<?>[] fieldClasses = {PDFTextFormField.class, PDFChoiceField.class, PDFChoiceField.class,
                                   PDFChoiceField.class, PDFButtonField.class, PDFButtonField.class};
        String[] names = {"name", "list", "combo", "edit", "push", "check"};
        for (int i = 0; i < fieldClasses.length; ++i) {
            PDFFormField field = widget(opened, i).getField();
            assertNotNull(names[i], field);
            open.add(field::destroy);
            assertEquals(names[i], fieldClasses[i], field.getClass());
            assertEquals(names[i], field.getFullName());
        }
    }

    /** mutool's picture of content filling the widget's rectangle and stroking it inside a clip to it. */
    private Ppm mutoolBackground() throws Exception {
        String content = "30 40 140 40 re W n 1 1 0 rg 30 40 140 40 re f 0 0 1 RG 4 w 30 40 140 40 re S";
        File file = PdfFixture.write(tmp.newFile(), PdfFixture.onePage("", "", "", content));
        File out = new File(file.getPath() + ".ppm");
        ToolRunner.Result run = ToolRunner.run("mutool", "draw", "-q", "-r", "72", "-o", out.getPath(), file.getPath(),
                                               "1");
        assertEquals(run.stderr, 0, run.exitCode);
        return Ppm.read(out);
    }

    @Test
    public void theBackgroundIsPaintedLikeMutool() throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        OpenedPage opened = openPage();
        PDFMatrix m = opened.matrixAt(72);
        int[] pixels = new int[SIZE * SIZE];
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, widget(opened, 0).drawBackground(m, pixels, SIZE));
        assertEquals("outside the widget: cleared", 0, pixels[10 * SIZE + 10]);
        assertEquals("inside: the background", 0xFFFFFF00, pixels[(SIZE - 60) * SIZE + 100]);
        assertEquals("on the edge: the border", 0xFF0000FF, pixels[(SIZE - 60) * SIZE + 31]);
        Ppm ours = Ppm.parse(PpmWriter.encode(pixels, SIZE, SIZE));
        Ppm peer = mutoolBackground();
        assertEquals("ink", peer.inked(), ours.inked(), peer.inked() * 0.03);
        assertTrue("against mutool", ours.shareDifferingBy(peer, 64) < 0.005);

        // Without /MK colours nothing is painted, and every pixel is cleared.
        Arrays.fill(pixels, SENTINEL);
        assertEquals(OK, widget(opened, 6).drawBackground(m, pixels, SIZE));
        for (int p : pixels)
            assertEquals(0, p);
    }

    @Test
    public void unusableArraysAreLeftAsTheyWere() throws Exception {
        OpenedPage opened = openPage();
        WidgetAnnotation text = widget(opened, 0);
        int[] pixels = new int[100];
        Arrays.fill(pixels, SENTINEL);
        int[] expected = pixels.clone();
        assertEquals(WRONG_TYPE, text.drawBackground(new PDFMatrix(), pixels, 0));
        assertEquals(WRONG_TYPE, text.drawBackground(new PDFMatrix(), pixels, -3));
        assertEquals("less than a row", WRONG_TYPE, text.drawBackground(new PDFMatrix(), pixels, 101));
        assertEquals(WRONG_TYPE, text.drawBackground(new PDFMatrix(), null, 10));
        assertEquals(INVALID, text.drawBackground(null, pixels, 10));
        assertArrayEquals(expected, pixels);
    }

    @Test
    public void theScrollingView() throws Exception {
        OpenedPage opened = openPage();
        WidgetAnnotation list = widget(opened, 1);
        WidgetScrollableContent first = list.getScrollableContentNative();
        assertNotNull("a choice widget has a view", first);
        WidgetScrollableContent second = list.getScrollableContentNative();
        assertNotSame(first, second);
        assertEquals("two peers of one view", OpenedPage.handleOf(first), OpenedPage.handleOf(second));
        assertTrue(first.getWidget() == list);
        assertTrue("ten options are taller than the box: " + first.getContentHeight(), first.getContentHeight() > 40);

        first.setVisibleWidth(-5);
        assertEquals(0, first.getVisibleWidth(), 0);
        first.setVisibleWidth(Float.NaN);
        assertEquals(0, first.getVisibleWidth(), 0);
        first.setVisibleWidth(80);
        assertEquals(80, second.getVisibleWidth(), 0);
        first.setVisibleHeight(Float.POSITIVE_INFINITY);
        assertEquals(0, first.getVisibleHeight(), 0);
        first.setVisibleHeight(40);
        first.setScrollX(1e6f);
        assertEquals("kept beyond the content", 1e6f, first.getScrollX(), 0);
        first.setScrollX(Float.NaN);
        assertEquals(0, first.getScrollX(), 0);
        first.setScrollY(Float.NEGATIVE_INFINITY);
        assertEquals(0, first.getScrollY(), 0);

        assertEquals("a negative index", -1, first.showChoiceOption(-1));
        assertEquals(0, first.getScrollY(), 0);
        assertEquals("the first option is in view", 1, first.showChoiceOption(0) != 0 ? 1 : 0);
        assertEquals("the last one is not", 0, first.showChoiceOption(9));
        float scrolled = first.getScrollY();
        assertTrue("scrolled down: " + scrolled, scrolled > 0);
        assertTrue("no further than the content allows",
                   scrolled <= first.getContentHeight() - first.getVisibleHeight() + 0.01f);
        assertEquals("option 3 is above the view", 0, first.showFirstSelectedChoice());
        assertTrue(first.getScrollY() < scrolled);

        WidgetAnnotation combo = widget(opened, 2);
        WidgetScrollableContent nothingSelected = combo.getScrollableContentNative();
        assertNotNull(nothingSelected);
        assertEquals(-1, nothingSelected.showFirstSelectedChoice());
        assertNull("a push button has no view", widget(opened, 4).getScrollableContentNative());
    }

    @Test
    public void aPeerWithoutAWidgetAnswersNeutrally() throws Exception {
        OpenedPage opened = openPage();
        WidgetAnnotation w = (WidgetAnnotation) opened.page.getAnnotation(0);
        w.destroy();
        assertNull(w.getScrollableContentNative());
        assertNull(w.getField());
        assertNull(w.getAction());
        assertNull(w.getActionDown());
        assertNull(w.getActionUp());
        assertEquals(-1, w.getFirstSelectedChoice());
        assertEquals(INVALID, w.reloadFieldValueNative());
        assertEquals(INVALID, w.drawBackground(new PDFMatrix(), new int[100], 10));
        assertFalse(w.isComboBox() || w.isEditableComboBox() || w.isPushButton() || w.isBoxChecked());
        assertEquals(0, w.getBgrColor());
        assertEquals(0, w.getBorderColor());
        assertEquals(0, w.getRotation());
        assertEquals(0, w.getFontSize(), 0);
        PDFRect box = new PDFRect();
        box.left = 42;
        w.getContentBoxNative(box);
        assertEquals(42, box.left, 0);

        WidgetScrollableContent none = new WidgetScrollableContent(w);
        assertEquals(-1, none.getVisibleWidth(), 0);
        assertEquals(0, none.getContentHeight(), 0);
        none.setScrollX(5);
        assertEquals(0, none.getScrollX(), 0);
        assertEquals(INVALID, none.showChoiceOption(0));
        assertEquals(INVALID, none.showFirstSelectedChoice());
    }
}
