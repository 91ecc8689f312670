package com.quiverdocs.pdf.actions;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.PDFDestination;
import com.quiverdocs.pdf.PDFOutline;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.Test;

public class PDFActionTest extends VellumTestCase {
    /** Outline items (title, entries) of every action type the engine reads. */
    private static final String[][] ITEMS = {
        {"named in the tree", "/A<</S/GoTo/D(chapter)>>"},
        {"named in dests", "/Dest/old"},
        {"named as a dictionary", "/A<</S/GoTo/D(viewed)>>"},
        {"missing name", "/A<</S/GoTo/D(nowhere)>>"},
        {"integer page", "/Dest[7/Fit]"},
        {"by reference", "/A<</S/GoTo/D[4 0 R/FitH 150]>>"},
        {"fit vertical", "/Dest[3 0 R/FitV 12.5]"},
        {"xyz with nulls", "/Dest[5 0 R/XYZ null 80 2]"},
        {"remote url", "/A<</S/GoToR/F<</FS/URL/F(http://example.org/a\\351)>>/D[0/Fit]>>"},
        {"remote unicode", "/A<</S/GoToR/F<</Type/Filespec/F(plain.pdf)/UF<FEFF00E9D83DDD11>>>/D[0/Fit]>>"},
        {"remote bytes", "/A<</S/GoToR/F(caf\\351\\200)/D[0/Fit]>>"},
        {"uri latin", "/A<</S/URI/URI(http://example.org/?q=\\351)/IsMap true>>"},
        {"uri utf8", "/A<</S/URI/URI(http://example.org/\\303\\251)>>"},
        {"first page", "/A<</S/Named/N/FirstPage>>"},
        {"previous page", "/A<</S/Named/N/PrevPage>>"},
        {"next page", "/A<</S/Named/N/NextPage>>"},
        {"last page", "/A<</S/Named/N/LastPage>>"},
        {"go back", "/A<</S/Named/N/GoBack>>"},
        {"script", "/A<</S/JavaScript/JS(app.alert\\(1\\))>>"},
        {"script utf16", "/A<</S/JavaScript/JS<FEFF0061D83DDD11>>>"},
        {"reset some", "/A<</S/ResetForm/Fields[(second) 9 0 R]/Flags 1>>"},
        {"reset all", "/A<</S/ResetForm>>"},
        {"reset many", "/A<</S/ResetForm/Fields[" + manyNames(40) + "]>>"},
        {"launch", "/A<</S/Launch/F(app.exe)>>"},
        {"submit", "/A<</S/SubmitForm/F<</FS/URL/F(http://example.org/s)>>>>"},
        {"nothing", ""},
    };

    /** (f0)(f1)... : more names than a native frame holds local references. */
    private static String manyNames(int count) {
        StringBuilder names = new StringBuilder();
        for (int i = 0; i < count; ++i)
            names.append("(f").append(i).append(")");
        return names.toString();
    }

    /**
     * qpdf's reading of the items, one line each: the title, then key=value pairs. Destinations
     * as qpdf resolves them (a named one looked up), pages as 0-based positions; strings as
     * their bytes one character each, text strings decoded.
     */
    private static final String QPDF_ITEMS =
        "import json, sys\n"
        + "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        + "pages = [p['object'] for p in d['pages']]\n"
        + "objects = d['qpdf'][1]\n"
        + "def value(v):\n"
        + "    while isinstance(v, str) and v.endswith(' R'):\n"
        + "        v = objects['obj:' + v]['value']\n"
        + "    return v\n"
        + "def raw(s):\n"
        + "    return bytes.fromhex(s[2:]).decode('latin-1') if s.startswith('b:') else s[2:]\n"
        + "for item in d['outlines']:\n"
        + "    cols = [item['title']]\n"
        + "    dest = item['dest']\n"
        + "    if isinstance(dest, dict):\n"
        + "        dest = dest['/D']\n"
        + "    if isinstance(dest, list):\n"
        + "        page = dest[0] if isinstance(dest[0], int) else pages.index(dest[0])\n"
        + "        cols += ['page=%d' % page, 'fit=' + dest[1][1:],\n"
        + "                 'numbers=' + ','.join('-' if n is None else repr(float(n)) for n in dest[2:])]\n"
        + "    a = value(objects['obj:' + item['object']]['value'].get('/A'))\n"
        + "    if a:\n"
        + "        cols.append('S=' + a['/S'][1:])\n"
        + "        f = value(a.get('/F'))\n"
        + "        if isinstance(f, dict):\n"
        + "            cols += ['%s=%s' % (k[1:], raw(v) if k != '/FS' else v[1:]) for k, v in sorted(f.items()) if k != '/Type']\n"
        + "        elif f is not None:\n"
        + "            cols.append('F=' + raw(f))\n"
        + "        if '/URI' in a:\n"
        + "            cols.append('URI=' + raw(a['/URI']))\n"
        + "        cols.append('IsMap=%s' % a.get('/IsMap', False))\n"
        + "        if '/N' in a:\n"
        + "            cols.append('N=' + a['/N'][1:])\n"
        + "        if '/JS' in a:\n"
        + "            cols.append('JS=' + a['/JS'][2:])\n"
        + "        if '/Fields' in a:\n"
        + "            names = [raw(value(f)['/T']) if f.endswith(' R') else raw(f) for f in a['/Fields']]\n"
        + "            cols.append('Fields=' + '|'.join(names))\n"
        + "        cols.append('Flags=%d' % a.get('/Flags', 0))\n"
        + "    print('\\t'.join(cols))\n";

