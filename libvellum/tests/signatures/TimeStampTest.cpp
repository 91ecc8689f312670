/*
 * Tests RFC 3161 time stamps from the request to the verdict, with the openssl command as the
 * reference. CPdfTimeStampImpl gets data or an imprint and either asks the test server for a token
 * or loads one made by openssl; its fields and its verification status are then compared with what
 * openssl reports. Certificates and CRLs reach the verification through a small PDF with a
 * security store, and trust comes from the installed test certificate store. The fixture installs
 * the server for each test and takes it away before the PKI fixture is torn down. Two tests need
 * no PKI: the mapping of OpenSSL's error queue to a status, and the nonce.
 */
#include "TestCancellation.h"
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestPkiFixture.h"
#include "TestTimeStampServer.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>
#include <openssl/tserr.h>

#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// These objects are reference counted, so the smart pointers give back their reference with
// Release instead of deleting. Taking the base type lets one deleter serve both pointer types
// below.
struct SReleaser {
    void operator()(CPdfRefHandler* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfTimeStampImpl, SReleaser> TimeStampPtr;
typedef std::unique_ptr<CPdfDocumentSecurityStore, SReleaser> StorePtr;

// The array has no terminating zero, so its length must be passed along, as Address does with
// sizeof.
const unsigned short kAddress[] = {'h', 't', 't', 'p', ':', '/', '/', 't', 's', 'a'};

CPdfStringT<unsigned short> Address()
{
    return CPdfStringT<unsigned short>(kAddress, sizeof(kAddress) / sizeof(kAddress[0]));
}

// The pointer is valid as long as the string is. A temporary may be passed where the call uses the
// bytes before it returns, since it lives to the end of the full expression.
const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Units from 0x80 up become '?', so a name with an unexpected character fails a comparison visibly
// instead of being cut to its low byte.
std::string Text(const CPdfStringT<unsigned short>& text)
{
    std::string out;
    for (unsigned i = 0; i < text.Length(); ++i)
        out += static_cast<char>(text.Data()[i] < 0x80 ? text.Data()[i] : '?');
    return out;
}

// The line of the text starting with the label, without the label; empty when there is none.
std::string Field(const std::string& text, const std::string& label)
{
    // The newline put in front lets a label on the first line match like the others. For "Version:
    // 1\n" the match is at 0, the value starts at 0 + 9 + 1 = 10 and ends before the newline at
    // 11, which gives "1".
    const std::string lines = "\n" + text;
    size_t at = lines.find("\n" + label);
    if (at == std::string::npos)
        return std::string();
    at += label.size() + 1;
    // On a last line without a newline, find returns npos and the huge count is clipped to the end
    // of the string.
    return lines.substr(at, lines.find('\n', at) - at);
}

// The hex dump lines after "Message data:" of openssl's request text, as one lower-case hex string.
std::string MessageData(const std::string& text)
{
    std::string hex;
    size_t at = text.find("Message data:\n");
    if (at == std::string::npos)
        return hex;
    // The dump ends at the first line that is not indented by four spaces.
    for (at = text.find('\n', at) + 1; at < text.size() && text.compare(at, 4, "    ") == 0;) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        size_t dash = line.find(" - ");
        // A dump line holds an offset, " - ", the hex bytes, at least three spaces and the same
        // bytes as characters. Cutting at the three spaces keeps letters such as 'a' of the
        // character column out of the digest.
        std::string bytes = dash == std::string::npos ? "" : line.substr(dash + 3, line.find("   ", dash + 3) - dash - 3);
        // The hex digit test drops the blanks and the '-' in the middle of a full line.
        for (char c : bytes)
            if (isxdigit(static_cast<unsigned char>(c)))
                hex += static_cast<char>(tolower(c));
        at = end + 1;
    }
    return hex;
}

// The status the engine's table gives for the first time-stamp library error of openssl's
// output ("...:error:1780006D:..."); 1 when it printed none.
int StatusOfOpensslErrors(const std::string& output)
{
    // Written out as numbers rather than taken from the engine, so a wrong entry there shows up as
    // a disagreement.
    static const struct {
        int nReason;
        int nStatus;
    } kTable[] = {{100, 3}, {101, 3}, {117, 3}, {120, 3}, {109, 4}, {124, 4}, {103, 5}, {104, 6}, {105, 6},
                  {106, 6}, {107, 6}, {108, 6}, {129, 6}, {130, 6}, {131, 6}, {111, 7}, {112, 7}};
    for (size_t at = output.find(":error:"); at != std::string::npos; at = output.find(":error:", at + 1)) {
        // Skips the seven characters of ":error:"; strtoul then stops at the next colon. 1780006D
        // splits into library 47, the time-stamp library, and reason 0x6D = 109, which the table
        // maps to status 4.
        unsigned long nCode = strtoul(output.c_str() + at + 7, nullptr, 16);
        if (ERR_GET_LIB(nCode) != ERR_LIB_TS)
            continue;
        for (const auto& row : kTable)
            if (row.nReason == ERR_GET_REASON(nCode))
                return row.nStatus;
        // A time-stamp error that is not in the table still decides; later errors are not looked
        // at.
        return 2;
    }
    // Without a time-stamp error the success line must be there, so output of a command that
    // failed for another reason counts as 2.
    return output.find("Verification: OK") != std::string::npos ? 1 : 2;
}

class TimeStampTest : public CTestPkiFixture {
protected:
    void SetUp() override
    {
        CTestPkiFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only. Without this
        // check the server would be built on a PKI that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The scope refers to the server, so the server is created first and outlives it.
        m_server.reset(new CTestTimeStampServer(*m_pPki));
        m_serverScope.reset(new CTestTimeStampServerScope(m_server.get()));
    }

