package com.quiverdocs.pdf.testing;

import static org.junit.Assert.assertEquals;

import java.io.File;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Form files for the script tests, and their saved field values as qpdf reads them. */
public final class FormFixture {
    private FormFixture() {
    }

    /** A PDF literal string of the text. */
    public static String pdfString(String text) {
        return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")";
    }

    public static String javaScriptAction(String script) {
        return "<</S/JavaScript/JS" + pdfString(script) + ">>";
    }

    /** The document saved to the file, checked by qpdf, and its fields' /V by /T. */
    public static Map<String, String> savedValues(TestDocument document, File saved) throws Exception {
        assertEquals(0, document.saveToPath(saved.getPath(), 0, 0));
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        ToolRunner.Result json = ToolRunner.run(Arrays.asList("qpdf", "--json", "--json-key=qpdf", saved.getPath()), 120);
        assertEquals(json.stderr, 0, json.exitCode);
        Pattern title = Pattern.compile("\"/T\": \"u:([^\"]*)\"");
        Pattern value = Pattern.compile("\"/V\": \"u:([^\"]*)\"");
        Map<String, String> values = new HashMap<>();
        for (String object : json.stdoutText().split("\"obj:")) {
            Matcher t = title.matcher(object);
            Matcher v = value.matcher(object);
            if (t.find() && v.find())
                values.put(t.group(1), v.group(1));
        }
        return values;
    }
}
