package com.quiverdocs.pdf.annotation;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.Test;

public class FileAttachmentTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRITE_FAILED = -982;

    /** One attached file: its size, whether it is Flate-coded, the file specification's names and the /Subtype entry. */
    private static final class Attached {
        final int size;
        final boolean flate;
        final String names;
        final String subtype;
        final String expectedName;

        Attached(int size, boolean flate, String names, String subtype, String expectedName) {
            this.size = size;
            this.flate = flate;
            this.names = names;
            this.subtype = subtype;
            this.expectedName = expectedName;
        }
    }

    private static final Attached[] FILES = {
        new Attached(0, false, "/F(empty.bin)", "/Subtype/application#2Foctet-stream", "empty.bin"),
        new Attached(999, false, "/F(gruesse.txt)/UF<FEFF0047007200FC00DF0065>", "/Subtype/text#2Fplain", "Gr\u00fc\u00dfe"),
        new Attached(1000, false, "/F<FEFF004100>", "", "A"),
        new Attached(2500, false, "/F(\\200list)", "/Subtype/text#2Fcsv", "\u2022list"),
        new Attached(2500, true, "/F(packed.bin)", "/Subtype/application#2Fx-packed", "packed.bin"),
    };

    /**
     * Every byte value in each run of 256, so that a dropped or repeated block of up to 1000
     * bytes shows; and it packs small, so the Flate-coded file arrives in one read and decodes
     * as one block.
     */
    private static byte[] content(int size, int seed) {
        byte[] bytes = new byte[size];
        for (int i = 0; i < size; ++i)
            bytes[i] = (byte) (i * 7 + seed);
        return bytes;
    }

    /**
     * A page with one attachment annotation a file (objects 6, 9, 12, ...: annotation, file
     * specification, embedded file), then one whose specification embeds nothing. The catalog's
     * EmbeddedFiles tree names the same specifications f0, f1, ..., so qpdf shows them.
     */
    private File fixture() throws Exception {
        List<String> objects = new ArrayList<>();
        StringBuilder annots = new StringBuilder();
        StringBuilder tree = new StringBuilder();
        for (int i = 0; i < FILES.length; ++i) {
            Attached file = FILES[i];
            int number = 6 + 3 * i;
            annots.append(number).append(" 0 R ");
            tree.append("(f").append(i).append(") ").append(number + 1).append(" 0 R ");
            objects.add("<</Type/Annot/Subtype/FileAttachment/Rect[10 10 30 30]/FS " + (number + 1) + " 0 R>>");
            objects.add("<</Type/Filespec" + file.names + "/EF<</F " + (number + 2) + " 0 R>>>>");
            byte[] data = content(file.size, i);
            String entries = "/Type/EmbeddedFile" + file.subtype + (file.flate ? "/Filter/FlateDecode" : "");
            objects.add(PdfFixture.stream(entries, PdfFixture.latin1(file.flate ? PdfFixture.deflate(data) : data)));
        }
        int bare = 6 + 3 * FILES.length;
        annots.append(bare).append(" 0 R");
        objects.add("<</Type/Annot/Subtype/FileAttachment/Rect[40 10 60 30]/FS " + (bare + 1) + " 0 R>>");
        objects.add("<</Type/Filespec/F(nothing.txt)>>");
        byte[] bytes = PdfFixture.onePage("/Names<</EmbeddedFiles<</Names[" + tree + "]>>>>", "/Annots[" + annots + "]",
                                          "", "", objects.toArray(new String[0]));
        return write("attachments.pdf", bytes);
    }

    private File encrypted(File plain, String... how) throws Exception {
        File out = new File(tmp.getRoot(), "encrypted-" + how[how.length - 1] + ".pdf");
        List<String> command = new ArrayList<>(Arrays.asList("qpdf", "--encrypt", "", "owner"));
        command.addAll(Arrays.asList(how));
        command.addAll(Arrays.asList("--", plain.getPath(), out.getPath()));
        ToolRunner.Result run = ToolRunner.run(command, 60);
        assertEquals(run.stderr, 0, run.exitCode);
        return out;
    }

    private FileAttachmentAnnotation attachment(OpenedPage opened, int index) {
        return annotation(opened, index, FileAttachmentAnnotation.class);
    }

    /** An OutputStream that keeps every write's size and bytes. */
    private static class Recorder extends OutputStream {
        final List<Integer> sizes = new ArrayList<>();
        final ByteArrayOutputStream bytes = new ByteArrayOutputStream();

        @Override
        public void write(int b) {
            throw new AssertionError("single bytes are never written");
        }

        @Override
        public void write(byte[] b, int offset, int length) throws IOException {
            assertEquals("one transfer array", 1000, b.length);
            sizes.add(length);
            bytes.write(b, offset, length);
        }
    }

    /** qpdf's view of the attachments: key -> {name, mime type}. */
    private static Map<String, String[]> qpdfAttachments(File file) throws Exception {
        ToolRunner.Result run = ToolRunner.run("qpdf", "--list-attachments", "--verbose", file.getPath());
        assertEquals(run.stderr, 0, run.exitCode);
        Map<String, String[]> out = new HashMap<>();
        String[] current = null;
        for (String line : new String(run.stdout, StandardCharsets.UTF_8).split("\n")) {
            if (!line.startsWith(" ") && line.contains(" -> ")) {
                current = new String[2];
                out.put(line.substring(0, line.indexOf(" -> ")), current);
            } else if (current != null && line.trim().startsWith("preferred name:")) {
                current[0] = line.substring(line.indexOf(':') + 1).trim();
            } else if (current != null && line.trim().startsWith("mime type:")) {
                String type = line.substring(line.indexOf(':') + 1).trim();
                current[1] = type.isEmpty() ? null : type;
            }
        }
        return out;
    }

    private static byte[] qpdfAttachment(File file, String key) throws Exception {
        ToolRunner.Result run = ToolRunner.run("qpdf", "--show-attachment=" + key, file.getPath());
        assertEquals(run.stderr, 0, run.exitCode);
        return run.stdout;
    }

    /** Every attachment's bytes, name and type against qpdf's, in a plain file and in AES-encrypted copies. */
    private void checkAgainstQpdf(File file) throws Exception {
        Map<String, String[]> listed = qpdfAttachments(file);
        OpenedPage opened = openPage(file);
        assertEquals(FILES.length + 1, opened.page.getAnnotationsCount());
        for (int i = 0; i < FILES.length; ++i) {
            String key = "f" + i;
            String what = file.getName() + " " + key;
            FileAttachmentAnnotation a = attachment(opened, i);
            Recorder out = new Recorder();
            assertEquals(what, OK, a.copyAttachedFileNative(out));
            assertArrayEquals(what, content(FILES[i].size, i), out.bytes.toByteArray());
            assertArrayEquals(what, qpdfAttachment(file, key), out.bytes.toByteArray());
            for (int size : out.sizes)
                assertTrue(what + " " + out.sizes, size > 0 && size <= 1000);
            assertNotNull(what, listed.get(key));
            assertEquals(what, FILES[i].expectedName, a.getFileName());
            assertEquals(what, listed.get(key)[0], a.getFileName());
            assertEquals(what, listed.get(key)[1], a.getFileMIMEType());
        }
    }

    @Test
    public void filesComeOutAsQpdfShowsThem() throws Exception {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
        File plain = fixture();
        checkAgainstQpdf(plain);
        checkAgainstQpdf(encrypted(plain, "128", "--use-aes=y"));
        checkAgainstQpdf(encrypted(plain, "256"));
    }

    @Test
    public void oneBlockArrivesInPiecesOfTheTransferArray() throws Exception {
        OpenedPage opened = openPage(fixture());
        // The empty file and the Flate-coded one of 2500 bytes.
        int[] files = {0, 4};
        int[][] expected = {{}, {1000, 1000, 500}};
        for (int i = 0; i < files.length; ++i) {
            Recorder out = new Recorder();
            assertEquals(OK, attachment(opened, files[i]).copyAttachedFileNative(out));
            assertEquals("file " + files[i], Arrays.toString(expected[i]), out.sizes.toString());
        }
    }

    @Test
    public void aSpecificationWithoutAFileCopiesNothing() throws Exception {
        OpenedPage opened = openPage(fixture());
        FileAttachmentAnnotation bare = attachment(opened, FILES.length);
        Recorder out = new Recorder();
        assertEquals(OK, bare.copyAttachedFileNative(out));
        assertEquals(0, out.sizes.size());
        assertNull(bare.getFileMIMEType());
        assertEquals("nothing.txt", bare.getFileName());
        assertEquals(INVALID, bare.copyAttachedFileNative(null));
    }

    @Test
    public void aThrowingWriteStopsTheCopy() throws Exception {
        OpenedPage opened = openPage(fixture());
        for (int index : new int[] {3, 4}) {
            Recorder out = new Recorder() {
                @Override
                public void write(byte[] b, int offset, int length) throws IOException {
                    super.write(b, offset, length);
                    if (sizes.size() == 2)
                        throw new IOException("disk full");
                }
            };
            // Nothing is left pending: the call returns instead of throwing.
            assertEquals("file " + index, WRITE_FAILED, attachment(opened, index).copyAttachedFileNative(out));
            assertEquals("no write after the one that threw", 2, out.sizes.size());
            byte[] start = Arrays.copyOf(content(FILES[index].size, index), out.bytes.size());
            assertArrayEquals(start, out.bytes.toByteArray());
        }
    }

    @Test
    public void aDestroyedPeerCopiesNothing() throws Exception {
        OpenedPage opened = openPage(fixture());
        FileAttachmentAnnotation a = (FileAttachmentAnnotation) opened.page.getAnnotation(1);
        a.destroy();
        Recorder out = new Recorder();
        assertEquals(INVALID, a.copyAttachedFileNative(out));
        assertEquals(0, out.sizes.size());
        assertNull(a.getFileName());
        assertNull(a.getFileMIMEType());
    }
}