    void TearDown() override
    {
        // The scope goes before the base class cleans up, so no time-stamp server of this test
        // stays installed for the next one. After a skipped SetUp it is empty and reset does
        // nothing.
        m_serverScope.reset();
        CTestPkiFixture::TearDown();
    }

    // A token (DER) of the TSA section over the file's data, made with the openssl command.
    std::string Token(const std::string& dataFile, const std::string& section = "tsa_config",
                      const std::string& queryOptions = "-cert")
    {
        // The counter gives each token its own file names, so one test can make several without
        // overwriting the earlier ones.
        static int s_nNext = 0;
        std::string base = "token-" + std::to_string(++s_nNext);
        int nExit = -1;
        // -cert asks the TSA to put its certificate into the token; an empty queryOptions leaves
        // it out.
        m_pPki->Openssl("ts -query -data " + dataFile + " -sha256 " + queryOptions + " -out " + base + ".tsq", &nExit);
        EXPECT_EQ(nExit, 0);
        // -token_out writes the bare PKCS#7 token without the response status around it, the form
        // LoadToken reads.
        m_pPki->Openssl("ts -reply -config openssl.cnf -section " + section + " -queryfile " + base +
                            ".tsq -token_out -out " + base + ".tok",
                        &nExit);
        EXPECT_EQ(nExit, 0);
        return m_pPki->Bytes(base + ".tok");
    }

    // A document whose security store holds the certificates and the CRLs (files of the PKI).
    STestDocument DssDocument(const std::vector<std::string>& certs, const std::vector<std::string>& crls)
    {
        STestDocument document = OpenPdfBytes(DssPdf(certs, crls));
        EXPECT_EQ(document.status, PDF_OK);
        return document;
    }

    std::string DssPdf(const std::vector<std::string>& certs, const std::vector<std::string>& crls)
    {
        // The object at index i has number i + 1. The three empty strings hold the places of
        // objects 3 to 5, whose text depends on the streams added below.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /DSS 3 0 R >>",
                                            "<< /Type /Pages /Kids [] /Count 0 >>", "", "", ""};
        std::string certRefs, crlRefs;
        for (const std::string& file : certs) {
            // The number is taken before the push, so it names the stream about to be added: one
            // certificate and two CRLs become "6 0 R", "7 0 R" and "8 0 R".
            certRefs += std::to_string(objects.size() + 1) + " 0 R ";
            // A name with a slash is read as a path, a bare name is looked up in the PKI. CRLs are
            // taken by bare name only.
            std::string der = file.find('/') == std::string::npos ? m_pPki->Bytes(file) : ReadWholeFile(file);
            objects.push_back("<< /Length " + std::to_string(der.size()) + " >>\nstream\n" + der + "\nendstream");
        }
        for (const std::string& file : crls) {
            crlRefs += std::to_string(objects.size() + 1) + " 0 R ";
            std::string der = m_pPki->Bytes(file);
            objects.push_back("<< /Length " + std::to_string(der.size()) + " >>\nstream\n" + der + "\nendstream");
        }
        objects[2] = "<< /Certs 4 0 R /CRLs 5 0 R >>";
        objects[3] = "[" + certRefs + "]";
        objects[4] = "[" + crlRefs + "]";
        return BuildPdf(objects);
    }

    std::unique_ptr<CTestTimeStampServer> m_server;
    std::unique_ptr<CTestTimeStampServerScope> m_serverScope;
};

} // namespace

