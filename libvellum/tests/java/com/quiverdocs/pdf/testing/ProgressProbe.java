package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFProgressListener;

/** A progress listener that records what the engine tells it and answers a chosen maximum. */
public class ProgressProbe extends PDFProgressListener {
    public long max = -1;
    public long progress = -1;
    public int updates;
    /** What both getters answer; -1: what the engine set. */
    public long answer = -1;

    @Override
    public void setProgressMax(long value) {
        max = value;
    }

    @Override
    public void setProgress(long value) {
        progress = value;
        ++updates;
    }

    @Override
    public long getProgressMax() {
        return answer >= 0 ? answer : max;
    }

    @Override
    public long getProgress() {
        return answer >= 0 ? answer : progress;
    }
}
