package com.quiverdocs.pdf.testing;

/** The Java object behind the native callback tests: counts calls, answers, throws on request. */
public class CallbackProbe {
    public int calls;

    public int next(int value) {
        ++calls;
        return value + 1;
    }

    public boolean isEven(int value) {
        ++calls;
        return value % 2 == 0;
    }

    public long twice(long value) {
        ++calls;
        return value * 2;
    }

    public String name(String prefix) {
        ++calls;
        return prefix + calls;
    }

    public void touch() {
        ++calls;
    }

    public int fail(int value) {
        ++calls;
        throw new IllegalStateException("fail " + value);
    }
}
