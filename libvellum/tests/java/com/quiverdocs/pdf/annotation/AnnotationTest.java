package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.PDFObjectIdentifier;
import com.quiverdocs.pdf.PDFPoint;
import com.quiverdocs.pdf.PDFRect;
import com.quiverdocs.pdf.actions.PDFAction;
import com.quiverdocs.pdf.actions.PDFActionGoTo;
import com.quiverdocs.pdf.actions.PDFActionURI;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.file.Files;
import java.util.HashMap;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.Test;

public class AnnotationTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;

    /** Objects 6 to 19 of the page: the annotations, two sound streams and three links. */
    private static final String[] ANNOTATIONS = {
        "<</Type/Annot/Subtype/Square/Rect[20 20 60 60]/C[0 0 1]/Contents(old)/T(author)>>",
        "<</Type/Annot/Subtype/Square/Rect[100 100 140 120]/F 16>>",
        "<</Type/Annot/Subtype/Ink/Rect[7 7 53 53]/InkList[[10 10 50 50]]/C[1 0 0]>>",
        "<</Type/Annot/Subtype/Highlight/Rect[10 150 90 170]/QuadPoints[10 170 90 170 10 150 90 150]/C[1 1 0]>>",
        "<</Type/Annot/Subtype/Line/Rect[7 7 93 93]/L[10 10 90 90]/LE[/None/None]/C[0 0 0]>>",
        "<</Type/Annot/Subtype/Square/Rect[150 150 190 190]/Contents(keep me)/T(someone)>>",
        "<</Type/Annot/Subtype/Square/Rect[150 10 190 50]/Contents(drop me)/T(stays)>>",
        "<</Type/Annot/Subtype/Stamp/Rect[20 100 80 130]/Name/Draft>>",
        "<</Type/Annot/Subtype/Sound/Rect[100 20 120 40]/Sound 15 0 R>>",
        PdfFixture.stream("/Type/Sound/R 8000", "\u0001\u0002\u0003\u0004"),
        PdfFixture.stream("/Type/Sound/R 8000", "\u0005\u0006"),
        "<</Type/Annot/Subtype/Link/Rect[10 180 50 195]/A<</S/URI/URI(http://example.org/)>>>>",
        "<</Type/Annot/Subtype/Link/Rect[60 180 90 195]/Dest[4 0 R/Fit]>>",
        "<</Type/Annot/Subtype/Link/Rect[100 180 130 195]>>",
    };

    /** The entries of one object as qpdf reads them: key=value a line, numbers to 3 places, texts decoded. */
    private static final String QPDF_ENTRIES =
        "import json, sys\n"
        + "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        + "o = d['qpdf'][1]['obj:%s 0 R' % sys.argv[2]]['value']\n"
        + "def f(v):\n"
        + "    if isinstance(v, bool):\n"
        + "        return str(v).lower()\n"
        + "    if isinstance(v, (int, float)):\n"
        + "        return '%g' % round(v, 3)\n"
        + "    if isinstance(v, list):\n"
        + "        return ' '.join('[' + f(x) + ']' if isinstance(x, list) else f(x) for x in v)\n"
        + "    if isinstance(v, dict):\n"
        + "        return '<<' + ' '.join(k + ' ' + f(x) for k, x in sorted(v.items())) + '>>'\n"
        + "    return v[2:] if v.startswith('u:') else v\n"
        + "for k, v in sorted(o.items()):\n"
        + "    print(k + '=' + f(v))\n";

    private File fixture() throws Exception {
        String annots = "/Annots[6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 17 0 R 18 0 R 19 0 R]";
        return write("annotations.pdf", PdfFixture.onePage("", annots, "", "", ANNOTATIONS));
    }

    /** The page's peer of the object; destroyed after the test, before its page. */
    @SuppressWarnings("unchecked")
    private <T extends Annotation> T peer(OpenedPage opened, int number) {
        Object peer = opened.page.getAnnotationByIdNative(number, 0);
        assertNotNull("annotation " + number, peer);
        T annotation = (T) peer;
        open.add(annotation::destroy);
        return annotation;
    }

    private Map<String, String> qpdfEntries(File file, int number) throws Exception {
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=qpdf", "--json-object=" + number,
                                                file.getPath());
        assertEquals(json.stderr, 0, json.exitCode);
        File jsonFile = tmp.newFile();
        Files.write(jsonFile.toPath(), json.stdout);
        ToolRunner.Result rows = ToolRunner.run("/usr/bin/python3", "-c", QPDF_ENTRIES, jsonFile.getPath(),
                                                String.valueOf(number));
        assertEquals(rows.stderr, 0, rows.exitCode);
        Map<String, String> entries = new HashMap<>();
        for (String line : rows.stdoutText().split("\n")) {
            int eq = line.indexOf('=');
            if (eq > 0)
                entries.put(line.substring(0, eq), line.substring(eq + 1));
        }
        return entries;
    }

    private static float[] box(Annotation annotation, int rotation) {
        PDFRect rect = new PDFRect();
        annotation.getBoundingBox(rect, rotation);
        return new float[] {rect.left, rect.bottom, rect.right, rect.top};
    }

    private static String text(float[] values) {
        StringBuilder out = new StringBuilder();
        for (float v : values) {
            if (out.length() > 0)
                out.append(' ');
            out.append(v == Math.rint(v) ? String.valueOf((int) v) : String.valueOf(v));
        }
        return out.toString();
    }

    /** One edit: the object, what Java does to its peer, the entries qpdf must see, and the getters after reopening. */
    private static final class Edit {
        final int number;
        final Consumer<Annotation> edit;
        final String[] entries;
        final Consumer<Annotation> reread;

        Edit(int number, Consumer<Annotation> edit, String[] entries, Consumer<Annotation> reread) {
            this.number = number;
            this.edit = edit;
            this.entries = entries;
            this.reread = reread;
        }
    }

    private static final String UNICODE = "Gr\u00fc\u00dfe \u2713 \ud834\udd1e";
    private static final String STAMP = "Gepr\u00fcft \u2713";

    private static Edit[] edits() {
        return new Edit[] {
            new Edit(6, a -> {
                MarkupAnnotation m = (MarkupAnnotation) a;
                assertEquals(OK, a.setRectNative(0, 80, 90, 30, 40));
                assertEquals(OK, a.setContentsNative(UNICODE));
                assertEquals(OK, m.setTitleNative("Ann"));
                assertEquals(OK, a.setColorNative(255, 128, 0));
                a.setBorderWidth(2.5f);
                assertEquals("never set", 255, m.getOpacity());
                m.setOpacity(128);
                a.setHidden(true);
                a.setPrint(true);
                a.setNoView(true);
                a.setLockedFlag(true);
                a.setLockedContentsFlag(true);
            }, new String[] {"/Rect=30 40 80 90", "/Contents=" + UNICODE, "/T=Ann", "/C=1 0.502 0",
                             "/CA=0.502", "/F=678"}, a -> {
                MarkupAnnotation m = (MarkupAnnotation) a;
                assertEquals("30 40 80 90", text(box(a, 0)));
                assertEquals("no NoRotate: every rotation the same", "30 40 80 90", text(box(a, 90)));
                assertEquals(UNICODE, a.getContents());
                assertEquals("Ann", m.getTitle());
                assertEquals(0xFFFF8000, a.getColorRGB());
                assertEquals(2.5f, a.getBorderWidth(), 0);
                assertEquals(128, m.getOpacity());
                assertNotNull(a.getModificationDate());
            }),
            new Edit(7, a -> a.setColorNative(300, -1, 0x180), new String[] {"/C=0.173 1 0.502", "/F=16"},
                     a -> assertEquals("the low 8 bits", 0xFF2CFF80, a.getColorRGB())),
            new Edit(8, a -> {
                InkAnnotation ink = (InkAnnotation) a;
                assertEquals(OK, ink.moveToNative(100, 100));
                assertEquals(OK, ink.addPointNative(120, 130));
                assertEquals(WRONG_TYPE, ink.addPointNative(Float.NaN, 1));
                assertEquals(OK, ink.addPointNative(140, 100));
            }, new String[] {"/InkList=[10 10 50 50] [100 100 120 130 140 100]"}, a -> {
                float[] b = box(a, 0);
                assertTrue("the box grew around the new path: " + text(b), b[2] >= 140 && b[3] >= 130);
            }),
            new Edit(9, a -> {
                TextMarkupAnnotation markup = (TextMarkupAnnotation) a;
                markup.clearQuadrilaterals();
                // Java gives the bottom edge left to right, then the top edge right to left.
                assertEquals(OK, markup.addQuadrilateralNative(20, 40, 80, 40, 80, 60, 20, 60));
            }, new String[] {"/QuadPoints=20 60 80 60 20 40 80 40"}, a -> {
                float[] b = box(a, 0);
                assertTrue("the old box is kept and grown: " + text(b),
                           b[0] <= 10 && b[1] <= 40 && b[2] >= 90 && b[3] >= 170);
            }),
            new Edit(10, a -> {
                LineAnnotation line = (LineAnnotation) a;
                assertEquals(OK, line.setPoint1Native(20, 30));
                assertEquals(OK, line.setPoint2Native(150, 160));
                assertEquals(WRONG_TYPE, line.setPoint2Native(Float.POSITIVE_INFINITY, 0));
                assertEquals(OK, line.setLENative(2, 1));
                assertEquals(OK, line.setLENative(5, 2));
            }, new String[] {"/L=20 30 150 160", "/LE=/Circle /ClosedArrow"}, a -> {
                LineAnnotation line = (LineAnnotation) a;
                PDFPoint p = new PDFPoint();
                assertTrue(line.getPointNative(p, 1));
                assertEquals("20 30", text(new float[] {p.x, p.y}));
                assertTrue(line.getPointNative(p, 2));
                assertEquals("150 160", text(new float[] {p.x, p.y}));
                assertEquals(2, line.getLENative(1));
                assertEquals(5, line.getLENative(2));
                assertEquals("any other end is the second", 5, line.getLENative(0));
            }),
            new Edit(11, a -> assertEquals(OK, ((MarkupAnnotation) a).setTitleNative(null)),
                     new String[] {"/Contents=keep me", "!/T"}, a -> {
                assertNull(((MarkupAnnotation) a).getTitle());
                assertEquals("keep me", a.getContents());
            }),
            new Edit(12, a -> assertEquals(OK, a.setContentsNative(null)), new String[] {"/T=stays", "!/Contents"},
                     a -> {
                assertNull(a.getContents());
                assertEquals("stays", ((MarkupAnnotation) a).getTitle());
                assertEquals(255, ((MarkupAnnotation) a).getOpacity());
            }),
            new Edit(13, a -> assertEquals(OK, ((StampAnnotation) a).setStampNameNative(STAMP)),
                     new String[] {"/Name=" + STAMP}, a -> assertEquals(OK, ((StampAnnotation) a).setStampNameNative(""))),
            new Edit(14, a -> {
                SoundAnnotation sound = (SoundAnnotation) a;
                assertEquals(15, sound.getStreamObject());
                assertEquals(OK, sound.setStream(15, 0));
                assertFalse("the same stream", a.isModified());
                assertEquals(OK, sound.setStream(16, 0));
            }, new String[] {"/Sound=16 0 R"}, a -> {
                assertEquals(16, ((SoundAnnotation) a).getStreamObject());
                assertEquals(0, ((SoundAnnotation) a).getStreamGeneration());
            }),
        };
    }

    @Test
    public void editsAreSavedAndReadBack() throws Exception {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is missing", new File("/usr/bin/python3").canExecute());
        OpenedPage opened = openPage(fixture());
        Edit[] edits = edits();
        for (Edit e : edits) {
            Annotation a = peer(opened, e.number);
            assertFalse(a.isModified());
            e.edit.accept(a);
            assertTrue(a.isModified());
            assertEquals(OK, a.serializeNative());
        }
        File saved = new File(tmp.getRoot(), "edited.pdf");
        assertEquals(OK, opened.document.saveToPath(saved.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        OpenedPage reopened = openPage(saved);
        for (Edit e : edits) {
            Map<String, String> entries = qpdfEntries(saved, e.number);
            for (String expected : e.entries) {
                if (expected.startsWith("!")) {
                    assertFalse(e.number + " " + entries, entries.containsKey(expected.substring(1)));
                    continue;
                }
                int eq = expected.indexOf('=');
                assertEquals(e.number + " " + entries, expected.substring(eq + 1), entries.get(expected.substring(0, eq)));
            }
            e.reread.accept(peer(reopened, e.number));
        }
        // The saved /M is the date the peer showed.
        assertEquals(peer(reopened, 6).getModificationDate(), qpdfEntries(saved, 6).get("/M"));
    }

    @Test
    public void aBoxWithoutRotationTurnsAboutItsUpperLeftCorner() throws Exception {
        OpenedPage opened = openPage(fixture());
        Annotation plain = peer(opened, 6);
        Annotation fixed = peer(opened, 7);
        for (int rotation : new int[] {0, 90, 180, 270})
            assertEquals("20 20 60 60", text(box(plain, rotation)));
        float[] page = box(fixed, 0);
        assertEquals("100 100 140 120", text(page));
        float[] turned = box(fixed, 90);
        assertEquals("width and height change places", page[2] - page[0], turned[3] - turned[1], 0.001f);
        assertEquals(page[3] - page[1], turned[2] - turned[0], 0.001f);
        boolean sharesCorner = (near(turned[0], page[0]) || near(turned[2], page[0]))
                               && (near(turned[1], page[3]) || near(turned[3], page[3]));
        assertTrue("the upper-left corner stays: " + text(turned), sharesCorner);
        // Setting the box seen at 90 degrees gives that box back, and a page box of the same size.
        float[] wanted = {turned[0] + 5, turned[1] + 5, turned[2] + 5, turned[3] + 5};
        assertEquals(OK, fixed.setRectNative(90, wanted[0], wanted[1], wanted[2], wanted[3]));
        float[] moved = box(fixed, 90);
        for (int i = 0; i < 4; ++i)
            assertTrue(text(moved), near(wanted[i], moved[i]));
        float[] movedPage = box(fixed, 0);
        assertEquals(page[2] - page[0], movedPage[2] - movedPage[0], 0.001f);
        assertEquals(page[3] - page[1], movedPage[3] - movedPage[1], 0.001f);
    }

    private static boolean near(float a, float b) {
        return Math.abs(a - b) < 0.001f;
    }

    @Test
    public void whatThePeerTellsOfItsAnnotation() throws Exception {
        OpenedPage opened = openPage(fixture());
        Annotation a = peer(opened, 6);
        PDFObjectIdentifier id = a.getId();
        assertNotNull(id);
        assertEquals(0, a.getPage());
        assertTrue(a.isVisible());
        assertNull("no date in the file", a.getModificationDate());
        assertFalse(a.isLocked());
        assertEquals(OK, opened.page.lockAnnotation(a));
        assertTrue("the page's edited annotation", a.isLocked());
        assertEquals(OK, opened.page.unlockAnnotation(a));
        assertFalse(a.isLocked());
        assertEquals(OK, a.setContentsNative("new"));
        assertEquals(OK, a.reloadNative());
        assertEquals("reload drops the edit", "old", a.getContents());
        a.getBoundingBox(null, 0);
        assertFalse(((LineAnnotation) peer(opened, 10)).getPointNative(null, 1));
    }

    @Test
    public void aDestroyedPeerReachesNothing() throws Exception {
        OpenedPage opened = openPage(fixture());
        MarkupAnnotation a = (MarkupAnnotation) opened.page.getAnnotationByIdNative(6, 0);
        a.destroy();
        assertEquals(0, OpenedPage.handleOf(a));
        a.destroy();
        assertEquals(INVALID, a.setRectNative(0, 1, 2, 3, 4));
        assertEquals(INVALID, a.serializeNative());
        assertEquals(INVALID, a.reloadNative());
        assertEquals(INVALID, a.setContentsNative("x"));
        assertEquals(INVALID, a.setColorNative(1, 2, 3));
        assertEquals(INVALID, a.setTitleNative("x"));
        assertEquals(INVALID, a.setAppearanceContentNative(0, 0, 0));
        assertNull(a.getContents());
        assertNull(a.getTitle());
        assertNull(a.getModificationDate());
        assertNull(a.getId());
        assertEquals(0, a.getColorRGB());
        assertEquals(-1, a.getPage());
        assertEquals(0, a.getOpacity());
        assertFalse(a.isModified());
        assertFalse(a.isVisible());
        assertFalse(a.isLocked());
        a.setHidden(true);
        a.setBorderWidth(3);
        a.setOpacity(7);
        PDFRect rect = new PDFRect();
        rect.left = 42;
        a.getBoundingBox(rect, 0);
        assertEquals("nothing written", 42, rect.left, 0);
        // The page's own reference keeps the annotation.
        assertEquals("old", ((Annotation) opened.page.getAnnotationByIdNative(6, 0)).getContents());

        InkAnnotation never = new InkAnnotation();
        assertEquals(INVALID, never.moveToNative(1, 1));
        assertEquals(INVALID, never.addPointNative(1, 1));
        LineAnnotation line = new LineAnnotation();
        assertEquals(INVALID, line.setPoint1Native(1, 1));
        assertEquals(INVALID, line.setLENative(1, 1));
        assertEquals(0, line.getLENative(1));
        TextMarkupAnnotation markup = new TextMarkupAnnotation();
        assertEquals(INVALID, markup.addQuadrilateralNative(0, 0, 0, 0, 0, 0, 0, 0));
        markup.clearQuadrilaterals();
        assertEquals(INVALID, new StampAnnotation().setStampNameNative("x"));
        assertNull(new LinkAnnotation().getAction());
        SoundAnnotation sound = new SoundAnnotation();
        assertEquals(INVALID, sound.setStream(1, 0));
        assertEquals(0, sound.getStreamObject());
        assertEquals(0, sound.getStreamGeneration());
    }

    @Test
    public void linksHandOutTheirActions() throws Exception {
        OpenedPage opened = openPage(fixture());
        PDFAction uri = ((LinkAnnotation) peer(opened, 17)).getAction();
        assertTrue(String.valueOf(uri), uri instanceof PDFActionURI);
        assertEquals("http://example.org/", ((PDFActionURI) uri).getURI());
        PDFAction dest = ((LinkAnnotation) peer(opened, 18)).getAction();
        assertTrue("/Dest becomes a GoTo: " + dest, dest instanceof PDFActionGoTo);
        assertEquals(0, ((PDFActionGoTo) dest).getPage(opened.document));
        assertNull("no action", ((LinkAnnotation) peer(opened, 19)).getAction());
    }

    /** A peer whose handle holds an annotation of another class: the class natives refuse it. */
    @Test
    public void aPeerOfAnotherClassIsRefused() throws Exception {
        OpenedPage opened = openPage(fixture());
        Annotation square = peer(opened, 6);
        InkAnnotation ink = new InkAnnotation();
        LineAnnotation line = new LineAnnotation();
        StampAnnotation stamp = new StampAnnotation();
        SoundAnnotation sound = new SoundAnnotation();
        LinkAnnotation link = new LinkAnnotation();
        FileAttachmentAnnotation file = new FileAttachmentAnnotation();
        Annotation[] peers = {ink, line, stamp, sound, link, file};
        for (Annotation p : peers)
            setHandle(p, OpenedPage.handleOf(square));
        try {
            assertEquals(INVALID, ink.moveToNative(1, 1));
            assertEquals(INVALID, line.setPoint1Native(1, 1));
            assertEquals(INVALID, stamp.setStampNameNative("x"));
            assertEquals(INVALID, sound.setStream(1, 0));
            assertEquals(0, sound.getStreamObject());
            assertNull(link.getAction());
            assertNull(file.getFileName());
            assertEquals(INVALID, file.copyAttachedFileNative(new java.io.ByteArrayOutputStream()));
            assertEquals("the base natives still work", "old", ink.getContents());
        } finally {
            for (Annotation p : peers)
                setHandle(p, 0);
        }
    }

    @Test
    public void newInkNeedsAStartedPath() throws Exception {
        OpenedPage opened = openPage(fixture());
        int[] status = {1};
        InkAnnotation ink = (InkAnnotation) opened.page.addAnnotation(InkAnnotation.class, 10, 10, 50, 50, status);
        assertNotNull(ink);
        open.add(ink::destroy);
        assertEquals(OK, status[0]);
        assertEquals(INVALID, ink.addPointNative(20, 20));
        assertEquals(OK, ink.moveToNative(20, 20));
        assertEquals(OK, ink.addPointNative(30, 30));
    }

    private static void setHandle(Object peer, long handle) throws Exception {
        java.lang.reflect.Field field = Annotation.class.getDeclaredField("_handle");
        field.setAccessible(true);
        field.setLong(peer, handle);
    }
}
