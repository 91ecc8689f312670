package com.quiverdocs.pdf.testing;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/** Runs a peer tool, without the sanitizer set-up that the test VM itself runs under. */
public final class ToolRunner {
    /** What a finished tool left. */
    public static final class Result {
        public final int exitCode;
        public final byte[] stdout;
        public final String stderr;

        Result(int exitCode, byte[] stdout, String stderr) {
            this.exitCode = exitCode;
            this.stdout = stdout;
            this.stderr = stderr;
        }

        public String stdoutText() {
            return new String(stdout, StandardCharsets.UTF_8);
        }
    }

    private ToolRunner() {
    }

    /** True when the tool is an executable on PATH; tests of a missing peer are skipped. */
    public static boolean onPath(String tool) {
        String path = System.getenv("PATH");
        if (path == null)
            return false;
        for (String dir : path.split(java.io.File.pathSeparator))
            if (new java.io.File(dir, tool).canExecute())
                return true;
        return false;
    }

    public static Result run(String... command) throws IOException, InterruptedException {
        return run(Arrays.asList(command), 120);
    }

    /** Skips the test when the tool is not on PATH. */
    public static void assumeOnPath(String tool) {
        org.junit.Assume.assumeTrue(tool + " is not installed", onPath(tool));
    }

    /** What the command printed, standard output then standard error. */
    public static String output(String... command) throws IOException, InterruptedException {
        Result result = run(command);
        return result.stdoutText() + result.stderr;
    }

    /** Fails with an IOException when the tool does not finish within the bound. */
    public static Result run(List<String> command, long timeoutSeconds) throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command);
        Map<String, String> env = builder.environment();
        env.remove("LD_PRELOAD");
        env.remove("ASAN_OPTIONS");
        Process process = builder.start();
        process.getOutputStream().close();
        Drain out = new Drain(process.getInputStream());
        Drain err = new Drain(process.getErrorStream());
        out.start();
        err.start();
        if (!process.waitFor(timeoutSeconds, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException(command.get(0) + " did not finish within " + timeoutSeconds + " s");
        }
        out.join();
        err.join();
        return new Result(process.exitValue(), out.bytes(), new String(err.bytes(), StandardCharsets.UTF_8));
    }

    private static final class Drain extends Thread {
        private final InputStream mIn;
        private final ByteArrayOutputStream mOut = new ByteArrayOutputStream();

        Drain(InputStream in) {
            mIn = in;
        }

        @Override
        public void run() {
            byte[] buffer = new byte[8192];
            try {
                for (int n; (n = mIn.read(buffer)) > 0;)
                    mOut.write(buffer, 0, n);
            } catch (IOException e) {
                // The tool's exit code tells what happened.
            }
        }

        synchronized byte[] bytes() {
            return mOut.toByteArray();
        }
    }
}
