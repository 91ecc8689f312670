package com.quiverdocs.pdf.testing;

import static org.junit.Assume.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.KeyFactory;
import java.security.PrivateKey;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.Base64;

/** The process's test PKI (made by the tests' library with the openssl command). */
public final class TestPkiFiles {
    private final Path mDir;

    private TestPkiFiles(Path dir) {
        mDir = dir;
    }

    /** Skips the test without the openssl command. */
    public static TestPkiFiles get() {
        assumeTrue("the openssl command is not installed", ToolRunner.onPath("openssl"));
        SignatureServices.load();
        String dir = SignatureServices.pkiDir();
        if (dir == null)
            throw new IllegalStateException("the test PKI could not be made");
        return new TestPkiFiles(Paths.get(dir));
    }

    public Path path(String file) {
        return mDir.resolve(file);
    }

    public byte[] bytes(String file) throws IOException {
        return Files.readAllBytes(path(file));
    }

    /** A PKCS#8 key file (RSA or EC) of the folder. */
    public PrivateKey privateKey(String name) throws Exception {
        String pem = new String(bytes(name + ".key"), java.nio.charset.StandardCharsets.US_ASCII);
        String body = pem.replaceAll("-----[A-Z ]+-----", "").replaceAll("\\s", "");
        PKCS8EncodedKeySpec spec = new PKCS8EncodedKeySpec(Base64.getDecoder().decode(body));
        for (String algorithm : new String[] {"RSA", "EC"}) {
            try {
                return KeyFactory.getInstance(algorithm).generatePrivate(spec);
            } catch (java.security.spec.InvalidKeySpecException e) {
                // the other algorithm
            }
        }
        throw new IllegalStateException("no key in " + name + ".key");
    }

    /** "openssl ARGS" in the folder; fails the test unless it exits 0. */
    public ToolRunner.Result openssl(String... args) throws Exception {
        java.util.List<String> command = new java.util.ArrayList<>();
        command.add("sh");
        command.add("-c");
        StringBuilder line = new StringBuilder("cd '" + mDir + "' && openssl");
        for (String arg : args)
            line.append(" '").append(arg.replace("'", "'\\''")).append("'");
        command.add(line.toString());
        ToolRunner.Result result = ToolRunner.run(command, 120);
        if (result.exitCode != 0)
            throw new AssertionError("openssl " + String.join(" ", args) + ": " + result.stderr);
        return result;
    }

    /** A new file of the folder with the bytes. */
    public Path write(String file, byte[] bytes) throws IOException {
        return Files.write(path(file), bytes);
    }
}