    private static final Map<String, Integer> KINDS = new HashMap<>();
    private static final Map<String, Integer> NAMED = new HashMap<>();

    static {
        String[] fits = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
        for (int i = 0; i < fits.length; ++i)
            KINDS.put(fits[i], i + 2);
        NAMED.put("FirstPage", 1);
        NAMED.put("PrevPage", 2);
        NAMED.put("NextPage", 3);
        NAMED.put("LastPage", 4);
    }

    /** Three pages (objects 3, 4, 5), the items' outline, a name tree, /Dests and a form of two fields. */
    private File fixture() throws Exception {
        List<String> objects = new ArrayList<>(Arrays.asList(
            "<</Type/Catalog/Pages 2 0 R/Outlines 6 0 R/Names<</Dests 7 0 R>>/Dests 8 0 R"
                + "/AcroForm<</Fields[9 0 R 10 0 R]>>>>",
            "<</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>",
            "<</Type/Outlines/First 11 0 R/Last " + (10 + ITEMS.length) + " 0 R/Count " + ITEMS.length + ">>",
            "<</Names[(chapter)[5 0 R/XYZ 100 700 0](viewed)<</D[4 0 R/FitBH 33]>>]>>",
            "<</old[4 0 R/FitR 10 20 300 400]>>", "<</FT/Tx/T(first)>>", "<</FT/Tx/T(second)>>"));
        for (int i = 0; i < ITEMS.length; ++i) {
            String next = i + 1 < ITEMS.length ? "/Next " + (12 + i) + " 0 R" : "";
            objects.add("<</Title(" + ITEMS[i][0] + ")/Parent 6 0 R" + next + ITEMS[i][1] + ">>");
        }
        return write("actions.pdf", PdfFixture.build(objects));
    }

    /** The outline's actions by item title (null for an item without one). */
    private Map<String, Object> actions(TestDocument document) {
        PDFOutline outline = new PDFOutline();
        open.add(outline::destroy);
        assertEquals(0, outline.init(OpenedPage.handleOf(document)));
        assertEquals(ITEMS.length, outline.count());
        Map<String, Object> actions = new LinkedHashMap<>();
        for (int row = 0; row < outline.count(); ++row) {
            PDFOutline.Item item = (PDFOutline.Item) outline.get(row);
            actions.put(item.text(), item.action());
        }
        return actions;
    }

