package com.quiverdocs.pdf;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.CancelProbe;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ProgressProbe;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

public class PDFDocumentTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int BUSY = -994;
    private static final int ACCESS_DENIED = -993;
    private static final int CANCELLED = -984;

    private int updates;

    private String newUpdatePath() {
        return new File(tmp.getRoot(), "update" + ++updates + ".cache").getPath();
    }

    private TestDocument newDocument(String updatePath) {
        TestDocument document = new TestDocument(updatePath);
        open.add(document::destroy);
        return document;
    }

    private TestDocument open(File file) {
        return open(file, newUpdatePath());
    }

    private TestDocument open(File file, String updatePath) {
        TestDocument document = openDocument(file, updatePath);
        assertEquals(OK, document.loadPageCount());
        return document;
    }

    private File fixture(String name, int pages) throws IOException {
        return write(name, PdfFixture.pages(pages));
    }

    private static void assumeTools(String... tools) {
        for (String tool : tools)
            assumeTrue(tool + " is not installed", ToolRunner.onPath(tool));
    }

    /** qpdf's page count of a file that qpdf --check finds sound. */
    private static int checkedPageCount(File file) throws Exception {
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", file.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        ToolRunner.Result pages = ToolRunner.run("qpdf", "--show-npages", file.getPath());
        assertEquals(pages.stderr, 0, pages.exitCode);
        return Integer.parseInt(pages.stdoutText().trim());
    }

    private static String text(File file) throws Exception {
        ToolRunner.Result result = ToolRunner.run("pdftotext", "-layout", file.getPath(), "-");
        assertEquals(result.stderr, 0, result.exitCode);
        return result.stdoutText().replaceAll("\\s+", " ").trim();
    }

    // ---- opening ----

    @Test
    public void pageCountsAgreeWithQpdfOverTheCorpus() throws Exception {
        String shared = System.getenv("SHARED_DIR");
        assumeTrue("SHARED_DIR is not set", shared != null);
        assumeTools("qpdf");
        List<File> files = new ArrayList<>();
        File[] folders = new File(shared, "corpus/pdf-samples").listFiles(File::isDirectory);
        assumeTrue("the corpus is missing", folders != null);
        for (File folder : folders) {
            File[] pdfs = folder.listFiles((dir, name) -> name.endsWith(".pdf"));
            if (pdfs != null)
                for (File pdf : pdfs)
                    files.add(pdf);
        }
        assumeTrue("the corpus has no PDF files", !files.isEmpty());
        int compared = 0;
        for (File file : files) {
            ToolRunner.Result qpdf = ToolRunner.run("qpdf", "--show-npages", file.getPath());
            if (qpdf.exitCode != 0)
                continue;
            TestDocument document = newDocument(null);
            assertEquals(file.getName(), OK, document.init(file.getPath(), false, 0, 0));
            if (document.requiresPassword())
                continue;
            assertEquals(file.getName(), OK, document.loadPageCount());
            assertEquals(file.getName(), Integer.parseInt(qpdf.stdoutText().trim()), document.pageCount());
            ++compared;
        }
        assertTrue("files compared: " + compared, compared >= 10);
    }

    @Test
    public void initTwiceKeepsTheFirstDocument() throws Exception {
        TestDocument document = open(fixture("a.pdf", 3));
        assertEquals(BUSY, document.init(fixture("b.pdf", 1).getPath(), false, 0, 0));
        assertEquals(3, document.pageCount());
        assertEquals(new File(tmp.getRoot(), "a.pdf").getPath(), document.getFilePath());
    }

    @Test
    public void nativesWithoutAHandle() {
        PDFDocument none = new TestDocument(null);
        assertEquals(INVALID, none.pageCount());
        assertEquals(INVALID, none.saveToPath(new File(tmp.getRoot(), "x.pdf").getPath(), 0, 0));
        assertEquals(INVALID, none.incrementLockCount(0, 1));
        try {
            none.getPrivateDataNative();
            fail("no handle, no private data");
        } catch (PDFError e) {
            assertEquals(INVALID, e.getCode());
        }
        none.destroy();
    }

    @Test
    public void sharedHandleLivesUntilTheLastDestroy() throws Exception {
        TestDocument first = open(fixture("a.pdf", 2));
        PDFDocument second = new TestDocument(null);
        assertEquals(OK, second.initFromHandle(first._handle));
        assertEquals(BUSY, second.initFromHandle(first._handle));
        first.destroy();
        assertEquals(0, first._handle);
        assertEquals(2, second.pageCount());
        assertEquals(OK, second.incrementLockCount(1, 3));
        second.destroy();
    }

    @Test
    public void readOnlyWithoutAnUpdatePath() throws Exception {
        TestDocument document = open(fixture("a.pdf", 1), null);
        assertTrue(document.isReadOnly());
        assertEquals(ACCESS_DENIED, document.pushStateNative());
        TestDocument writable = open(fixture("b.pdf", 1));
        assertFalse(writable.isReadOnly());
    }

    // ---- passwords ----

    /**
     * qpdf's key options, the user password and the revision qpdf reports. qpdf stores the R4
     * password in Latin-1, the R6 one in UTF-8 (a character beyond U+FFFF included).
     */
    private static final String[][] ENCRYPTIONS = {
        {"40", "user2", "R = 2"},
        {"128 --use-aes=n", "user3", "R = 3"},
        {"128 --use-aes=y", "caf\u00e9", "R = 4"},
        {"256 --force-R5", "user5", "R = 5"},
        {"256", "\ud83d\udd11 key", "R = 6"},
    };

    @Test
    public void encryptedFilesOpenWithTheirPassword() throws Exception {
        assumeTools("qpdf");
        File plain = fixture("plain.pdf", 2);
        for (String[] encryption : ENCRYPTIONS) {
            String password = encryption[1];
            File encrypted = new File(tmp.getRoot(), "enc" + encryption[2].charAt(4) + ".pdf");
            List<String> command = new ArrayList<>();
            command.add("qpdf");
            command.add("--allow-weak-crypto");
            command.add("--encrypt");
            command.add(password);
            command.add("owner-" + encryption[2].charAt(4));
            for (String option : encryption[0].split(" "))
                command.add(option);
            command.add("--");
            command.add(plain.getPath());
            command.add(encrypted.getPath());
            ToolRunner.Result qpdf = ToolRunner.run(command, 60);
            assertEquals(qpdf.stderr, 0, qpdf.exitCode);
            ToolRunner.Result shown = ToolRunner.run("qpdf", "--show-encryption", "--password=" + password,
                                                     encrypted.getPath());
            assertTrue(encryption[2] + ": " + shown.stdoutText(), shown.stdoutText().contains(encryption[2]));

            TestDocument document = newDocument(newUpdatePath());
            assertEquals(OK, document.init(encrypted.getPath(), false, 0, 0));
            assertTrue(encryption[2], document.requiresPassword());
            assertEquals(encryption[2], ACCESS_DENIED, document.setPassword("wrong"));
            assertEquals(encryption[2], OK, document.setPassword(password));
            assertEquals(encryption[2], password, document.getPassword());
            assertEquals(OK, document.loadPageCount());
            assertEquals(encryption[2], 2, document.pageCount());
        }
    }

    // ---- pages and saving ----

    @Test
    public void editedPagesSaveToPath() throws Exception {
        assumeTools("qpdf", "pdftotext");
        TestDocument document = open(fixture("four.pdf", 4));
        assertEquals(OK, document.removePagesNative(0, 1));
        assertEquals(OK, document.insertPageNative(3, 0, 0, 300, 400));
        assertEquals(4, document.pageCount());
        assertTrue(document.isModified());
        File saved = new File(tmp.getRoot(), "saved.pdf");
        ProgressProbe progress = new ProgressProbe();
        assertEquals(OK, progress.init());
        assertEquals(OK, document.saveToPath(saved.getPath(), 0, progress._handle));
        progress.destroy();
        assertFalse(document.isModified());
        assertTrue("progress set", progress.max > 0);
        assertEquals("progress reaches its maximum", progress.max, progress.progress);
        assertEquals(4, checkedPageCount(saved));
        assertEquals("Page 2 Page 3 Page 4", text(saved));
    }

    @Test
    public void tempSaveKeepsTheDocumentModified() throws Exception {
        assumeTools("qpdf");
        TestDocument document = open(fixture("a.pdf", 2));
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        File temp = new File(tmp.getRoot(), "temp.pdf");
        assertEquals(OK, document.saveTempNative(temp.getPath(), 0));
        assertTrue(document.isModified());
        assertEquals(3, checkedPageCount(temp));
    }

    @Test
    public void failedSavesLeaveTheOldFileAsItWas() throws Exception {
        File source = fixture("source.pdf", 3);
        TestDocument document = open(source);
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        File old = fixture("old.pdf", 1);
        byte[] oldBytes = Files.readAllBytes(old.toPath());
        byte[] sourceBytes = Files.readAllBytes(source.toPath());

        CancelProbe cancel = new CancelProbe();
        assertEquals(OK, cancel.init());
        cancel.cancelAt = 1;
        assertEquals(CANCELLED, document.saveToPath(old.getPath(), cancel._handle, 0));
        assertArrayEquals(oldBytes, Files.readAllBytes(old.toPath()));
        assertEquals(CANCELLED, document.saveTempNative(old.getPath(), cancel._handle));
        assertArrayEquals(oldBytes, Files.readAllBytes(old.toPath()));

        cancel.cancelAt = 0;
        cancel.throwing = true;
        try {
            document.saveToPath(old.getPath(), cancel._handle, 0);
            fail("the poll's exception reaches Java");
        } catch (IllegalStateException e) {
            assertEquals("poll fails", e.getMessage());
        }
        assertArrayEquals(oldBytes, Files.readAllBytes(old.toPath()));
        cancel.destroy();

        assertEquals("onto its own file", INVALID, document.saveToPath(source.getPath(), 0, 0));
        assertArrayEquals(sourceBytes, Files.readAllBytes(source.toPath()));
        assertTrue(document.isModified());
        File[] left = tmp.getRoot().listFiles((dir, name) -> name.contains(".saving"));
        assertEquals("nothing left beside", 0, left == null ? 0 : left.length);
    }

    @Test
    public void replacedFileKeepsItsModeBits() throws Exception {
        assumeTools("qpdf");
        TestDocument document = open(fixture("a.pdf", 2));
        File target = fixture("target.pdf", 5);
        assertTrue(target.setExecutable(true, true));
        assertEquals(OK, document.saveToPath(target.getPath(), 0, 0));
        assertTrue(target.canExecute());
        assertEquals(2, checkedPageCount(target));
    }

    @Test
    public void devicesAreWrittenInPlace() throws Exception {
        File device = new File("/dev/null");
        File full = new File("/dev/full");
        assumeTrue("no /dev/null or /dev/full", device.exists() && full.exists());
        TestDocument document = open(fixture("a.pdf", 2));
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        // A device that takes no bytes: the save fails, also when only the last buffer could not go.
        assertEquals(-988, document.saveToPath(full.getPath(), 0, 0));
        assertTrue(document.isModified());
        assertEquals(OK, document.saveToPath(device.getPath(), 0, 0));
        assertFalse("still the device", Files.isRegularFile(device.toPath()));
        assertEquals(0, device.length());
        assertFalse(document.isModified());
    }

    @Test
    public void saveWhileJavaHoldsTheDocumentLock() throws Exception {
        TestDocument document = open(fixture("a.pdf", 2));
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        document.onLock(0);
        try {
            assertEquals(BUSY, document.saveToPath(new File(tmp.getRoot(), "b.pdf").getPath(), 0, 0));
        } finally {
            document.onUnlock(0);
        }
        assertEquals(OK, document.saveToPath(new File(tmp.getRoot(), "b.pdf").getPath(), 0, 0));
    }

    @Test
    public void createOnAnExistingFileGivesAnEmptyDocument() throws Exception {
        assumeTools("qpdf");
        File file = fixture("existing.pdf", 3);
        TestDocument document = newDocument(newUpdatePath());
        assertEquals(OK, document.init(file.getPath(), true, 0, 0));
        assertEquals(0, document.pageCount());
        assertEquals(0, file.length());
        File empty = new File(tmp.getRoot(), "empty.pdf");
        assertEquals(OK, document.saveToPath(empty.getPath(), 0, 0));
        assertEquals(0, checkedPageCount(empty));
        assertEquals(OK, document.insertPageNative(0, 0, 0, 612, 792));
        File one = new File(tmp.getRoot(), "one.pdf");
        assertEquals(OK, document.saveToPath(one.getPath(), 0, 0));
        assertEquals(1, checkedPageCount(one));
        // The identifier in the file is the one Java made.
        ToolRunner.Result trailer = ToolRunner.run("qpdf", "--show-object=trailer", one.getPath());
        assertEquals(trailer.stderr, 0, trailer.exitCode);
        String uuid = document.issuedIds.get(0).replace("-", "");
        assertTrue(trailer.stdoutText(), trailer.stdoutText().toLowerCase().contains("/id [ <" + uuid + ">"));
    }

    // ---- edit states ----

    @Test
    public void undoAndRedoFollowThePageCount() throws Exception {
        TestDocument document = open(fixture("a.pdf", 2));
        assertFalse(document.canUndoNative());
        // An edit, then the push that records it as a state.
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        assertEquals(OK, document.pushStateNative());
        assertEquals(3, document.pageCount());
        assertTrue(document.canUndoNative());
        assertEquals(OK, document.undoNative());
        assertEquals(2, document.pageCount());
        assertTrue(document.canRedoNative());
        assertEquals(OK, document.redoNative());
        assertEquals(3, document.pageCount());
        assertFalse(document.canRedoNative());
        // A pop with commit goes back to the pushed state: the later edit is dropped.
        assertEquals(OK, document.insertPageNative(0, 0, 0, 100, 100));
        assertEquals(4, document.pageCount());
        assertEquals(OK, document.popStateNative(true));
        assertEquals(3, document.pageCount());
    }

    @Test
    public void editsSurviveCloseAndReopen() throws Exception {
        File file = fixture("a.pdf", 2);
        String update = newUpdatePath();
        TestDocument document = open(file, update);
        assertEquals(OK, document.insertPageNative(2, 0, 0, 100, 100));
        assertEquals(OK, document.pushStateNative());
        document.closeNative();
        assertNull(document.getFilePath());
        assertEquals(OK, document.reopenNative(file.getPath()));
        assertEquals(OK, document.loadPageCount());
        assertEquals(3, document.pageCount());
        TestDocument again = open(file, update);
        assertEquals(3, again.pageCount());
        assertTrue(again.isModified());
    }

    @Test
    public void reopenFromFileSwapsOnlyAFileThatOpens() throws Exception {
        File file = fixture("a.pdf", 2);
        TestDocument document = open(file);
        File copy = new File(tmp.getRoot(), "copy.pdf");
        Files.copy(file.toPath(), copy.toPath());
        assertEquals(-993, document.reopenFromFile(new File(tmp.getRoot(), "missing.pdf").getPath()));
        assertEquals(file.getPath(), document.getFilePath());
        assertEquals(OK, document.reopenFromFile(copy.getPath()));
        assertEquals(copy.getPath(), document.getFilePath());
        assertFalse("unlocked again", document.onHasLock(0));
    }

    // ---- lock counts ----

    @Test
    public void lockCountsOfTwoOwners() throws Exception {
        TestDocument document = open(fixture("a.pdf", 1));
        assertEquals(OK, document.incrementLockCount(0, 7));
        assertEquals(OK, document.incrementLockCount(0, 7));
        assertEquals(BUSY, document.incrementLockCount(0, 8));
        assertEquals(2, document.getLockCount(0, 7));
        assertEquals(0, document.getLockCount(0, 8));
        assertEquals(BUSY, document.decrementLockCount(0, 7));
        assertEquals(OK, document.decrementLockCount(0, 7));
        assertEquals(INVALID, document.decrementLockCount(0, 7));
        assertEquals(INVALID, document.incrementLockCount(2, 7));
        assertEquals(INVALID, document.incrementLockCount(-1, 7));
    }

    @Test
    public void permissionMasks() throws Exception {
        TestDocument document = open(fixture("a.pdf", 1));
        assertFalse(document.isPermissionGrantedNative(0));
        assertTrue(document.isPermissionGrantedNative(-1L));
        assertFalse(document.hasSignatures());
    }
}