TEST(TimeStampStatusTest, FirstErrorOfTheTimeStampLibraryDecides)
{
    // The rows cover an empty queue, single errors, errors of other libraries before the deciding
    // one, two time-stamp errors of which the first wins (5, not 6), and reasons without a status
    // of their own, which give 2.
    struct {
        std::vector<std::pair<int, int>> errors;  // library, reason, in queue order
        int nResult;
        int nStatus;
    } kCases[] = {
        {{}, PDF_OK, 2},
        {{{ERR_LIB_TS, TS_R_CERTIFICATE_VERIFY_ERROR}}, PDF_OK, 3},
        {{{ERR_LIB_TS, TS_R_ESS_SIGNING_CERTIFICATE_ERROR}}, PDF_OK, 3},
        // Newer libraries queue RSA and provider errors before the time-stamp library's.
        {{{ERR_LIB_RSA, 1}, {ERR_LIB_PROV, 2}, {ERR_LIB_TS, TS_R_SIGNATURE_FAILURE}}, PDF_OK, 4},
        {{{ERR_LIB_TS, TS_R_MESSAGE_IMPRINT_MISMATCH}, {ERR_LIB_TS, TS_R_NONCE_MISMATCH}}, PDF_OK, 5},
        {{{ERR_LIB_TS, TS_R_NO_TIME_STAMP_TOKEN}}, PDF_OK, 6},
        {{{ERR_LIB_TS, TS_R_TSA_UNTRUSTED}}, PDF_OK, 7},
        {{{ERR_LIB_TS, TS_R_BAD_PKCS7_TYPE}}, PDF_OK, 2},
        {{{ERR_LIB_PKCS7, 1}}, PDF_OK, 2},
        {{{ERR_LIB_TS, ERR_R_MALLOC_FAILURE}}, PDF_ERR_NO_MEMORY, 99},
    };
    for (const auto& c : kCases) {
        // The error queue belongs to the thread and keeps its entries, so leftovers of an earlier
        // call would decide this case.
        ERR_clear_error();
        for (const auto& e : c.errors)
            ERR_raise(e.first, e.second);
        // 99 is a value the mapping does not produce. The out-of-memory row expects it back, so
        // that path must return its error code and leave the status alone.
        int nStatus = 99, nReason = -1;
        EXPECT_EQ(TimeStampStatusFromErrors(&nStatus, &nReason), c.nResult);
        EXPECT_EQ(nStatus, c.nStatus) << (c.errors.empty() ? 0 : c.errors.back().second);
        // The queue has to be emptied on each path; an entry left behind would be read as the
        // first error of a later verification.
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(TimeStampStatusTest, NonceIsPositiveAndBounded)
{
    for (int nBits : {1, 8, 9, 64, 160}) {
        // The nonce is random, so one draw could miss a leading zero byte, which comes up about
        // once in 256 draws for a full byte.
        for (int i = 0; i < 50; ++i) {
            ASN1_INTEGER* pNonce = CreateNonce(nBits);
            ASSERT_TRUE(pNonce) << nBits;
            // The bits rounded up to whole bytes: 8 bits give 7 / 8 + 1 = 1 byte, 9 bits give 2,
            // and 160 bits give 20.
            EXPECT_LE(ASN1_STRING_length(pNonce), (nBits - 1) / 8 + 1);
            EXPECT_EQ(pNonce->type, V_ASN1_INTEGER);
            // A nonce of zero may have no content bytes, and then there is no first byte to look
            // at. With 1 bit this is likely.
            if (ASN1_STRING_length(pNonce) > 0) {
                EXPECT_NE(ASN1_STRING_get0_data(pNonce)[0], 0) << "leading zero byte kept";
            }
            ASN1_INTEGER_free(pNonce);
        }
    }
    // Sizes outside 1 to 160 bits give null instead of being clipped. A nonce that is returned
    // belongs to the caller, who frees it.
    EXPECT_EQ(CreateNonce(161), nullptr);
    EXPECT_EQ(CreateNonce(0), nullptr);
}

TEST_F(TimeStampTest, RequestCarriesTheImprintOfTheData)
{
    const std::string data = "twenty bytes of data";
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("request.in"), data));
    const struct {
        int nFlag;
        const char* name;
    } kCases[] = {{1, "sha1"}, {2, "sha256"}, {4, "sha384"}, {8, "sha512"}};
    for (const auto& c : kCases) {
        TimeStampPtr ts(CreateTimeStamp());
        ts->SetDigestAlgorithm(c.nFlag);
        ASSERT_EQ(ts->SetData(Bytes(data), static_cast<unsigned>(data.size())), PDF_OK);
        // The data wins over an imprint.
        ASSERT_EQ(ts->SetMessageImprint(Bytes(std::string(64, 'x')), 64), PDF_OK);
        EXPECT_EQ(ts->Request(Address(), nullptr), PDF_OK) << c.name;
        ASSERT_FALSE(m_server->Requests().empty());
        EXPECT_EQ(m_server->Addresses().back(), "http://tsa");
        // The bytes the server received are handed to openssl, so the request is judged by another
        // parser than the one that built it.
        ASSERT_TRUE(WriteWholeFile(m_pPki->Path("request.tsq"), m_server->Requests().back()));
        std::string text = m_pPki->Openssl("ts -query -in request.tsq -text");
        std::string digest = m_pPki->Openssl(std::string("dgst -") + c.name + " -r request.in");
        EXPECT_EQ(Field(text, "Version: "), "1") << text;
        EXPECT_EQ(Field(text, "Hash Algorithm: "), c.name) << text;
        // dgst -r prints the digest, a space and the file name; the part before the space is
        // compared with the imprint in the request.
        EXPECT_EQ(MessageData(text), digest.substr(0, digest.find(' '))) << text;
        EXPECT_EQ(Field(text, "Policy OID: "), "unspecified") << text;
        EXPECT_EQ(Field(text, "Certificate required: "), "yes") << text;
        std::string nonce = Field(text, "Nonce: ");
        ASSERT_EQ(nonce.compare(0, 2, "0x"), 0) << text;
        // 16 hex digits are 64 bits. A shorter number is fine, since leading zeros are not
        // printed.
        EXPECT_LE(nonce.size() - 2, 16u) << text;
        EXPECT_EQ(ts->GetMessageImprintAlgorithm(), c.nFlag);
        CPdfByteVector token;
        EXPECT_EQ(ts->GetEncoded(token), PDF_OK);
    }

    // Only an imprint: it goes as it is.
    TimeStampPtr imprinted(CreateTimeStamp());
    imprinted->SetDigestAlgorithm(2);
    const std::string imprint(32, '\x5A');
    ASSERT_EQ(imprinted->SetMessageImprint(Bytes(imprint), 32), PDF_OK);
    EXPECT_EQ(imprinted->Request(Address(), nullptr), PDF_OK);
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("request.tsq"), m_server->Requests().back()));
    // 32 bytes of 0x5A must appear as 64 digits. A second hash over the imprint would give other
    // bytes of the same length.
    std::string expected;
    for (int i = 0; i < 32; ++i)
        expected += "5a";
    EXPECT_EQ(MessageData(m_pPki->Openssl("ts -query -in request.tsq -text")), expected);

    // Neither data nor imprint, or no server: -996, and the server is not asked.
    size_t nAsked = m_server->Requests().size();
    TimeStampPtr empty(CreateTimeStamp());
    EXPECT_EQ(empty->Request(Address(), nullptr), PDF_ERR_WRONG_TYPE);
    CPdfByteVector none;
    EXPECT_EQ(empty->GetEncoded(none), PDF_ERR_INVALID);
    SetTimeStampServer(nullptr);
    // This object has its imprint and succeeded above, so the missing server is the one reason
    // left for the error.
    EXPECT_EQ(imprinted->Request(Address(), nullptr), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(m_server->Requests().size(), nAsked);
}

