package com.quiverdocs.pdf.ui;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import android.media.AudioTrack;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.TraceLog;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.Random;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;

public class AudioTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int NOT_IMPLEMENTED = -989;
    /** Debian's python, whose audioop is the reference codec. */
    private static final String PYTHON = "/usr/bin/python3";

    private int documents;

    // ---- fixtures ----

    private static byte[] noise(int length, long seed) {
        byte[] data = new byte[length];
        new Random(seed).nextBytes(data);
        return data;
    }

    /**
     * A one-page file whose object 6 is the sound stream of the page's sound annotation (8);
     * object 7 is a dictionary without a stream.
     */
    private File soundFile(String name, String entries, byte[] data) throws Exception {
        return write(name, PdfFixture.onePage("", "/Annots[8 0 R]", "", "",
                                                   PdfFixture.stream("/Type/Sound" + entries, PdfFixture.latin1(data)),
                                                   "<</Type/Sound/R 8000/B 16>>",
                                                   "<</Type/Annot/Subtype/Sound/Rect[0 0 20 20]/Sound 6 0 R>>"));
    }

    private TestDocument open(File file, String password) {
        TestDocument document = openDocument(file, new File(tmp.getRoot(), documents++ + ".cache").getPath());
        if (password != null && document.requiresPassword())
            assertEquals(OK, document.setPassword(password));
        return document;
    }

    private static void assumeTools(String... tools) {
        for (String tool : tools)
            assumeTrue(tool + " is not installed", ToolRunner.onPath(tool));
    }

    private static void assumeAudioop() throws Exception {
        assumeTrue("Debian's python3 is not installed", new File(PYTHON).canExecute());
        ToolRunner.Result run = ToolRunner.run(PYTHON, "-W", "ignore", "-c", "import audioop");
        assumeTrue("python3 has no audioop", run.exitCode == 0);
    }

    /** What audioop makes of the bytes: the expression over d, the data. */
    private byte[] referenceBytes(byte[] data, String expression) throws Exception {
        File in = tmp.newFile();
        Files.write(in.toPath(), data);
        String script = "import audioop, sys\n"
                        + "d = open(sys.argv[1], 'rb').read()\n"
                        + "sys.stdout.buffer.write(" + expression + ")\n";
        ToolRunner.Result run = ToolRunner.run(Arrays.asList(PYTHON, "-W", "ignore", "-c", script, in.getPath()), 60);
        assertEquals(run.stderr, 0, run.exitCode);
        return run.stdout;
    }

    /** The same for an expression giving 16-bit samples, low byte first. */
    private short[] reference(byte[] data, String expression) throws Exception {
        byte[] bytes = referenceBytes(data, expression);
        short[] samples = new short[bytes.length / 2];
        for (int i = 0; i < samples.length; ++i)
            samples[i] = (short) ((bytes[2 * i] & 0xFF) | (bytes[2 * i + 1] << 8));
        return samples;
    }

    // ---- playing ----

    @Test
    public void playedSamplesEqualTheReferenceDecoding() throws Exception {
        assumeAudioop();
        byte[] sixteen = noise(4001, 1);  // odd: the last byte is no sample
        byte[] codes = noise(3000, 2);
        // name, entries, stored data, the decoded data, channels, reference expression
        Object[][] cases = {
            {"raw16", "/R 8000/B 16", sixteen, sixteen, 1, "audioop.bias(audioop.byteswap(d[:-1], 2), 2, -32768)"},
            {"signed16", "/R 22050/B 16/E/Signed/C 2", sixteen, sixteen, 2, "audioop.byteswap(d[:4000], 2)"},
            {"alaw", "/R 8000/E/ALaw/Filter/FlateDecode", PdfFixture.deflate(codes), codes, 1, "audioop.alaw2lin(d, 2)"},
            {"mulaw", "/R 11025/B 8/E/muLaw/C 2/Filter/FlateDecode", PdfFixture.deflate(codes), codes, 2,
             "audioop.ulaw2lin(d, 2)"},
        };
        for (Object[] c : cases) {
            String name = (String) c[0];
            int channels = (Integer) c[4];
            File file = soundFile(name + ".pdf", (String) c[1], (byte[]) c[2]);
            TestDocument document = open(file, null);
            AudioTrack track = AudioPlayer.createAudioTrack(document, 6, 0);
            assertNotNull(name, track);
            int rate = Integer.parseInt(((String) c[1]).replaceAll("^/R (\\d+).*", "$1"));
            int config = channels == 2 ? AudioTrack.CHANNEL_OUT_STEREO : AudioTrack.CHANNEL_OUT_MONO;
            assertEquals(name, AudioTrack.STREAM_MUSIC, track.getStreamType());
            assertEquals(name, rate, track.getSampleRate());
            assertEquals(name, config, track.getChannelConfiguration());
            assertEquals(name, AudioTrack.ENCODING_PCM_16BIT, track.getAudioFormat());
            assertEquals(name, AudioTrack.getMinBufferSize(rate, config, 2), track.getBufferSizeInBytes());
            assertEquals(name, AudioTrack.MODE_STREAM, track.getMode());
            assertEquals(name, OK, AudioPlayer.writeToTrack(document, 6, 0, track));
            short[] expected = reference((byte[]) c[3], (String) c[5]);
            assertTrue(name + ": several writes", track.getWriteCalls() > 1);
            assertArrayEquals(name, expected, track.getWrittenSamples());
        }
    }

    @Test
    public void anEncryptedSoundPlaysDecrypted() throws Exception {
        assumeAudioop();
        assumeTools("qpdf");
        byte[] codes = noise(2500, 3);
        File plain = soundFile("plain.pdf", "/R 8000/E/ALaw/Filter/FlateDecode", PdfFixture.deflate(codes));
        File encrypted = new File(tmp.getRoot(), "aes.pdf");
        ToolRunner.Result qpdf = ToolRunner.run("qpdf", "--encrypt", "user", "owner", "256", "--", plain.getPath(),
                                                encrypted.getPath());
        assertEquals(qpdf.stderr, 0, qpdf.exitCode);
        ToolRunner.Result shown = ToolRunner.run("qpdf", "--show-encryption", "--password=user", encrypted.getPath());
        assertTrue(shown.stdoutText(), shown.stdoutText().contains("AESv3"));
        // qpdf numbers the objects anew.
        ToolRunner.Result json = ToolRunner.run("qpdf", "--password=user", "--json", "--json-key=qpdf",
                                                encrypted.getPath());
        Matcher sound = Pattern.compile("\"/Sound\": \"(\\d+) 0 R\"").matcher(json.stdoutText());
        assertTrue(json.stdoutText(), sound.find());
        int number = Integer.parseInt(sound.group(1));
        TestDocument document = open(encrypted, "user");
        AudioTrack track = AudioPlayer.createAudioTrack(document, number, 0);
        assertNotNull(track);
        assertEquals(OK, AudioPlayer.writeToTrack(document, number, 0, track));
        assertArrayEquals(reference(codes, "audioop.alaw2lin(d, 2)"), track.getWrittenSamples());
    }

    @Test
    public void soundsWithoutATrack() throws Exception {
        TraceLog log = TraceLog.start();
        // entries of sounds that no track plays
        String[] refused = {"/C 3", "/C 0", "/C/Two", "", "/R 0", "/R -8000", "/R/Fast", "/R 1000", "/R 400000",
                            "/R 8000/CO/MP3", "/B/Eight"};
        for (String entries : refused) {
            String full = entries.startsWith("/R") || entries.isEmpty() ? entries : "/R 8000" + entries;
            TestDocument document = open(soundFile("refused.pdf", full, new byte[] {1, 2}), null);
            log.mark();
            assertNull(full, AudioPlayer.createAudioTrack(document, 6, 0));
            assertEquals(full, full.contains("/CO") ? 1 : 0, log.count("Sound compression is not supported"));
        }
        TestDocument document = open(soundFile("fine.pdf", "/R 8000/C 2/B 16", new byte[] {1, 2}), null);
        log.mark();
        assertNotNull(AudioPlayer.createAudioTrack(document, 6, 0));
        assertEquals(1, log.count("SoundAnnotation.createAudioTrack() rate= 8000, bps= 16, channels= 2"));
        assertNull(AudioPlayer.createAudioTrack(document, 0, 0));
        assertNull(AudioPlayer.createAudioTrack(document, 99, 0));
        assertNull(AudioPlayer.createAudioTrack(null, 6, 0));
        TestDocument closed = new TestDocument(null);
        assertNull(AudioPlayer.createAudioTrack(closed, 6, 0));
    }

    @Test
    public void soundsThatDoNotPlay() throws Exception {
        TraceLog log = TraceLog.start();
        // entries, status
        // entries, status, trace
        Object[][] cases = {{"/R 8000", NOT_IMPLEMENTED, "Unsupported sound encoding: Raw bps: 8"},
                            {"/R 8000/E/Signed", NOT_IMPLEMENTED, "Unsupported sound encoding: Signed bps: 8"},
                            {"/R 8000/E/ALaw/B 16", WRONG_TYPE, null}, {"/R 8000/E/muLaw/B 16", WRONG_TYPE, null}};
        for (Object[] c : cases) {
            TestDocument document = open(soundFile("silent.pdf", (String) c[0], noise(100, 4)), null);
            AudioTrack track = AudioPlayer.createAudioTrack(document, 6, 0);
            assertNotNull((String) c[0], track);
            log.mark();
            assertEquals((String) c[0], c[1], AudioPlayer.writeToTrack(document, 6, 0, track));
            assertEquals((String) c[0], 0, track.getWriteCalls());
            assertEquals(log.lines().toString(), c[2] != null, log.anyStartsWith("Unsupported sound encoding"));
            if (c[2] != null)
                assertEquals(log.lines().toString(), 1, log.count((String) c[2]));
        }
        TestDocument document = open(soundFile("sound.pdf", "/R 8000/E/ALaw", noise(3000, 5)), null);
        AudioTrack track = AudioPlayer.createAudioTrack(document, 6, 0);
        assertEquals(WRONG_TYPE, AudioPlayer.writeToTrack(document, 0, 0, track));
        assertEquals("no stream, no sound", WRONG_TYPE, AudioPlayer.writeToTrack(document, 7, 0, track));
        assertEquals(0, track.getWriteCalls());
        assertEquals(INVALID, AudioPlayer.writeToTrack(document, 6, 0, null));
        assertEquals(INVALID, AudioPlayer.writeToTrack(null, 6, 0, track));
        // A track that throws ends playing; nothing is left pending for Java.
        track.failWritesFrom(2);
        assertEquals(INVALID, AudioPlayer.writeToTrack(document, 6, 0, track));
        assertEquals(2, track.getWriteCalls());
        int written = track.getWrittenSamples().length;
        assertTrue("the first part only: " + written, written > 0 && written <= 1000);
    }

    // ---- recording ----

    /** Delivers a waveform in reads of a few samples, then 0; or throws on the chosen read. */
    private static final class WaveRecorder extends AudioRecorder {
        final short[] wave;
        final int perRead;
        int next;
        int reads;
        int largestAsk;
        int throwOnRead = -1;

        WaveRecorder(short[] wave, int perRead) {
            this.wave = wave;
            this.perRead = perRead;
        }

        @Override
        public int readSamples(short[] buffer, int offset, int count) {
            if (++reads == throwOnRead)
                throw new IllegalStateException("microphone gone");
            largestAsk = Math.max(largestAsk, count);
            int n = Math.min(Math.min(count, perRead), wave.length - next);
            System.arraycopy(wave, next, buffer, offset, n);
            next += n;
            return n;
        }
    }

    private static short[] sweep(int length) {
        short[] wave = new short[length];
        for (int i = 0; i < length; ++i)
            wave[i] = (short) (Math.sin(i * i * 1e-4) * 32767);
        wave[0] = Short.MIN_VALUE;
        wave[1] = 0;
        wave[2] = Short.MAX_VALUE;
        return wave;
    }

    private static byte[] littleEndian(short[] samples) {
        byte[] bytes = new byte[2 * samples.length];
        for (int i = 0; i < samples.length; ++i) {
            bytes[2 * i] = (byte) samples[i];
            bytes[2 * i + 1] = (byte) (samples[i] >> 8);
        }
        return bytes;
    }

    private static byte[] filteredStream(File file, int number) throws Exception {
        ToolRunner.Result run = ToolRunner.run("qpdf", "--show-object=" + number, "--filtered-stream-data",
                                               file.getPath());
        assertEquals(run.stderr, 0, run.exitCode);
        return run.stdout;
    }

    @Test
    public void recordingsAreStoredAndPlayBack() throws Exception {
        assumeAudioop();
        assumeTools("qpdf");
        short[] wave = sweep(2345);
        File file = soundFile("record.pdf", "/R 8000/B 16", new byte[0]);
        for (boolean aLaw : new boolean[] {true, false}) {
            TestDocument document = open(file, null);
            WaveRecorder recorder = new WaveRecorder(wave, 333);
            TraceLog log = TraceLog.start();
            int number = recorder.storeRecord(document, 16000, aLaw);
            assertTrue("an object number: " + number, number > 8);
            assertEquals(1, log.count("AudioRecorder.storeRecord()"));
            assertTrue("reads of at most a buffer", recorder.largestAsk <= (aLaw ? 1000 : 500));

            // The stored object plays back through its own decoder.
            AudioTrack track = AudioPlayer.createAudioTrack(document, number, 0);
            assertNotNull(track);
            assertEquals(16000, track.getSampleRate());
            assertEquals(OK, AudioPlayer.writeToTrack(document, number, 0, track));
            short[] expected = aLaw ? reference(littleEndian(wave), "audioop.alaw2lin(audioop.lin2alaw(d, 2), 2)") : wave;
            assertPlayedBack(aLaw, wave, expected, track.getWrittenSamples());

            File saved = new File(tmp.getRoot(), (aLaw ? "alaw" : "raw") + "-saved.pdf");
            assertEquals(OK, document.saveToPath(saved.getPath(), 0, 0));
            ToolRunner.Result check = ToolRunner.run("qpdf", "--check", saved.getPath());
            assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
            ToolRunner.Result dictionary = ToolRunner.run("qpdf", "--show-object=" + number, saved.getPath());
            String text = dictionary.stdoutText();
            assertTrue(text, text.contains("/Type /Sound") && text.contains("/R 16000"));
            assertEquals(text, aLaw, text.contains("/E /ALaw"));
            assertEquals(text, !aLaw, text.contains("/B 16"));
            assertFalse(text, text.contains("/C "));
            byte[] stored = filteredStream(saved, number);
            if (aLaw)
                assertCodesNearTheReference(wave, stored, referenceBytes(littleEndian(wave), "audioop.lin2alaw(d, 2)"));
            else
                assertArrayEquals("unsigned, high byte first", stored,
                                  referenceBytes(littleEndian(wave), "audioop.byteswap(audioop.bias(d, 2, 32768), 2)"));
        }
    }

    private static void assertPlayedBack(boolean aLaw, short[] wave, short[] expected, short[] played) {
        if (!aLaw) {
            assertArrayEquals(expected, played);
            return;
        }
        // The reference codes negative step boundaries one level off; both expand within a step.
        assertEquals(expected.length, played.length);
        for (int i = 0; i < played.length; ++i)
            if (expected[i] != played[i])
                assertTrue(i + ": " + wave[i], wave[i] < 0 && Math.abs(expected[i] - played[i]) <= 1024);
    }

    /** The reference's codes, one level off on negative step boundaries. */
    private static void assertCodesNearTheReference(short[] wave, byte[] stored, byte[] reference) {
        assertEquals(wave.length, stored.length);
        assertEquals(wave.length, reference.length);
        for (int i = 0; i < stored.length; ++i) {
            int ours = stored[i] & 0xFF, theirs = reference[i] & 0xFF;
            if (ours != theirs)
                assertTrue(i + ": " + wave[i] + " codes " + ours + " against " + theirs,
                           wave[i] < 0 && Math.abs((ours ^ 0x55) - (theirs ^ 0x55)) == 1);
        }
    }

    @Test
    public void recordingsThatFail() throws Exception {
        assumeTools("qpdf");
        File file = soundFile("record.pdf", "/R 8000/B 16", new byte[0]);
        TestDocument document = open(file, null);
        WaveRecorder silent = new WaveRecorder(new short[0], 10);
        int empty = silent.storeRecord(document, 8000, false);
        assertTrue(empty > 8);
        WaveRecorder broken = new WaveRecorder(sweep(5000), 100);
        broken.throwOnRead = 3;
        assertEquals("a cut recording is no success", INVALID, broken.storeRecord(document, 8000, true));
        WaveRecorder unused = new WaveRecorder(sweep(10), 10);
        assertEquals(INVALID, unused.storeRecord(document, 0, true));
        assertEquals(INVALID, unused.storeRecord(document, -8000, false));
        assertEquals(INVALID, unused.storeRecord(null, 8000, false));
        assertEquals("nothing asked", 0, unused.reads);
        File saved = new File(tmp.getRoot(), "empty-saved.pdf");
        assertEquals(OK, document.saveToPath(saved.getPath(), 0, 0));
        assertEquals(0, filteredStream(saved, empty).length);
        // Read-only: no pending update to store into.
        TestDocument readOnly = openDocument(file, null);
        assertTrue(unused.storeRecord(readOnly, 8000, true) < 0);
    }
}
