package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumLibrary;
import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/** A class missing at load time fails its step, after every class of the step was looked up. */
@RunWith(Parameterized.class)
public class LoadFailureTest {
    private static final String[] STEP_LINES = {
        "ERROR: InitAnnotations failed",
        "ERROR: InitContentObjects failed",
        "ERROR: InitFormFields failed",
        "ERROR: QuadStaticInit failed",
        "ERROR: JavaClasses::init failed",
    };

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(new Object[][] {
            {"PopoutAnnotation", new String[] {"com.quiverdocs.pdf.annotation.PopoutAnnotation"}, 0},
            {"TextAndSound",
             new String[] {"com.quiverdocs.pdf.annotation.TextAnnotation", "com.quiverdocs.pdf.annotation.SoundAnnotation"},
             0},
            {"WidgetScrollableContent", new String[] {"com.quiverdocs.pdf.annotation.WidgetScrollableContent"}, 0},
            {"ContentPath", new String[] {"com.quiverdocs.pdf.content.ContentPath"}, 1},
            {"PDFSignatureFormField", new String[] {"com.quiverdocs.pdf.form.PDFSignatureFormField"}, 2},
            {"PDFPoint", new String[] {"com.quiverdocs.pdf.PDFPoint"}, 3},
        });
    }

    private final String[] mHidden;
    private final int mStep;

    public LoadFailureTest(String name, String[] hidden, int step) {
        mHidden = hidden;
        mStep = step;
    }

    @Test
    public void loadFailsAtItsStep() throws Exception {
        TraceLog log = TraceLog.start();
        try (HidingLoader loader = new HidingLoader(mHidden)) {
            Class<?> libraryLoader = Class.forName("com.quiverdocs.pdf.testing.LibraryLoader", true, loader);
            assertEquals(loader, libraryLoader.getClassLoader());
            try {
                libraryLoader.getMethod("load", String.class).invoke(null, VellumLibrary.path());
                fail("the library loaded");
            } catch (InvocationTargetException e) {
                assertTrue(String.valueOf(e.getCause()), e.getCause() instanceof UnsatisfiedLinkError);
            }
        }
        List<String> lines = log.lines();
        for (String hidden : mHidden) {
            String line = "Native registration unable to find class '" + hidden.replace('.', '/') + "'";
            assertEquals(lines.toString(), 1, lines.stream().filter(line::equals).count());
        }
        assertEquals(lines.toString(), mHidden.length,
                     lines.stream().filter(l -> l.startsWith("Native registration")).count());
        assertEquals(lines.toString(), 1, lines.stream().filter(STEP_LINES[mStep]::equals).count());
        for (int later = mStep + 1; later < STEP_LINES.length; ++later)
            assertFalse(lines.toString(), lines.contains(STEP_LINES[later]));
        assertFalse(lines.toString(), lines.contains("JNI_OnLoad ended"));
    }

    /** The application's jars behind the platform loader, with some classes missing. */
    static final class HidingLoader extends URLClassLoader {
        private final Set<String> mHidden;

        HidingLoader(String[] hidden) throws MalformedURLException {
            super(classPath(), ClassLoader.getPlatformClassLoader());
            mHidden = new TreeSet<>(Arrays.asList(hidden));
        }

        @Override
        protected Class<?> findClass(String name) throws ClassNotFoundException {
            if (mHidden.contains(name))
                throw new ClassNotFoundException(name);
            return super.findClass(name);
        }

        private static URL[] classPath() throws MalformedURLException {
            List<URL> urls = new ArrayList<>();
            for (String entry : System.getProperty("java.class.path").split(File.pathSeparator))
                urls.add(new File(entry).toURI().toURL());
            return urls.toArray(new URL[0]);
        }
    }
}
