package com.quiverdocs.pdf.form;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.PDFObjectIdentifier;
import com.quiverdocs.pdf.actions.PDFAction;
import com.quiverdocs.pdf.actions.PDFActionJS;
import com.quiverdocs.pdf.annotation.Annotation;
import com.quiverdocs.pdf.annotation.WidgetAnnotation;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfErrors;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.SignedFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import org.junit.Test;

public class PDFFormTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int BUSY = -994;
    private static final int ACCESS_DENIED = -993;

    /** One line per widget of qpdf's field list, and the form's /SigFlags first. */
    private static final String QPDF_FIELDS =
        "import json, sys\n"
        + "d = json.load(open(sys.argv[1], encoding='utf-8', errors='replace'))\n"
        + "objs = d['qpdf'][1]\n"
        + "def get(v):\n"
        + "    return objs['obj:' + v]['value'] if isinstance(v, str) and v.endswith(' R') else v\n"
        + "form = get(get(objs['trailer']['value']['/Root']).get('/AcroForm')) or {}\n"
        + "print('sigflags=%s' % form.get('/SigFlags', 0))\n"
        + "def f(v):\n"
        + "    if v is None:\n"
        + "        return 'null'\n"
        + "    if isinstance(v, list):\n"
        + "        return '[' + ' '.join(f(x) for x in v) + ']'\n"
        + "    return v[2:] if isinstance(v, str) and v.startswith('u:') else str(v)\n"
        + "for x in d['acroform']['fields']:\n"
        + "    a = x['annotation']\n"
        + "    print('\\t'.join([x['fullname'], f(x['value']), a['appearancestate'], str(a['annotationflags']),\n"
        + "                     str(x['fieldflags']), a['object']]))\n";

    // ---- fixtures ----

    /** A field of a generated tree: terminal text fields are merged with their widget, groups have no type. */
    private static final class Node {
        final String name;
        final List<Node> kids = new ArrayList<>();
        int number;

        Node(String name) {
            this.name = name;
        }

        Node add(Node kid) {
            kids.add(kid);
            return this;
        }

        void preOrder(String prefix, List<String> all, List<String> terminals) {
            String full = prefix.isEmpty() ? name : prefix + "." + name;
            all.add(full);
            if (kids.isEmpty())
                terminals.add(full);
            for (Node kid : kids)
                kid.preOrder(full, all, terminals);
        }
    }

    /** A form of the top-level nodes, one page holding every terminal's widget in tree order. */
    private static byte[] treeForm(List<Node> top) {
        List<String> extras = new ArrayList<>();
        extras.add(null);
        List<Node> terminals = new ArrayList<>();
        for (Node node : top)
            number(node, extras, terminals);
        for (Node node : top)
            describe(node, null, extras);
        StringBuilder fields = new StringBuilder();
        for (Node node : top)
            fields.append(node.number).append(" 0 R ");
        extras.set(0, "<</Fields[" + fields + "]/DA(/Helv 0 Tf 0 g)>>");
        StringBuilder annots = new StringBuilder();
        for (Node node : terminals)
            annots.append(node.number).append(" 0 R ");
        return PdfFixture.onePage("/AcroForm 6 0 R", "/Annots[" + annots + "]", "", "", extras.toArray(new String[0]));
    }

    private static void number(Node node, List<String> extras, List<Node> terminals) {
        node.number = 6 + extras.size();
        extras.add(null);
        if (node.kids.isEmpty())
            terminals.add(node);
        for (Node kid : node.kids)
            number(kid, extras, terminals);
    }

    private static void describe(Node node, Node parent, List<String> extras) {
        StringBuilder d = new StringBuilder("<</T(" + node.name + ")");
        if (parent != null)
            d.append("/Parent ").append(parent.number).append(" 0 R");
        if (node.kids.isEmpty()) {
            d.append("/FT/Tx/Subtype/Widget/Rect[10 10 30 20]/P 4 0 R");
        } else {
            d.append("/Kids[");
            for (Node kid : node.kids)
                d.append(kid.number).append(" 0 R ");
            d.append("]");
        }
        extras.set(node.number - 6, d.append(">>").toString());
        for (Node kid : node.kids)
            describe(kid, node, extras);
    }

    /** The form of the engine's documentation: A with A.1 and A.2, then B. */
    private static List<Node> specTree() {
        return Arrays.asList(new Node("A").add(new Node("1")).add(new Node("2")), new Node("B"));
    }

    /** Forty top-level fields, then a chain twelve groups deep with five terminals on each level. */
    private static List<Node> wideAndDeepTree() {
        List<Node> top = new ArrayList<>();
        for (int i = 0; i < 40; ++i)
            top.add(new Node("w" + i));
        Node group = new Node("g0");
        top.add(group);
        for (int level = 1; level <= 12; ++level) {
            for (int i = 0; i < 5; ++i)
                group.add(new Node("t" + i));
            Node next = new Node("g" + level);
            group.add(next);
            group = next;
        }
        group.add(new Node("leaf"));
        top.add(new Node("last"));
        return top;
    }

    // Objects 6 on of the values form: the form, an appearance, then one field a line.
    private static final String AP = "/AP<</N<</%s 7 0 R/Off 7 0 R>>>>";
    private static final String[] VALUE_OBJECTS = {
        "<</Fields[8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R]"
            + "/DA(/Helv 0 Tf 0 g)/DR<</Font<</Helv 3 0 R>>>>>>",
        PdfFixture.stream("/Type/XObject/Subtype/Form/BBox[0 0 10 10]", "0 0 10 10 re f"),
        "<</FT/Tx/T(name)/MaxLen 5/V(old)/Subtype/Widget/Rect[10 180 90 195]/P 4 0 R>>",
        "<</FT/Ch/T(list)/Ff 67108864/Opt[(a)(b)(c)]/V(a)/Subtype/Widget/Rect[10 160 90 175]/P 4 0 R>>",
        "<</FT/Ch/T(multi)/Ff 2097152/Opt[(ea)(eb)(ec)]/V[(eb)]/Subtype/Widget/Rect[10 140 90 155]/P 4 0 R>>",
        "<</FT/Ch/T(combo)/Ff 393216/Opt[(x)(y)]/V(x)/Subtype/Widget/Rect[10 120 90 135]/P 4 0 R>>",
        "<</FT/Btn/T(check)/V/Off/AS/Off" + String.format(AP, "Yes") + "/Subtype/Widget/Rect[10 100 20 110]/P 4 0 R>>",
        "<</FT/Btn/T(radio)/Ff 49152/V/r1/Kids[14 0 R 15 0 R]>>",
        "<</Parent 13 0 R/AS/r1" + String.format(AP, "r1") + "/Subtype/Widget/Rect[30 100 40 110]/P 4 0 R>>",
        "<</Parent 13 0 R/AS/Off" + String.format(AP, "r2") + "/Subtype/Widget/Rect[50 100 60 110]/P 4 0 R>>",
        "<</FT/Btn/T(ro)/Ff 1/V/Off/AS/Off" + String.format(AP, "Yes") + "/Subtype/Widget/Rect[70 100 80 110]/P 4 0 R>>",
        "<</FT/Btn/T(push)/Ff 65536/AP<</N 7 0 R>>/Subtype/Widget/Rect[90 100 100 110]/P 4 0 R>>",
        "<</FT/Ch/T(plain)/Ff 131072/Opt[(p)(q)]/Subtype/Widget/Rect[10 80 90 95]/P 4 0 R>>",
        "<</FT/Tx/T(notes)/Ff 4096/AA<</K<</S/JavaScript/JS(AFNumber_Keystroke\\(2\\))>>>>/DV(dflt)"
            + "/Subtype/Widget/Rect[10 60 90 75]/P 4 0 R>>",
        "<</FT/Btn/T(cafe)/V/Caf#E9/AS/Caf#E9" + String.format(AP, "Caf#E9") + "/Subtype/Widget/Rect[110 100 120 110]/P 4 0 R>>",
        "<</FT/Sig/T(sig)/Subtype/Widget/Rect[0 0 0 0]/F 132/P 4 0 R>>",
        "<</FT/Ch/T(pairs)/Ff 2097152/Opt[[(ea)(A)][(eb)(B)][(ec)(C)]]/Subtype/Widget/Rect[110 140 190 155]/P 4 0 R>>",
    };
    private static final String VALUE_ANNOTS =
        "/Annots[8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R]";

    private static byte[] valuesForm() {
        return PdfFixture.onePage("/AcroForm 6 0 R", VALUE_ANNOTS, "", "", VALUE_OBJECTS);
    }

    // ---- helpers ----

    /** A document's page 0 and its form, closed after the test. */
    private final class Opened {
        final OpenedPage page;
        final PDFForm form = new PDFForm();

        Opened(File file, boolean editable) {
            page = openPage(file, editable ? cacheFor(file) : null);
            assertEquals(OK, form.init(OpenedPage.handleOf(page.document)));
            open.add(form::destroy);
        }

        PDFFormField field(String name) {
            PDFFormField field = track(form.getField(name));
            assertNotNull(name, field);
            return field;
        }

        @SuppressWarnings("unchecked")
        <T extends PDFFormField> T field(String name, Class<T> cls) {
            PDFFormField field = field(name);
            assertEquals(name, cls, field.getClass());
            return (T) field;
        }

        /** Every field's full name in firstField/nextField order. */
        List<String> walk() {
            List<String> names = new ArrayList<>();
            for (PDFFormField f = track(form.firstField()); f != null; f = track(form.nextField(f))) {
                names.add(f.getFullName());
                assertTrue("a loop: " + names, names.size() < 10000);
            }
            return names;
        }

        List<String> fieldNames() {
            List<String> names = new ArrayList<>();
            assertEquals(OK, form.getFieldNamesNative(names::add));
            return names;
        }

        /**
         * The page's peers of the widgets first: a field merged with its widget then writes its value
         * over the widget's new state, not the widget its old value over the field's.
         */
        File save(List<PDFObjectIdentifier> changedWidgets) {
            for (PDFObjectIdentifier id : changedWidgets) {
                Annotation widget = trackAnnotation((Annotation) page.page.getAnnotationByIdNative(id.object, id.generation));
                assertNotNull(id.toString(), widget);
                assertEquals(id.toString(), OK, widget.serializeNative());
            }
            for (PDFFormField f = track(form.firstField()); f != null; f = track(form.nextField(f)))
                assertEquals(f.getFullName(), OK, f.serializeNative());
            assertEquals(OK, page.page.serializeNative());
            File out = new File(tmp.getRoot(), "saved-" + tmp.getRoot().list().length + ".pdf");
            assertEquals(OK, page.document.saveToPath(out.getPath(), 0, 0));
            return out;
        }
    }

    private <T extends PDFFormField> T track(T field) {
        if (field != null)
            open.add(field::destroy);
        return field;
    }

    private <T extends Annotation> T trackAnnotation(T annotation) {
        if (annotation != null)
            open.add(annotation::destroy);
        return annotation;
    }

    private static void assumeQpdf() {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        assumeTrue("Debian's python3 is not installed", new File("/usr/bin/python3").canExecute());
    }

    private static void assertQpdfCheckClean(File file) throws Exception {
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", file.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
    }

    /** qpdf's widget rows (full name, value, /AS, annotation flags, field flags, widget object), and "sigflags". */
    private Map<String, String[]> qpdfFields(File file) throws Exception {
        ToolRunner.Result json = ToolRunner.run("qpdf", "--json", "--json-key=acroform", "--json-key=qpdf",
                                                file.getPath());
        assertEquals(json.stderr, 0, json.exitCode);
        File jsonFile = tmp.newFile();
        Files.write(jsonFile.toPath(), json.stdout);
        ToolRunner.Result rows = ToolRunner.run("/usr/bin/python3", "-c", QPDF_FIELDS, jsonFile.getPath());
        assertEquals(rows.stderr, 0, rows.exitCode);
        Map<String, String[]> out = new LinkedHashMap<>();
        for (String line : rows.stdoutText().split("\n")) {
            if (line.startsWith("sigflags="))
                out.put("sigflags", new String[] {line.substring(9)});
            else if (!line.isEmpty())
                out.put(line.split("\t")[5], line.split("\t", -1));
        }
        return out;
    }

    /** The distinct full names of qpdf's widget rows, in order. */
    private List<String> qpdfNames(File file) throws Exception {
        List<String> names = new ArrayList<>();
        for (Map.Entry<String, String[]> row : qpdfFields(file).entrySet())
            if (!row.getKey().equals("sigflags") && !names.contains(row.getValue()[0]))
                names.add(row.getValue()[0]);
        return names;
    }


    private static List<PDFObjectIdentifier> ids(int... pairs) {
        List<PDFObjectIdentifier> ids = new ArrayList<>();
        for (int i = 0; i < pairs.length; i += 2)
            ids.add(new PDFObjectIdentifier(pairs[i], pairs[i + 1]));
        return ids;
    }

    // ---- the walks ----

    @Test
    public void walksVisitEveryFieldOnceAndNameTheTerminalsQpdfLists() throws Exception {
        Object[][] cases = {{"spec", specTree()}, {"wide and deep", wideAndDeepTree()}};
        for (Object[] c : cases) {
            @SuppressWarnings("unchecked")
            List<Node> tree = (List<Node>) c[1];
            File file = write(c[0] + ".pdf", treeForm(tree));
            List<String> all = new ArrayList<>();
            List<String> terminals = new ArrayList<>();
            for (Node node : tree)
                node.preOrder("", all, terminals);
            Opened opened = new Opened(file, false);
            assertEquals((String) c[0], all, opened.walk());
            assertEquals((String) c[0], terminals, opened.fieldNames());
            if (ToolRunner.onPath("qpdf") && new File("/usr/bin/python3").canExecute())
                assertEquals((String) c[0], qpdfNames(file), terminals);
        }
        Opened spec = new Opened(write("again.pdf", treeForm(specTree())), false);
        assertEquals(Arrays.asList("A", "A.1", "A.2", "B"), spec.walk());
        assertEquals(Arrays.asList("A.1", "A.2", "B"), spec.fieldNames());
        assertNull(spec.form.nextField(null));
    }

    @Test
    public void collectorsThatFailStopTheWalk() throws Exception {
        Opened opened = new Opened(write("spec.pdf", treeForm(specTree())), false);
        List<String> seen = new ArrayList<>();
        PDFForm.FieldNameCollector throwing = name -> {
            seen.add(name);
            throw new IllegalStateException("stop");
        };
        assertEquals(INVALID, opened.form.getFieldNamesNative(throwing));
        assertEquals(Arrays.asList("A.1"), seen);
        assertEquals(INVALID, opened.form.getFieldNamesNative(null));
        // The walk starts afresh.
        assertEquals(OK, opened.form.getFieldNamesNative(seen::add));
        assertEquals(Arrays.asList("A.1", "A.1", "A.2", "B"), seen);
    }

    @Test
    public void lookupsByNameIdAndWidget() throws Exception {
        Opened opened = new Opened(write("spec.pdf", treeForm(specTree())), false);
        // Objects: A 7, A.1 8, A.2 9, B 10.
        PDFFormField a2 = opened.field("A.2");
        assertEquals("A.2", a2.getFullName());
        assertEquals(new PDFObjectIdentifier(9, 0), a2.getId());
        assertNull(opened.form.getField("A.3"));
        assertNull(opened.form.getField(""));
        assertNull(opened.form.getField(null));
        assertEquals("A.1", track(opened.form.getFieldById(8, 0)).getFullName());
        assertNull(opened.form.getFieldById(8, 1));
        assertNull(opened.form.getFieldById(99, 0));

        PDFFormField a = opened.field("A");
        assertEquals(PDFFormField.class, a.getClass());
        assertArrayEquals(new String[] {"1", "2"}, a.getChildrenNames());
        assertArrayEquals(new String[0], a2.getChildrenNames());
        assertNull("a field without widgets has no array", a.getAnnotations());
        assertNull(a.getAnnotation(7, 0));
        assertFalse(a.isLocked());
        assertFalse(a.isModified());
        assertNull(a.getKeystrokeAction());

        WidgetAnnotation[] widgets = a2.getAnnotations();
        assertEquals(1, widgets.length);
        trackAnnotation(widgets[0]);
        assertEquals(new PDFObjectIdentifier(9, 0), widgets[0].getId());
        Annotation widget = trackAnnotation(a2.getAnnotation(9, 0));
        assertEquals(WidgetAnnotation.class, widget.getClass());
        assertNull("not a widget of this field", a2.getAnnotation(8, 0));
    }

    @Test
    public void formPeerLifecycle() throws Exception {
        File file = write("spec.pdf", treeForm(specTree()));
        OpenedPage opened = openPage(file, null);
        PDFForm form = new PDFForm();
        assertEquals(INVALID, form.init(0));
        assertEquals(OK, form.init(OpenedPage.handleOf(opened.document)));
        assertEquals(BUSY, form.init(OpenedPage.handleOf(opened.document)));
        PDFFormField first = track(form.firstField());
        form.destroy();
        form.destroy();
        // The field peer keeps its own reference.
        assertEquals("A", first.getFullName());
        assertNull(form.firstField());
        assertNull(form.getField("A"));
        assertNull(form.getFieldById(7, 0));
        assertNull(form.nextField(first));
        assertEquals(INVALID, form.getFieldNamesNative(name -> { }));
        assertEquals(INVALID, PdfErrors.codeOf(() -> form.addInvisibleSignatureFieldNative(OpenedPage.handleOf(opened.page))));

        // A document whose file did not open has no form built.
        TestDocument unopened = new TestDocument(null);
        open.add(unopened::destroy);
        assertTrue(unopened.init(new File(tmp.getRoot(), "missing.pdf").getPath(), false, 0, 0) != OK);
        assertTrue(OpenedPage.handleOf(unopened) != 0);
        PDFForm none = new PDFForm();
        assertEquals(INVALID, none.init(OpenedPage.handleOf(unopened)));
        assertNull(none.firstField());
    }

    // ---- values ----

    @Test
    public void valuesSetFromJavaAreSavedAsQpdfReadsThem() throws Exception {
        assumeQpdf();
        Opened opened = new Opened(write("values.pdf", valuesForm()), true);
        PDFTextFormField name = opened.field("name", PDFTextFormField.class);
        assertEquals("old", name.getValue());
        assertEquals(OK, name.setValueNative("abcdefgh"));
        assertEquals("cut to /MaxLen", "abcde", name.getValue());
        assertTrue(name.isModified());

        PDFChoiceField list = opened.field("list", PDFChoiceField.class);
        assertEquals(OK, list.selectValueNative(2));
        assertArrayEquals(new String[] {"c"}, list.getExportValue());
        PDFChoiceField multi = opened.field("multi", PDFChoiceField.class);
        assertArrayEquals(new String[] {"eb"}, multi.getExportValue());
        assertEquals(OK, multi.selectMultipleValuesNative(new int[] {0, 2}));
        assertArrayEquals(new String[] {"ea", "ec"}, multi.getExportValue());
        PDFChoiceField combo = opened.field("combo", PDFChoiceField.class);
        assertEquals("x", combo.getEditableValue());
        assertEquals(OK, combo.setEditableValueNative("typed"));
        assertEquals("typed", combo.getEditableValue());

        PDFButtonField check = opened.field("check", PDFButtonField.class);
        List<PDFObjectIdentifier> toSave = new ArrayList<>();
        ArrayList<PDFObjectIdentifier> changed = new ArrayList<>();
        assertEquals(OK, check.toggleNative(opened.page.page, 12, 0, changed));
        assertEquals(ids(12, 0), changed);
        toSave.addAll(changed);
        assertEquals("Yes", check.getValue());

        PDFButtonField radio = opened.field("radio", PDFButtonField.class);
        assertEquals("r1", radio.getValue());
        changed.clear();
        assertEquals(OK, radio.toggleNative(opened.page.page, 15, 0, changed));
        assertEquals(2, changed.size());
        assertTrue(changed.containsAll(ids(14, 0, 15, 0)));
        toSave.addAll(changed);
        assertEquals("r2", radio.getValue());
        changed.clear();
        assertEquals("NoToggleToOff keeps an on button on", OK, radio.toggleNative(opened.page.page, 15, 0, changed));
        assertEquals(0, changed.size());
        assertEquals("r2", radio.getValue());

        Map<String, String[]> rows = qpdfFields(opened.save(toSave));
        // Widget object: full name, /V, /AS.
        String[][] expected = {
            {"8 0 R", "name", "abcde", ""},
            {"9 0 R", "list", "c", ""},
            {"10 0 R", "multi", "[ea ec]", ""},
            {"11 0 R", "combo", "typed", ""},
            {"12 0 R", "check", "/Yes", "/Yes"},
            {"14 0 R", "radio", "/r2", "/Off"},
            {"15 0 R", "radio", "/r2", "/r2"},
            {"16 0 R", "ro", "/Off", "/Off"},
        };
        for (String[] e : expected) {
            String[] row = rows.get(e[0]);
            assertNotNull(e[0], row);
            assertEquals(e[0], e[1], row[0]);
            assertEquals(e[1] + " /V", e[2], row[1]);
            if (!e[3].isEmpty())
                assertEquals(e[1] + " /AS", e[3], row[2]);
        }
    }

    @Test
    public void buttonsThatDoNotToggle() throws Exception {
        Opened opened = new Opened(write("values.pdf", valuesForm()), true);
        ArrayList<PDFObjectIdentifier> changed = new ArrayList<>();
        // Read-only and push buttons: 0, nothing changed.
        Object[][] cases = {{"ro", 16, "Off"}, {"push", 17, null}};
        for (Object[] c : cases) {
            PDFButtonField button = opened.field((String) c[0], PDFButtonField.class);
            assertEquals((String) c[0], OK, button.toggleNative(opened.page.page, (Integer) c[1], 0, changed));
            assertEquals((String) c[0], 0, changed.size());
            assertEquals((String) c[0], c[2], button.getValue());
            assertFalse((String) c[0], button.isModified());
        }
        PDFButtonField check = opened.field("check", PDFButtonField.class);
        assertEquals("no page", INVALID, check.toggleNative(null, 12, 0, changed));
        assertEquals("no list", INVALID, check.toggleNative(opened.page.page, 12, 0, null));
        assertEquals("not a widget of the page", INVALID, check.toggleNative(opened.page.page, 99, 0, changed));
        assertEquals(0, changed.size());
        assertEquals("Off", check.getValue());
        // The name's byte 0xE9 is the unit U+00E9.
        assertEquals("Caf\u00e9", opened.field("cafe", PDFButtonField.class).getValue());
    }

    @Test
    public void choiceAndTextEdges() throws Exception {
        Opened opened = new Opened(write("values.pdf", valuesForm()), true);
        PDFChoiceField list = opened.field("list", PDFChoiceField.class);
        assertEquals(3, list.getOptionsCount());
        assertTrue(list.commitOnSelChange());
        assertEquals(WRONG_TYPE, list.selectValueNative(3));
        assertEquals(WRONG_TYPE, list.selectValueNative(-1));
        assertNull("a list box has no editable text", list.getEditableValue());
        assertEquals(INVALID, list.selectMultipleValuesNative(null));

        // Options with an export value and a text: the export values.
        PDFChoiceField multi = opened.field("pairs", PDFChoiceField.class);
        assertFalse(multi.commitOnSelChange());
        assertEquals(OK, multi.toggleValueNative(1));
        assertEquals(OK, multi.toggleValueNative(2));
        assertArrayEquals(new String[] {"eb", "ec"}, multi.getExportValue());
        assertEquals(OK, multi.toggleValueNative(1));
        assertArrayEquals(new String[] {"ec"}, multi.getExportValue());
        assertEquals(OK, multi.selectMultipleValuesNative(new int[0]));
        assertArrayEquals(new String[0], multi.getExportValue());
        assertEquals(WRONG_TYPE, multi.selectMultipleValuesNative(new int[] {0, 3}));

        PDFChoiceField plain = opened.field("plain", PDFChoiceField.class);
        assertNull("a combo box without Edit", plain.getEditableValue());
        PDFChoiceField combo = opened.field("combo", PDFChoiceField.class);
        assertEquals(OK, combo.setEditableValueNative(null));
        assertEquals("x", combo.getEditableValue());
        assertEquals(OK, combo.setEditableValueNative("\u00e9\ud83d\ude00"));
        assertEquals("\u00e9\ud83d\ude00", combo.getEditableValue());

        PDFTextFormField name = opened.field("name", PDFTextFormField.class);
        assertEquals(OK, name.setValueNative(null));
        assertEquals("old", name.getValue());
        assertFalse(name.isModified());
        assertFalse(name.isMultiline());
        PDFTextFormField notes = opened.field("notes", PDFTextFormField.class);
        assertTrue(notes.isMultiline());
        assertNull("no value", notes.getValue());
        PDFAction keystroke = notes.getKeystrokeAction();
        assertEquals(PDFActionJS.class, keystroke.getClass());
        assertEquals("AFNumber_Keystroke(2)", ((PDFActionJS) keystroke).getScript());
        assertEquals(OK, notes.setValueNative("x"));
        assertEquals(OK, notes.resetNative());
        assertEquals("back to /DV", "dflt", notes.getValue());
    }

    // ---- signature fields ----

    @Test
    public void invisibleSignatureFieldsAreHiddenAndSetSigFlags() throws Exception {
        Opened opened = new Opened(write("spec.pdf", treeForm(specTree())), true);
        PDFSignatureFormField sig =
            track(opened.form.addInvisibleSignatureFieldNative(OpenedPage.handleOf(opened.page.page)));
        assertNotNull(sig);
        assertFalse(sig.isSigned());
        assertFalse(sig.hasSeed());
        assertEquals(0, sig.getSignatureHandle());
        // A new field has its full name at once.
        assertEquals(Arrays.asList("A", "A.1", "A.2", "B", "Signature1"), opened.walk());
        File saved = opened.save(new ArrayList<>());
        // Widgets are loaded afresh from the document, where the page has written this one.
        WidgetAnnotation[] widgets = sig.getAnnotations();
        assertEquals(1, widgets.length);
        trackAnnotation(widgets[0]);

        assumeQpdf();
        assertQpdfCheckClean(saved);
        Map<String, String[]> rows = qpdfFields(saved);
        assertEquals("1", rows.get("sigflags")[0]);
        String[] row = rows.get(widgets[0].getId().toString());
        assertNotNull(row);
        assertFalse(row[0].isEmpty());
        assertEquals("Invisible, Hidden and Locked", "131", row[3]);
    }

    @Test
    public void signedFieldsGiveTheirSignaturesFullAddress() throws Exception {
        assumeTrue("openssl is not installed", ToolRunner.onPath("openssl"));
        Opened opened = new Opened(SignedFixture.write(tmp.getRoot(), "signed.pdf"), true);
        PDFSignatureFormField sig = opened.field("Sig1", PDFSignatureFormField.class);
        assertTrue(sig.isSigned());
        assertFalse(sig.hasSeed());
        long handle = sig.getSignatureHandle();
        assertEquals(handle, opened.field("Sig1", PDFSignatureFormField.class).getSignatureHandle());
        // Heap addresses of this 64-bit host lie above 4 GiB: 32 bits sign-extended would lose them.
        assertTrue(Long.toHexString(handle), (handle >>> 32) != 0);
    }

    @Test
    public void invisibleSignatureFieldsNeedPermissionAndTheFormsOwnPage() throws Exception {
        File file = write("spec.pdf", treeForm(specTree()));
        Opened readOnly = new Opened(file, false);
        assertEquals(ACCESS_DENIED,
                     PdfErrors.codeOf(() -> readOnly.form.addInvisibleSignatureFieldNative(OpenedPage.handleOf(readOnly.page.page))));
        assertEquals(Arrays.asList("A", "A.1", "A.2", "B"), readOnly.walk());
        Opened other = new Opened(write("other.pdf", treeForm(specTree())), true);
        assertEquals(INVALID, PdfErrors.codeOf(() -> other.form.addInvisibleSignatureFieldNative(0)));
        assertEquals("a page of another document", INVALID,
                     PdfErrors.codeOf(() -> other.form.addInvisibleSignatureFieldNative(OpenedPage.handleOf(readOnly.page.page))));
        assertEquals(Arrays.asList("A", "A.1", "A.2", "B"), other.walk());
    }

    // ---- peers ----

    @Test
    public void peersWithoutAFieldAnswerNeutrally() throws Exception {
        Opened opened = new Opened(write("values.pdf", valuesForm()), true);
        PDFSignatureFormField existing = opened.field("sig", PDFSignatureFormField.class);
        assertFalse(existing.isSigned());
        assertFalse(existing.hasSeed());
        assertEquals(0, existing.getSignatureHandle());
        PDFFormField base = opened.field("name");
        PDFButtonField button = opened.field("check", PDFButtonField.class);
        PDFChoiceField choice = opened.field("list", PDFChoiceField.class);
        PDFTextFormField text = opened.field("name", PDFTextFormField.class);
        PDFSignatureFormField sig = opened.field("sig", PDFSignatureFormField.class);
        assertEquals(BUSY, base.init(OpenedPage.handleOf(button)));
        for (PDFFormField f : Arrays.asList(base, button, choice, text, sig)) {
            f.destroy();
            f.destroy();
        }
        Map<String, Supplier<Object>> calls = new LinkedHashMap<>();
        calls.put("getId", base::getId);
        calls.put("serializeNative", base::serializeNative);
        calls.put("isModified", base::isModified);
        calls.put("resetNative", base::resetNative);
        calls.put("isLocked", base::isLocked);
        calls.put("getFullName", base::getFullName);
        calls.put("getChildrenNames", base::getChildrenNames);
        calls.put("getKeystrokeAction", base::getKeystrokeAction);
        calls.put("getAnnotation", () -> base.getAnnotation(8, 0));
        calls.put("getAnnotations", base::getAnnotations);
        calls.put("toggleNative", () -> button.toggleNative(opened.page.page, 12, 0, new ArrayList<>()));
        calls.put("button getValue", button::getValue);
        calls.put("toggleValueNative", () -> choice.toggleValueNative(0));
        calls.put("selectValueNative", () -> choice.selectValueNative(0));
        calls.put("selectMultipleValuesNative", () -> choice.selectMultipleValuesNative(new int[] {0}));
        calls.put("setEditableValueNative", () -> choice.setEditableValueNative("x"));
        calls.put("getEditableValue", choice::getEditableValue);
        calls.put("getExportValue", choice::getExportValue);
        calls.put("getOptionsCount", choice::getOptionsCount);
        calls.put("commitOnSelChange", choice::commitOnSelChange);
        calls.put("text getValue", text::getValue);
        calls.put("setValueNative", () -> text.setValueNative("x"));
        calls.put("isMultiline", text::isMultiline);
        calls.put("isSigned", sig::isSigned);
        calls.put("hasSeed", sig::hasSeed);
        calls.put("getSignatureHandle", sig::getSignatureHandle);
        Object[] neutral = {null, INVALID, false, INVALID, false, null, null, null, null, null, INVALID, null, INVALID,
                            INVALID, INVALID, INVALID, null, null, 0, false, null, INVALID, false, false, false, 0L};
        int i = 0;
        for (Map.Entry<String, Supplier<Object>> call : calls.entrySet())
            assertEquals(call.getKey(), neutral[i++], call.getValue().get());
        assertEquals(INVALID, base.init(0));
    }

    @Test
    public void peersOfAnotherFieldTypeAreRefused() throws Exception {
        Opened opened = new Opened(write("values.pdf", valuesForm()), true);
        long textField = OpenedPage.handleOf(opened.field("name"));
        PDFButtonField button = track(new PDFButtonField(textField));
        PDFChoiceField choice = track(new PDFChoiceField(textField));
        PDFSignatureFormField sig = track(new PDFSignatureFormField(textField));
        PDFTextFormField text = track(new PDFTextFormField(OpenedPage.handleOf(opened.field("list"))));
        assertEquals(WRONG_TYPE, button.toggleNative(opened.page.page, 8, 0, new ArrayList<>()));
        assertNull(button.getValue());
        assertEquals(WRONG_TYPE, choice.selectValueNative(0));
        assertEquals(0, choice.getOptionsCount());
        assertNull(choice.getExportValue());
        assertFalse(sig.isSigned());
        assertEquals(0, sig.getSignatureHandle());
        assertEquals(WRONG_TYPE, text.setValueNative("x"));
        assertNull(text.getValue());
        // The base natives serve any type.
        assertEquals("name", button.getFullName());
    }
}
