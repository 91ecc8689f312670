package com.quiverdocs.pdf.js;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.FormCommit;
import com.quiverdocs.pdf.testing.FormFixture;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Rhino;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

public class JSEngineTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int BUSY = -994;
    private static final int WRONG_TYPE = -996;

    private int documents;

    private static void assumeRhino() {
        assumeTrue("Rhino (librhino-java) is not installed", Rhino.available());
    }

    private static void assumeQpdf() {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
    }

    // ---- fixtures ----

    /** A text field: its name, value and Calculate script (null: none). */
    private static final class FieldSpec {
        final String name;
        final String value;
        final String calculate;

        FieldSpec(String name, String value, String calculate) {
            this.name = name;
            this.value = value;
            this.calculate = calculate;
        }
    }

    /**
     * A one-page form: the document-level scripts (objects from 6 on, named s0, s1, ...), then the
     * text fields; the calculation order lists fields by index.
     */
    private File formFile(String name, List<String> documentScripts, List<FieldSpec> fields, int[] order)
        throws Exception {
        List<String> extras = new ArrayList<>();
        StringBuilder names = new StringBuilder();
        for (int i = 0; i < documentScripts.size(); ++i) {
            names.append("(s").append(i).append(") ").append(6 + i).append(" 0 R ");
            extras.add(FormFixture.javaScriptAction(documentScripts.get(i)));
        }
        int first = 6 + documentScripts.size();
        StringBuilder refs = new StringBuilder();
        for (int i = 0; i < fields.size(); ++i) {
            FieldSpec field = fields.get(i);
            String actions = field.calculate == null ? "" : "/AA<</C" + FormFixture.javaScriptAction(field.calculate) + ">>";
            extras.add("<</FT/Tx/T" + FormFixture.pdfString(field.name) + "/V" + FormFixture.pdfString(field.value)
                       + actions + ">>");
            refs.append(first + i).append(" 0 R ");
        }
        StringBuilder co = new StringBuilder();
        for (int index : order)
            co.append(first + index).append(" 0 R ");
        String catalog = "/AcroForm<</Fields[" + refs + "]/CO[" + co + "]>>"
                         + (documentScripts.isEmpty() ? "" : "/Names<</JavaScript<</Names[" + names + "]>>>>");
        return write(name, PdfFixture.onePage(catalog, "", "", "", extras.toArray(new String[0])));
    }

    private TestDocument open(File file) {
        return openDocument(file, new File(tmp.getRoot(), documents++ + ".cache").getPath());
    }

    /** The engine on the document; destroyed after the test, before the document it outlives. */
    private <T extends JSEngine> T attach(T engine, TestDocument document) {
        open.add(engine::destroy);
        assertEquals(OK, engine.init(document.handle()));
        return engine;
    }

    /** The form committed, the document saved and checked, and its fields' /V by /T. */
    private Map<String, String> savedValues(TestDocument document) throws Exception {
        assertEquals(OK, FormCommit.commit(document));
        return FormFixture.savedValues(document, tmp.newFile());
    }

    // ---- form events in Rhino ----

    private static final List<String> RATE_SCRIPT = Collections.singletonList("var rate = 3; function twice(x) { return 2 * x; }");

    /** Calculations that change, refuse (rc false), throw, and read what earlier scripts left. */
    private static List<FieldSpec> calculatedFields() {
        return Arrays.asList(
            new FieldSpec("price", "4", null),
            new FieldSpec("total", "4", "calls.push(event.name + ' ' + event.target.name);"
                                        + " event.value = String(twice(rate) + Number(event.value));"),
            new FieldSpec("kept", "same", "calls.push('kept'); event.value = 'changed'; event.rc = false;"),
            new FieldSpec("broken", "intact", "calls.push('broken'); event.value = 'lost'; throw new Error('no total');"),
            new FieldSpec("log", "", "calls.push('log'); event.value = calls.join(',');"));
    }

    /** Each step returns 0; a deferred engine has evaluated one script and answers the rest now. */
    private static void step(RhinoEngine engine, boolean deferred, int status) {
        assertEquals(OK, status);
        if (deferred) {
            assertEquals("only the first event goes to the engine before its outcome", 1, engine.waiting());
            int before = engine.scripts.size();
            assertTrue(engine.pump() >= 1);
            assertTrue(engine.scripts.size() >= before);
        }
        assertEquals(0, engine.waiting());
    }

    @Test
    public void formEventsCommitTheSameValuesWithBothEngines() throws Exception {
        assumeRhino();
        assumeQpdf();
        Map<String, String> expected = new HashMap<>();
        expected.put("price", "4");
        expected.put("total", "10");
        expected.put("kept", "same");
        expected.put("broken", "intact");
        expected.put("log", "Calculate total,kept,broken,log");
        for (boolean deferred : new boolean[] {false, true}) {
            String mode = deferred ? "deferred" : "synchronous";
            TestDocument document = open(formFile(mode + ".pdf", RATE_SCRIPT, calculatedFields(), new int[] {1, 2, 3, 4}));
            RhinoEngine engine = attach(new RhinoEngine(deferred), document);
            step(engine, deferred, engine.appInit("var calls = [];"));
            step(engine, deferred, engine.docOpen());
            assertEquals(mode, "6", engine.inspect("twice(rate)"));
            step(engine, deferred, engine.calculateForm());
            step(engine, deferred, engine.linkMouseUp("calls.push('link');"));
            assertEquals(mode, "Calculate total,kept,broken,log,link", engine.inspect("calls.join(',')"));
            assertEquals(mode, Arrays.asList("total", "log"), engine.updates);
            assertEquals(mode, 1, engine.exceptions.size());
            assertTrue(mode, engine.exceptions.get(0).contains("no total"));
            assertEquals(mode, Collections.emptyList(), engine.failures);
            // App/Init, Doc/Open, four Calculate, a Format for each changed field, Link/Mouse Up
            assertEquals(mode, 9, engine.scripts.size());
            assertTrue(mode, engine.scripts.get(0).contains("return \"App\""));
            assertTrue(mode, engine.scripts.get(1).contains("return \"Open\""));
            engine.destroy();
            assertEquals(mode, expected, savedValues(document));
        }
    }

    @Test
    public void fiveThousandCalculatedFieldsOnASmallStack() throws Exception {
        assumeRhino();
        assumeQpdf();
        final int count = 5000;
        List<FieldSpec> fields = new ArrayList<>();
        int[] order = new int[count];
        for (int i = 0; i < count; ++i) {
            fields.add(new FieldSpec("f" + i, "", "event.value = String(++n);"));
            order[i] = count - 1 - i;
        }
        TestDocument document = open(formFile("many.pdf", Collections.emptyList(), fields, order));
        AtomicReference<Throwable> failure = new AtomicReference<>();
        List<String> updates = new ArrayList<>();
        int[] statuses = new int[2];
        Thread thread = new Thread(null, () -> {
            try (RhinoEngine engine = new RhinoEngine(false)) {
                assertEquals(OK, engine.init(document.handle()));
                statuses[0] = engine.appInit("var n = 0;");
                statuses[1] = engine.calculateForm();
                updates.addAll(engine.updates);
                assertEquals(Collections.emptyList(), engine.failures);
            } catch (Throwable e) {
                failure.set(e);
            }
        }, "calculations", 256 * 1024);
        thread.start();
        thread.join(600_000);
        assertFalse("the calculations did not finish", thread.isAlive());
        if (failure.get() != null)
            throw new AssertionError(failure.get());
        assertEquals(OK, statuses[0]);
        assertEquals(OK, statuses[1]);
        List<String> expectedUpdates = new ArrayList<>();
        for (int index : order)
            expectedUpdates.add("f" + index);
        assertEquals(expectedUpdates, updates);
        Map<String, String> values = savedValues(document);
        for (int k = 0; k < count; ++k)
            assertEquals("f" + order[k], String.valueOf(k + 1), values.get("f" + order[k]));
    }

    // ---- the protocol ----

    @Test
    public void theEngineProtocol() throws Exception {
        assumeRhino();
        TestDocument document = open(formFile("protocol.pdf", Collections.emptyList(),
                                              Collections.singletonList(new FieldSpec("a", "1", "event.value = '2';")),
                                              new int[] {0}));
        RhinoEngine engine = attach(new RhinoEngine(true), document);
        assertEquals("a second init keeps the first engine", BUSY, engine.init(document.handle()));

        // Idle: an outcome changes nothing.
        assertEquals(OK, engine.setScriptResult("true"));
        assertEquals(OK, engine.setException("nothing pending"));
        assertEquals(OK, engine.setScriptResult(null));

        // While the first script waits for its outcome, the second waits in the queue.
        assertEquals(OK, engine.appInit("var order = ['first'];"));
        assertEquals(OK, engine.appInit("order.push('second');"));
        assertEquals(1, engine.scripts.size());
        assertTrue(engine.answerNext());
        assertEquals(2, engine.scripts.size());
        assertEquals(1, engine.waiting());
        assertTrue(engine.answerNext());
        assertEquals(0, engine.waiting());
        assertEquals("first,second", engine.inspect("order.join(',')"));

        // Disabled calculations queue nothing.
        assertTrue(engine.calculationsEnabled());
        assertEquals(OK, engine.setCalculationsEnabled(false));
        assertFalse(engine.calculationsEnabled());
        assertEquals(OK, engine.calculateForm());
        assertEquals(0, engine.waiting());
        assertEquals(OK, engine.setCalculationsEnabled(true));

        // Arguments that cannot be events.
        assertEquals(WRONG_TYPE, engine.linkMouseUp(null));
        assertEquals(INVALID, engine.fieldValidate(null));
        assertEquals(INVALID, engine.fieldKeystroke(null, 0, 0, "x", false, null));
        assertEquals(INVALID, engine.fieldMouseDown(null, "1"));
        assertEquals(INVALID, engine.fieldMouseUp(null, "1"));
        assertEquals(0, engine.waiting());

        // A peer without an engine.
        JSEngine none = new JSEngine();
        assertEquals(INVALID, none.init(0));
        assertEquals(INVALID, none.appInit("1"));
        assertEquals(INVALID, none.docOpen());
        assertEquals(INVALID, none.linkMouseUp("1"));
        assertEquals(INVALID, none.calculateForm());
        assertEquals(INVALID, none.setCalculationsEnabled(true));
        assertEquals(INVALID, none.setScriptResult("1"));
        assertEquals(INVALID, none.setException("1"));
        assertEquals(INVALID, none.onEventResultCode("true"));
        assertEquals(INVALID, none.onEventValue("1"));
        assertEquals(INVALID, none.onEventChange("1"));
        assertEquals(INVALID, none.fieldValidate(null));
        assertFalse(none.calculationsEnabled());
        none.destroy();

        engine.destroy();
        assertEquals(INVALID, engine.appInit("1"));
        assertFalse(engine.calculationsEnabled());
        engine.destroy();
    }

    /** A Rhino engine that throws from evaluate or onFieldUpdate when asked to. */
    private static class ThrowingEngine extends RhinoEngine {
        final String evaluateMark;
        final boolean afterAnswer;
        final boolean fieldUpdates;

        ThrowingEngine(boolean deferred, String evaluateMark, boolean afterAnswer, boolean fieldUpdates) throws Exception {
            super(deferred);
            this.evaluateMark = evaluateMark;
            this.afterAnswer = afterAnswer;
            this.fieldUpdates = fieldUpdates;
        }

        @Override
        public void evaluate(String script) {
            boolean marked = evaluateMark != null && script.contains(evaluateMark);
            if (marked && !afterAnswer)
                throw new IllegalStateException("evaluate");
            super.evaluate(script);
            if (marked)
                throw new IllegalStateException("after the answer");
        }

        @Override
        public void onFieldUpdate(String fullName) {
            super.onFieldUpdate(fullName);
            if (fieldUpdates)
                throw new IllegalStateException("onFieldUpdate");
        }
    }

    private static List<FieldSpec> threeCalculations(String middle) {
        return Arrays.asList(new FieldSpec("a", "", "event.value = 'A';"), new FieldSpec("b", "", middle),
                             new FieldSpec("c", "", "event.value = 'C';"));
    }

    @Test
    public void javaExceptionsAreClearedAndTraced() throws Exception {
        assumeRhino();
        assumeQpdf();
        TraceLog log = TraceLog.start();
        String evaluateThrew = "WARNING: JSEngine.evaluate threw java.lang.IllegalStateException";

        // Thrown before an answer: refused, cleared, and the next script is taken.
        TestDocument document = open(formFile("throws.pdf", Collections.emptyList(),
                                              threeCalculations("event.value = 'B';"), new int[] {0, 1, 2}));
        ThrowingEngine engine = attach(new ThrowingEngine(false, "explode", false, true), document);
        assertEquals(INVALID, engine.appInit("explode = 1;"));
        assertEquals(1, log.count(evaluateThrew));
        assertEquals(OK, engine.appInit("var fine = 'yes';"));
        assertEquals("yes", engine.inspect("fine"));
        // onFieldUpdate throwing does not stop the calculations.
        log.mark();
        assertEquals(OK, engine.calculateForm());
        assertEquals(Arrays.asList("a", "b", "c"), engine.updates);
        assertEquals(3, log.count("WARNING: JSEngine.onFieldUpdate threw java.lang.IllegalStateException"));
        engine.destroy();
        Map<String, String> values = savedValues(document);
        assertEquals("A", values.get("a"));
        assertEquals("B", values.get("b"));
        assertEquals("C", values.get("c"));

        // Thrown after the answer: the outcome stands and is delivered once.
        document = open(formFile("answered.pdf", Collections.emptyList(), threeCalculations("event.value = 'B'; // boom"),
                                 new int[] {0, 1, 2}));
        engine = attach(new ThrowingEngine(false, "boom", true, false), document);
        log.mark();
        assertEquals(OK, engine.calculateForm());
        assertEquals(1, log.count(evaluateThrew));
        assertEquals(Arrays.asList("a", "b", "c"), engine.updates);
        assertEquals(Collections.emptyList(), engine.failures);

        // Deferred: a script handed over while an outcome is delivered, whose evaluate throws,
        // ends as an exception and the queue goes on.
        document = open(formFile("deferred.pdf", Collections.emptyList(), threeCalculations("event.value = 'B'; // boom"),
                                 new int[] {0, 1, 2}));
        engine = attach(new ThrowingEngine(true, "boom", false, false), document);
        log.mark();
        assertEquals(OK, engine.calculateForm());
        engine.pump();
        assertEquals(0, engine.waiting());
        assertEquals(1, log.count(evaluateThrew));
        assertEquals(Arrays.asList("a", "c"), engine.updates);
        engine.destroy();
        values = savedValues(document);
        assertEquals("A", values.get("a"));
        assertEquals("", values.get("b"));
        assertEquals("C", values.get("c"));
    }

    @Test
    public void destroyFromInsideEvaluate() throws Exception {
        assumeRhino();
        assumeQpdf();
        for (boolean deferred : new boolean[] {false, true}) {
            TestDocument document = open(formFile("quit.pdf", Collections.emptyList(),
                                                  threeCalculations("event.value = 'B'; // quit"), new int[] {0, 1, 2}));
            RhinoEngine engine = new RhinoEngine(deferred) {
                @Override
                public void evaluate(String script) {
                    if (script.contains("quit"))
                        destroy();
                    super.evaluate(script);
                }
            };
            attach(engine, document);
            assertEquals(OK, engine.calculateForm());
            engine.pump();
            assertEquals("the peer lets go at once", INVALID, engine.appInit("1"));
            assertFalse(engine.calculationsEnabled());
            // The engine's answers after its destroy find no engine.
            assertFalse(engine.failures.isEmpty());
            for (int status : engine.failures)
                assertEquals(INVALID, status);
            assertEquals(Collections.singletonList("a"), engine.updates);
            assertTrue(engine.scripts.get(engine.scripts.size() - 1).contains("quit"));
            Map<String, String> values = savedValues(document);
            assertEquals("A", values.get("a"));
            assertEquals("", values.get("b"));
        }
    }

    // ---- script result literals ----

    @Test
    public void scriptResultLiterals() throws Exception {
        TraceLog log = TraceLog.start();
        // literal, text
        String[][] cases = {
            {"\"a\\tb\"", "a\tb"},
            {"42", "42"},
            {"true", "true"},
            {"null", "null"},
            {"\"\"", ""},
            {"\"line\\nbreak \\\\ \\\"quoted\\\"\"", "line\nbreak \\ \"quoted\""},
            {"\"\\u00e9\\x41\"", "\u00e9A"},
            {"\"a\\qb\"", null},
        };
        for (String[] c : cases) {
            JSValue value = new JSValue();
            log.mark();
            assertEquals(c[0], OK, value.init(c[0]));
            assertEquals(c[0], BUSY, value.init("1"));
            assertEquals(c[0], c[1], value.toString());
            assertEquals(c[0], c[1] == null ? 1 : 0, log.count("UnhandledSymbol: q"));
            value.destroy();
            assertNull(c[0], value.toString());
            value.destroy();
        }
        JSValue none = new JSValue();
        assertEquals(INVALID, none.init(null));
        assertNull(none.toString());
        assertTrue(log.count("JSValue.init()") > 0);
    }
}