    private List<Map<String, String>> qpdfItems(File file) throws Exception {
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=outlines", "--json-key=pages",
                                                "--json-key=qpdf", file.getPath());
        assertEquals(json.stderr, 0, json.exitCode);
        File jsonFile = tmp.newFile();
        Files.write(jsonFile.toPath(), json.stdout);
        ToolRunner.Result rows = ToolRunner.run("/usr/bin/python3", "-c", QPDF_ITEMS, jsonFile.getPath());
        assertEquals(rows.stderr, 0, rows.exitCode);
        List<Map<String, String>> items = new ArrayList<>();
        for (String line : rows.stdoutText().split("\n")) {
            String[] cols = line.split("\t");
            Map<String, String> item = new HashMap<>();
            item.put("title", cols[0]);
            for (int i = 1; i < cols.length; ++i) {
                int eq = cols[i].indexOf('=');
                item.put(cols[i].substring(0, eq), cols[i].substring(eq + 1));
            }
            items.add(item);
        }
        return items;
    }

    /** The destination qpdf's array describes: the view values each fit gives, in constructor order. */
    private static PDFDestination expectedDestination(Map<String, String> item) {
        int kind = KINDS.get(item.get("fit"));
        String[] n = item.get("numbers").isEmpty() ? new String[0] : item.get("numbers").split(",");
        float left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
        int mask = 0;
        switch (item.get("fit")) {
        case "XYZ":
            if (!n[0].equals("-")) { left = Float.parseFloat(n[0]); mask |= PDFDestination.LEFT; }
            if (!n[1].equals("-")) { top = Float.parseFloat(n[1]); mask |= PDFDestination.TOP; }
            if (!n[2].equals("-") && Float.parseFloat(n[2]) != 0) { zoom = Float.parseFloat(n[2]); mask |= PDFDestination.ZOOM; }
            break;
        case "FitR":
            left = Float.parseFloat(n[0]);
            bottom = Float.parseFloat(n[1]);
            right = Float.parseFloat(n[2]);
            top = Float.parseFloat(n[3]);
            mask = PDFDestination.LEFT | PDFDestination.BOTTOM | PDFDestination.RIGHT | PDFDestination.TOP;
            break;
        case "FitH":
        case "FitBH":
            top = Float.parseFloat(n[0]);
            mask = PDFDestination.TOP;
            break;
        case "FitV":
        case "FitBV":
            left = Float.parseFloat(n[0]);
            mask = PDFDestination.LEFT;
            break;
        default:
            break;
        }
        return new PDFDestination(kind, Integer.parseInt(item.get("page")), left, top, right, bottom, zoom, mask);
    }

    private static String describe(PDFDestination d) {
        return d == null ? "null"
                         : d.kind + " page " + d.page + " [" + d.left + " " + d.top + " " + d.right + " " + d.bottom
                               + " " + d.zoom + "] mask " + d.present;
    }

    @Test
    public void everyGetterAgreesWithQpdf() throws Exception {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is missing", new File("/usr/bin/python3").canExecute());
        File file = fixture();
        TestDocument document = openDocument(file, null);
        TraceLog log = TraceLog.start();
        Map<String, Object> actions = actions(document);
        assertEquals("one line for each action without a class", 1, log.count("Error: Unhandled action type 3"));
        assertEquals(1, log.count("Error: Unhandled action type 10"));
        assertEquals(2, log.lines().stream().filter(l -> l.startsWith("Error: Unhandled action type")).count());
        List<Map<String, String>> expected = qpdfItems(file);
        assertEquals(ITEMS.length, expected.size());
        for (Map<String, String> item : expected) {
            String title = item.get("title");
            Object action = actions.get(title);
            String s = item.containsKey("S") ? item.get("S") : item.containsKey("page") ? "GoTo" : null;
            if (s == null || s.equals("Launch") || s.equals("SubmitForm")) {
                assertNull(title, action);
                continue;
            }
            assertNotNull(title, action);
            switch (s) {
            case "GoTo": {
                PDFActionGoTo goTo = (PDFActionGoTo) action;
                if (!item.containsKey("page")) {
                    assertEquals(title, -1, goTo.getPage(document));
                    assertNull(title, goTo.getDest(document));
                    break;
                }
                assertEquals(title, Integer.parseInt(item.get("page")), goTo.getPage(document));
                assertEquals(title, describe(expectedDestination(item)), describe(goTo.getDest(document)));
                break;
            }
            case "GoToR": {
                PDFActionGoToRemote remote = (PDFActionGoToRemote) action;
                boolean url = "URL".equals(item.get("FS"));
                assertEquals(title, url ? item.get("F") : null, remote.getURL());
                String file_ = item.containsKey("UF") ? item.get("UF") : item.get("F");
                assertEquals(title, url ? null : file_, remote.getFile());
                break;
            }
            case "URI": {
                PDFActionURI uri = (PDFActionURI) action;
                String bytes = item.get("URI");
                // Bytes that are UTF-8 are read as such, any others one byte a character.
                byte[] raw = bytes.getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);
                String utf8 = new String(raw, java.nio.charset.StandardCharsets.UTF_8);
                boolean isUtf8 = Arrays.equals(raw, utf8.getBytes(java.nio.charset.StandardCharsets.UTF_8));
                assertEquals(title, isUtf8 ? utf8 : bytes, uri.getURI());
                assertEquals(title, Boolean.parseBoolean(item.get("IsMap")), uri.isMap());
                break;
            }
            case "Named":
                assertEquals(title, (int) NAMED.getOrDefault(item.get("N"), 0), ((PDFActionNamed) action).getAction());
                break;
            case "JavaScript":
                assertEquals(title, item.get("JS"), ((PDFActionJS) action).getScript());
                break;
            case "ResetForm": {
                PDFActionResetForm reset = (PDFActionResetForm) action;
                assertEquals(title, Integer.parseInt(item.get("Flags")), reset.flags());
                String[] fields = reset.fields();
                if (item.containsKey("Fields"))
                    assertArrayEquals(title, item.get("Fields").split("\\|"), fields);
                else
                    assertNull(title, fields);
                break;
            }
            default:
                throw new AssertionError(title + ": no check for " + s);
            }
        }
    }

    @Test
    public void destinationsHaveTheirNumbers() throws Exception {
        TestDocument document = openDocument(fixture(), null);
        Map<String, Object> actions = actions(document);
        PDFDestination xyz = ((PDFActionGoTo) actions.get("named in the tree")).getDest(document);
        assertEquals("zoom 0 is not given", "2 page 2 [100.0 700.0 0.0 0.0 0.0] mask 5", describe(xyz));
        PDFDestination fitR = ((PDFActionGoTo) actions.get("named in dests")).getDest(document);
        assertEquals("6 page 1 [10.0 400.0 300.0 20.0 0.0] mask 15", describe(fitR));
        PDFActionGoTo integer = (PDFActionGoTo) actions.get("integer page");
        assertEquals("an integer page as given, past the page count", 7, integer.getPage(document));
        assertEquals("3 page 7 [0.0 0.0 0.0 0.0 0.0] mask 0", describe(integer.getDest(document)));

        TraceLog log = TraceLog.start();
        PDFActionGoTo missing = (PDFActionGoTo) actions.get("missing name");
        assertEquals(-1, missing.getPage(document));
        assertNull(missing.getDest(document));
        List<String> lines = log.lines();
        assertEquals(lines.toString(), 2, lines.stream().filter(l -> l.startsWith("WARNING: Can't load destination [err= -")).count());
        assertTrue(lines.contains("PDFAction.getPage()"));
        assertTrue(lines.contains("PDFAction.getDest()"));

        log.mark();
        assertEquals(1, ((PDFActionGoTo) actions.get("by reference")).getPage(document));
        assertTrue(log.lines().toString(), log.lines().contains("Page(obj= 4,gen= 0)"));
    }

    @Test
    public void goToWithoutItsDocument() throws Exception {
        TestDocument document = openDocument(fixture(), null);
        PDFActionGoTo goTo = (PDFActionGoTo) actions(document).get("by reference");
        assertEquals(-1, goTo.getPage(null));
        assertNull(goTo.getDest(null));
        // Another class's peer is no document.
        assertEquals(-1, goTo.getPage(new com.quiverdocs.pdf.PDFDocument()));
        assertNull(goTo.getDest(new com.quiverdocs.pdf.PDFDocument()));
    }

    @Test
    public void peersWithoutAnActionGiveNeutralValues() throws Exception {
        TestDocument document = openDocument(fixture(), null);
        assertEquals(-1, new PDFActionGoTo().getPage(document));
        assertNull(new PDFActionGoTo().getDest(document));
        assertNull(new PDFActionGoToRemote().getURL());
        assertNull(new PDFActionGoToRemote().getFile());
        assertNull(new PDFActionURI().getURI());
        assertFalse(new PDFActionURI().isMap());
        assertEquals(0, new PDFActionNamed().getAction());
        assertNull(new PDFActionJS().getScript());
        assertEquals(0, new PDFActionResetForm().flags());
        assertNull(new PDFActionResetForm().fields());
        PDFOutline outline = new PDFOutline();
        open.add(outline::destroy);
        assertEquals(0, outline.init(OpenedPage.handleOf(document)));
        assertNull("a row past the end", ((PDFOutline.Item) outline.get(outline.count())).action());
    }

    @Test
    public void everyCallMakesANewPeerOfTheSameAction() throws Exception {
        TestDocument document = openDocument(fixture(), null);
        PDFOutline outline = new PDFOutline();
        open.add(outline::destroy);
        assertEquals(0, outline.init(OpenedPage.handleOf(document)));
        PDFOutline.Item item = (PDFOutline.Item) outline.get(0);
        Object first = item.action();
        Object second = item.action();
        assertTrue(first != second);
        assertEquals(PDFActionGoTo.class, first.getClass());
        assertEquals(OpenedPage.handleOf(first), OpenedPage.handleOf(second));
    }
}
