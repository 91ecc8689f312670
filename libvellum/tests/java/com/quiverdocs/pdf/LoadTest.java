package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.JavaApi;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumLibrary;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.BeforeClass;
import org.junit.Test;

public class LoadTest {
    private static List<String> sLoadLines;

    @BeforeClass
    public static void loadOnce() throws Exception {
        TraceLog log = TraceLog.start();
        VellumLibrary.load();
        sLoadLines = log.lines();
    }

    @Test
    public void loadEndsOnceWithoutRegistrationErrors() {
        assertEquals(1, sLoadLines.stream().filter("JNI_OnLoad ended"::equals).count());
        for (String line : sLoadLines) {
            assertFalse(line, line.startsWith("Native registration"));
            assertFalse(line, line.startsWith("ERROR: "));
        }
    }

    /** Every exported native belongs to a declared native method: names and packages agree. */
    @Test
    public void exportedNativesAreDeclared() throws Exception {
        Set<String> declared = new HashSet<>();
        for (Class<?> cls : JavaApi.classes())
            for (Method m : cls.getDeclaredMethods())
                if (Modifier.isNative(m.getModifiers()))
                    declared.add(JavaApi.jniName(m));
        Set<String> exported = exportedNatives();
        assertTrue("getYProjection is exported", exported.contains("Java_com_quiverdocs_pdf_PDFQuadrilateral_getYProjection"));
        for (String symbol : exported)
            assertTrue(symbol + " has no native declaration", declared.contains(symbol));
    }

    /** A native whose engine side is not there yet is not linked: the VM says so. */
    @Test
    public void unexportedNativesAreUnlinked() throws Exception {
        Set<String> exported = exportedNatives();
        int checked = 0;
        int linked = 0;
        for (Class<?> cls : JavaApi.classes()) {
            Object instance = JavaApi.newDefaultInstance(cls);
            for (Method m : cls.getDeclaredMethods()) {
                if (!Modifier.isNative(m.getModifiers()))
                    continue;
                if (exported.contains(JavaApi.jniName(m))) {
                    ++linked;
                    continue;
                }
                boolean isStatic = Modifier.isStatic(m.getModifiers());
                if (!isStatic && instance == null)
                    continue;
                m.setAccessible(true);
                try {
                    m.invoke(isStatic ? null : instance, JavaApi.defaultArguments(m));
                    fail(JavaApi.jniName(m) + " returned");
                } catch (InvocationTargetException e) {
                    assertTrue(JavaApi.jniName(m) + ": " + e.getCause(), e.getCause() instanceof UnsatisfiedLinkError);
                }
                ++checked;
            }
        }
        // The walk reached the whole API, linked or not.
        assertTrue("natives checked: " + checked + ", linked: " + linked, checked + linked > 100);
    }

    private static Set<String> exportedNatives() throws Exception {
        assumeTrue("binutils' nm is not installed", ToolRunner.onPath("nm"));
        ToolRunner.Result nm = ToolRunner.run("nm", "-D", "--defined-only", VellumLibrary.path());
        assertEquals(nm.stderr, 0, nm.exitCode);
        Set<String> out = new HashSet<>();
        for (String line : nm.stdoutText().split("\n")) {
            String[] parts = line.trim().split("\\s+");
            String symbol = parts[parts.length - 1];
            if (symbol.startsWith("Java_"))
                out.add(symbol);
        }
        return out;
    }
}