TEST_F(TimeStampTest, ResponseInformationEqualsOpenssl)
{
    const bool bFaketime = CTestTimeStampServer::FaketimeAvailable();
    // With faketime the server's clock stands at a known second, so the token's time can be
    // compared with a constant; without it, openssl's reading alone is the reference.
    m_server->ReplyWith("tsa_full", bFaketime ? "2023-05-06 07:08:09" : "");
    TimeStampPtr ts(CreateTimeStamp());
    ts->SetDigestAlgorithm(2);
    const std::string data = "signature value";
    ASSERT_EQ(ts->SetData(Bytes(data), static_cast<unsigned>(data.size())), PDF_OK);
    ASSERT_EQ(ts->Request(Address(), nullptr), PDF_OK);
    // The TSA's chain verified at the present moment with the root's CRL from its
    // distribution point.
    EXPECT_EQ(ts->GetStatus(), PDF_TS_VALID);
    ASSERT_TRUE(ts->GetTimeStampCertificate());
    EXPECT_EQ(ts->GetTimeStampCertificate()->GetChainStatus(), PDF_CERT_VALID);
    EXPECT_EQ(m_trust.CRLUris(), std::vector<std::string>{"http://crl.example.org/root.crl"});

    CPdfByteVector token;
    ASSERT_EQ(ts->GetEncoded(token), PDF_OK);
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("full.tok"), std::string(reinterpret_cast<const char*>(token.Data()), token.Size())));
    std::string text = m_pPki->Openssl("ts -reply -in full.tok -token_in -token_out -text");
    std::string time = Field(text, "Time stamp: ");
    ASSERT_FALSE(time.empty()) << text;
    // "May  6 07:08:09.123 2023 GMT": the engine keeps whole seconds.
    size_t dot = time.find('.');
    // Cuts from the dot to the next blank: "07:08:09.123 2023" becomes "07:08:09 2023", which date
    // can turn into seconds.
    std::string whole = dot == std::string::npos ? time : time.substr(0, dot) + time.substr(time.find(' ', dot));
    std::string seconds = RunCommand("date -u -d " + QuoteArgument(whole) + " +%s");
    EXPECT_EQ(ts->GetSigningTime().ToTime(), atoll(seconds.c_str())) << time;
    if (bFaketime) {
        EXPECT_EQ(ts->GetSigningTime().ToTime(), 1683356889);
    }
    EXPECT_EQ(Field(text, "Accuracy: "), "0x01 seconds, 0x01F4 millis, 0x64 micros") << text;
    // 1 s + 500 ms (0x01F4) + 100 us (0x64) = 1000000 + 500000 + 100 microseconds.
    EXPECT_EQ(ts->GetSigningTimeAccuracy(), 1500100);
    EXPECT_NE(Field(text, "TSA: ").find("CN=Test TSA DP"), std::string::npos) << text;
    EXPECT_EQ(Text(ts->GetSignerName()), "C=DE, O=Example, CN=Test TSA DP");
    EXPECT_EQ(Field(text, "Hash Algorithm: "), "sha256");
    EXPECT_EQ(ts->GetMessageImprintAlgorithm(), 2);
    EXPECT_EQ(ts->GetSigningDigestAlgorithm(), 2);
    EXPECT_EQ(ts->GetSigningEncryptAlgorithm(), 1);

    // The same token loaded reads the same.
    TimeStampPtr loaded(CreateTimeStamp());
    // The DER header carries the token's own length, so reading has to stop there and report it;
    // the 300 zeros behind it must be neither an error nor counted.
    std::string padded = std::string(reinterpret_cast<const char*>(token.Data()), token.Size()) + std::string(300, '\0');
    long nConsumed = 0;
    ASSERT_EQ(loaded->LoadToken(Bytes(padded), static_cast<long>(padded.size()), &nConsumed), PDF_OK);
    EXPECT_EQ(nConsumed, static_cast<long>(token.Size()));
    EXPECT_EQ(loaded->GetSigningTime().ToTime(), ts->GetSigningTime().ToTime());
    EXPECT_EQ(loaded->GetSigningTimeAccuracy(), 1500100);
    EXPECT_EQ(loaded->GetMessageImprintAlgorithm(), 2);
    // Loading only parses. The verdict of the object that made the request does not travel with
    // the token.
    EXPECT_EQ(loaded->GetStatus(), PDF_TS_NOT_VERIFIED);
    EXPECT_EQ(loaded->LoadToken(Bytes("junk"), 4, nullptr), PDF_ERR_FORMAT);
    // A certificate is well-formed DER but no PKCS#7 token, so this goes past the check that
    // "junk" already fails.
    std::string cert = m_pPki->Bytes("tsa.der");
    EXPECT_EQ(loaded->LoadToken(Bytes(cert), static_cast<long>(cert.size()), nullptr), PDF_ERR_FORMAT);
}

