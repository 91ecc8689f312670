package android.media;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;

import org.junit.Test;

public class AudioTrackTest {
    @Test
    public void constantsAreThePlatformValues() {
        assertEquals(1, AudioTrack.MODE_STREAM);
        assertEquals(2, AudioTrack.ENCODING_PCM_16BIT);
        assertEquals(3, AudioTrack.STREAM_MUSIC);
        assertEquals(4, AudioTrack.CHANNEL_OUT_MONO);
        assertEquals(12, AudioTrack.CHANNEL_OUT_STEREO);
    }

    @Test
    public void minimumBufferFollowsRateAndChannels() {
        assertEquals(1600, AudioTrack.getMinBufferSize(8000, AudioTrack.CHANNEL_OUT_MONO, AudioTrack.ENCODING_PCM_16BIT));
        assertEquals(3200, AudioTrack.getMinBufferSize(8000, AudioTrack.CHANNEL_OUT_STEREO, AudioTrack.ENCODING_PCM_16BIT));
        assertEquals(AudioTrack.ERROR_BAD_VALUE, AudioTrack.getMinBufferSize(8000, 5, AudioTrack.ENCODING_PCM_16BIT));
        assertEquals(AudioTrack.ERROR_BAD_VALUE, AudioTrack.getMinBufferSize(8000, AudioTrack.CHANNEL_OUT_MONO, 3));
        assertEquals(AudioTrack.ERROR_BAD_VALUE, AudioTrack.getMinBufferSize(0, AudioTrack.CHANNEL_OUT_MONO, 2));
    }

    @Test
    public void writesAreRecordedInOrder() {
        AudioTrack track = new AudioTrack(3, 8000, 4, 2, 1600, 1);
        assertEquals(2, track.write(new short[] {9, 1, 2, 9}, 1, 2));
        assertEquals(1, track.write(new short[] {3}, 0, 1));
        assertEquals(AudioTrack.ERROR_BAD_VALUE, track.write(new short[] {1}, 1, 1));
        assertArrayEquals(new short[] {1, 2, 3}, track.getWrittenSamples());
        assertEquals(2, track.getWriteCalls());
        assertEquals(8000, track.getSampleRate());
        assertEquals(1, track.getChannelCount());
    }

    @Test
    public void stereoTakesWholeFramesOnly() {
        AudioTrack track = new AudioTrack(3, 8000, 12, 2, 3200, 1);
        assertEquals(2, track.write(new short[] {1, -1, 2}, 0, 3));
        assertEquals(0, track.write(new short[] {5}, 0, 1));
        assertEquals(2, track.write(new short[] {3, -3}, 0, 2));
        assertArrayEquals(new short[] {1, -1, 3, -3}, track.getWrittenSamples());
    }

    @Test
    public void writesCanBeMadeToThrow() {
        AudioTrack track = new AudioTrack(3, 8000, 4, 2, 1600, 1);
        track.failWritesFrom(2);
        assertEquals(1, track.write(new short[] {7}, 0, 1));
        assertThrows(IllegalStateException.class, () -> track.write(new short[] {8}, 0, 1));
        assertThrows(IllegalStateException.class, () -> track.write(new short[] {9}, 0, 1));
        assertArrayEquals(new short[] {7}, track.getWrittenSamples());
    }

    @Test
    public void unsupportedTracksAreRefused() {
        assertThrows(IllegalArgumentException.class, () -> new AudioTrack(3, 8000, 4, 2, 0, 1));
        assertThrows(IllegalArgumentException.class, () -> new AudioTrack(3, 8000, 4, 2, 100, 1));
        assertThrows(IllegalArgumentException.class, () -> new AudioTrack(3, 8000, 4, 2, 1600, 0));
    }
}
