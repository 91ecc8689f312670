package com.quiverdocs.pdf;

/** An engine status code thrown by a native whose result is not a status. */
public class PDFError extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final int _code;

    public PDFError(int code) {
        super("PDF error " + code);
        _code = code;
    }

    public int getCode() {
        return _code;
    }
}