TEST_F(TimeStampTest, FailedResponses)
{
    // A reply made for another request over the same data: another nonce.
    TimeStampPtr first(CreateTimeStamp());
    // This request is made just to capture its bytes; openssl answers them again below, and that
    // answer carries the nonce of this request.
    ASSERT_EQ(first->SetData(Bytes(std::string("b")), 1), PDF_OK);
    ASSERT_EQ(first->Request(Address(), nullptr), PDF_OK);
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("other.tsq"), m_server->Requests().back()));
    int nExit = -1;
    m_pPki->Openssl("ts -reply -config openssl.cnf -queryfile other.tsq -out other.tsr", &nExit);
    ASSERT_EQ(nExit, 0);
    const std::string otherReply = m_pPki->Bytes("other.tsr");

    struct {
        const char* what;
        // Run after the server was put back to normal. The lambdas capture by reference, so
        // otherReply must live as long as the table.
        std::function<void()> setUp;
        int nDigest;
        int nResult;
        int nStatus;
    } kCases[] = {
        {"refused digest", [] {}, 16, PDF_ERR_TIMESTAMP, PDF_TS_TOKEN_MISMATCH},
        {"reply to another request", [&] { m_server->AnswerWith(otherReply); }, 1, PDF_ERR_TIMESTAMP,
         PDF_TS_TOKEN_MISMATCH},
        {"junk", [&] { m_server->AnswerWith("junk"); }, 1, PDF_ERR_TIMESTAMP, PDF_TS_TOKEN_MISMATCH},
        {"server error", [&] { m_server->FailWith(PDF_ERR_ACCESS_DENIED); }, 1, PDF_ERR_ACCESS_DENIED,
         PDF_TS_NOT_VERIFIED},
        {"cancelled", [&] { m_server->CancelOnRequest(true); }, 1, PDF_ERR_CANCELLED, PDF_TS_NOT_VERIFIED},
    };
    for (const auto& c : kCases) {
        // All rows share one server, so the reply, the error and the cancellation are reset first;
        // otherwise a failure set by one row would still apply to the next.
        m_server->ReplyWith("tsa_config");
        m_server->FailWith(0);
        m_server->CancelOnRequest(false);
        c.setUp();
        TimeStampPtr ts(CreateTimeStamp());
        ts->SetDigestAlgorithm(c.nDigest);
        ASSERT_EQ(ts->SetData(Bytes(std::string("b")), 1), PDF_OK);
        CTestCancellation signal;
        // An error of the server or a cancellation comes back unchanged with no verdict. A reply
        // that arrived but does not fit gives PDF_ERR_TIMESTAMP and a status.
        EXPECT_EQ(ts->Request(Address(), &signal), c.nResult) << c.what;
        EXPECT_EQ(ts->GetStatus(), c.nStatus) << c.what;
        CPdfByteVector token;
        // A token from a reply that failed must not be handed out, or it could end up embedded in
        // a signature.
        EXPECT_EQ(ts->GetEncoded(token), PDF_ERR_INVALID) << c.what;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
    }
}

