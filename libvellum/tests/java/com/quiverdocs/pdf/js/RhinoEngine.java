package com.quiverdocs.pdf.js;

import com.quiverdocs.pdf.testing.Rhino;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;

/**
 * A JSEngine whose scripts run in Rhino on the thread that made it. QDEventSync reports
 * event.rc and event.value as literal text (strings as JSON writes them) and event.change as
 * plain text. Synchronous, it answers inside evaluate; deferred, it keeps the scripts until
 * pump() answers them, those that the answers hand over included.
 */
public class RhinoEngine extends JSEngine implements AutoCloseable {
    private static final String PRELUDE =
        "function Field(name) { this.name = name; }\n"
        + "function QDEventLiteral(v) { return typeof v === 'string' ? JSON.stringify(v) : String(v); }\n"
        + "function QDEventSync() {\n"
        + "  host.sync(QDEventLiteral(event.rc), QDEventLiteral(event.value),\n"
        + "            event.change === undefined || event.change === null ? '' : String(event.change));\n"
        + "}\n";

    /** What the scripts reach as "host". */
    public final class Host {
        public void sync(String rc, String value, String change) {
            check(onEventResultCode(rc));
            check(onEventValue(value));
            check(onEventChange(change));
        }
    }

    public final List<String> scripts = new ArrayList<>();
    public final List<String> exceptions = new ArrayList<>();
    public final List<String> updates = new ArrayList<>();
    /** Statuses other than 0 that the natives gave the engine's own calls. */
    public final List<Integer> failures = new ArrayList<>();
    private final boolean mDeferred;
    private final ArrayDeque<String> mWaiting = new ArrayDeque<>();
    private final Rhino mRhino;

    public RhinoEngine(boolean deferred) throws Exception {
        mDeferred = deferred;
        mRhino = new Rhino("host", new Host());
        mRhino.eval(PRELUDE);
    }

    @Override
    public void evaluate(String script) {
        scripts.add(script);
        if (mDeferred)
            mWaiting.add(script);
        else
            answer(script);
    }

    @Override
    public void onFieldUpdate(String fullName) {
        updates.add(fullName);
    }

    /** Answers every waiting script in order; how many were answered. */
    public int pump() {
        int n = 0;
        while (answerNext())
            ++n;
        return n;
    }

    /** Answers the first waiting script only; false when none waits. */
    public boolean answerNext() {
        String script = mWaiting.poll();
        if (script == null)
            return false;
        answer(script);
        return true;
    }

    public int waiting() {
        return mWaiting.size();
    }

    /** Another Java object for the scripts, under the name. */
    public void putHost(String name, Object host) throws ReflectiveOperationException {
        mRhino.put(name, host);
    }

    /** An expression in the engine's scope now, as String() gives it. */
    public String inspect(String expression) throws Exception {
        return mRhino.eval(expression);
    }

    private void answer(String script) {
        String result;
        try {
            result = mRhino.eval(script);
        } catch (Rhino.ScriptError e) {
            exceptions.add(e.getMessage());
            check(setException(e.getMessage()));
            return;
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
        check(setScriptResult(result));
    }

    private void check(int status) {
        if (status != 0)
            failures.add(status);
    }

    @Override
    public void close() throws ReflectiveOperationException {
        destroy();
        mRhino.close();
    }
}
