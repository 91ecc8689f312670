package com.quiverdocs.pdf.js;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.form.PDFForm;
import com.quiverdocs.pdf.form.PDFFormField;
import com.quiverdocs.pdf.form.PDFTextFormField;
import com.quiverdocs.pdf.testing.FormFixture;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.Rhino;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.Test;

/** Field events through the form's field peers, committed the way an application does. */
public class JSFieldEventTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int UNSUPPORTED = -997;

    /**
     * A Rhino engine over the document's form: getField(name).value reads the field's peer, and
     * every field a script changed is written into the document's update at once.
     */
    public static class FormEngine extends RhinoEngine {
        /** What the scripts reach as "form". */
        public final class Fields {
            public String value(String name) {
                PDFFormField field = mForm.getField(name);
                if (field == null)
                    return null;
                try {
                    return field instanceof PDFTextFormField ? ((PDFTextFormField) field).getValue() : null;
                } finally {
                    field.destroy();
                }
            }
        }

        private final PDFForm mForm;
        public final List<Integer> commits = new ArrayList<>();

        FormEngine(boolean deferred, PDFForm form) throws Exception {
            super(deferred);
            mForm = form;
            putHost("form", new Fields());
            inspect("function getField(name) { return { name: name, value: String(form.value(name)) }; }");
        }

        @Override
        public void onFieldUpdate(String fullName) {
            super.onFieldUpdate(fullName);
            PDFFormField field = mForm.getField(fullName);
            commits.add(field == null ? INVALID : field.serializeNative());
            if (field != null)
                field.destroy();
        }
    }

    private static String actions(String... triggerScripts) {
        StringBuilder out = new StringBuilder("/AA<<");
        for (int i = 0; i < triggerScripts.length; i += 2)
            out.append('/').append(triggerScripts[i]).append("<</S/JavaScript/JS").append(FormFixture.pdfString(triggerScripts[i + 1]))
                .append(">>");
        return out.append(">>").toString();
    }

    private static final String[] FIELDS = {
        "<</FT/Tx/T(qty)/V(2)" + actions("K", "if (!/^[0-9]*$/.test(event.change)) event.rc = false;",
                                         "V", "event.rc = Number(event.value) <= 100;") + ">>",
        "<</FT/Tx/T(price)/V(5)>>",
        "<</FT/Tx/T(total)/V()" + actions("C", "event.value = String(Number(getField('qty').value)"
                                                   + " * Number(getField('price').value));") + ">>",
        "<</FT/Tx/T(code)/V(ab)" + actions("K", "event.change = event.change.toUpperCase();"
                                                    + " seen.push(event.changeEx === undefined ? 'none' : event.changeEx);")
            + ">>",
        "<</FT/Sig/T(sig)>>",
        "<</FT/Btn/Ff 65536/T(push)" + actions("V", "seen.push('push validated');") + ">>",
    };

    private File formFile(String name) throws Exception {
        StringBuilder refs = new StringBuilder();
        for (int i = 0; i < FIELDS.length; ++i)
            refs.append(6 + i).append(" 0 R ");
        return write(name, PdfFixture.onePage("/AcroForm<</Fields[" + refs + "]/CO[8 0 R]>>", "", "", "", FIELDS));
    }

    private <T> T field(PDFForm form, String name) {
        PDFFormField field = form.getField(name);
        assertTrue(name, field != null);
        open.add(field::destroy);
        @SuppressWarnings("unchecked")
        T typed = (T) field;
        return typed;
    }

    /** Each event returns 0; a deferred engine answers now, those that follow included. */
    private static void step(RhinoEngine engine, boolean deferred, int status) {
        assertEquals(OK, status);
        if (deferred)
            engine.pump();
        assertEquals(0, engine.waiting());
    }

    /** The document saved and checked, and its fields' /V by /T. */
    private Map<String, String> savedValues(TestDocument document) throws Exception {
        return FormFixture.savedValues(document, tmp.newFile());
    }

    @Test
    public void keystrokeValidateAndCalculateCommitWithBothEngines() throws Exception {
        assumeTrue("Rhino (librhino-java) is not installed", Rhino.available());
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        Map<String, String> expected = new HashMap<>();
        expected.put("qty", "500");
        expected.put("price", "5");
        expected.put("total", "100");
        expected.put("code", "abCD");
        for (boolean deferred : new boolean[] {false, true}) {
            String mode = deferred ? "deferred" : "synchronous";
            TestDocument document = openDocument(formFile(mode + ".pdf"),
                                                 new File(tmp.getRoot(), mode + ".cache").getPath());
            PDFForm form = new PDFForm();
            assertEquals(OK, form.init(document.handle()));
            open.add(form::destroy);
            FormEngine engine = new FormEngine(deferred, form);
            assertEquals(OK, engine.init(document.handle()));
            open.add(engine::destroy);
            PDFTextFormField qty = field(form, "qty");
            PDFTextFormField code = field(form, "code");

            step(engine, deferred, engine.appInit("var seen = [];"));
            step(engine, deferred, engine.fieldKeystroke(qty, 1, 1, "0", false, null));
            assertEquals(mode, "20", qty.getValue());
            step(engine, deferred, engine.fieldKeystroke(qty, 0, 0, "x", false, null));
            assertEquals(mode + ": a refused keystroke", "20", qty.getValue());
            // Accepted: Format, then the calculation order.
            step(engine, deferred, engine.fieldValidate(qty));
            step(engine, deferred, engine.fieldKeystroke(qty, 0, 2, "500", false, null));
            // Refused: nothing is calculated, total keeps 20 * 5.
            step(engine, deferred, engine.fieldValidate(qty));
            step(engine, deferred, engine.fieldKeystroke(code, 2, 2, "cd", false, "full"));
            step(engine, deferred, engine.fieldKeystroke(code, 1, 1, null, true, null));
            assertEquals(mode, "abCD", code.getValue());
            step(engine, deferred, engine.fieldMouseDown(code, "seen.push(event.name + ' ' + event.target.name);"));
            step(engine, deferred, engine.fieldMouseUp(code, "seen.push(event.name);"));
            assertEquals(mode, UNSUPPORTED, engine.fieldValidate(field(form, "sig")));
            assertEquals(mode + ": a push button has no Validate", OK, engine.fieldValidate(field(form, "push")));
            assertEquals(mode, 0, engine.waiting());
            assertEquals(mode, "full,none,Mouse Down code,Mouse Up", engine.inspect("seen.join(',')"));
            assertEquals(mode, Arrays.asList("qty", "total", "qty", "code"), engine.updates);
            assertEquals(mode, Arrays.asList(OK, OK, OK, OK), engine.commits);
            assertEquals(mode, new ArrayList<Integer>(), engine.failures);
            assertEquals(mode, expected, savedValues(document));
        }
    }
}