TEST_F(TimeStampTest, TokenChecksAgreeWithOpenssl)
{
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("stamped.in"), "the signed bytes"));
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("changed.in"), "the signed bytez"));
    const std::string good = Token("stamped.in");
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    // The signature value stands at the end of the token, so this changes one of its bits and
    // leaves the DER structure readable. The token still loads and fails only in verification.
    flipped[flipped.size() - 10] ^= 0x01;
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("good.tok"), good));
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("flipped.tok"), flipped));
    m_pPki->Openssl("req -config openssl.cnf -x509 -newkey rsa:2048 -nodes -keyout other-root.key -out other-root.pem "
                    "-days 30 -subj '/CN=Other Root'");
    for (const char* crl : {"root.crl", "inter.crl"})
        m_pPki->Openssl(std::string("crl -inform DER -in ") + crl + " -out " + crl + ".pem");
    m_pPki->Openssl("version >/dev/null; cat root.pem root.crl.pem inter.crl.pem > root-and-crls.pem");
    // The intermediate is not in the token's trust store, so the engine takes it and both
    // revocation lists from here; openssl gets it through -untrusted.
    STestDocument document = DssDocument({"inter.der"}, {"inter.crl", "root.crl"});
    StorePtr dss(new CPdfDocumentSecurityStore(document.document.get()));
    ASSERT_EQ(dss->Reload(), PDF_OK);

    // 1 January 2042 in UTC, after the TSA certificate has ended.
    const long long k2042 = 2272147200;
    struct {
        const char* what;
        const char* token;
        const char* data;
        bool bRootTrusted;
        long long nAt;  // 0: now
        int nStatus;
    } kCases[] = {
        {"good", "good.tok", "stamped.in", true, 0, PDF_TS_VALID},
        {"other data", "good.tok", "changed.in", true, 0, PDF_TS_IMPRINT_MISMATCH},
        {"flipped signature byte", "flipped.tok", "stamped.in", true, 0, PDF_TS_BAD_SIGNATURE},
        {"untrusted root", "good.tok", "stamped.in", false, 0, PDF_TS_TSA_CERTIFICATE},
        {"TSA expired at the check time", "good.tok", "stamped.in", true, k2042, PDF_TS_TSA_CERTIFICATE},
    };
    for (const auto& c : kCases) {
        std::string args = std::string("ts -verify -in ") + c.token + " -token_in -data " + c.data +
                           " -untrusted inter.pem -CAfile " + (c.bRootTrusted ? "root.pem" : "other-root.pem");
        if (c.nAt)
            args += " -attime " + std::to_string(c.nAt);
        // Run directly with stderr merged in, because most rows are meant to fail and the error
        // lines are what gets evaluated.
        std::string peer = RunCommand("cd " + QuoteArgument(m_pPki->Dir()) + " && openssl " + args + " 2>&1");
        EXPECT_EQ(StatusOfOpensslErrors(peer), c.nStatus) << c.what << "\n" << peer;

        CTestCertificateStore store;
        // The root is present in each row and only its trust differs, so the untrusted case is a
        // lack of trust, not an incomplete chain.
        store.AddCertificate(m_pPki->Bytes("root.der"), c.bRootTrusted);
        CTestCertificateStoreScope scope(&store);
        std::string token = m_pPki->Bytes(c.token);
        std::string data = m_pPki->Bytes(c.data);
        TimeStampPtr ts(CreateTimeStamp());
        ASSERT_EQ(ts->LoadToken(Bytes(token), static_cast<long>(token.size()), nullptr), PDF_OK) << c.what;
        ASSERT_EQ(ts->SetData(Bytes(data), static_cast<unsigned>(data.size())), PDF_OK);
        CPdfDateTime at;
        at.SetTime(c.nAt);
        // PDF_OK means that the check could be carried out, also for a bad token. A caller must
        // read GetStatus for the verdict.
        EXPECT_EQ(ts->VerifyTokenAt(c.nAt ? &at : nullptr, nullptr, dss.get(), nullptr), PDF_OK) << c.what;
        EXPECT_EQ(ts->GetStatus(), c.nStatus) << c.what;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
    }

    // An imprint in place of the data; without either -996; cancelled -984 with no status.
    InitCertificateStore(&m_trust);
    std::string digest = m_pPki->Openssl("dgst -sha256 -binary stamped.in");
    TimeStampPtr ts(CreateTimeStamp());
    ASSERT_EQ(ts->LoadToken(Bytes(good), static_cast<long>(good.size()), nullptr), PDF_OK);
    EXPECT_EQ(ts->VerifyTokenAt(nullptr, nullptr, dss.get(), nullptr), PDF_ERR_WRONG_TYPE);
    ASSERT_EQ(ts->SetMessageImprint(Bytes(digest), static_cast<unsigned>(digest.size())), PDF_OK);
    EXPECT_EQ(ts->VerifyTokenAt(nullptr, nullptr, dss.get(), nullptr), PDF_OK);
    EXPECT_EQ(ts->GetStatus(), PDF_TS_VALID);
    // Setting an imprint again replaces the earlier one, so one changed bit turns the valid token
    // into a mismatch.
    digest[0] ^= 1;
    ASSERT_EQ(ts->SetMessageImprint(Bytes(digest), static_cast<unsigned>(digest.size())), PDF_OK);
    EXPECT_EQ(ts->VerifyTokenAt(nullptr, nullptr, dss.get(), nullptr), PDF_OK);
    EXPECT_EQ(ts->GetStatus(), PDF_TS_IMPRINT_MISMATCH);
    CTestCancellation cancelled(0);
    EXPECT_EQ(ts->VerifyTokenAt(nullptr, nullptr, dss.get(), &cancelled), PDF_ERR_CANCELLED);
    // The mismatch found just before must not survive: a verification that was cancelled leaves no
    // verdict of an earlier run.
    EXPECT_EQ(ts->GetStatus(), PDF_TS_NOT_VERIFIED);
}

