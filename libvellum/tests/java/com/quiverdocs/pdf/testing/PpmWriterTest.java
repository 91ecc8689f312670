package com.quiverdocs.pdf.testing;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;
import static org.junit.Assume.assumeTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.Test;

public class PpmWriterTest {
    @Test
    public void netpbmReadsTheWhiteBackedPixels() throws Exception {
        assumeTrue("netpbm's pnmtoplainpnm is not installed", ToolRunner.onPath("pnmtoplainpnm"));
        int[] argb = {0xFFFF0000, 0x80000000, 0x00123456, 0xFF00FF00};
        Path file = Files.createTempFile("ppmwriter", ".ppm");
        try {
            PpmWriter.write(file, argb, 2, 2);
            ToolRunner.Result plain = ToolRunner.run("pnmtoplainpnm", file.toString());
            assertEquals(plain.stderr, 0, plain.exitCode);
            String[] words = plain.stdoutText().trim().split("\\s+");
            assertEquals("P3", words[0]);
            assertEquals("2 2 255", words[1] + " " + words[2] + " " + words[3]);
            int[] samples = new int[words.length - 4];
            for (int i = 0; i < samples.length; ++i)
                samples[i] = Integer.parseInt(words[4 + i]);
            // Opaque red, half black over white, transparent (white), opaque green.
            assertArrayEquals(new int[] {255, 0, 0, 127, 127, 127, 255, 255, 255, 0, 255, 0}, samples);
        } finally {
            Files.delete(file);
        }
    }

    @Test
    public void pixelsMustCoverTheImage() {
        assertThrows(IllegalArgumentException.class, () -> PpmWriter.encode(new int[3], 2, 2));
        assertThrows(IllegalArgumentException.class, () -> PpmWriter.encode(new int[1], 0, 1));
    }
}
