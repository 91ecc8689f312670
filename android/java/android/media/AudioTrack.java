package android.media;

import java.util.Arrays;

/** Host stand-in of the platform audio output: a streaming track that records what is written. */
public class AudioTrack {
    public static final int MODE_STREAM = 1;
    public static final int ENCODING_PCM_16BIT = 2;
    public static final int STREAM_MUSIC = 3;
    public static final int CHANNEL_OUT_MONO = 4;
    public static final int CHANNEL_OUT_STEREO = 12;
    public static final int ERROR_BAD_VALUE = -2;

    private final int mStreamType;
    private final int mSampleRate;
    private final int mChannelConfig;
    private final int mAudioFormat;
    private final int mBufferSize;
    private final int mMode;
    private short[] mWritten = new short[0];
    private int mWrittenCount;
    private int mWriteCalls;
    private int mFailingWrite;

    /** A tenth of a second of samples, or ERROR_BAD_VALUE for parameters no track takes. */
    public static int getMinBufferSize(int sampleRateInHz, int channelConfig, int audioFormat) {
        int channels = channelCount(channelConfig);
        if (channels == 0 || audioFormat != ENCODING_PCM_16BIT || sampleRateInHz < 4000 || sampleRateInHz > 192000)
            return ERROR_BAD_VALUE;
        return (sampleRateInHz / 10) * channels * 2;
    }

    public AudioTrack(int streamType, int sampleRateInHz, int channelConfig, int audioFormat, int bufferSizeInBytes,
                      int mode) {
        int min = getMinBufferSize(sampleRateInHz, channelConfig, audioFormat);
        if (min < 0 || bufferSizeInBytes < min || mode != MODE_STREAM)
            throw new IllegalArgumentException("unsupported track parameters");
        mStreamType = streamType;
        mSampleRate = sampleRateInHz;
        mChannelConfig = channelConfig;
        mAudioFormat = audioFormat;
        mBufferSize = bufferSizeInBytes;
        mMode = mode;
    }

    /**
     * Takes the whole frames of the samples, as the platform does (a partial frame is dropped);
     * ERROR_BAD_VALUE for a range outside the array.
     */
    public int write(short[] audioData, int offsetInShorts, int sizeInShorts) {
        if (audioData == null || offsetInShorts < 0 || sizeInShorts < 0
            || offsetInShorts > audioData.length - sizeInShorts)
            return ERROR_BAD_VALUE;
        ++mWriteCalls;
        if (mFailingWrite != 0 && mWriteCalls >= mFailingWrite)
            throw new IllegalStateException("write " + mWriteCalls + " fails");
        sizeInShorts -= sizeInShorts % getChannelCount();
        if (mWrittenCount + sizeInShorts > mWritten.length)
            mWritten = Arrays.copyOf(mWritten, Math.max(mWritten.length * 2, mWrittenCount + sizeInShorts));
        System.arraycopy(audioData, offsetInShorts, mWritten, mWrittenCount, sizeInShorts);
        mWrittenCount += sizeInShorts;
        return sizeInShorts;
    }

    public int getStreamType() {
        return mStreamType;
    }

    public int getSampleRate() {
        return mSampleRate;
    }

    public int getChannelConfiguration() {
        return mChannelConfig;
    }

    public int getChannelCount() {
        return channelCount(mChannelConfig);
    }

    public int getAudioFormat() {
        return mAudioFormat;
    }

    public int getBufferSizeInBytes() {
        return mBufferSize;
    }

    public int getMode() {
        return mMode;
    }

    /** Every sample written so far, in order. */
    public short[] getWrittenSamples() {
        return Arrays.copyOf(mWritten, mWrittenCount);
    }

    public int getWriteCalls() {
        return mWriteCalls;
    }

    /** The write of that number (from 1) and every later one throws; 0 never. */
    public void failWritesFrom(int call) {
        mFailingWrite = call;
    }

    private static int channelCount(int channelConfig) {
        if (channelConfig == CHANNEL_OUT_MONO)
            return 1;
        if (channelConfig == CHANNEL_OUT_STEREO)
            return 2;
        return 0;
    }
}