TEST_F(TimeStampTest, CertificateFailureIsOverruledOnlyWhenTheTokenHolds)
{
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("promote.in"), "promoted bytes"));
    const std::string data = m_pPki->Bytes("promote.in");
    // A certificate with the TSA's issuer and serial but another key, outside any chain.
    std::string serial = m_pPki->Openssl("x509 -in tsa.pem -noout -serial");
    // The output is "serial=" with hex digits and a newline; the digits alone are kept for
    // -set_serial, which gets a 0x prefix.
    serial = serial.substr(serial.find('=') + 1);
    serial = serial.substr(0, serial.find('\n'));
    // The name equals that of the real intermediate, so the certificate signed with it has the
    // same issuer and serial as the TSA's. A PKCS#7 signer is identified by just these two.
    m_pPki->Openssl("req -config openssl.cnf -x509 -newkey rsa:2048 -nodes -keyout fake-inter.key -out "
                    "fake-inter.pem -days 30 -subj '/C=DE/O=Example/CN=Test Intermediate'");
    m_pPki->Openssl("req -config openssl.cnf -new -newkey rsa:2048 -nodes -keyout fake-tsa.key -out fake-tsa.csr "
                    "-subj '/C=DE/O=Example/CN=Test TSA'");
    int nExit = -1;
    m_pPki->Openssl("x509 -req -in fake-tsa.csr -CA fake-inter.pem -CAkey fake-inter.key -set_serial 0x" + serial +
                        " -days 30 -outform DER -out fake-tsa.der",
                    &nExit);
    ASSERT_EQ(nExit, 0);

    std::string flipped = Token("promote.in");
    flipped[flipped.size() - 10] ^= 0x01;
    const std::string early = Token("promote.in", "tsa_full");
    const std::string noCert = Token("promote.in", "tsa_full", "");
    CPdfDateTime k2020;
    // 1 June 2020 in UTC, before the PKI's certificates became valid.
    k2020.SetTime(1590969600);
    struct {
        const char* what;
        // A reference, so the strings in the rows must be named variables that outlive the table,
        // as the three tokens above are.
        const std::string& token;
        std::vector<std::string> dssCerts;
        std::vector<std::string> dssCrls;
        const CPdfDateTime* pAt;
        int nStatus;
        int nTsaChain;  // chain status of the token's own TSA certificate, -1 for none
    } kCases[] = {
        // The library takes the DSS's certificate of the same issuer and serial, fails its path and
        // checks no signature; the token's own TSA certificate verifies, but the token's signature
        // is broken: not valid.
        {"forged token with a real TSA certificate", flipped, {"inter.der", m_pPki->Path("fake-tsa.der")},
         {"inter.crl", "root.crl"}, nullptr, PDF_TS_TSA_CERTIFICATE, PDF_CERT_VALID},
        // The TSA and root were not valid yet at the check time; without CRLs the engine checks the
        // present moment (the root's CRL from its distribution point), and the token holds.
        {"valid later only", early, {}, {}, &k2020, PDF_TS_VALID, PDF_CERT_VALID},
        // A token without its own TSA certificate is never overruled.
        {"no TSA certificate", noCert, {m_pPki->Path("tsa-dp.der")}, {}, &k2020, PDF_TS_TSA_CERTIFICATE, -1},
    };
    for (const auto& c : kCases) {
        STestDocument document = DssDocument(c.dssCerts, c.dssCrls);
        StorePtr dss(new CPdfDocumentSecurityStore(document.document.get()));
        ASSERT_EQ(dss->Reload(), PDF_OK);
        TimeStampPtr ts(CreateTimeStamp());
        ASSERT_EQ(ts->LoadToken(Bytes(c.token), static_cast<long>(c.token.size()), nullptr), PDF_OK) << c.what;
        ASSERT_EQ(ts->SetData(Bytes(data), static_cast<unsigned>(data.size())), PDF_OK);
        EXPECT_EQ(ts->VerifyTokenAt(c.pAt, nullptr, dss.get(), nullptr), PDF_OK) << c.what;
        // The first row is the one to keep in mind: a valid chain of the token's own certificate,
        // compared next, does not make the status valid while the signature is broken.
        EXPECT_EQ(ts->GetStatus(), c.nStatus) << c.what;
        if (c.nTsaChain < 0) {
            EXPECT_FALSE(ts->GetTimeStampCertificate()) << c.what;
        } else {
            ASSERT_TRUE(ts->GetTimeStampCertificate()) << c.what;
            EXPECT_EQ(ts->GetTimeStampCertificate()->GetChainStatus(), c.nTsaChain) << c.what;
        }
    }
}

