package com.quiverdocs.pdf.testing;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.Deflater;

/** Small PDF files for the document tests: pages of 200 by 200 points, each showing "Page N". */
public final class PdfFixture {
    private PdfFixture() {
    }

    public static byte[] pages(int count) {
        List<String> objects = new ArrayList<>();
        objects.add("<</Type/Catalog/Pages 2 0 R>>");
        StringBuilder kids = new StringBuilder();
        for (int i = 0; i < count; ++i)
            kids.append(4 + 2 * i).append(" 0 R ");
        objects.add("<</Type/Pages/Count " + count + "/Kids[" + kids + "]>>");
        objects.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
        for (int i = 0; i < count; ++i) {
            objects.add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Resources<</Font<</F1 3 0 R>>>>/Contents "
                        + (5 + 2 * i) + " 0 R>>");
            String content = "BT /F1 12 Tf 20 100 Td (Page " + (i + 1) + ") Tj ET";
            objects.add(stream("", content));
        }
        return build(objects);
    }

    /**
     * One page of 200 by 200 points (object 4) with Helvetica as /F1 and the content (object 5);
     * the extra objects follow from 6 on. The entries go into the catalog, the page and the
     * page's resources.
     */
    public static byte[] onePage(String catalogEntries, String pageEntries, String resourceEntries, String content,
                                 String... extras) {
        List<String> objects = new ArrayList<>();
        objects.add("<</Type/Catalog/Pages 2 0 R" + catalogEntries + ">>");
        objects.add("<</Type/Pages/Count 1/Kids[4 0 R]>>");
        objects.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
        objects.add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Resources<</Font<</F1 3 0 R>>" + resourceEntries
                    + ">>/Contents 5 0 R" + pageEntries + ">>");
        objects.add(stream("", content));
        for (String extra : extras)
            objects.add(extra);
        return build(objects);
    }

    /** A stream object with the dictionary entries and the data (Latin-1). */
    public static String stream(String entries, String data) {
        return "<<" + entries + "/Length " + data.length() + ">>\nstream\n" + data + "\nendstream";
    }

    /** Binary stream data as the Latin-1 text that stream() takes. */
    public static String latin1(byte[] bytes) {
        return new String(bytes, StandardCharsets.ISO_8859_1);
    }

    /** The bytes as FlateDecode data. */
    public static byte[] deflate(byte[] bytes) {
        Deflater deflater = new Deflater();
        deflater.setInput(bytes);
        deflater.finish();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] chunk = new byte[4096];
        while (!deflater.finished())
            out.write(chunk, 0, deflater.deflate(chunk));
        deflater.end();
        return out.toByteArray();
    }

    /** A file of the objects, numbered from 1; object 1 is the catalog. */
    public static byte[] build(List<String> objects) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        write(out, "%PDF-1.4\n");
        long[] offsets = new long[objects.size()];
        for (int i = 0; i < objects.size(); ++i) {
            offsets[i] = out.size();
            write(out, (i + 1) + " 0 obj\n" + objects.get(i) + "\nendobj\n");
        }
        long xref = out.size();
        StringBuilder table = new StringBuilder("xref\n0 " + (objects.size() + 1) + "\n0000000000 65535 f \n");
        for (long offset : offsets)
            table.append(String.format("%010d 00000 n \n", offset));
        table.append("trailer\n<</Size ").append(objects.size() + 1).append("/Root 1 0 R>>\nstartxref\n")
            .append(xref).append("\n%%EOF\n");
        write(out, table.toString());
        return out.toByteArray();
    }

    public static File write(File file, byte[] bytes) throws IOException {
        Files.write(file.toPath(), bytes);
        return file;
    }

    private static void write(ByteArrayOutputStream out, String text) {
        byte[] bytes = text.getBytes(StandardCharsets.ISO_8859_1);
        out.write(bytes, 0, bytes.length);
    }
}
