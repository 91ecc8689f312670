package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFCancellationSignal;

/** A cancellation signal that says yes from a chosen poll on, or throws when polled. */
public class CancelProbe extends PDFCancellationSignal {
    public int polls;
    /** Cancelled from this poll on (1 is the first); 0 never. */
    public int cancelAt;
    public boolean throwing;
    public boolean cancelled;

    @Override
    public void cancel() {
        cancelled = true;
    }

    @Override
    public boolean isCancelled() {
        ++polls;
        if (throwing)
            throw new IllegalStateException("poll fails");
        return cancelled || (cancelAt > 0 && polls >= cancelAt);
    }
}