TEST_F(TimeStampTest, ToolRequestsAndVerifies)
{
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("tool.in"), "data for the tool"));
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("tool-changed.in"), "data for the tooL"));
    const std::string request = m_pPki->Path("tool.tsq");
    SToolRun run = RunVellumTool("ts-request " + QuoteArgument(m_pPki->Path("tool.in")) + " " + QuoteArgument(request) +
                                 " --alg sha384");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.compare(0, 6, "nonce "), 0) << run.out;
    std::string text = m_pPki->Openssl("ts -query -in tool.tsq -text");
    // With "0x" in the label the field holds the digits alone. They are lowered in case below
    // because the tool prints lower-case digits.
    std::string nonce = Field(text, "Nonce: 0x");
    for (char& c : nonce)
        c = static_cast<char>(tolower(c));
    // openssl drops no leading zeros of its own; ours has none.
    EXPECT_EQ(run.out, "nonce " + nonce + "\n") << text;
    EXPECT_EQ(Field(text, "Hash Algorithm: "), "sha384");
    std::string digest = m_pPki->Openssl("dgst -sha384 -r tool.in");
    EXPECT_EQ(MessageData(text), digest.substr(0, digest.find(' ')));
    // An algorithm the tool does not offer ends with exit code 2, as does a missing argument
    // further down; a token it cannot read ends with 1.
    EXPECT_EQ(RunVellumTool("ts-request " + QuoteArgument(m_pPki->Path("tool.in")) + " " + QuoteArgument(request) +
                            " --alg md5")
                  .exitCode,
              2);

    const std::string token = Token("tool.in");
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("tool.tok"), token));
    int nExit = -1;
    // The second command needs its own "openssl", since the helper puts the name only in front of
    // the first. Without -token_out the file is a full response, so ts-verify is tested with both
    // forms.
    m_pPki->Openssl("ts -query -data tool.in -sha256 -cert -out tool-resp.tsq && openssl ts -reply -config openssl.cnf "
                    "-queryfile tool-resp.tsq -out tool.tsr",
                    &nExit);
    ASSERT_EQ(nExit, 0);
    const std::string pdf = TempPath("ts-tool-dss.pdf");
    ASSERT_TRUE(WriteWholeFile(pdf, DssPdf({"inter.der"}, {"inter.crl", "root.crl"})));
    // The harmless version command comes first because the helper's text starts with "openssl";
    // the shell commands follow after the semicolon.
    m_pPki->Openssl("version >/dev/null; mkdir -p trust-dir && cp root.pem trust-dir/");
    // The trust directory holds the root alone. The intermediate and the CRLs have to come from
    // the PDF's security store.
    const std::string trust = " --trust " + QuoteArgument(m_pPki->Path("trust-dir")) + " --dss " + QuoteArgument(pdf);
    std::string sha256 = m_pPki->Openssl("dgst -sha256 -r tool.in");
    sha256 = sha256.substr(0, sha256.find(' '));
    // The lines that are the same in each case: an accuracy of one second, no TSA name, the digest
    // of the imprint and the signature's algorithms. The certificate status is appended in the
    // check, so it has to follow directly.
    const std::string kTail = "accuracy-us 1000000\ntsa \nimprint-alg 2\nsign-alg 2 1\n";
    struct {
        std::string args;
        std::string firstLine;
        std::string certStatus;
    } kCases[] = {
        {"tool.tok --data " + QuoteArgument(m_pPki->Path("tool.in")), "status 1", "tsa-cert-status 1"},
        {"tool.tsr --data " + QuoteArgument(m_pPki->Path("tool.in")), "status 1", "tsa-cert-status 1"},
        {"tool.tok --imprint " + sha256, "status 1", "tsa-cert-status 1"},
        {"tool.tok --data " + QuoteArgument(m_pPki->Path("tool-changed.in")), "status 5", "tsa-cert-status 1"},
        // In 2042 the TSA has expired; the CRLs have too, which revocation checking finds first.
        {"tool.tok --data " + QuoteArgument(m_pPki->Path("tool.in")) + " --at 20420101000000Z", "status 3",
         "tsa-cert-status 9"},
    };
    for (const auto& c : kCases) {
        // The part before the first space is the file name, which needs the PKI directory and
        // quoting; the options after it are appended unchanged.
        std::string file = c.args.substr(0, c.args.find(' '));
        run = RunVellumTool("ts-verify " + QuoteArgument(m_pPki->Path(file)) + c.args.substr(file.size()) + trust);
        // Exit code 0 also goes with status 3 or 5: the verdict is in the output, and the exit
        // code tells only whether the check ran.
        EXPECT_EQ(run.exitCode, 0) << c.args << run.err;
        std::string first = run.out.substr(0, run.out.find('\n'));
        EXPECT_EQ(first, c.firstLine) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find("\ntime D:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(kTail + c.certStatus + "\n"), std::string::npos) << c.args << "\n" << run.out;
    }
    run = RunVellumTool("ts-verify " + QuoteArgument(m_pPki->Path("tool.in")) + " --data " +
                        QuoteArgument(m_pPki->Path("tool.in")) + trust);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vellum-tool: ts-verify: PDF_ERR_FORMAT\n");
    EXPECT_EQ(RunVellumTool("ts-verify " + QuoteArgument(m_pPki->Path("tool.tok")) + trust).exitCode, 2);
    unlink(pdf.c_str());
}

TEST_F(TimeStampTest, AccuracyPartsThatCannotCountAreZero)
{
    ASSERT_TRUE(WriteWholeFile(m_pPki->Path("accuracy.in"), "accurate bytes"));
    const std::string full = Token("accuracy.in", "tsa_full");
    const std::string coarse = Token("accuracy.in", "tsa_coarse");
    // The accuracy of "tsa_full": SEQUENCE { seconds 1, [0] millis 500, [1] micros 100 }.
    const std::string kAccuracy("\x30\x0A\x02\x01\x01\x80\x02\x01\xF4\x81\x01\x64", 12);
    ASSERT_NE(full.find(kAccuracy), std::string::npos);
    // Exchanges the 12 bytes for 12 others. Because the size stays the same, the lengths of the
    // enclosing DER structures still hold and the token loads.
    auto withAccuracy = [&](const char* pBytes) {
        return std::string(full).replace(full.find(kAccuracy), kAccuracy.size(), std::string(pBytes, kAccuracy.size()));
    };
    struct {
        const char* what;
        std::string token;
        // A negative part counts as 0 and the others still add up: FF is -1, which leaves 500000 +
        // 100, and FE 0C is -500, which leaves 1000000 + 100. 3000000000 is above 2147483647, so
        // the sum needs a 64-bit type.
        long long nMicroseconds;
    } kCases[] = {
        {"as made", full, 1500100},
        // Reading the information does not check the signature, so the bytes can be changed.
        {"negative seconds", withAccuracy("\x30\x0A\x02\x01\xFF\x80\x02\x01\xF4\x81\x01\x64"), 500100},
        {"negative millis", withAccuracy("\x30\x0A\x02\x01\x01\x80\x02\xFE\x0C\x81\x01\x64"), 1000100},
        // 3000 s is more microseconds than 32 bits hold.
        {"3000 seconds", coarse, 3000000000LL},
    };
    for (const auto& c : kCases) {
        TimeStampPtr ts(CreateTimeStamp());
        ASSERT_EQ(ts->LoadToken(Bytes(c.token), static_cast<long>(c.token.size()), nullptr), PDF_OK) << c.what;
        EXPECT_EQ(ts->GetSigningTimeAccuracy(), c.nMicroseconds) << c.what;
        // The parts are checked as well as the sum, since a negative part could be hidden in a
        // total that is still positive.
        EXPECT_GE(ts->GetAccuracy().nSeconds, 0) << c.what;
        EXPECT_GE(ts->GetAccuracy().nMilliseconds, 0) << c.what;
    }
}
