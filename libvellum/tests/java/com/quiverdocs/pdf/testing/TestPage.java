package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFPage;
import java.util.ArrayList;
import java.util.List;

/** A page whose onWarning records each status and answers as told (or throws). */
public class TestPage extends PDFPage {
    public enum Answer { GO_ON, STOP, THROW }

    public final List<Integer> warnings = new ArrayList<>();
    public Answer answer = Answer.GO_ON;

    @Override
    public boolean onWarning(int status) {
        warnings.add(status);
        if (answer == Answer.THROW)
            throw new IllegalStateException("onWarning " + status);
        return answer == Answer.GO_ON;
    }
}
