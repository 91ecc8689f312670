package com.quiverdocs.pdf.testing;

import java.util.ArrayList;
import java.util.List;
import org.junit.rules.ExternalResource;

/** A rule that closes what a test opened, last first: pages before their documents. */
public final class Closer extends ExternalResource {
    private final List<AutoCloseable> mItems = new ArrayList<>();

    public <T extends AutoCloseable> T add(T item) {
        mItems.add(item);
        return item;
    }

    @Override
    protected void after() {
        for (int i = mItems.size() - 1; i >= 0; --i) {
            try {
                mItems.get(i).close();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }
        mItems.clear();
    }
}
