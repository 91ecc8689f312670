package com.quiverdocs.pdf.testing;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.annotation.Annotation;
import java.io.File;
import java.io.IOException;
import org.junit.BeforeClass;
import org.junit.Rule;
import org.junit.rules.TemporaryFolder;

/**
 * What the library's Java tests share: the library loaded once, a folder for the test's files,
 * and a Closer for what the test opens (closed last first, so peers go before their pages and
 * pages before their documents).
 */
public abstract class VellumTestCase {
    @Rule
    public TemporaryFolder tmp = new TemporaryFolder();

    @Rule
    public Closer open = new Closer();

    @BeforeClass
    public static void loadLibrary() {
        VellumLibrary.load();
    }

    /** A file of the bytes in the test's folder. */
    protected File write(String name, byte[] bytes) throws IOException {
        return PdfFixture.write(new File(tmp.getRoot(), name), bytes);
    }

    /** An edit-state path for the file, in the test's folder. */
    protected String cacheFor(File file) {
        return new File(tmp.getRoot(), file.getName() + ".cache").getPath();
    }

    /** The file's first page, its edits kept beside it; closed after the test. */
    protected OpenedPage openPage(File file) {
        return openPage(file, cacheFor(file));
    }

    /** The file's first page with edits at the path (null: read-only); closed after the test. */
    protected OpenedPage openPage(File file, String updatePath) {
        return open.add(OpenedPage.open(file, 0, updatePath));
    }

    /** The file on a TestDocument, its edits kept beside it, opened; destroyed after the test. */
    protected TestDocument openDocument(File file) {
        return openDocument(file, cacheFor(file));
    }

    /** The file on a TestDocument with edits at the path (null: read-only), opened; destroyed after the test. */
    protected TestDocument openDocument(File file, String updatePath) {
        TestDocument document = new TestDocument(updatePath);
        open.add(document::destroy);
        assertEquals("open " + file.getName(), 0, document.init(file.getPath(), false, 0, 0));
        return document;
    }

    /** The page's annotation at the index as a peer of the class; destroyed after the test, before its page. */
    protected <T extends Annotation> T annotation(OpenedPage opened, int index, Class<T> cls) {
        Object peer = opened.page.getAnnotation(index);
        assertTrue("annotation " + index + ": " + peer, cls.isInstance(peer));
        T annotation = cls.cast(peer);
        open.add(annotation::destroy);
        return annotation;
    }
}
