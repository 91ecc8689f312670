package com.quiverdocs.pdf;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.annotation.WidgetAnnotation;
import com.quiverdocs.pdf.annotation.WidgetScrollableContent;
import com.quiverdocs.pdf.form.PDFFormField;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Ppm;
import com.quiverdocs.pdf.testing.PpmWriter;
import com.quiverdocs.pdf.testing.ScrollableReference;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumLibrary;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import org.junit.Test;

/** A text or choice widget's scrolling view drawn on its own through the page. */
public class PDFPageScrollableContentTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int SENTINEL = 0x12345678;
    private static final int WHITE = 0xFFFFFFFF;

    private static final String[] OPTIONS = new String[10];
    static {
        for (int i = 0; i < OPTIONS.length; ++i)
            OPTIONS[i] = "Option " + i;
    }

    /** Objects 6 on: a list box, a multi-line text field, a combo box and a push button. */
    private static final String[] WIDGETS = {
        "<</Type/Annot/Subtype/Widget/FT/Ch/T(list)/Opt[" + options() + "]/V(Option 3)/I[3]/Rect[20 40 120 100]"
            + "/Border[0 0 0]/DA(/Helv 12 Tf 0 0 1 rg)>>",
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(notes)/Ff 4096/V(first line\\rsecond line\\rthird line\\rfourth line)"
            + "/Rect[130 40 190 100]/Border[0 0 0]/DA(/Helv 11 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Ch/T(combo)/Ff 131072/Opt[(x)(y)(z)]/V(y)/Rect[20 120 120 140]"
            + "/Border[0 0 0]/DA(/Helv 10 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Btn/T(push)/Ff 65536/Rect[130 120 170 140]>>",
    };
    private static final int LIST = 0;
    private static final int NOTES = 1;
    private static final int COMBO = 2;
    private static final int PUSH = 3;

    private static String options() {
        StringBuilder all = new StringBuilder();
        for (String option : OPTIONS)
            all.append('(').append(option).append(')');
        return all.toString();
    }

    private File widgets() throws Exception {
        String fields = "6 0 R 7 0 R 8 0 R 9 0 R";
        return write("widgets.pdf",
            PdfFixture.onePage("/AcroForm<</Fields[" + fields + "]/DR<</Font<</Helv 3 0 R>>>>/DA(/Helv 0 Tf 0 g)>>",
                               "/Annots[" + fields + "]", "", "", WIDGETS));
    }

    private WidgetAnnotation widget(OpenedPage opened, int index) {
        return annotation(opened, index, WidgetAnnotation.class);
    }

    private static WidgetScrollableContent view(WidgetAnnotation widget) {
        WidgetScrollableContent view = widget.getScrollableContentNative();
        assertNotNull("a text or choice widget has a view", view);
        return view;
    }

    private static PDFRect contentBox(WidgetAnnotation widget) {
        PDFRect box = new PDFRect();
        widget.getContentBoxNative(box);
        return box;
    }

    /** The widget in the corpus file whose /T is the name; the file's fields are its page's annotations. */
    private WidgetAnnotation named(OpenedPage opened, String name) {
        for (int i = 0; i < opened.page.getAnnotationsCount(); ++i) {
            Object peer = opened.page.getAnnotation(i);
            if (!(peer instanceof WidgetAnnotation))
                continue;
            WidgetAnnotation widget = (WidgetAnnotation) peer;
            open.add(widget::destroy);
            PDFFormField field = widget.getField();
            if (field == null)
                continue;
            open.add(field::destroy);
            if (name.equals(field.getFullName()))
                return widget;
        }
        throw new AssertionError("no widget of " + name);
    }

    /** The content box in whole pixels at the resolution, one pixel inside each edge: x0, y0, x1, y1 from the top. */
    private static int[] insideBox(PDFRect box, float dpi, int height) {
        double s = dpi / 72.0;
        return new int[] {(int) Math.ceil(box.left * s) + 1, height - (int) Math.floor(box.top * s) + 1,
                          (int) Math.floor(box.right * s) - 1, height - (int) Math.ceil(box.bottom * s) - 1};
    }

    /** One drawing of a view: where, how large, over what, after what was done to the view. */
    private static final class Drawing {
        final String what;
        final float dpi;
        final float x;
        final float y;
        final int background;
        final Consumer<WidgetScrollableContent> prepare;

        Drawing(String what, float dpi, float x, float y, int background, Consumer<WidgetScrollableContent> prepare) {
            this.what = what;
            this.dpi = dpi;
            this.x = x;
            this.y = y;
            this.background = background;
            this.prepare = prepare;
        }
    }

    /**
     * The view drawn by the page native equals the engine's own drawing of it, pixel for pixel;
     * the array's tail beyond its last whole row keeps its sentinel.
     */
    private void expectDrawnAsTheEngineDraws(OpenedPage opened, WidgetAnnotation widget, Drawing d) {
        WidgetScrollableContent view = view(widget);
        d.prepare.accept(view);
        PDFMatrix m = opened.matrixAt(d.dpi);
        int[] size = opened.pixelSize(d.dpi);
        int whole = size[0] * size[1];
        int[] pixels = new int[whole + size[0] - 1];
        Arrays.fill(pixels, SENTINEL);
        assertEquals(d.what, OK,
                     opened.page.loadWidgetScrollableContent(view, m, pixels, size[0], d.x, d.y, d.background, null));
        int[] reference = ScrollableReference.draw(opened, widget, m, size[0], size[1], d.x, d.y, d.background);
        assertArrayEquals(d.what, reference, Arrays.copyOf(pixels, whole));
        for (int i = whole; i < pixels.length; ++i)
            assertEquals(d.what + ": beyond the last row", SENTINEL, pixels[i]);
        int filled = 0;
        for (int p : reference)
            filled += p == d.background ? 1 : 0;
        assertTrue(d.what + ": the background around the view", filled > whole / 2);
        assertTrue(d.what + ": something drawn", filled < whole);
    }

    @Test
    public void viewsAreDrawnAsTheEngineDrawsThem() throws Exception {
        OpenedPage opened = openPage(widgets());
        Consumer<WidgetScrollableContent> asLaidOut = v -> { };
        Object[][] cases = {
            {LIST, new Drawing("a list at its corner", 72, 20, 40, WHITE, asLaidOut)},
            {LIST, new Drawing("a list scrolled to its last option, translucent red", 150, 20, 40, 0x80FF0000,
                               v -> {
                                   v.setVisibleHeight(30);
                                   assertEquals(0, v.showChoiceOption(9));
                               })},
            {LIST, new Drawing("a list in a narrower window, elsewhere", 100, 60, 10, 0, v -> {
                v.setVisibleWidth(50);
                v.setVisibleHeight(30);
            })},
            {NOTES, new Drawing("text scrolled both ways", 150, 130, 40, WHITE, v -> {
                v.setScrollX(6);
                v.setScrollY(12);
            })},
            {COMBO, new Drawing("a combo box's option list", 72, 20, 90, 0xFF00FF00, asLaidOut)},
        };
        for (Object[] c : cases)
            expectDrawnAsTheEngineDraws(opened, widget(opened, (Integer) c[0]), (Drawing) c[1]);
    }

    private static File corpusForm() {
        String shared = System.getenv("SHARED_DIR");
        assumeTrue("SHARED_DIR is not set", shared != null);
        File file = new File(shared, "corpus/pdf-samples/012-libreoffice-form/libreoffice-form.pdf");
        assumeTrue("the corpus form is missing", file.isFile());
        return file;
    }

    @Test
    public void corpusViewsAreDrawnAsTheEngineDrawsThem() throws Exception {
        File file = corpusForm();
        OpenedPage opened = openPage(file);
        String[] names = {"First Name", "Nationality"};
        for (String name : names) {
            WidgetAnnotation widget = named(opened, name);
            PDFRect box = contentBox(widget);
            expectDrawnAsTheEngineDraws(opened, widget, new Drawing(name, 100, box.left, box.bottom, WHITE, v -> {
                v.setVisibleWidth(box.right - box.left);
                v.setVisibleHeight(box.top - box.bottom);
            }));
        }
    }

    /** qpdf's reading of a field's entry (its "choices", or its "value"): one line an element. */
    private List<String> qpdfField(File file, String name, String key) throws Exception {
        String script = "import json,sys\n"
            + "for f in json.load(open(sys.argv[1], encoding='utf-8'))['acroform']['fields']:\n"
            + "    if f['fullname'] == sys.argv[2]:\n"
            + "        v = f[sys.argv[3]]\n"
            + "        print('\\n'.join(v if isinstance(v, list) else [v[2:] if v.startswith('u:') else v]))\n"
            + "        break\n";
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=acroform", file.getPath());
        assertEquals(json.stderr, 0, json.exitCode);
        File saved = tmp.newFile();
        Files.write(saved.toPath(), json.stdout);
        ToolRunner.Result run = ToolRunner.run("/usr/bin/python3", "-c", script, saved.getPath(), name, key);
        assertEquals(run.stderr, 0, run.exitCode);
        return Arrays.asList(run.stdoutText().replaceAll("\n$", "").split("\n", -1));
    }

    /** The text of the view alone, collected while it is drawn. */
    private static String viewText(OpenedPage opened, WidgetScrollableContent view) {
        PDFText text = new PDFText();
        assertEquals(OK, text.init());
        try {
            int[] pixels = new int[100];
            assertEquals(OK, opened.page.loadWidgetScrollableContent(view, new PDFMatrix(), pixels, 10, 0, 0, 0, text));
            // Each line ends in a line feed, the last one too.
            return text.extractText(0, Integer.MAX_VALUE).replaceAll("\n+$", "");
        } finally {
            text.destroy();
        }
    }

    @Test
    public void theTextCollectedIsTheViewsOwn() throws Exception {
        OpenedPage opened = openPage(widgets());
        assertEquals("every option on its line", String.join("\n", OPTIONS),
                     viewText(opened, view(widget(opened, LIST))));
        assertEquals("a combo box's options, not its value", "x\ny\nz", viewText(opened, view(widget(opened, COMBO))));

        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is missing", new File("/usr/bin/python3").canExecute());
        File file = corpusForm();
        OpenedPage form = openPage(file);
        String[][] fields = {{"Nationality", "choices"}, {"First Name", "value"}};
        for (String[] f : fields) {
            List<String> expected = qpdfField(file, f[0], f[1]);
            assertTrue(f[0] + ": qpdf reads something", !expected.isEmpty() && !expected.get(0).isEmpty());
            String ours = viewText(form, view(named(form, f[0])));
            assertEquals(f[0], String.join("\n", expected), ours);
        }
    }

    /**
     * Drawn at its content box's corner the view is where the page's own drawing of the widget
     * puts it: within the content box the two pictures agree.
     */
    @Test
    public void theViewSitsWhereThePageDrawsTheWidget() throws Exception {
        OpenedPage opened = openPage(widgets());
        int[] size = opened.pixelSize(150);
        PDFMatrix m = opened.matrixAt(150);
        int[] page = new int[size[0] * size[1]];
        assertEquals(OK, opened.page.loadContent(m, page, size[0], null, 4 | 2));
        int[] rows = {LIST, NOTES};
        for (int index : rows) {
            WidgetAnnotation widget = widget(opened, index);
            PDFRect box = contentBox(widget);
            int[] alone = new int[page.length];
            assertEquals(OK, opened.page.loadWidgetScrollableContent(view(widget), m, alone, size[0], box.left,
                                                                     box.bottom, 0, null));
            int[] inside = insideBox(box, 150, size[1]);
            int inked = 0;
            for (int y = inside[1]; y < inside[3]; ++y)
                for (int x = inside[0]; x < inside[2]; ++x) {
                    int i = y * size[0] + x;
                    assertEquals("widget " + index + " at " + x + "," + y, Integer.toHexString(page[i]),
                                 Integer.toHexString(alone[i]));
                    inked += alone[i] != 0 ? 1 : 0;
                }
            assertTrue("widget " + index + " shows something", inked > 0);
        }
    }

    /**
     * Over white, the list's view at its content box looks like mutool's picture of the list's
     * new appearance there.
     */
    @Test
    public void theListLooksAsMutoolDrawsItsAppearance() throws Exception {
        assumeTrue("mutool is not installed", ToolRunner.onPath("mutool"));
        String tool = VellumLibrary.tool();
        assumeTrue("vellum-tool is not built beside the library", tool != null);
        File file = widgets();
        File set = new File(tmp.getRoot(), "set.pdf");
        ToolRunner.Result run = ToolRunner.run(tool, "field-set", file.getPath(), set.getPath(), "list", "Option 3");
        assertEquals(run.stderr, 0, run.exitCode);
        File drawn = new File(tmp.getRoot(), "set.ppm");
        run = ToolRunner.run("mutool", "draw", "-q", "-r", "150", "-o", drawn.getPath(), set.getPath(), "1");
        assertEquals(run.stderr, 0, run.exitCode);
        Ppm peer = Ppm.read(drawn);

        OpenedPage opened = openPage(set);
        int[] size = opened.pixelSize(150);
        WidgetAnnotation list = widget(opened, LIST);
        WidgetScrollableContent view = view(list);
        PDFRect box = contentBox(list);
        view.setVisibleWidth(box.right - box.left);
        view.setVisibleHeight(box.top - box.bottom);
        int[] pixels = new int[size[0] * size[1]];
        assertEquals(OK, opened.page.loadWidgetScrollableContent(view, opened.matrixAt(150), pixels, size[0], box.left,
                                                                 box.bottom, WHITE, null));
        Ppm ours = Ppm.parse(PpmWriter.encode(pixels, size[0], size[1]));
        assertEquals(peer.width, ours.width);
        assertEquals(peer.height, ours.height);
        int[] inside = insideBox(box, 150, size[1]);
        Ppm oursInBox = ours.crop(inside[0], inside[1], inside[2], inside[3]);
        Ppm peerInBox = peer.crop(inside[0], inside[1], inside[2], inside[3]);
        assertTrue("the list has ink", oursInBox.inked() > 0);
        assertEquals("ink", peerInBox.inked(), oursInBox.inked(), peerInBox.inked() * 0.1);
        // The appearance places its glyphs on its own: a pixel or two apart from the view's.
        double unmatched = oursInBox.shareUnmatchedWithin(peerInBox, 2, 64);
        assertTrue("against mutool: " + unmatched, unmatched < 0.01);
    }

    /** Every refusal leaves the array as it was. */
    @Test
    public void whatIsNoViewOrNoBitmapIsRefused() throws Exception {
        OpenedPage opened = openPage(widgets());
        WidgetAnnotation list = widget(opened, LIST);
        WidgetScrollableContent view = view(list);
        assertEquals("a push button has no view", null, widget(opened, PUSH).getScrollableContentNative());
        PDFText storeless = new PDFText();
        Object[][] cases = {
            {"no view", WRONG_TYPE, null, new PDFMatrix(), 10, null},
            {"the widget itself", WRONG_TYPE, list, new PDFMatrix(), 10, null},
            {"a matrix", WRONG_TYPE, new PDFMatrix(), new PDFMatrix(), 10, null},
            {"a string", WRONG_TYPE, "view", new PDFMatrix(), 10, null},
            {"a view never made", WRONG_TYPE, new WidgetScrollableContent(list), new PDFMatrix(), 10, null},
            {"no row width", WRONG_TYPE, view, new PDFMatrix(), 0, null},
            {"a negative row width", WRONG_TYPE, view, new PDFMatrix(), -4, null},
            {"less than a row", WRONG_TYPE, view, new PDFMatrix(), 101, null},
            {"no matrix", INVALID, view, null, 10, null},
            {"a PDFText without a store", INVALID, view, new PDFMatrix(), 10, storeless},
        };
        int[] pixels = new int[100];
        Arrays.fill(pixels, SENTINEL);
        int[] untouched = pixels.clone();
        for (Object[] c : cases) {
            int status = opened.page.loadWidgetScrollableContent(c[2], c[3], pixels, (Integer) c[4], 0, 0, WHITE,
                                                                 (PDFText) c[5]);
            assertEquals((String) c[0], (int) (Integer) c[1], status);
            assertArrayEquals((String) c[0], untouched, pixels);
        }
        assertEquals("no array", WRONG_TYPE,
                     opened.page.loadWidgetScrollableContent(view, new PDFMatrix(), null, 10, 0, 0, WHITE, null));

        opened.page.destroy();
        assertEquals("a destroyed page", INVALID,
                     opened.page.loadWidgetScrollableContent(view, new PDFMatrix(), pixels, 10, 0, 0, WHITE, null));
        assertArrayEquals(untouched, pixels);
    }
}
