// vellum-tool: a command-line driver of the engine for tests, benchmarks and users.
//   vellum-tool info FILE [--password PW]   (encrypted files add security, authenticated, permissions)
//   vellum-tool object FILE NUM [GEN] [--password PW]
//   vellum-tool stream FILE NUM [GEN] [--password PW] [--raw]
//   vellum-tool load-all FILE [--password PW]
//   vellum-tool pages FILE [--password PW]
// Exit status 0 on success, otherwise 1 with the engine's status code and its name on stderr;
// load-all names the first object that did not load: "vellum-tool: load-all: NUM GEN: <status name>".
//
// Edits, each written to OUT through the pending update and a temporary edit-state cache file;
// FILE is never changed:
//   vellum-tool set FILE OUT NUM GEN OBJECT-TEXT [--full] [--password PW]
//   vellum-tool save FILE OUT [--full] [--password PW]
//   vellum-tool encrypt FILE OUT --user U --owner O --method aes128|aes256 [--password PW]
//   vellum-tool pages-remove FILE OUT FIRST COUNT [--password PW]
//   vellum-tool pages-insert FILE OUT INDEX [--password PW]
// Exit status 0 on success, otherwise 1 with "vellum-tool: <step>: <status name>" on stderr.
//
// JBIG2 data on its own, embedded (as in a PDF stream) or with the JBIG2 file header:
//   vellum-tool jbig2 IN OUT.pbm [--globals G] [--page N] [--segments]
// writes page N (default 1) as a P4 PBM (1 = black); --segments prints "NUMBER TYPE PAGE LENGTH"
// per segment header read.
//
// Graphics resources (exit status as for the reading commands):
//   vellum-tool color FILE PAGE NAME C1 [C2 ...] [--password PW]     "#AARRGGBB" of the colour
//   vellum-tool function FILE NUM GEN X1 [X2 ...] [--password PW]    the outputs, one per line
//
// CMaps, printed as "wmode N", "codespace BYTES FIRST LAST", then in code order "cid FIRST
// LAST CID" or "unicode FIRST LAST U+XXXX[+U+XXXX...]", then "notdef FIRST LAST CID" (codes in
// hex); a failed run prints what was read and exits 1 with "vellum-tool: cmap: <status name>":
//   vellum-tool cmap FILE NUM [GEN] [--unicode] [--password PW]   stream NUM as a CMap program
//   vellum-tool system-cmap NAME [--unicode]                       a predefined CMap of the host
//
// The digest of byte ranges of any file (read as raw bytes, no document opened), as a signature
// over a /ByteRange is computed; one line of lower-case hex:
//   vellum-tool digest FILE sha1|sha256|sha384|sha512|ripemd160|md5 OFFSET LENGTH [OFFSET LENGTH]...
//
// The revisions of a file, oldest first, as "revision I end OFFSET" (I from 1; OFFSET just past
// each "%%EOF" and its end of line):
//   vellum-tool revisions FILE [--password PW]
// The revision ending at END compared with the whole file under one signature reference
// (default --docmdp 2): "md none|permitted|not-permitted", then per change
// "CODE permitted|not-permitted OLDPAGE NEWPAGE NAME" (NAME "-" without a field); a check that
// fails exits 1 with "vellum-tool: mdcheck: <status name>":
//   vellum-tool mdcheck FILE END [--docmdp 1|2|3 | --fieldmdp all|include:A,B|exclude:A,B | --ur] [--password PW]
//
// A certificate (DER or PEM) as the engine reads it: "version", "subject", "issuer", "serial"
// (hex, '-' first when negative), "valid-from", "valid-to" (PDF dates), "sig-digest",
// "sig-encrypt", "key-alg" (algorithm flags), "key-bits", "sha1" (hex), one line each, then per
// extension "ext KIND OID critical|-" with " ca yes|no pathlen N", " usage N" or " xusage N"
// for basic constraints, key usage and extended key usage:
//   vellum-tool cert CERT
//
// Chain verification through a certificate store of the files of DIR (all trusted), with the
// untrusted certificates and CRLs given (DER or PEM), those of the document security store of a
// PDF file and CRLs the store serves for URIs:
// "depth N status S SUBJECT" from the leaf up, then "chain-status S", "ltv yes|no", "crls N":
//   vellum-tool verify-cert CERT --trust DIR [--untrusted FILE]... [--crl FILE]... [--crl-uri URI=FILE]...
//       [--at YYYYMMDDHHMMSSZ] [--purpose sign|tsa|any] [--revocation] [--dss PDF] [--password PW]
//
// The document security store: "certs N crls N ocsps N", then "vri KEY certs N crls N ocsps N"
// per VRI entry; a store that does not read exits 1 with the engine's status:
//   vellum-tool dss FILE [--password PW]
//
// A time-stamp request over the file's data, written to OUT as DER; prints "nonce HEX":
//   vellum-tool ts-request DATA OUT [--alg sha1|sha256|sha384|sha512]
//
// A time-stamp token (DER token or whole response) checked against the data or a digest with
// the certificate store of DIR and the document security store of PDF, at the time (now when
// none): "status S", "time DATE", "accuracy-us N", "tsa NAME", "imprint-alg F", "sign-alg D E",
// "tsa-cert-status S", exit 0 whatever the status; a token that does not load exits 1:
//   vellum-tool ts-verify TOKEN (--data FILE | --imprint HEX) --trust DIR [--dss PDF] [--password PW]
//       [--at YYYYMMDDHHMMSSZ] [--crl-uri URI=FILE]...
//
// Every signature of a file verified with the certificate store of DIR: "signatures N status
// unsigned|not-verified|valid|invalid", then oldest revision first "sig I TYPE SUBFILTER size
// SIGNED ranges A B C D status S value V md M field NAME signer SUBJECT" and per result of its
// modification check "md I CODE permitted|not-permitted PAGE NAME"; exit 0 whenever
// verification ran:
//   vellum-tool sigs FILE --trust DIR [--crl-uri URI=FILE]... [--password PW]

#include "AnyObjectReader.h"
#include "TestBufferFile.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestDocumentSave.h"
#include "TestPdfBuilder.h"
#include "TestPrivateKey.h"
#include "TestCertificateStore.h"
#include "TestResourceManager.h"
#include "TestTimeStampServer.h"

#include <android/log.h>
#include <android_host/log_capture.h>

#include "annotations/PdfAction.h"
#include "annotations/PdfAnnotation.h"
#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfActionTypes.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "annotations/PdfContentPath.h"
#include "annotations/PdfDestination.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfFileAttachmentAnnotation.h"
#include "annotations/PdfFreeTextAnnotation.h"
#include "annotations/PdfInkAnnotation.h"
#include "annotations/PdfLinkAnnotation.h"
#include "annotations/PdfFormFieldContainer.h"
#include "annotations/PdfJSEngine.h"
#include "annotations/PdfJSEventQueue.h"
#include "annotations/PdfMarkupAnnotation.h"
#include "annotations/PdfOutline.h"
#include "annotations/PdfPopupAnnotation.h"
#include "annotations/PdfShapeAnnotation.h"
#include "annotations/PdfSignatureFormField.h"
#include "annotations/PdfSoundAnnotation.h"
#include "annotations/PdfStampAnnotation.h"
#include "annotations/PdfTextAnnotation.h"
#include "annotations/PdfTextFormField.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfTextMarkupAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfUpdate.h"
#include "filters/PdfJBIG2Filter.h"
#include "filters/PdfSecurityHandler.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "jbig2/Decoder.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfColorSpaceCache.h"
#include "graphics/PdfFunction.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectImage.h"
#include "fonts/PdfCMap.h"
#include "fonts/PdfCMapStream.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfEmbeddedFont.h"
#include "fonts/PdfFont.h"
#include "fonts/PdfLayoutAnalysis.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"
#include "fonts/PdfType0Font.h"
#include "signatures/PdfByteRangeDigest.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "core/PdfCatalog.h"
#include "signatures/PdfModificationDetector.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureReference.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfSigningInfo.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <png.h>
#include <unicode/unistr.h>

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A large budget: the tool reads whatever a phone would, and more.
const uint32_t kMemoryBudget = 1u << 30;

// Reports an engine status with its number and name on standard error, so standard output holds
// nothing but results. It returns the exit code 1, which lets callers write "return Fail(status)".
int Fail(int status)
{
    fprintf(stderr, "error %d %s\n", status, PdfStatusName(status));
    return 1;
}

// "vellum-tool: STEP: STATUS", or with what failed: "vellum-tool: STEP: DETAIL: STATUS".
int EditFail(const char* pStep, int status, const std::string& detail = std::string())
{
    if (detail.empty())
        fprintf(stderr, "vellum-tool: %s: %s\n", pStep, PdfStatusName(status));
    else
        fprintf(stderr, "vellum-tool: %s: %s: %s\n", pStep, detail.c_str(), PdfStatusName(status));
    return 1;
}

// Returns 2, so a script or a test can tell a command line that does not parse from a document or
// step that failed, which gives 1.
int Usage()
{
    fprintf(stderr,
            "usage: vellum-tool info FILE [--password PW]\n"
            "       vellum-tool object FILE NUM [GEN] [--password PW]\n"
            "       vellum-tool stream FILE NUM [GEN] [--password PW] [--raw]\n"
            "       vellum-tool load-all FILE [--password PW]\n"
            "       vellum-tool pages FILE [--password PW]\n"
            "       vellum-tool fonts FILE [--password PW]\n"
            "       vellum-tool set FILE OUT NUM GEN OBJECT-TEXT [--full] [--password PW]\n"
            "       vellum-tool save FILE OUT [--full] [--password PW]\n"
            "       vellum-tool encrypt FILE OUT --user U --owner O --method aes128|aes256 [--password PW]\n"
            "       vellum-tool pages-remove FILE OUT FIRST COUNT [--password PW]\n"
            "       vellum-tool pages-insert FILE OUT INDEX [--password PW]\n"
            "       vellum-tool jbig2 IN OUT.pbm [--globals G] [--page N] [--segments]\n"
            "       vellum-tool color FILE PAGE NAME C1 [C2 ...] [--password PW]\n"
            "       vellum-tool function FILE NUM GEN X1 [X2 ...] [--password PW]\n"
            "       vellum-tool cmap FILE NUM [GEN] [--unicode] [--password PW]\n"
            "       vellum-tool system-cmap NAME [--unicode]\n"
            "       vellum-tool revisions FILE [--password PW]\n"
            "       vellum-tool mdcheck FILE END [--docmdp 1|2|3 | --fieldmdp all|include:A,B|exclude:A,B | --ur]"
            " [--password PW]\n"
            "       vellum-tool subset FONT OUT CODEPOINT... [--name NAME]\n"
            "       vellum-tool add-text FILE OUT PAGE FONT TEXT [--name NAME] [--size PT] [--at X Y] [--password PW]\n"
            "       vellum-tool stroke FILE OUT PAGE --path X,Y X,Y... [--path ...] [--width W] [--color RRGGBB]\n"
            "           [--opacity A] [--matrix a,b,c,d,e,f] [--password PW]\n"
            "       vellum-tool vtext FILE OUT PAGE X1 Y1 X2 Y2 TEXT --da DA [--align 0|1|2] [--comb W] [--font NAME]\n"
            "           [--weight N] [--candidates FONT[:FONT...]] [--password PW]\n"
            "       vellum-tool digest FILE sha1|sha256|sha384|sha512|ripemd160|md5 OFFSET LENGTH [OFFSET LENGTH]...\n"
            "       vellum-tool cert CERT\n"
            "       vellum-tool verify-cert CERT --trust DIR [--untrusted FILE]... [--crl FILE]... [--crl-uri URI=FILE]...\n"
            "           [--at YYYYMMDDHHMMSSZ] [--purpose sign|tsa|any] [--revocation] [--dss PDF] [--password PW]\n"
            "       vellum-tool dss FILE [--password PW]\n"
            "       vellum-tool ts-request DATA OUT [--alg sha1|sha256|sha384|sha512]\n"
            "       vellum-tool ts-verify TOKEN (--data FILE | --imprint HEX) --trust DIR [--dss PDF] [--password PW]\n"
            "           [--at YYYYMMDDHHMMSSZ] [--crl-uri URI=FILE]...\n"
            "       vellum-tool sigs FILE --trust DIR [--crl-uri URI=FILE]... [--password PW]\n"
            "       vellum-tool sign FILE OUT (FIELD | --new PAGE) (--p12 P12 [--p12-pass PW] | --key KEY.pem\n"
            "                        --cert CERT.pem [--chain CA.pem]...) --trust DIR [--crl-uri URI=FILE]...\n"
            "                        [--type approval|certify|timestamp] [--mdp 1|2|3]\n"
            "                        [--lock all|include:A,B|exclude:A,B] [--digest sha1|sha256|sha384|sha512]\n"
            "                        [--reason T] [--name T] [--location T] [--contact T] [--tsa-config CNF]\n"
            "                        [--rev-info] [--password PW]\n"
            "       vellum-tool annots FILE PAGE [--password PW]\n"
            "       vellum-tool annot-set FILE OUT PAGE INDEX [--rect X1 Y1 X2 Y2] [--color RRGGBB] [--contents TEXT]\n"
            "           [--border W] [--flag NAME=0|1]... [--password PW]\n"
            "       vellum-tool annot-add FILE OUT PAGE TYPE X1 Y1 X2 Y2 [--color RRGGBB] [--interior RRGGBB]\n"
            "           [--opacity N] [--width W] [--dash A,B,..] [--ends A,B] [--stroke X,Y;X,Y;..]...\n"
            "           [--quad X1,Y1,..,X4,Y4]... [--icon NAME] [--stamp-name T] [--sound NUM,GEN]\n"
            "           [--attach PATH [--mime TYPE]] [--font NAME] [--size N] [--font-color RRGGBB]\n"
            "           [--callout X,Y,X,Y[,X,Y]] [--title T] [--contents T] [--password PW]\n"
            "       vellum-tool annot-at FILE PAGE X Y [--tolerance T] [--password PW]\n"
            "       vellum-tool flatten FILE OUT PAGE [--only NUM...|--except NUM...] [--password PW]\n"
            "       vellum-tool fields FILE [--password PW]\n"
            "       vellum-tool doc-scripts FILE [--password PW]\n"
            "       vellum-tool field-set FILE OUT NAME VALUE [--full] [--password PW]\n"
            "       vellum-tool render FILE PAGE OUT [--dpi R] [--no-annots] [--password PW]\n"
            "       vellum-tool image FILE NUM OUT [GEN] [--password PW]\n"
            "       vellum-tool export FILE OUT PAGE [--dpi R] [--scale K] [--budget BYTES]\n"
            "       vellum-tool text FILE [PAGE] [--lines] [--password PW]\n"
            "       vellum-tool chars FILE PAGE [--password PW]\n"
            "       vellum-tool search FILE PAGE WORD [--password PW]\n"
            "       vellum-tool hit FILE PAGE X Y [--password PW]\n"
            "       vellum-tool blocks FILE PAGE [--password PW]\n");
    return 2;
}

// What the plain reading commands take. The number is an object number, or for annots a page from
// 0. As 0 is a valid value there, bHasNumber records whether one was given at all. The generation
// stays 0 unless it is named.
struct SArguments {
    std::string command;
    std::string path;
    int nNumber = 0;
    int nGeneration = 0;
    bool bHasNumber = false;
    bool bRaw = false;
    const char* password = nullptr;
    std::string name;
};

// The whole text must be one decimal number from 0 to 2147483647: "12x" leaves an "x" behind and
// fails, and so do an empty text and "-1". The target is written on success only, so a default
// stored there survives a failed attempt.
bool ParseNumber(const char* text, int* pValue)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 0x7FFFFFFF)
        return false;
    *pValue = static_cast<int>(value);
    return true;
}

// Reads FILE, then options and positional arguments in any order. The chain of branches is tried
// from top to bottom and an argument that fits none of them makes the whole line invalid.
bool ParseArguments(int argc, char** argv, SArguments* pArgs)
{
    if (argc < 3)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    int nPositional = 0;
    for (int i = 3; i < argc; ++i) {
        // Without a value behind it the option does not match here and is tried as a positional
        // argument by the branches below.
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
            pArgs->password = argv[++i];
        } else if (strcmp(argv[i], "--raw") == 0 && pArgs->command == "stream") {
            pArgs->bRaw = true;
        } else if (nPositional == 0 && pArgs->command == "dest") {
            // This branch stands before the one for numbers, so a destination called "12" is kept
            // as a name and not taken for an object number.
            pArgs->name = argv[i];
            ++nPositional;
        } else if (nPositional == 0 && ParseNumber(argv[i], &pArgs->nNumber)) {
            pArgs->bHasNumber = true;
            ++nPositional;
        } else if (nPositional == 1 && ParseNumber(argv[i], &pArgs->nGeneration)) {
            ++nPositional;
        } else {
            return false;
        }
    }
    // These commands cannot run without a number, and the others that use this parser must not
    // have one.
    bool bNeedsNumber = pArgs->command == "object" || pArgs->command == "stream" || pArgs->command == "action" ||
                        pArgs->command == "annots";
    if ((pArgs->command == "dest" || pArgs->command == "annots") && nPositional > 1)
        return false;
    if (pArgs->command == "dest" && nPositional != 1)
        return false;
    // The comparison refuses both mistakes at once: "object FILE" lacks its number, and "info FILE
    // 3" has one too many.
    return bNeedsNumber == pArgs->bHasNumber;
}

// Opens the document, with the password when it needs one.
int OpenWithPassword(CPdfDocument& document, CPdfFile* pFile, const char* password)
{
    // The password is used only when the file opened and the document still asks for one; given
    // for any other file it is ignored. A document that asks and gets none ends with the
    // access-denied status.
    int status = document.Open(pFile, 0);
    if (status == PDF_OK && document.RequiresPassword())
        status = password ? document.SetPassword(password) : PDF_ERR_ACCESS_DENIED;
    return status;
}

// The totals of one walk through the cross-reference table. nFirstError stays 0 as long as no
// object has failed, and the two numbers below it mean something only once it is set.
struct SCounts {
    unsigned nObjects = 0;
    unsigned nLoaded = 0;
    unsigned nStreams = 0;
    uint64_t nBytes = 0;
    int nFirstError = 0;
    // The object that gave the first error.
    int nErrorNumber = 0;
    int nErrorGeneration = 0;
};

// Loads every object in use; with bStreams every stream's data is decoded too.
SCounts LoadAll(CPdfDocument& document, bool bStreams)
{
    SCounts counts;
    // Two readers are kept for the whole walk. The first takes in stream data as well and is used
    // for load-all; the second reads just the object itself, which is enough for info.
    CAnyObjectReader object(&document);
    CPdfIndirectObject plain(&document);
    const CPdfXRefTable& table = document.GetXRefTable();
    // A failed object does not end the walk. nObjects counts each entry and nLoaded the good ones,
    // so their difference is the number of failures.
    for (const CPdfXRefTable::Node* node = table.First(); node; node = CPdfXRefTable::Next(node)) {
        ++counts.nObjects;
        int nNumber = static_cast<int>(CPdfXRefTable::Number(node));
        int nGeneration = static_cast<int>(CPdfXRefTable::Generation(node));
        int status = bStreams ? document.LoadObject(nNumber, nGeneration, &object)
                              : document.LoadObject(nNumber, nGeneration, &plain);
        if (status == PDF_OK) {
            ++counts.nLoaded;
            if (bStreams && object.IsStream()) {
                ++counts.nStreams;
                counts.nBytes += object.DecodedLength();
            }
        } else if (counts.nFirstError == 0) {
            // Later failures leave this alone, so the report names the first one in table order.
            counts.nFirstError = status;
            counts.nErrorNumber = nNumber;
            counts.nErrorGeneration = nGeneration;
        }
    }
    return counts;
}

// The standard handler's revision and version, which password opened it, and the granted mask.
void PrintSecurity(CPdfDocument& document)
{
    // A document without a security handler, or with one of another kind, prints none of these
    // lines. The cast below depends on this check of the handler type.
    CPdfSecurityHandler* pHandler = document.GetSecurityHandler();
    if (!pHandler || pHandler->GetHandlerType() != CPdfSecurityHandler::kStandard)
        return;
    CPdfStandardSecurityHandler* pStandard = static_cast<CPdfStandardSecurityHandler*>(pHandler);
    static const char* const kStates[] = {"none", "user", "owner"};
    int nState = pStandard->GetAuthenticationState();
    printf("security: standard R%d V%d\n", pStandard->GetR(), pStandard->GetV());
    printf("authenticated: %s\n", nState >= 0 && nState <= 2 ? kStates[nState] : "none");
    printf("permissions: 0x%llx\n", (unsigned long long)document.GetPermissions());
}

// Loads the objects and prints what is known, then settles the exit code. A failing page count
// does not cut the output short: the pages line then shows the status name and the command ends
// with 1.
int RunInfo(CPdfDocument& document)
{
    SCounts counts = LoadAll(document, false);
    unsigned nVersion = document.GetVersion().GetValue();
    // The version is one number with the minor part in the last two digits: 107 prints as 1.7 and
    // 200 as 2.0.
    printf("version: %u.%u\n", nVersion / 100, nVersion % 100);
    printf("objects: %u\n", counts.nObjects);
    printf("loaded: %u\n", counts.nLoaded);
    printf("encrypted: %s\n", document.GetEncryptDictionary() ? "yes" : "no");
    printf("repaired: %s\n", document.IsRepaired() ? "yes" : "no");
    int status = document.InitPageCount();
    if (status == PDF_OK)
        printf("pages: %d\n", document.GetPageCount());
    else
        printf("pages: %s\n", PdfStatusName(status));
    PrintSecurity(document);
    return status == PDF_OK ? 0 : Fail(status);
}

// A PDF rectangle may name any two opposite corners. Taking minimum and maximum prints the lower
// left one first: 10 20 0 0 comes out as 0 0 10 20. The leading space joins the box to the line
// begun before it.
void PrintBox(const char* label, float x1, float y1, float x2, float y2)
{
    printf(" %s %g %g %g %g", label, static_cast<double>(fminf(x1, x2)), static_cast<double>(fminf(y1, y2)),
           static_cast<double>(fmaxf(x1, x2)), static_cast<double>(fmaxf(y1, y2)));
}

// One line per page with its inherited boxes and rotation.
int RunPages(CPdfDocument& document)
{
    // The page count has to be set up before GetPageCount is read and before pages are opened by
    // index.
    int status = document.InitPageCount();
    if (status != PDF_OK)
        return Fail(status);
    for (int i = 0; i < document.GetPageCount(); ++i) {
        // Pages are reference counted: they are made with new and given back with Release, on the
        // failing path as well as at the end of the turn.
        CPdfPage* page = new CPdfPage();
        status = page->Open(&document, i);
        if (status != PDF_OK) {
            page->Release();
            return Fail(status);
        }
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        page->GetMediaBox(&x1, &y1, &x2, &y2);
        // Pages are opened by an index from 0 and printed from 1.
        printf("%d", i + 1);
        PrintBox("mediabox", x1, y1, x2, y2);
        const CPdfRect& crop = page->GetLoadedCropBox();
        PrintBox("cropbox", crop.x1, crop.y1, crop.x2, crop.y2);
        printf(" rotate %d\n", page->GetRotation());
        page->Release();
    }
    return 0;
}

// The name pdffonts gives a font's type, from its dictionary alone.
std::string FontTypeName(CPdfDocument& document, CPdfDictionary* pFont)
{
    // Each lookup gets a resolver of its own. It receives the object when the value is a
    // reference, and the pointer handed back then leads into it, so a resolver has to stay alive
    // while its result is in use.
    CPdfIndirectObject resolver(&document);
    const char* subtype = "";
    pFont->GetName("Subtype", &subtype, &resolver);
    std::string name = subtype;
    CPdfIndirectObject descendantResolver(&document), arrayResolver(&document);
    // The dictionary that has the font descriptor: the font itself, or for a composite font its
    // descendant.
    CPdfDictionary* pDescribed = pFont;
    // A composite font is named after its first descendant, whose subtype and descriptor are used
    // from here on. If the descendant cannot be read the name stays "Type0", which matches none of
    // the cases below and ends as "unknown".
    if (name == "Type0") {
        CPdfArray* pDescendants = nullptr;
        CPdfDictionary* pDescendant = nullptr;
        if (pFont->GetArray("DescendantFonts", &pDescendants, &arrayResolver) == PDF_OK &&
            pDescendants->GetDictionary(0, &pDescendant, &descendantResolver) == PDF_OK) {
            CPdfIndirectObject subtypeResolver(&document);
            const char* descendantType = "";
            pDescendant->GetName("Subtype", &descendantType, &subtypeResolver);
            name = descendantType;
            pDescribed = pDescendant;
        }
    }
    CPdfIndirectObject descriptorResolver(&document), fileResolver(&document), fileSubtypeResolver(&document);
    CPdfDictionary* pDescriptor = nullptr;
    CPdfDictionary* pFile3 = nullptr;
    const char* fileSubtype = "";
    if (pDescribed->GetDictionary("FontDescriptor", &pDescriptor, &descriptorResolver) == PDF_OK &&
        pDescriptor->GetDictionary("FontFile3", &pFile3, &fileResolver) == PDF_OK)
        pFile3->GetName("Subtype", &fileSubtype, &fileSubtypeResolver);
    // /FontFile3 holds either a whole OpenType file, marked by its subtype, or a bare compact
    // font. A /Type1 font with a /FontFile3 of subtype /Type1C is thus "Type 1C", with /OpenType
    // it is "Type 1C (OT)", and without that entry plain "Type 1".
    bool bOpenType = strcmp(fileSubtype, "OpenType") == 0;
    bool bCompact = pFile3 && !bOpenType;
    if (name == "Type1" || name == "MMType1")
        return bOpenType ? "Type 1C (OT)" : bCompact ? "Type 1C" : "Type 1";
    if (name == "TrueType")
        return bOpenType ? "TrueType (OT)" : "TrueType";
    if (name == "Type3")
        return "Type 3";
    if (name == "CIDFontType0")
        return bOpenType ? "CID Type 0C (OT)" : bCompact ? "CID Type 0C" : "CID Type 0";
    if (name == "CIDFontType2")
        return bOpenType ? "CID TrueType (OT)" : "CID TrueType";
    return "unknown";
}

// Whether a font draws with its embedded program.
bool DrawsEmbedded(CPdfFont* pFont)
{
    // The font type decides which class the cast may name. A composite font has no program of its
    // own, so its descendant is asked.
    switch (pFont->GetFontType()) {
    case PDF_FONT_SIMPLE:
    case PDF_FONT_CID:
        return static_cast<CPdfFreeTypeFont*>(pFont)->IsEmbedded();
    case PDF_FONT_TYPE0:
        return static_cast<CPdfType0Font*>(pFont)->GetDescendant()->IsEmbedded();
    case PDF_FONT_TYPE3:
        // Its glyph procedures are its program.
        return true;
    default:
        return false;
    }
}

// The forms of a resource dictionary already listed, so that a form drawing itself ends.
struct SFontWalk {
    // Made anew for each page, so a form that several pages share is listed under each of them.
    // The page number is the printed one, from 1, and the forms are remembered by object number.
    CPdfDocument* pDocument;
    int nPage;
    std::vector<int> forms;
};

// Prints the fonts of one resource dictionary and then goes into the form XObjects it names. Two
// things end the recursion: a form already in the walk is not entered again, and nDepth stops a
// long chain of different forms.
void PrintResourceFonts(SFontWalk& walk, CPdfDictionary* pResources, int nDepth)
{
    CPdfDocument& document = *walk.pDocument;
    CPdfIndirectObject fontsResolver(&document);
    CPdfDictionary* pFonts = nullptr;
    if (pResources->GetDictionary("Font", &pFonts, &fontsResolver) == PDF_OK) {
        for (CPdfDictionary::Entry* pEntry = pFonts->First(); pEntry; pEntry = CPdfDictionary::Next(pEntry)) {
            const char* key = pEntry->key;
            CPdfIndirectObject fontResolver(&document);
            CPdfDictionary* pFontDict = nullptr;
            std::string type, baseFont;
            bool bEmbedded = false;
            int nNumber = 0, nGeneration = 0;
            bool bUnicode = false;
            // One status covers reading the dictionary and making a font from it. If either fails,
            // the type column shows "error:" and the status name, and the row is still printed
            // with what was found before.
            int status = pFonts->GetDictionary(key, &pFontDict, &fontResolver);
            if (status == PDF_OK) {
                CPdfIndirectObject nameResolver(&document);
                const char* name = nullptr;
                if (pFontDict->GetName("BaseFont", &name, &nameResolver) == PDF_OK)
                    baseFont = name;
                // A stream is always an indirect object in a PDF file, so it is enough to ask
                // whether the entry is a reference.
                bUnicode = pFontDict->GetReference("ToUnicode", &nNumber, &nGeneration) == PDF_OK;
                CPdfFont* pFont = nullptr;
                status = CreateFontFromDictionary(&document, pResources, pFontDict, &pFont);
                if (status == PDF_OK) {
                    type = FontTypeName(document, pFontDict);
                    bEmbedded = DrawsEmbedded(pFont);
                    // The type name and the embedded flag have been taken by now, so the font is
                    // not needed for the row.
                    pFont->Release();
                }
            }
            if (status != PDF_OK)
                type = std::string("error:") + PdfStatusName(status);
            printf("%d\t%s\t%s\t%s\t%s\t%s\n", walk.nPage, key, type.c_str(), baseFont.c_str(),
                   bEmbedded ? "yes" : "no", bUnicode ? "yes" : "no");
        }
    }
    // The page's own resources are level 0. Fonts are still printed at level 16, but its forms are
    // not entered.
    if (nDepth >= 16)
        return;
    CPdfIndirectObject xobjectsResolver(&document);
    CPdfDictionary* pXObjects = nullptr;
    if (pResources->GetDictionary("XObject", &pXObjects, &xobjectsResolver) != PDF_OK)
        return;
    for (CPdfDictionary::Entry* pEntry = pXObjects->First(); pEntry; pEntry = CPdfDictionary::Next(pEntry)) {
        int nNumber = 0, nGeneration = 0;
        // Forms are told apart by object number, so an XObject that is not a reference is passed
        // over.
        if (pXObjects->GetReference(pEntry->key, &nNumber, &nGeneration) != PDF_OK ||
            std::find(walk.forms.begin(), walk.forms.end(), nNumber) != walk.forms.end())
            continue;
        // Recorded before it is loaded: a form whose resources name the form itself then ends
        // here, and one that does not load is not tried again.
        walk.forms.push_back(nNumber);
        CPdfIndirectObject form(&document);
        if (document.LoadObject(nNumber, nGeneration, &form) != PDF_OK || !form.GetObject() ||
            form.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
            continue;
        CPdfDictionary* pForm = static_cast<CPdfDictionary*>(form.GetObject());
        CPdfIndirectObject subtypeResolver(&document), resourcesResolver(&document);
        const char* subtype = nullptr;
        CPdfDictionary* pFormResources = nullptr;
        // Images are XObjects too and are left out here. A form without resources of its own adds
        // nothing to the list.
        if (pForm->GetName("Subtype", &subtype, &subtypeResolver) == PDF_OK && strcmp(subtype, "Form") == 0 &&
            pForm->GetDictionary("Resources", &pFormResources, &resourcesResolver) == PDF_OK)
            PrintResourceFonts(walk, pFormResources, nDepth + 1);
    }
}

// Walks the pages in order with a new record of visited forms for each. Page and resources are
// released on every turn before the status is looked at, so the early return leaks neither.
int RunFonts(CPdfDocument& document)
{
    int status = document.InitPageCount();
    if (status != PDF_OK)
        return Fail(status);
    for (int i = 0; i < document.GetPageCount(); ++i) {
        CPdfPage* page = new CPdfPage();
        CPdfDictionary* pResources = nullptr;
        status = page->Open(&document, i);
        if (status == PDF_OK)
            status = page->GetResources(&pResources);
        if (status == PDF_OK && pResources) {
            SFontWalk walk{&document, i + 1, {}};
            PrintResourceFonts(walk, pResources, 0);
        }
        if (pResources)
            pResources->Release();
        page->Release();
        // Not found is no failure here: a page without resources prints nothing and the walk goes
        // on. Any other status ends it, with the rows of the earlier pages already printed.
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            return Fail(status);
    }
    return 0;
}

// Prints the totals first and judges afterwards, so they are there for a damaged file as well.
// "objects" is the number that loaded, not the number of table entries.
int RunLoadAll(CPdfDocument& document)
{
    SCounts counts = LoadAll(document, true);
    printf("objects: %u\n", counts.nLoaded);
    printf("streams: %u\n", counts.nStreams);
    printf("bytes: %llu\n", static_cast<unsigned long long>(counts.nBytes));
    if (!counts.nFirstError)
        return 0;
    return EditFail("load-all", counts.nFirstError,
                    std::to_string(counts.nErrorNumber) + " " + std::to_string(counts.nErrorGeneration));
}

int RunObject(CPdfDocument& document, const SArguments& args)
{
    // The object is read completely, a stream with its data, before the first line is printed; a
    // failure therefore leaves standard output empty.
    CAnyObjectReader object(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    if (status != PDF_OK)
        return Fail(status);
    printf("%s\n", PdfSyntaxText(object.GetObject()).c_str());
    if (object.IsStream())
        printf("decoded length: %llu\n", static_cast<unsigned long long>(object.DecodedLength()));
    return 0;
}

int RunStream(CPdfDocument& document, const SArguments& args)
{
    // The data is written only once it is known to be a stream that loads whole.
    CAnyObjectReader probe(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &probe);
    if (status != PDF_OK)
        return Fail(status);
    if (!probe.IsStream())
        return Fail(PDF_ERR_WRONG_TYPE);
    // The second load writes the data to standard output while it reads. With the raw setting the
    // bytes go out as stored. The probe above has run by then, so a wrong object type or a broken
    // filter has been reported before the first byte.
    CAnyObjectReader object(&document, CAnyObjectReader::kCount, stdout);
    object.SetRawData(args.bRaw);
    status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    // Flushed before the status is judged, so what was written is out even when this load fails.
    fflush(stdout);
    return status == PDF_OK ? 0 : Fail(status);
}

// ---- graphics resources ----

struct SGraphicsArguments {
    // Holds the line as text. ParseGraphicsArguments checks the numbers and the two commands
    // convert them again when they use them.
    std::string command;
    std::string path;
    // color: PAGE NAME C1 ...; function: NUM GEN X1 ...
    std::vector<std::string> positional;
    const char* password = nullptr;
};

bool IsGraphicsCommand(const std::string& command)
{
    return command == "color" || command == "function";
}

// Unlike ParseNumber this writes the target even when it fails, so a caller has to give up on
// false. It takes all that strtof takes: signs, "1e3", and also "inf" and "nan", which callers
// refuse where that matters.
bool ParseReal(const char* text, float* pValue)
{
    char* end = nullptr;
    *pValue = strtof(text, &end);
    return *text && !*end;
}

// Checks the form of the line so that the Run functions can convert without asking again. Unknown
// options are not recognised as such: they land among the positional arguments and fail where a
// number is expected.
bool ParseGraphicsArguments(int argc, char** argv, SGraphicsArguments* pArgs)
{
    if (argc < 3)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            pArgs->password = argv[++i];
        else
            pArgs->positional.push_back(argv[i]);
    }
    // Two leading arguments, then at least one number.
    if (pArgs->positional.size() < 3)
        return false;
    int nValue = 0;
    if (!ParseNumber(pArgs->positional[0].c_str(), &nValue))
        return false;
    // The second argument is a generation for function but the name of a colour space for color,
    // so it is tested for one of them only.
    if (pArgs->command == "function" && !ParseNumber(pArgs->positional[1].c_str(), &nValue))
        return false;
    float fValue = 0;
    for (size_t i = 2; i < pArgs->positional.size(); ++i)
        if (!ParseReal(pArgs->positional[i].c_str(), &fValue))
            return false;
    return true;
}

// The named space as the page's content would get it (through a colour-space cache), set to
// the components.
int RunColor(CPdfDocument& document, const SGraphicsArguments& args)
{
    // This command counts pages from 1, so page 0 is refused before it would become the index -1.
    int nPage = 0;
    ParseNumber(args.positional[0].c_str(), &nPage);
    if (nPage < 1)
        return Fail(PDF_ERR_NOT_FOUND);
    CPdfPage* page = new CPdfPage();
    int status = page->Open(&document, nPage - 1);
    CPdfDictionary* pResources = nullptr;
    if (status == PDF_OK)
        status = page->GetResources(&pResources);
    CPdfColorSpace* pSpace = nullptr;
    if (status == PDF_OK) {
        // The cache lives just for this lookup. The clone it hands out belongs to this function,
        // which uses it after the cache has gone and deletes it at the end.
        CPdfColorSpaceCache cache;
        status = cache.CreateInitialClone(&document, pResources, nullptr, args.positional[1].c_str(), &pSpace);
    }
    // Argument i sets component i - 2: for "color F 1 CS0 0.5 1" the components 0 and 1 become 0.5
    // and 1. The loop stops at the first value the space does not accept, and that status is
    // reported.
    for (size_t i = 2; status == PDF_OK && i < args.positional.size(); ++i)
        status = pSpace->SetComponent(static_cast<int>(i - 2), strtof(args.positional[i].c_str(), nullptr));
    if (status == PDF_OK)
        printf("#%08X\n", static_cast<unsigned>(pSpace->GetARGB()));
    // The pointer is still null when an earlier step failed, and deleting null does nothing. The
    // resources are tested first because Release needs an object.
    delete pSpace;
    if (pResources)
        pResources->Release();
    page->Release();
    return status == PDF_OK ? 0 : Fail(status);
}

// Sets the inputs, evaluates once and prints the outputs. Each step runs only while the status is
// good, so a wrong number of inputs is reported by whichever call refuses it and no output is
// printed.
int RunFunction(CPdfDocument& document, const SGraphicsArguments& args)
{
    int nNumber = 0, nGeneration = 0;
    ParseNumber(args.positional[0].c_str(), &nNumber);
    ParseNumber(args.positional[1].c_str(), &nGeneration);
    CPdfFunction* pFunction = nullptr;
    int status = CPdfFunction::CreateFromReference(&document, nNumber, nGeneration, &pFunction);
    for (size_t i = 2; status == PDF_OK && i < args.positional.size(); ++i)
        status = pFunction->SetInput(static_cast<int>(i - 2), strtof(args.positional[i].c_str(), nullptr));
    if (status == PDF_OK)
        status = pFunction->Evaluate();
    for (int i = 0; status == PDF_OK && i < pFunction->GetOutputCount(); ++i)
        printf("%g\n", static_cast<double>(pFunction->GetOutput(i)));
    delete pFunction;
    return status == PDF_OK ? 0 : Fail(status);
}

int RunGraphics(const SGraphicsArguments& args)
{
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(args.path.c_str(), "rb", &pFile);
    if (status != PDF_OK)
        return Fail(status);
    // The inner block ends the document and its resource manager before the tool gives up its
    // reference to the file they read from. The other runners that open a file follow the same
    // pattern.
    int nExit = 0;
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = OpenWithPassword(document, pFile, args.password);
        if (status != PDF_OK)
            nExit = Fail(status);
        else
            nExit = args.command == "color" ? RunColor(document, args) : RunFunction(document, args);
    }
    pFile->Release();
    return nExit;
}

// ---- edits ----

// A document with signatures refuses a full rewrite (asked for, or needed after a repair),
// which would break them: the save says so.
int RewriteFail(CPdfDocument& document, const char* pStep, int status)
{
    // Access denied can have other causes, such as missing permissions, so the longer message is
    // given only when the document also reports the signed state.
    if (status == PDF_ERR_ACCESS_DENIED && document.GetSignatureState() == 2)
        return EditFail("save", status, "signed document: a full rewrite would break its signatures");
    return EditFail(pStep, status);
}

// Identifiers and random bytes (file keys, salts, initialisation vectors) of a written file
// come from the system's generator, never from a fixed seed.
class CToolResourceManager : public CTestResourceManager {
public:
    // The path is that of the cache file for pending edits, which the base class receives. Callers
    // own the file and have to keep it until the document is gone.
    explicit CToolResourceManager(std::string cachePath) : CTestResourceManager(std::move(cachePath)) {}

    // The identifier is 16 random bytes. The vector is emptied first even on failure, so no old
    // identifier is left in it.
    int GenerateDocId(CPdfDocument*, CPdfByteVector* pId) override
    {
        unsigned char id[16];
        int status = GenerateRandomSequence(id, sizeof(id));
        pId->Clear();
        return status == PDF_OK ? pId->Append(id, sizeof(id)) : status;
    }

    int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) override
    {
        // getrandom may deliver fewer bytes than asked for, so the loop moves on by what came and
        // asks for the rest. A call broken off by a signal is repeated; any other failure, or no
        // bytes at all, ends with an error and a partly filled buffer.
        while (nLength > 0) {
            ssize_t n = getrandom(pBuffer, nLength, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return PDF_ERR_INVALID;
            pBuffer += n;
            nLength -= static_cast<size_t>(n);
        }
        return PDF_OK;
    }
};

// A new empty file made with mkstemp from a template ending in XXXXXX, removed at the end of
// its scope unless it was renamed. It stays private (mkstemp's mode) unless it is to become an
// output, which gets the mode of a file the user creates.
class CTempFile {
public:
    // Private suits files that hold document content for the tool's own use; output is for a file
    // that will take the place of OUT.
    enum Access { kPrivate, kOutput };

    // mkstemp replaces the X characters in m_path by the name it chose, so the member holds the
    // real path afterwards. If no file was made the path is emptied, which tells the destructor
    // that there is nothing to remove.
    CTempFile(std::string pattern, Access access) : m_path(std::move(pattern))
    {
        int fd = mkstemp(&m_path[0]);
        if (fd < 0) {
            m_path.clear();
            return;
        }
        m_bReady = true;
        if (access == kOutput) {
            // The mask can be read only by setting a new one, so it is set to 0 and put back at
            // once. With the common mask 022 the file gets 0666 & ~022 = 0644.
            mode_t mask = umask(0);
            umask(mask);
            m_bReady = fchmod(fd, 0666 & ~mask) == 0;
        }
        // The descriptor is closed because users open the file again by its path. After a failure
        // the path is kept, so the object is not valid but the file is still removed.
        m_bReady = close(fd) == 0 && m_bReady;
    }
    // A copy would remove the same file a second time, perhaps while the first object still uses
    // it.
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    bool IsValid() const { return !m_path.empty() && m_bReady; }
    const std::string& Path() const { return m_path; }
    // Moves the file to its final name; it is then no longer removed.
    bool RenameTo(const std::string& path)
    {
        // Renaming replaces an existing target in one step, but works only within one file system.
        // That is why files that become OUT are created in its directory.
        if (rename(m_path.c_str(), path.c_str()) != 0)
            return false;
        // An empty path is the sign for the destructor to leave the file alone.
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
    bool m_bReady = false;
};

// A TMPDIR that is set but empty counts as not set; otherwise the temporary files would land in
// the root directory.
std::string TempDirectory()
{
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// "out.pdf" gives ".", "/out.pdf" gives "/" and "a/b.pdf" gives "a". The result is never empty, so
// a "/" and a file name can be put behind it.
std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The array of positional arguments has to be as long as the largest value PositionalCount
// returns, now 3. The pointers refer to the command line and stay null when an option is absent.
struct SEditArguments {
    std::string command;
    std::string path;
    std::string out;
    std::string positional[3];
    unsigned nPositional = 0;
    bool bFull = false;
    const char* password = nullptr;
    const char* user = nullptr;
    const char* owner = nullptr;
    const char* method = nullptr;
};

// The commands that share ParseEditArguments and RunEdit. A new one also needs its number of
// arguments in PositionalCount and, unless it only saves, a branch in ApplyEdit.
bool IsEditCommand(const std::string& command)
{
    return command == "set" || command == "save" || command == "encrypt" || command == "pages-remove" ||
           command == "pages-insert" || command == "field-set";
}

// Positional arguments after OUT that each command takes.
unsigned PositionalCount(const std::string& command)
{
    // save and encrypt take no arguments beyond their options and end at 0. The parser demands
    // exactly this number, neither fewer nor more.
    if (command == "set")
        return 3;
    if (command == "pages-remove" || command == "field-set")
        return 2;
    return command == "pages-insert" ? 1 : 0;
}

// Splits the line into options and positional arguments and checks it completely before any file
// is touched, so a bad line cannot leave a half-made OUT.
bool ParseEditArguments(int argc, char** argv, SEditArguments* pArgs)
{
    if (argc < 4)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    pArgs->out = argv[3];
    const bool bSet = pArgs->command == "set";
    const bool bEncrypt = pArgs->command == "encrypt";
    // Options may stand anywhere after OUT; the rest are the command's positional arguments
    // in order (for set: NUM, GEN and the object text as one argument).
    for (int i = 4; i < argc; ++i) {
        // An option that the command does not have falls through to the positional arguments. In
        // "pages-insert FILE OUT --full" the text "--full" takes the place of INDEX and is then
        // refused because it is no number.
        const char* arg = argv[i];
        bool bValue = i + 1 < argc;
        if (strcmp(arg, "--password") == 0 && bValue)
            pArgs->password = argv[++i];
        else if (strcmp(arg, "--full") == 0 && (bSet || pArgs->command == "save" || pArgs->command == "field-set"))
            pArgs->bFull = true;
        else if (strcmp(arg, "--user") == 0 && bEncrypt && bValue)
            pArgs->user = argv[++i];
        else if (strcmp(arg, "--owner") == 0 && bEncrypt && bValue)
            pArgs->owner = argv[++i];
        else if (strcmp(arg, "--method") == 0 && bEncrypt && bValue)
            pArgs->method = argv[++i];
        else if (pArgs->nPositional < PositionalCount(pArgs->command))
            pArgs->positional[pArgs->nPositional++] = arg;
        else
            return false;
    }
    if (pArgs->nPositional != PositionalCount(pArgs->command))
        return false;
    // Encryption has no defaults for passwords or method. An empty password is still possible, as
    // an empty argument is not a null pointer.
    if (bEncrypt && (!pArgs->user || !pArgs->owner || !pArgs->method ||
                     (strcmp(pArgs->method, "aes128") != 0 && strcmp(pArgs->method, "aes256") != 0)))
        return false;
    int nValue = 0;
    // Numbers are tested here, except the object text of set and both arguments of field-set, a
    // name and a value that may be any text.
    for (unsigned i = 0; i < pArgs->nPositional && pArgs->command != "field-set"; ++i)
        if (!(bSet && i == 2) && !ParseNumber(pArgs->positional[i].c_str(), &nValue))
            return false;
    return true;
}

// The parser has already tested this argument, so the result of ParseNumber is not looked at
// again.
int PositionalNumber(const SEditArguments& args, unsigned nIndex)
{
    int nValue = 0;
    ParseNumber(args.positional[nIndex].c_str(), &nValue);
    return nValue;
}

// A changed object from its text in PDF syntax: "NUM GEN obj TEXT endobj" read as an object of
// the document would be, but nothing in it decrypted. A stream keeps its decoded data and is
// written anew, compressed.
int ParseObjectText(uint32_t nNumber, uint32_t nGeneration, const std::string& text, CAnyObjectReader* pObject)
{
    // The text is given the frame of an indirect object: "<< /A 1 >>" for object 5 becomes "5 0
    // obj", the text and "endobj" on lines of their own. The ordinary object parser can then read
    // it from memory.
    std::string framed = std::to_string(nNumber) + " " + std::to_string(nGeneration) + " obj\n" + text + "\nendobj\n";
    CPdfFileMem* pFile = CPdfFileMem::Create();
    if (!pFile)
        return PDF_ERR_NO_MEMORY;
    // The text comes from the command line in the clear. In an encrypted document its strings
    // would otherwise be run through decryption and spoilt.
    pObject->SetNoDecryption(true);
    int status = pFile->Write(framed.data(), framed.size());
    // After writing, the position is at the end of the memory file; parsing has to begin at the
    // start.
    if (status == PDF_OK)
        status = pFile->Seek(0);
    if (status == PDF_OK)
        status = pFile->Parse(pObject);
    // The object that was read must be the one framed above, so its numbers are compared with
    // those asked for.
    if (status == PDF_OK && (pObject->GetObjectNumber() != static_cast<int>(nNumber) ||
                             pObject->GetGeneration() != static_cast<int>(nGeneration)))
        status = PDF_ERR_FORMAT;
    pFile->Release();
    return status;
}

// Anything but a stream is handed over as it is. For a stream the dictionary is copied first,
// because entries are taken out of it and the reader's own object should stay as it was read.
int WriteParsedObject(CPdfUpdate* pUpdate, uint32_t nNumber, uint32_t nGeneration, CAnyObjectReader& object)
{
    if (!object.IsStream())
        return pUpdate->WriteObject(nNumber, nGeneration, object.GetObject(), false);
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfObject* pCopy = nullptr;
    int status = pValue->Clone(&pCopy);
    if (status != PDF_OK)
        return status;
    // The data is decoded: it is written with a filter of the writer's choosing.
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(pCopy);
    const char* const kDropped[] = {"Length", "Filter", "DecodeParms"};
    // These three entries describe the data as it stood in the text. The data is now decoded, so
    // if they were kept a reader would apply the old filters to bytes that no longer need them.
    for (const char* pKey : kDropped)
        if (status == PDF_OK && pDictionary->Find(pKey))
            status = pDictionary->SetValue(pKey, nullptr);
    const std::string& data = object.Data();
    // The true asks for compression, so the filter entries of the written stream come from the
    // update and not from the text.
    if (status == PDF_OK)
        status = pUpdate->WriteStream(nNumber, nGeneration, pDictionary, data.data(), data.size(), true);
    // The clone belongs to this function and is released whether or not the writing worked.
    pCopy->Release();
    return status;
}

// Reads the text first and writes only when it parsed, so a syntax error leaves the update
// untouched. The name of the failing step goes into the message.
int RunSet(CPdfDocument& document, CPdfUpdate* pUpdate, const SEditArguments& args)
{
    uint32_t nNumber = static_cast<uint32_t>(PositionalNumber(args, 0));
    uint32_t nGeneration = static_cast<uint32_t>(PositionalNumber(args, 1));
    // Numbers the engine reads back, and generations a cross-reference entry holds.
    if (nNumber == 0 || nNumber > CPdfXRefTable::kMaxObjectNumber || nGeneration > 65535)
        return EditFail("object number", PDF_ERR_INVALID);
    // This reader keeps the decoded data in memory, since WriteParsedObject needs it after
    // parsing.
    CAnyObjectReader object(&document, CAnyObjectReader::kKeep);
    int status = ParseObjectText(nNumber, nGeneration, args.positional[2], &object);
    if (status != PDF_OK)
        return EditFail("object text", status);
    status = WriteParsedObject(pUpdate, nNumber, nGeneration, object);
    return status == PDF_OK ? 0 : EditFail("set", status);
}

int RunEncrypt(CPdfDocument& document, CPdfUpdate* pUpdate, IPdfResourceManager* pResources,
               const SEditArguments& args)
{
    // The parser has let through just two methods, so what is not aes256 is aes128. The cipher and
    // the key length in bits are chosen together and must match: AESV3 with 256, AESV2 with 128.
    const bool b256 = strcmp(args.method, "aes256") == 0;
    int status = RequestEncryption(&document, pUpdate, pResources, args.user, args.owner, true,
                                   b256 ? PDF_CRYPT_AESV3 : PDF_CRYPT_AESV2, b256 ? 256 : 128);
    return status == PDF_OK ? 0 : EditFail("encrypt", status);
}

// Both commands need the page count set up first. Numbers that do not fit the document are judged
// by the engine, whose status is reported under the name of the command.
int RunPageEdit(CPdfDocument& document, const SEditArguments& args)
{
    int status = document.InitPageCount();
    if (status == PDF_OK && args.command == "pages-remove")
        status = document.RemovePages(PositionalNumber(args, 0), PositionalNumber(args, 1));
    else if (status == PDF_OK)
        status = document.InsertPage(PositionalNumber(args, 0), 0, 0, 612, 792, 1);
    return status == PDF_OK ? 0 : EditFail(args.command.c_str(), status);
}

// ---- fields, field-set ----

CPdfStringBuffer* Utf16Of(const std::string& utf8, CPdfStringBuffer* pText)
{
    // Converts in UTF-16 units, so a character above U+FFFF is appended as its two surrogates. The
    // buffer is emptied first and can be used again for the next text. Null means that appending
    // failed, which lets callers use the result as a condition.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    pText->Empty();
    for (int32_t i = 0; i < text.length(); ++i)
        if (pText->AppendChar(static_cast<unsigned short>(text.charAt(i))) != PDF_OK)
            return nullptr;
    return pText;
}

// Text as UTF-8 with tabs, line feeds and backslashes escaped, so that a line stays a record.
std::string EscapedText(const CPdfStringT<unsigned short>& text)
{
    // A text that cannot be converted prints as "?", so its column is still filled.
    CPdfByteVector utf8;
    if (text.ToUtf8(utf8) != PDF_OK)
        return "?";
    std::string out;
    for (unsigned i = 0; i < utf8.Size(); ++i) {
        char c = static_cast<char>(utf8[i]);
        // The backslash itself is doubled, so an escaped tab can be told from a backslash followed
        // by the letter t in the original text.
        out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    }
    return out;
}

// Renders a field value by its type: "-" for none, a name with its slash, a string as it is, an
// array as "[a|b]" and anything else as "?". The slash keeps the name /Off apart from the string
// "Off".
std::string ValueText(CPdfObject* pValue)
{
    if (!pValue)
        return "-";
    if (pValue->GetType() == PDF_TYPE_NAME) {
        const char* pName = nullptr;
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&pName);
        return std::string("/") + pName;
    }
    CPdfStringBuffer text;
    if (pValue->GetType() == PDF_TYPE_STRING) {
        static_cast<CPdfSimpleObject*>(pValue)->GetText(text);
        return EscapedText(text);
    }
    if (pValue->GetType() != PDF_TYPE_ARRAY)
        return "?";
    CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
    std::string out = "[";
    for (unsigned i = 0; i < pArray->Size(); ++i) {
        text.Empty();
        // Emptied for each element, so one that yields no text cannot show the text of the element
        // before it.
        pArray->GetText(i, text);
        out += (i ? "|" : "") + EscapedText(text);
    }
    return out + "]";
}

// Goes down through the groups of the field tree and prints the terminal fields, in the order of
// the tree. The field container class serves both as the form and as a group, so the function can
// call itself with a field.
void PrintFields(const CPdfFormFieldContainer* pContainer)
{
    static const char* const kTypes[] = {"-", "Btn", "Tx", "Ch", "Sig"};
    for (unsigned i = 0; i < pContainer->GetChildCount(); ++i) {
        CPdfFormField* pField = pContainer->GetChild(i);
        if (!pField->IsTerminal()) {
            PrintFields(pField);
            continue;
        }
        // A terminal field without a full name could not be addressed by field-set and is left
        // out.
        if (pField->GetFullName().Length() == 0)
            continue;
        CPdfObject* pValue = nullptr;
        int status = pField->GetValueObject(&pValue);
        std::string widgets;
        // The widgets are joined as "12 0,15 0", the number and generation of each.
        for (unsigned w = 0; w < pField->GetWidgetCount(); ++w)
            widgets += (w ? "," : "") + std::to_string(pField->GetWidgetId(w).nNumber) + " " +
                       std::to_string(pField->GetWidgetId(w).nGeneration);
        int nType = pField->GetType();
        // A type outside 0 to 4 prints as "-" instead of reading past the table. A value that
        // could not be fetched is "?", as opposed to "-" for a field that has none.
        printf("%s\t%s\t%d\t%s\t%s\n", EscapedText(pField->GetFullName()).c_str(),
               kTypes[nType >= 0 && nType <= 4 ? nType : 0], static_cast<int>(pField->GetFlags()),
               status == PDF_OK ? ValueText(pValue).c_str() : "?", widgets.empty() ? "-" : widgets.c_str());
        // GetValueObject hands over a reference, which is given back once the row is printed.
        if (pValue)
            pValue->Release();
    }
}

// The form is not read when the document opens; LoadForm has to succeed before GetForm is used.
int RunFields(CPdfDocument& document)
{
    int status = document.LoadForm();
    if (status != PDF_OK)
        return EditFail("form", status);
    PrintFields(document.GetForm());
    return 0;
}

// A destination's page (0-based), kind and present values: "page=P KIND left=.." (the page
// label is "page=" in actions, "page " for dest).
std::string DestinationText(CPdfDocument& document, const CPdfDestination& dest, const char* pPageLabel = "page=")
{
    static const char* const kKinds[] = {"empty", "named", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    // A destination names its page either by reference, which the document turns into an index, or
    // directly by number. If neither works the page stays -1.
    int nPage = -1, nNumber = 0, nGeneration = 0;
    if (!dest.GetPageReference(&nNumber, &nGeneration))
        dest.GetPageIndex(&nPage);
    else if (document.GetPageIndex(nNumber, nGeneration, &nPage) != PDF_OK)
        nPage = -1;
    int nKind = dest.GetKind();
    std::string out = pPageLabel + std::to_string(nPage) + " " + kKinds[nKind >= 0 && nKind <= 9 ? nKind : 0];
    const struct {
        int bit;
        const char* name;
        float value;
    } kValues[] = {{PDF_DEST_HAS_LEFT, "left", dest.GetLeft()},    {PDF_DEST_HAS_TOP, "top", dest.GetTop()},
                   {PDF_DEST_HAS_RIGHT, "right", dest.GetRight()}, {PDF_DEST_HAS_BOTTOM, "bottom", dest.GetBottom()},
                   {PDF_DEST_HAS_ZOOM, "zoom", dest.GetZoom()}};
    char number[32];
    for (const auto& v : kValues) {
        // Only values the destination really has are printed. A missing coordinate leaves the view
        // unchanged and must not show up as 0.
        if (dest.GetPresentMask() & v.bit) {
            snprintf(number, sizeof number, "%g", v.value);
            out += std::string(" ") + v.name + "=" + number;
        }
    }
    return out;
}

// The file a file specification names, as UTF-8 when it has a Unicode name.
std::string FileSpecText(const CPdfFileSpecification& file)
{
    CPdfStringBuffer text;
    // The Unicode name ends with a zero unit and is preferred. The other name is a counted run of
    // bytes, passed on without conversion. With neither the result is empty, and callers that need
    // a mark add it themselves.
    const unsigned short* pUnicode = file.GetUnicodeFileName();
    if (pUnicode) {
        for (; *pUnicode; ++pUnicode)
            text.AppendChar(*pUnicode);
        return EscapedText(text);
    }
    unsigned nLength = 0;
    const unsigned char* pName = file.GetFileName(&nLength);
    return pName ? std::string(reinterpret_cast<const char*>(pName), nLength) : "";
}

// "flags=N fields=a,b" of a form action; "fields=-" without /Fields.
std::string FormActionText(const CPdfActionForm* pAction)
{
    // A form action without a field list concerns the whole form, so "fields=-" for no list is
    // kept apart from "fields=" for an empty one.
    std::string out = "flags=" + std::to_string(pAction->GetFlags()) + " fields=";
    const CPdfList<CPdfStringBuffer*>* pNames = pAction->GetFieldNames();
    if (!pNames)
        return out + "-";
    bool bFirst = true;
    for (auto* node = pNames->Head(); node; node = node->next, bFirst = false)
        out += (bFirst ? "" : ",") + EscapedText(*node->value);
    return out;
}

// The type returned by the action decides the class of each cast below. A missing action gives
// "-", so outline rows keep their columns.
std::string ActionText(CPdfDocument& document, const CPdfAction* pAction)
{
    if (!pAction)
        return "-";
    switch (pAction->GetType()) {
    case PDF_ACTION_GOTO: {
        const CPdfDestination& dest = static_cast<const CPdfActionGoTo*>(pAction)->GetDestination();
        const char* pName = nullptr;
        int nLength = 0;
        // A named destination is looked up here, so both kinds of link print the same page text.
        // If the name leads nowhere it is printed with the status, and the listing goes on.
        if (!dest.GetName(&pName, &nLength))
            return "GoTo " + DestinationText(document, dest);
        CPdfDestination named;
        int status = named.LoadNamed(&document, pName, nLength);
        std::string name(pName, static_cast<size_t>(nLength));
        return status == PDF_OK ? "GoTo " + DestinationText(document, named)
                                : "GoTo name=" + name + " unresolved:" + PdfStatusName(status);
    }
    case PDF_ACTION_GOTOR: {
        const CPdfActionGoToRemote* pRemote = static_cast<const CPdfActionGoToRemote*>(pAction);
        return "GoToR file=" + FileSpecText(pRemote->GetFile()) + " dest=" +
               DestinationText(document, pRemote->GetDestination()) +
               " new-window=" + (pRemote->GetNewWindow() ? "1" : "0");
    }
    case PDF_ACTION_URI: {
        const CPdfActionURI* pUri = static_cast<const CPdfActionURI*>(pAction);
        return "URI uri=" + std::string(pUri->GetURI() ? pUri->GetURI() : "", pUri->GetURILength()) +
               " map=" + (pUri->GetIsMap() ? "1" : "0");
    }
    case PDF_ACTION_LAUNCH:
        return "Launch file=" + FileSpecText(static_cast<const CPdfActionLaunch*>(pAction)->GetFile());
    case PDF_ACTION_NAMED: {
        static const char* const kNames[] = {"other", "FirstPage", "PrevPage", "NextPage", "LastPage"};
        int nNamed = static_cast<const CPdfActionNamed*>(pAction)->GetNamedAction();
        return std::string("Named ") + kNames[nNamed >= 0 && nNamed <= 4 ? nNamed : 0];
    }
    case PDF_ACTION_JAVASCRIPT:
        return "JavaScript js=" + EscapedText(static_cast<const CPdfActionJS*>(pAction)->GetScript());
    case PDF_ACTION_SUBMITFORM:
        return "SubmitForm url=" + std::string(static_cast<const CPdfActionSubmitForm*>(pAction)->GetURL().CStr()) +
               " " + FormActionText(static_cast<const CPdfActionForm*>(pAction));
    case PDF_ACTION_RESETFORM:
        return "ResetForm " + FormActionText(static_cast<const CPdfActionForm*>(pAction));
    default:
        return "type=" + std::to_string(pAction->GetType());
    }
}

// The action must not be null, since its followers are asked for after the line is printed. Each
// level adds two spaces, so the followers of an action stand indented under it, in order.
void PrintActionChain(CPdfDocument& document, const CPdfAction* pAction, int nLevel)
{
    printf("%s%s\n", std::string(2 * static_cast<size_t>(nLevel), ' ').c_str(), ActionText(document, pAction).c_str());
    for (unsigned i = 0; i < pAction->GetNextCount(); ++i)
        PrintActionChain(document, pAction->GetNext(i), nLevel + 1);
}

// Every item depth-first: LEVEL STATE FLAGS TITLE ACTION, then the visible rows.
int RunOutline(CPdfDocument& document)
{
    CPdfOutline outline;
    int status = outline.Load(&document);
    // A stack of (item, level), each sibling chain pushed last item first.
    std::vector<std::pair<const CPdfOutlineItem*, int>> work;
    // The stack gives back its last entry first. A chain is therefore appended in order and just
    // that new part is reversed, so its first item is on top.
    auto pushChain = [&work](const CPdfOutlineItem* pFirst, int nLevel) {
        size_t nAt = work.size();
        for (const CPdfOutlineItem* p = pFirst; p; p = p->GetNext())
            work.push_back({p, nLevel});
        std::reverse(work.begin() + static_cast<long>(nAt), work.end());
    };
    pushChain(outline.GetFirst(), 0);
    // The children are pushed after their parent has been taken off, so they come before its next
    // sibling. For A with children B and C followed by D, the stack goes from D, A to D, C, B.
    // Without recursion a deep outline needs no call stack.
    while (!work.empty()) {
        const CPdfOutlineItem* pItem = work.back().first;
        int nLevel = work.back().second;
        work.pop_back();
        static const char* const kFlags[] = {"-", "i", "b", "bi"};
        CPdfStringBuffer title;
        // The title ends with a zero unit; a missing one prints as an empty column.
        for (const unsigned short* p = pItem->GetTitle(); p && *p; ++p)
            title.AppendChar(*p);
        const char* pState = !pItem->GetFirstChild() ? "leaf" : pItem->IsExpanded() ? "open" : "closed";
        // The low two bits of the flags pick the style: 1 is italic, 2 is bold and 3 is both.
        printf("%d\t%s\t%s\t%s\t%s\n", nLevel, pState, kFlags[pItem->GetFlags() & 3], EscapedText(title).c_str(),
               ActionText(document, pItem->GetAction()).c_str());
        pushChain(pItem->GetFirstChild(), nLevel + 1);
    }
    // The number comes from the outline itself and concerns the visible rows, so it can be smaller
    // than the number of lines above when items are closed.
    printf("rows %d\n", outline.GetCount());
    // No outline at all is an empty one.
    return status == PDF_OK || status == PDF_ERR_NOT_FOUND ? 0 : EditFail("outline", status);
}

// The name is passed with its length and needs no terminator. The label "page " is the one
// difference from the text that actions print.
int RunDest(CPdfDocument& document, const std::string& name)
{
    CPdfDestination dest;
    int status = dest.LoadNamed(&document, name.data(), static_cast<int>(name.size()));
    if (status != PDF_OK)
        return EditFail("dest", status);
    printf("%s\n", DestinationText(document, dest, "page ").c_str());
    return 0;
}

int RunAction(CPdfDocument& document, const SArguments& args)
{
    CPdfIndirectObject object(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    // The object is checked before the cast below: the number on the command line may name
    // anything, an empty object included.
    if (status == PDF_OK && (!object.GetObject() || object.GetObject()->GetType() != PDF_TYPE_DICTIONARY))
        status = PDF_ERR_WRONG_TYPE;
    CPdfAction* pAction = nullptr;
    if (status == PDF_OK)
        status = CPdfAction::Create(&document, static_cast<CPdfDictionary*>(object.GetObject()), &pAction);
    if (status != PDF_OK)
        return EditFail("action", status);
    PrintActionChain(document, pAction, 0);
    // Deleting the first action is enough here; its followers are reached through it and are not
    // owned by this function.
    delete pAction;
    return 0;
}

// Takes each script at once, prints it in UTF-8 with a line "--" after it, and answers rc true.
class CPrintingJSEngine : public IPdfJSEngine {
public:
    int Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler) override
    {
        CPdfByteVector bytes;
        script.ToUtf8(bytes);
        fwrite(bytes.Data(), 1, bytes.Size(), stdout);
        // The separator has to stand on a line of its own, so a line feed is put before it unless
        // the script already ended with one. Both formats are fixed texts; the script goes out
        // through fwrite and is never used as a format.
        printf(script.Length() && script[script.Length() - 1] == '\n' ? "--\n" : "\n--\n");
        // The answer is given before Evaluate returns, so the queue that waits for each result can
        // go on to the next script.
        pHandler->OnResult(CPdfStringT<unsigned short>(kTrue, 4));
        return PDF_OK;
    }
    // No script is really run, so each event counts as accepted and brings neither a new value nor
    // a change.
    CPdfStringT<unsigned short> GetEventResultCode() override { return CPdfStringT<unsigned short>(kTrue, 4); }
    CPdfStringT<unsigned short> GetEventValue() override { return CPdfStringT<unsigned short>(); }
    CPdfStringT<unsigned short> GetEventChange() override { return CPdfStringT<unsigned short>(); }
    int OnFieldUpdate(CPdfFormField*) override { return PDF_OK; }

private:
    // There is no terminator, so the length 4 is passed along with it. Being static, the units
    // stay valid after the functions above have returned.
    static constexpr unsigned short kTrue[] = {'t', 'r', 'u', 'e'};
};

// The Doc/Open event scripts that opening the document queues, in order.
int RunDocScripts(CPdfDocument& document)
{
    // The queue refers to the engine, which is declared first and so outlives it.
    CPrintingJSEngine engine;
    CPdfJSEventQueue queue(&document, &engine);
    int status = document.RunDocumentScripts(&queue);
    return status == PDF_OK ? 0 : EditFail("doc-scripts", status);
}

// Text and choice fields take UTF-16, while a button takes the name of its state as bytes. Fields
// of other types, signatures among them, cannot be set this way and give the wrong-type status.
int SetFieldValue(CPdfFormField* pField, const std::string& value)
{
    CPdfStringBuffer text;
    switch (pField->GetType()) {
    case PDF_FIELD_BUTTON:
        return static_cast<CPdfButtonField*>(pField)->SetValue(value.c_str(), true);
    case PDF_FIELD_TEXT:
        return Utf16Of(value, &text) ? static_cast<CPdfTextFormField*>(pField)->SetValue(text) : PDF_ERR_NO_MEMORY;
    case PDF_FIELD_CHOICE:
        return Utf16Of(value, &text) ? static_cast<CPdfChoiceField*>(pField)->SetEditableValue(text)
                                     : PDF_ERR_NO_MEMORY;
    default:
        return PDF_ERR_WRONG_TYPE;
    }
}

// The open pages that hold a widget of a field.
struct SWidgetPages {
    ~SWidgetPages()
    {
        for (CPdfPage* pPage : pages)
            pPage->Release();
    }
    int Open(CPdfDocument& document, CPdfFormField* pField)
    {
        int status = document.InitPageCount();
        for (int i = 0; status == PDF_OK && i < document.GetPageCount(); ++i) {
            CPdfPage* pPage = new CPdfPage();
            // The page goes into the list before it is opened, so the destructor releases it even
            // when opening fails.
            pages.push_back(pPage);
            status = pPage->Open(&document, i);
            bool bHolds = false;
            // One widget on the page is enough; once bHolds is set the lookup is skipped for the
            // others.
            for (unsigned w = 0; status == PDF_OK && w < pField->GetWidgetCount(); ++w)
                bHolds = bHolds || pPage->FindAnnotation(pField->GetWidgetId(w).nNumber, pField->GetWidgetId(w).nGeneration);
            if (status == PDF_OK && !bHolds) {
                // A page without a widget of the field is closed again at once, so after the loop
                // just the pages that matter stay open. It leaves the list before it is released,
                // or the destructor would release it a second time.
                pages.pop_back();
                pPage->Release();
            }
        }
        return status;
    }
    std::vector<CPdfPage*> pages;
};

// Finds the field by its full name, opens its pages, changes the value and then writes from the
// inside out: the field, the widgets of each page and last the form. Each step runs only if the
// one before it succeeded, and the name "field" covers all of them in the message.
int RunFieldSet(CPdfDocument& document, const SEditArguments& args)
{
    int status = document.LoadForm();
    if (status != PDF_OK)
        return EditFail("form", status);
    CPdfForm* pForm = document.GetForm();
    CPdfStringBuffer name;
    if (!Utf16Of(args.positional[0], &name))
        return EditFail("field", PDF_ERR_NO_MEMORY);
    CPdfFormField* pField = pForm->GetFieldByFullName(name);
    if (!pField)
        return EditFail("field", PDF_ERR_NOT_FOUND);
    // The pages with the field's widgets are open before the value changes, so that each
    // widget loads with the old value and then follows the new one.
    SWidgetPages widgetPages;
    status = widgetPages.Open(document, pField);
    if (status == PDF_OK)
        status = SetFieldValue(pField, args.positional[1]);
    if (status == PDF_OK)
        status = pField->Serialize();
    // The widgets are separate annotations with appearances of their own. They have to be written
    // as well, or a viewer would go on showing the old value.
    for (size_t i = 0; i < widgetPages.pages.size() && status == PDF_OK; ++i)
        status = widgetPages.pages[i]->SyncWidgets(true);
    if (status == PDF_OK)
        status = pForm->Serialize();
    return status == PDF_OK ? 0 : EditFail("field", status);
}

int ApplyEdit(CPdfDocument& document, IPdfResourceManager* pResources, const SEditArguments& args)
{
    // The pending update is fetched for each edit, also for those that change the document through
    // its own methods, so a document that allows no update is reported before anything is changed.
    CPdfUpdate* pUpdate = nullptr;
    int status = document.GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return EditFail("update", status);
    // save has no branch of its own: nothing is changed and the file is just written, as an
    // increment or, with --full, anew.
    int nExit = 0;
    if (args.command == "set")
        nExit = RunSet(document, pUpdate, args);
    else if (args.command == "encrypt")
        nExit = RunEncrypt(document, pUpdate, pResources, args);
    else if (args.command == "pages-remove" || args.command == "pages-insert")
        nExit = RunPageEdit(document, args);
    else if (args.command == "field-set")
        nExit = RunFieldSet(document, args);
    // The rewrite is asked for last, once the edit has succeeded. The status is assigned inside
    // the condition and is passed on for the message.
    if (nExit == 0 && args.bFull && (status = RequestFullRewrite(&document, pUpdate, pResources)) != PDF_OK)
        nExit = RewriteFail(document, "full rewrite", status);
    return nExit;
}

// Saves into a new file beside OUT, which replaces OUT only once it is complete.
int SaveTo(CPdfDocument& document, const std::string& out)
{
    // The temporary file stands in the directory of OUT, so that the final rename stays within one
    // file system. On each early return its destructor removes it, and an OUT from before stays as
    // it was.
    CTempFile temp(DirectoryOf(out) + "/.vellum-tool-XXXXXX", CTempFile::kOutput);
    if (!temp.IsValid())
        return EditFail("output", PDF_ERR_WRITE);
    CTestDiskFile* pTarget = nullptr;
    int status = CTestDiskFile::Open(temp.Path().c_str(), "w+b", &pTarget);
    if (status != PDF_OK)
        return EditFail("output", status);
    status = document.Save(pTarget, nullptr, nullptr);
    // Flushed and released before the status is judged: the target must be closed in any case, and
    // a write error that shows up only in the flush has to stop the rename. When both fail the
    // error of the save is reported.
    int nFlush = pTarget->Flush();
    pTarget->Release();
    if (status != PDF_OK)
        return RewriteFail(document, "save", status);
    if (nFlush != PDF_OK)
        return EditFail("flush", nFlush);
    return temp.RenameTo(out) ? 0 : EditFail("output", PDF_ERR_WRITE);
}

// Compares device and inode, so "a.pdf", "./a.pdf" and a link to it count as the same file. An OUT
// that does not exist yet cannot be examined and gives false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Opens FILE with a private cache file for an edit that writes OUT; the exit code.
template <typename F>
int WithEditableDocument(const std::string& path, const std::string& out, const char* password, F apply)
{
    // Refused before anything is opened, since FILE is to stay unchanged and is still being read
    // while OUT is written.
    if (SameFile(path, out))
        return EditFail("OUT is FILE", PDF_ERR_INVALID);
    // The cache file holds the edited objects: nobody else may read it.
    CTempFile cache(TempDirectory() + "/vellum-tool-cache-XXXXXX", CTempFile::kPrivate);
    if (!cache.IsValid())
        return EditFail("cache file", PDF_ERR_WRITE);
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), "rb", &pFile);
    if (status != PDF_OK)
        return EditFail("open", status);
    int nExit = 0;
    {
        // The manager is declared before the document and therefore outlives it. The cache file
        // was made even earlier and is removed last, when nobody uses it any longer.
        CToolResourceManager resources(cache.Path());
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = OpenWithPassword(document, pFile, password);
        // The exit code of the callback is passed through, so it reports its own errors. It runs
        // while the document is open, and what it needs from it must be taken before it returns.
        nExit = status != PDF_OK ? EditFail("open", status) : apply(document, &resources);
    }
    pFile->Release();
    return nExit;
}

// Opens FILE with a private cache file, applies the edit and saves into OUT; the exit code.
template <typename F>
int EditAndSave(const std::string& path, const std::string& out, const char* password, F apply)
{
    // The saving happens inside the callback because the document must still be open for it. An
    // edit that returns another code than 0 has reported its error, and nothing is written.
    return WithEditableDocument(path, out, password, [&](CPdfDocument& document, IPdfResourceManager* pResources) {
        int nExit = apply(document, pResources);
        return nExit == 0 ? SaveTo(document, out) : nExit;
    });
}

int RunEdit(const SEditArguments& args)
{
    return EditAndSave(args.path, args.out, args.password, [&args](CPdfDocument& document, IPdfResourceManager* pResources) {
        return ApplyEdit(document, pResources, args);
    });
}

// ---- cmap, system-cmap ----

// A code in as many hex digits as the codespace range holding it has bytes (else the fewest).
std::string CodeText(const CPdfGenericCMap& cmap, uint32_t nCode)
{
    unsigned nCount = 0;
    const CPdfGenericCMap::SCodespace* pSpaces = cmap.GetCodespaceRanges(&nCount);
    // The fewest bytes that hold the code: 0x41 takes one and 0x3042 takes two. The limit of 4
    // comes first in the condition, since a shift by 32 bits would be undefined.
    unsigned nBytes = 1;
    while (nBytes < 4 && (nCode >> (8 * nBytes)) != 0)
        ++nBytes;
    for (unsigned i = 0; i < nCount; ++i) {
        // A range must be at least as wide as the code needs. With a codespace of two bytes from
        // 0000 to FFFF the code 0x41 is printed as "0041"; with no range that fits it stays "41".
        // The first range that fits is used.
        if (pSpaces[i].nBytes >= nBytes && pSpaces[i].first <= nCode && nCode <= pSpaces[i].last) {
            nBytes = pSpaces[i].nBytes;
            break;
        }
    }
    char text[16];
    snprintf(text, sizeof text, "%0*X", static_cast<int>(2 * nBytes), nCode);
    return text;
}

// Prints in a fixed order so that two maps can be compared line by line: writing mode, codespaces,
// the ranges and last the notdef ranges, which GetRanges gives when its first argument is true.
void PrintCMap(const CPdfGenericCMap& cmap)
{
    printf("wmode %d\n", cmap.GetWMode());
    unsigned nCount = 0;
    const CPdfGenericCMap::SCodespace* pSpaces = cmap.GetCodespaceRanges(&nCount);
    for (unsigned i = 0; i < nCount; ++i)
        printf("codespace %u %0*X %0*X\n", pSpaces[i].nBytes, static_cast<int>(2 * pSpaces[i].nBytes), pSpaces[i].first,
               static_cast<int>(2 * pSpaces[i].nBytes), pSpaces[i].last);
    const CPdfGenericCMap::SRange* pRanges = cmap.GetRanges(false, &nCount);
    for (unsigned i = 0; i < nCount; ++i) {
        const CPdfGenericCMap::SRange& r = pRanges[i];
        std::string codes = CodeText(cmap, r.first) + " " + CodeText(cmap, r.last);
        // A map to character identifiers has plain numbers as values. What follows concerns maps
        // to Unicode, where a value can be one code point or a sequence.
        if (!cmap.IsToUnicode()) {
            printf("cid %s %u\n", codes.c_str(), r.value);
            continue;
        }
        std::string value;
        CPdfCodePointList sequence;
        // The sequence is asked for at the first code of the range. A ligature of two letters
        // prints as "U+0066+U+0069". If the range claims a sequence but none can be had, the value
        // is "none".
        if (r.seq && cmap.GetSequence(r, r.first, &sequence)) {
            for (unsigned k = 0; k < sequence.Size(); ++k) {
                char cp[16];
                snprintf(cp, sizeof cp, "%sU+%04X", k ? "+" : "", sequence[k]);
                value += cp;
            }
        } else if (!r.seq) {
            char cp[16];
            snprintf(cp, sizeof cp, "U+%04X", r.value);
            value = cp;
        } else {
            value = "none";
        }
        printf("unicode %s %s\n", codes.c_str(), value.c_str());
    }
    pRanges = cmap.GetRanges(true, &nCount);
    for (unsigned i = 0; i < nCount; ++i)
        printf("notdef %s %s %u\n", CodeText(cmap, pRanges[i].first).c_str(), CodeText(cmap, pRanges[i].last).c_str(),
               pRanges[i].value);
}

int FinishCMap(const CPdfGenericCMap& cmap, int status)
{
    // Prints before it looks at the status, so a map that broke off in the middle shows what was
    // read up to there.
    PrintCMap(cmap);
    if (status == PDF_OK)
        return 0;
    fprintf(stderr, "vellum-tool: cmap: %s\n", PdfStatusName(status));
    return 1;
}

// Both commands have their own small parser because they differ in what they take: a predefined
// map has a name and no file, and so no password either. "--password" in that case counts as a
// positional argument and leads to the usage text.
int RunCMapCommand(int argc, char** argv)
{
    bool bSystem = strcmp(argv[1], "system-cmap") == 0;
    bool bUnicode = false;
    const char* password = nullptr;
    std::vector<const char*> positional;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--unicode") == 0)
            bUnicode = true;
        else if (!bSystem && strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else
            positional.push_back(argv[i]);
    }
    int nNumber = 0, nGeneration = 0;
    // One name for the predefined map, or FILE, NUM and perhaps GEN. The numbers are converted
    // inside the condition, so a bad one ends in the usage text too.
    if (bSystem ? positional.size() != 1
                : (positional.size() < 2 || positional.size() > 3 || !ParseNumber(positional[1], &nNumber) ||
                   (positional.size() == 3 && !ParseNumber(positional[2], &nGeneration))))
        return Usage();
    CPdfGenericCMap cmap(bUnicode);
    CTestResourceManager resources;
    if (bSystem) {
        // No file is opened here. The document is made just because the manager's function wants
        // one to load the map for.
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        return FinishCMap(cmap, resources.LoadSystemCMap(&document, positional[0], &cmap));
    }
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(positional[0], "rb", &pFile);
    if (status != PDF_OK)
        return Fail(status);
    int nExit = 0;
    {
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = document.Open(pFile, 0);
        if (status == PDF_OK && document.RequiresPassword())
            status = password ? document.SetPassword(password) : PDF_ERR_ACCESS_DENIED;
        if (status != PDF_OK) {
            nExit = Fail(status);
        } else {
            // The stream object passes its data to the map while the object loads, so the status
            // of LoadObject also tells whether the program in it could be read.
            CPdfCMapStream stream(&document, &cmap);
            nExit = FinishCMap(cmap, document.LoadObject(nNumber, nGeneration, &stream));
        }
    }
    pFile->Release();
    return nExit;
}

// A /ByteRange number: any integer a PDF file can hold, negative ones too (the digest refuses them).
bool ParseRangeNumber(const char* text, int* pValue)
{
    // Differs from ParseNumber in letting negative values through, as a damaged /ByteRange may
    // hold them. errno is cleared first, since strtoll reports an overflow only there.
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (!*text || *end || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    *pValue = static_cast<int>(value);
    return true;
}

// An unknown name gives NID_undef, which the caller answers with the usage text.
int DigestNid(const char* name)
{
    const struct {
        const char* name;
        int nNid;
    } kDigests[] = {{"sha1", NID_sha1},     {"sha256", NID_sha256},       {"sha384", NID_sha384},
                    {"sha512", NID_sha512}, {"ripemd160", NID_ripemd160}, {"md5", NID_md5}};
    for (const auto& d : kDigests)
        if (strcmp(d.name, name) == 0)
            return d.nNid;
    return NID_undef;
}

int RunDigest(int argc, char** argv)
{
    int nNid = argc >= 4 ? DigestNid(argv[3]) : NID_undef;
    // FILE and the digest name fill the first four places, so what remains must be pairs, and at
    // least one. With argc = 8 there are four numbers, which make two ranges.
    if (nNid == NID_undef || argc < 6 || (argc - 4) % 2 != 0)
        return Usage();
    std::vector<int> ranges(static_cast<size_t>(argc - 4));
    for (int i = 4; i < argc; ++i)
        if (!ParseRangeNumber(argv[i], &ranges[static_cast<size_t>(i - 4)]))
            return Usage();
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(argv[2], "rb", &pFile);
    if (status != PDF_OK)
        return EditFail("open", status);
    BIO* pBio = nullptr;
    // The ranges are hashed in the order given, as one message. The BIO handed back carries the
    // digest, which is read from it below, and the file can be released in between.
    status = DigestByteRanges(pFile, ranges.data(), static_cast<unsigned>(ranges.size()), nNid, &pBio, nullptr);
    pFile->Release();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nLength = 0;
    if (status == PDF_OK)
        status = ReadBioDigest(pBio, digest, &nLength);
    // Accepts null, so the chain is freed here whether or not it was made.
    BIO_free_all(pBio);
    if (status != PDF_OK)
        return EditFail("digest", status);
    for (unsigned i = 0; i < nLength; ++i)
        printf("%02x", digest[i]);
    printf("\n");
    return 0;
}

// Declared here because LoadCertificateFile uses it; the definition stands with the chain
// verification further down.
std::string ReadDer(const char* path, bool bCrl);

// A certificate file, DER or PEM, into a new engine certificate.
int LoadCertificateFile(const char* path, CPdfCertificateImpl** ppCert)
{
    *ppCert = nullptr;
    // A file that cannot be read gives no bytes, and the load then fails like that of any other
    // data that is no certificate. On success the caller owns the certificate and has to release
    // it; on failure the result stays null.
    std::string bytes = ReadDer(path, false);
    CPdfCertificateImpl* pCert = CreateCertificate();
    if (!pCert)
        return PDF_ERR_NO_MEMORY;
    int status = pCert->Load(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (status != PDF_OK) {
        pCert->Release();
        return status;
    }
    *ppCert = pCert;
    return PDF_OK;
}

void PrintText(const char* label, const CPdfStringBuffer& text)
{
    CPdfByteVector utf8;
    text.ToUtf8(utf8);
    // The bytes have no terminator, so the length is given with the format.
    printf("%s %.*s\n", label, static_cast<int>(utf8.Size()), reinterpret_cast<const char*>(utf8.Data()));
}

// bSigned: a leading '-' byte is the sign of a serial number.
void PrintHex(const char* label, const CPdfByteVector& bytes, bool bSigned)
{
    // A negative serial number comes with a "-" as its first byte, which is printed as a sign: the
    // bytes "-", 01, 0A give "-010a". Without bSigned the same byte would be printed as 2d.
    printf("%s ", label);
    for (unsigned i = 0; i < bytes.Size(); ++i) {
        if (bSigned && i == 0 && bytes[0] == '-')
            printf("-");
        else
            printf("%02x", bytes[i]);
    }
    printf("\n");
}

void PrintDate(const char* label, const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    date.Format(text);
    printf("%s %s\n", label, text.CStr());
}

// All extensions share the first part of the line. Three kinds have details that are appended, and
// for them the type tells which class the cast may name.
void PrintExtension(const CPdfCertificateExtension* pExtension)
{
    printf("ext %d %s %s", pExtension->GetType(), pExtension->GetId().CStr(), pExtension->IsCritical() ? "critical" : "-");
    switch (pExtension->GetType()) {
    case PDF_CERT_EXT_BASIC_CONSTRAINTS: {
        const CPdfCertBasicConstraints* p = static_cast<const CPdfCertBasicConstraints*>(pExtension);
        printf(" ca %s pathlen %d", p->IsCA() ? "yes" : "no", p->GetPathLen());
        break;
    }
    case PDF_CERT_EXT_KEY_USAGE:
        printf(" usage %d", static_cast<const CPdfCertKeyUsage*>(pExtension)->GetKeyUsages());
        break;
    case PDF_CERT_EXT_EXTENDED_KEY_USAGE:
        printf(" xusage %d", static_cast<const CPdfCertXKeyUsage*>(pExtension)->GetXKeyUsages());
        break;
    default:
        break;
    }
    printf("\n");
}

// Prints one item per line in a fixed order, with absent texts as empty values. The algorithm
// lines are the engine's own flag numbers, not names.
int RunCert(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    CPdfCertificateImpl* pCert = nullptr;
    int status = LoadCertificateFile(argv[2], &pCert);
    if (status != PDF_OK)
        return EditFail("cert", status);
    printf("version %d\n", pCert->GetVersion());
    PrintText("subject", pCert->GetSubject());
    PrintText("issuer", pCert->GetIssuer());
    PrintHex("serial", pCert->GetSerialNumber(), true);
    PrintDate("valid-from", pCert->GetValidFrom());
    PrintDate("valid-to", pCert->GetValidTo());
    printf("sig-digest %d\nsig-encrypt %d\nkey-alg %d\nkey-bits %d\n", pCert->GetSigningDigestAlgorithm(),
           pCert->GetSigningEncryptAlgorithm(), pCert->GetPublicKeyAlgorithm(), pCert->GetPublicKeySize());
    PrintHex("sha1", pCert->GetDataHash(), false);
    for (unsigned i = 0; i < pCert->GetExtensions().Size(); ++i)
        PrintExtension(pCert->GetExtensions()[i]);
    pCert->Release();
    return 0;
}

// ---- subset ----

// A code point in hex, "U+" optional.
bool ParseCodePoint(const char* text, uint32_t* pValue)
{
    // The prefix is skipped by moving the pointer, so the checks below apply to the digits after
    // it.
    if ((text[0] == 'U' || text[0] == 'u') && text[1] == '+')
        text += 2;
    char* end = nullptr;
    errno = 0;
    unsigned long value = strtoul(text, &end, 16);
    // strtoul would also take leading spaces and a sign, so the first character must be a hex
    // digit. Values above 10FFFF are no code points and are refused.
    if (!*text || *end || errno != 0 || value > 0x10FFFF || !isxdigit(static_cast<unsigned char>(*text)))
        return false;
    *pValue = static_cast<uint32_t>(value);
    return true;
}

int WriteBytesTo(const char* path, const std::vector<uint8_t>& bytes)
{
    CTestDiskFile* pOut = nullptr;
    int status = CTestDiskFile::Open(path, "wb", &pOut);
    if (status != PDF_OK)
        return status;
    status = pOut->Write(bytes.data(), bytes.size());
    // Written data may still be in a buffer, so the flush belongs to the result: a full disk can
    // show up there first.
    if (status == PDF_OK)
        status = pOut->Flush();
    pOut->Release();
    return status;
}

int LoadFontFile(const char* path, const char* name, CPdfEmbeddedFont* pFont)
{
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(path, "rb", &pFile);
    if (status != PDF_OK)
        return status;
    // Load answers only yes or no, so a failure is reported as a format error. The name may be
    // null when none was given.
    bool bLoaded = pFont->Load(pFile, name);
    pFile->Release();
    return bLoaded ? PDF_OK : PDF_ERR_FORMAT;
}

// vellum-tool subset FONT OUT CODEPOINT... [--name NAME]
int RunSubset(int argc, char** argv)
{
    // Reads all arguments first. The loop begins at 4 and so does nothing on a short line, which
    // the check behind it then catches.
    const char* name = nullptr;
    std::vector<uint32_t> codePoints;
    for (int i = 4; i < argc; ++i) {
        uint32_t nCodePoint;
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (ParseCodePoint(argv[i], &nCodePoint))
            codePoints.push_back(nCodePoint);
        else
            return Usage();
    }
    if (argc < 5 || codePoints.empty())
        return Usage();
    CPdfEmbeddedFont font;
    int status = LoadFontFile(argv[2], name, &font);
    if (status != PDF_OK)
        return EditFail("load", status);
    // Lookups go by UTF-16 unit: a code point beyond the BMP has no glyph.
    for (uint32_t c : codePoints)
        printf("U+%04X %d\n", c, c <= 0xFFFF ? font.GetGlyphId(static_cast<unsigned short>(c)) : 0);
    // The lookups above have to come first. WriteSubsetFont is given no list of glyphs: it works
    // from those that were asked for so far, and the last output line shows them.
    std::vector<uint8_t> program;
    status = font.File()->WriteSubsetFont(&program);
    if (status != PDF_OK)
        return EditFail("subset", status);
    status = WriteBytesTo(argv[3], program);
    if (status != PDF_OK)
        return EditFail("write", status);
    printf("glyphs");
    const CPdfVector<int, 64>& glyphs = font.File()->UsedGlyphs();
    for (unsigned i = 0; i < glyphs.Size(); ++i)
        printf(" %d", glyphs[i]);
    printf("\n");
    return 0;
}

// ---- add-text ----

struct SAddTextArguments {
    // The text starts at 72, 720 by default, which on a page 792 points high is one inch from the
    // left and from the top edge.
    std::string path;
    std::string out;
    int nPage = 0;
    std::string font;
    std::string text;
    const char* name = nullptr;
    float fSize = 12;
    float x = 72;
    float y = 720;
    const char* password = nullptr;
};

// vellum-tool add-text FILE OUT PAGE FONT TEXT [--name NAME] [--size PT] [--at X Y] [--password PW]
bool ParseAddTextArguments(int argc, char** argv, SAddTextArguments* pArgs)
{
    // Arguments that match no option are positional, and there must be exactly five of them. Pages
    // count from 1 here.
    std::vector<const char*> positional;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            pArgs->name = argv[++i];
        else if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            pArgs->password = argv[++i];
        else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!ParseReal(argv[++i], &pArgs->fSize) || pArgs->fSize <= 0)
                return false;
        } else if (strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            // Both values are taken at once, so negative coordinates are not mistaken for options.
            // The index moves on by two here and by one in the loop.
            if (!ParseReal(argv[i + 1], &pArgs->x) || !ParseReal(argv[i + 2], &pArgs->y))
                return false;
            i += 2;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 5 || !ParseNumber(positional[2], &pArgs->nPage) || pArgs->nPage < 1)
        return false;
    pArgs->path = positional[0];
    pArgs->out = positional[1];
    pArgs->font = positional[3];
    pArgs->text = positional[4];
    return true;
}

// The text's character codes in the font, as a hex string of two bytes per code.
std::string ShowText(CPdfEmbeddedFont& font, const std::string& utf8)
{
    // Each UTF-16 unit is looked up and written as four hex digits: glyphs 36 and 37 give
    // "<00240025>". The lookup also marks the glyph as used, so this has to run before the font is
    // embedded.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::string hex = "<";
    char code[8];
    for (int32_t i = 0; i < text.length(); ++i) {
        snprintf(code, sizeof(code), "%04X", static_cast<unsigned>(font.GetGlyphId(text.charAt(i))));
        hex += code;
    }
    return hex + ">";
}

// A resource name that the font dictionary does not hold yet.
std::string FreeFontName(CPdfDictionary* pFonts)
{
    // Ends at the latest one past the number of entries, since each turn tries a new name. Without
    // a font dictionary the first name, VT1, is free.
    for (int n = 1;; ++n) {
        std::string name = "VT" + std::to_string(n);
        if (!pFonts || !pFonts->Find(name.c_str()))
            return name;
    }
}

// A copy of the dictionary that the value is or refers to, or a new one.
int CopyDictionary(CPdfDocument& document, CPdfObject* pValue, CPdfDictionary** ppCopy)
{
    // The resolver holds the object a reference leads to and dies with this function, so the
    // caller gets a clone. A copy is also what allows changes without touching a dictionary that
    // other pages may share.
    CPdfIndirectObject resolver(&document);
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        // A reference that does not load counts as no value, and an empty dictionary is made
        // below.
        pValue = document.LoadObject(nNumber, nGeneration, &resolver) == PDF_OK ? resolver.GetObject() : nullptr;
    }
    if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfObject* pCopy = nullptr;
        int status = pValue->Clone(&pCopy);
        *ppCopy = static_cast<CPdfDictionary*>(pCopy);
        return status;
    }
    *ppCopy = CPdfDictionary::Create();
    return *ppCopy ? PDF_OK : PDF_ERR_NO_MEMORY;
}

// The page's contents as an array: the streams it had between a new "q" and "Q", then the text.
int BuildContents(CPdfDocument& document, CPdfObject* pContents, uint32_t nSave, uint32_t nText, CPdfArray** ppArray)
{
    // The order matters: the "q" stream first, then what the page had, then the text, whose stream
    // begins with "Q". That way the text starts from the initial graphics state, whatever the old
    // content has set.
    CPdfArray* pArray = CPdfArray::Create();
    if (!pArray)
        return PDF_ERR_NO_MEMORY;
    int status = pArray->AddReference(static_cast<int>(nSave), 0);
    CPdfIndirectObject resolver(&document);
    CPdfObject* pValue = pContents;
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        // An indirect array is read for its streams; an indirect stream stays a reference.
        if (document.LoadObject(nNumber, nGeneration, &resolver) == PDF_OK && resolver.GetObject() &&
            resolver.GetObject()->GetType() == PDF_TYPE_ARRAY)
            pValue = resolver.GetObject();
    }
    if (pValue && pValue->GetType() == PDF_TYPE_ARRAY) {
        CPdfArray* pOld = static_cast<CPdfArray*>(pValue);
        // The old entries are put into the new array one by one, since an array inside /Contents
        // would not be valid.
        for (unsigned i = 0; i < pOld->Size() && status == PDF_OK; ++i)
            status = pArray->AddValue(pOld->GetValue(i));
    } else if (pValue && status == PDF_OK) {
        status = pArray->AddValue(pValue);
    }
    if (status == PDF_OK)
        status = pArray->AddReference(static_cast<int>(nText), 0);
    // The caller gets either the complete array or nothing.
    if (status != PDF_OK) {
        pArray->Release();
        return status;
    }
    *ppArray = pArray;
    return PDF_OK;
}

int AddStreamText(CPdfUpdate* pUpdate, const std::string& text, uint32_t* pNumber)
{
    // The dictionary starts empty and is needed only for the call. The object number comes back
    // through pNumber; a new object has generation 0, which BuildContents counts on.
    CPdfDictionary* pDict = CPdfDictionary::Create();
    if (!pDict)
        return PDF_ERR_NO_MEMORY;
    uint32_t nGeneration = 0;
    int status = pUpdate->AddStream(pDict, text.data(), text.size(), pNumber, &nGeneration, true);
    pDict->Release();
    return status;
}

// Shows the text on the page in the embedded font, whose object number and generation it gives.
int ApplyAddText(CPdfDocument& document, const SAddTextArguments& args, uint32_t* pFont, uint32_t* pFontGeneration)
{
    // Changes the page in these steps: the font is loaded, the text turned into codes and the font
    // embedded; then copies of the page and its resources are made, completed and written. The
    // page object is written last, so a failure before that leaves the page without any of the new
    // parts.
    CPdfEmbeddedFont font;
    int status = LoadFontFile(args.font.c_str(), args.name, &font);
    if (status != PDF_OK)
        return EditFail("load", status);
    // Done before Embed because the lookups decide which glyphs the embedded program contains.
    std::string codes = ShowText(font, args.text);
    CPdfUpdate* pUpdate = nullptr;
    if ((status = document.GetUpdate(&pUpdate)) != PDF_OK)
        return EditFail("update", status);
    int nNumber = 0, nGeneration = 0;
    // The page is needed by object number here, as the object itself is written again with new
    // contents and resources.
    if ((status = document.InitPageCount()) != PDF_OK || (status = document.FindPage(args.nPage - 1, &nNumber, &nGeneration)) != PDF_OK)
        return EditFail("page", status);
    uint32_t& nFont = *pFont;
    uint32_t& nFontGeneration = *pFontGeneration;
    if ((status = font.Embed(pUpdate, &nFont, &nFontGeneration)) != PDF_OK)
        return EditFail("embed", status);
    // Object number 0 cannot be an object in use, so a zero means that no font was written
    // although the call succeeded.
    if (nFont == 0)
        return EditFail("embed", PDF_ERR_NOT_FOUND);

    // Opened just to get at the resources through the page, which works also when the page object
    // itself has no entry for them.
    CPdfPage* pPage = new CPdfPage();
    CPdfDictionary* pResources = nullptr;
    status = pPage->Open(&document, args.nPage - 1);
    if (status == PDF_OK)
        status = pPage->GetResources(&pResources);
    pPage->Release();
    CPdfIndirectObject pageObject(&document);
    CPdfObject* pPageCopy = nullptr;
    if (status == PDF_OK && (status = document.LoadObject(nNumber, nGeneration, &pageObject)) == PDF_OK)
        status = pageObject.GetObject() ? pageObject.GetObject()->Clone(&pPageCopy) : PDF_ERR_INVALID;
    // The page receives a resource dictionary of its own with a font dictionary of its own. Other
    // pages that used the same ones do not see the new font.
    CPdfDictionary* pNewResources = nullptr;
    CPdfDictionary* pFonts = nullptr;
    if (status == PDF_OK)
        status = CopyDictionary(document, pResources, &pNewResources);
    if (status == PDF_OK)
        status = CopyDictionary(document, pNewResources->Find("Font"), &pFonts);
    std::string resourceName = FreeFontName(pFonts);
    char show[256];
    // The leading "Q" closes the "q" that BuildContents puts first. The name comes from
    // FreeFontName and is short, so the fixed buffer holds the line; the codes of the text, which
    // can be long, are added as a string.
    snprintf(show, sizeof(show), "Q\nBT\n/%s %g Tf\n%g %g Td\n", resourceName.c_str(), static_cast<double>(args.fSize),
             static_cast<double>(args.x), static_cast<double>(args.y));
    uint32_t nSave = 0, nText = 0;
    CPdfArray* pContents = nullptr;
    if (status == PDF_OK)
        status = pFonts->SetReference(resourceName.c_str(), static_cast<int>(nFont), static_cast<int>(nFontGeneration));
    if (status == PDF_OK)
        status = pNewResources->SetValue("Font", pFonts);
    if (status == PDF_OK)
        status = AddStreamText(pUpdate, "q\n", &nSave);
    if (status == PDF_OK)
        status = AddStreamText(pUpdate, show + codes + " Tj\nET\n", &nText);
    CPdfDictionary* pPageDict = static_cast<CPdfDictionary*>(pPageCopy);
    if (status == PDF_OK)
        status = BuildContents(document, pPageDict->Find("Contents"), nSave, nText, &pContents);
    if (status == PDF_OK)
        status = pPageDict->SetValue("Contents", pContents);
    if (status == PDF_OK)
        status = pPageDict->SetValue("Resources", pNewResources);
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(nNumber), static_cast<uint32_t>(nGeneration), pPageDict, false);
    // Each of these belongs to this function, and each may still be null when an early step
    // failed.
    for (CPdfObject* pObject : {static_cast<CPdfObject*>(pResources), static_cast<CPdfObject*>(pNewResources),
                                static_cast<CPdfObject*>(pFonts), static_cast<CPdfObject*>(pContents), pPageCopy})
        if (pObject)
            pObject->Release();
    return status == PDF_OK ? 0 : EditFail("page", status);
}

int RunAddText(int argc, char** argv)
{
    SAddTextArguments args;
    if (!ParseAddTextArguments(argc, argv, &args))
        return Usage();
    uint32_t nFont = 0, nFontGeneration = 0;
    // The callback fills in the font's numbers, and they are printed only after the file has been
    // saved.
    int nExit = EditAndSave(args.path, args.out, args.password, [&](CPdfDocument& document, IPdfResourceManager*) {
        return ApplyAddText(document, args, &nFont, &nFontGeneration);
    });
    if (nExit == 0)
        printf("font %u %u\n", nFont, nFontGeneration);
    return nExit;
}

// ---- stroke ----

struct SStrokeArguments {
    // Width and matrix can have any value, so a flag tells whether they were given. Colour and
    // opacity are never negative, and for them -1 means absent.
    std::string path;
    std::string out;
    int nPage = 0;
    std::vector<std::vector<CPdfPoint>> lists;
    bool bWidth = false;
    float fWidth = 0;
    int nColor = -1;
    int nOpacity = -1;
    bool bMatrix = false;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    const char* password = nullptr;
};

// Numbers separated by commas, exactly nCount of them.
bool ParseRealList(const char* text, float* pValues, unsigned nCount)
{
    // Each number must be followed by a comma, and the last one by the end of the text. With
    // nCount 2, "1,2" passes while "1,2,3" and "1," fail.
    for (unsigned i = 0; i < nCount; ++i) {
        char* end = nullptr;
        pValues[i] = strtof(text, &end);
        if (end == text || *end != (i + 1 < nCount ? ',' : '\0'))
            return false;
        text = end + 1;
    }
    return true;
}

// vellum-tool stroke FILE OUT PAGE --path X,Y X,Y... [--path ...] [--width W] [--color RRGGBB]
//     [--opacity A] [--matrix a,b,c,d,e,f] [--password PW]
bool ParseStrokeArguments(int argc, char** argv, SStrokeArguments* pArgs)
{
    std::vector<const char*> positional;
    for (int i = 2; i < argc; ++i) {
        const bool bValue = i + 1 < argc;
        if (strcmp(argv[i], "--path") == 0) {
            pArgs->lists.emplace_back();
            // Points are taken until an argument starts with two dashes, so FILE, OUT and PAGE
            // have to come before the paths or after another option. A point such as "-5,3" has a
            // single dash and is accepted.
            for (CPdfPoint point; i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0; ++i) {
                float xy[2];
                if (!ParseRealList(argv[i + 1], xy, 2))
                    return false;
                point = {xy[0], xy[1]};
                pArgs->lists.back().push_back(point);
            }
            if (pArgs->lists.back().empty())
                return false;
        } else if (strcmp(argv[i], "--width") == 0 && bValue) {
            if (!ParseReal(argv[++i], &pArgs->fWidth))
                return false;
            pArgs->bWidth = true;
        } else if (strcmp(argv[i], "--color") == 0 && bValue) {
            const char* hex = argv[++i];
            char* end = nullptr;
            long value = strtol(hex, &end, 16);
            // The length is tested on the text because strtol takes fewer digits as well, and a
            // sign. What is left is a value from 0 to FFFFFF.
            if (strlen(hex) != 6 || *end || value < 0)
                return false;
            pArgs->nColor = static_cast<int>(value);
        } else if (strcmp(argv[i], "--opacity") == 0 && bValue) {
            if (!ParseNumber(argv[++i], &pArgs->nOpacity))
                return false;
        } else if (strcmp(argv[i], "--matrix") == 0 && bValue) {
            if (!ParseRealList(argv[++i], pArgs->matrix, 6))
                return false;
            pArgs->bMatrix = true;
        } else if (strcmp(argv[i], "--password") == 0 && bValue) {
            pArgs->password = argv[++i];
        } else {
            positional.push_back(argv[i]);
        }
    }
    // The page is taken as an index from 0 here, unlike in add-text and vtext.
    if (positional.size() != 3 || pArgs->lists.empty() || !ParseNumber(positional[2], &pArgs->nPage))
        return false;
    pArgs->path = positional[0];
    pArgs->out = positional[1];
    return true;
}

// The content page of the PDF page: its crop box, user unit and rotation.
int MakeContentPage(CPdfPage* pPage, CPdfContentPage* pContentPage)
{
    // The page must be open, since all three values are read from it.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int status = pPage->GetCropBox(&x1, &y1, &x2, &y2);
    if (status == PDF_OK)
        status = pContentPage->SetCropBox({x1, y1}, {x2, y2});
    if (status == PDF_OK)
        status = pContentPage->SetUserUnit(pPage->GetUserUnit());
    if (status == PDF_OK)
        status = pContentPage->SetRotation(pPage->GetRotation());
    return status;
}

// The root group with the arguments' attributes and one path of the point lists, on the page.
int BuildStroke(const SStrokeArguments& args, CPdfContentPage* pContentPage)
{
    // The attributes are set on the group and not on the path; the path inside it is drawn with
    // them. Attributes that were not given are left as a new group has them.
    CPdfContentObject* pRoot = nullptr;
    CPdfContentObject* pPath = nullptr;
    int status = CPdfContentObject::Create(PDF_CONTENT_GROUP, &pRoot);
    if (status == PDF_OK)
        status = pContentPage->SetContent(pRoot);
    if (status == PDF_OK && args.bWidth)
        status = pRoot->SetLineWidth(args.fWidth);
    if (status == PDF_OK && args.nColor >= 0)
        status = pRoot->SetStrokeColorRGB(static_cast<uint32_t>(args.nColor));
    if (status == PDF_OK && args.nOpacity >= 0)
        status = pRoot->SetOpacity(args.nOpacity);
    if (status == PDF_OK && args.bMatrix)
        status = pRoot->SetMatrix(args.matrix);
    if (status == PDF_OK)
        status = CPdfContentObject::Create(PDF_CONTENT_PATH, &pPath);
    if (status == PDF_OK)
        status = static_cast<CPdfContentGroup*>(pRoot)->Add(pPath);
    CPdfContentPath* pStroke = static_cast<CPdfContentPath*>(pPath);
    for (const std::vector<CPdfPoint>& list : args.lists) {
        // The first point of each list begins a new subpath and the others extend it, so the lists
        // stay separate lines within one path object.
        for (size_t i = 0; i < list.size() && status == PDF_OK; ++i)
            status = i == 0 ? pStroke->MoveTo(list[i]) : pStroke->AddPoint(list[i]);
    }
    // Told once, after all the lists have been added.
    if (status == PDF_OK)
        status = pStroke->FinishPaths();
    // These are the references from Create. The page and the group keep the objects they were
    // given, and ApplyStroke gets the group back from the content page afterwards.
    for (CPdfContentObject* pObject : {pRoot, pPath})
        if (pObject)
            pObject->Release();
    return status;
}

// The first "<prefix><n>" the page's XObject resources do not hold.
std::string FreeXObjectName(CPdfDocument& document, CPdfDictionary* pResources, const char* prefix)
{
    // The lookup runs on a copy, which also takes care of an /XObject entry that is a reference.
    // The copy is released before the name is returned.
    CPdfDictionary* pXObjects = nullptr;
    if (pResources)
        CopyDictionary(document, pResources->Find("XObject"), &pXObjects);
    for (int n = 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (!pXObjects || !pXObjects->Find(name.c_str())) {
            if (pXObjects)
                pXObjects->Release();
            return name;
        }
    }
}

// The form under the first free "<prefix><n>" XObject name of the page, drawn by an appended
// "q /<name> Do Q".
int AddFormToPage(CPdfDocument& document, CPdfPage* pPage, CPdfDictionary* pResources, const char* prefix,
                  uint32_t nForm, uint32_t nFormGeneration)
{
    const std::string name = FreeXObjectName(document, pResources, prefix);
    CPdfSimpleObject* pReference =
        CPdfSimpleObject::CreateReference(static_cast<int>(nForm), static_cast<int>(nFormGeneration));
    // The resource is entered first and the content added only if that worked, so the page cannot
    // draw a name that it does not know.
    int status = pReference ? pPage->AddResource("XObject", name.c_str(), pReference) : PDF_ERR_NO_MEMORY;
    if (pReference)
        pReference->Release();
    if (status == PDF_OK) {
        // "q" and "Q" keep the form from changing the graphics state for content that follows it.
        const std::string draw = "q /" + name + " Do Q\n";
        status = pPage->AppendContent(draw.data(), draw.size());
    }
    return status;
}

// The form drawn on page nPage (0-based) as AddFormToPage does.
int DrawFormOnPage(CPdfDocument& document, int nPage, const char* prefix, uint32_t nForm, uint32_t nFormGeneration)
{
    // The resources are just looked at to find a free name; AddFormToPage makes its changes
    // through the page.
    CPdfPage* pPage = new CPdfPage();
    CPdfDictionary* pResources = nullptr;
    int status = pPage->Open(&document, nPage);
    if (status == PDF_OK)
        status = pPage->GetResources(&pResources);
    if (status == PDF_OK)
        status = AddFormToPage(document, pPage, pResources, prefix, nForm, nFormGeneration);
    if (pResources)
        pResources->Release();
    pPage->Release();
    return status;
}

// The stroke's form added to the page and drawn after its content; the form's object and the
// root's box.
int ApplyStroke(CPdfDocument& document, const SStrokeArguments& args, uint32_t* pForm, uint32_t* pFormGeneration,
                CPdfRect* pBox)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = document.GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return EditFail("update", status);
    CPdfPage* pPage = new CPdfPage();
    CPdfContentPage* pContentPage = new CPdfContentPage();
    CPdfDictionary* pResources = nullptr;
    // Names the step for the error message. It is set ahead of a step or when one fails, so at the
    // end it fits the status.
    const char* pStep = "page";
    status = pPage->Open(&document, args.nPage);
    if (status == PDF_OK)
        status = pPage->GetResources(&pResources);
    if (status == PDF_OK)
        status = MakeContentPage(pPage, pContentPage);
    if (status == PDF_OK && (status = BuildStroke(args, pContentPage)) != PDF_OK)
        pStep = "stroke";
    CPdfAppearanceStream writer;
    CPdfPoint ll, ur;
    pContentPage->GetCropBox(&ll, &ur);
    // The form's box is the crop box and its matrix the identity. Coordinates in the form are
    // therefore those of the page, and "Do" needs no transformation.
    if (status == PDF_OK && (status = writer.Begin(ll, ur, {1, 0, 0, 1, 0, 0}, nullptr)) == PDF_OK) {
        // There are two sources of errors: the objects that write themselves and the writer that
        // collects the text. The writer's status is taken in either case and counts only if the
        // objects reported none.
        status = pContentPage->GetContent()->WriteContent(&writer);
        int written = writer.TakeStatus();
        if (status == PDF_OK)
            status = written;
        pStep = "write";
    }
    if (status == PDF_OK) {
        *pBox = pContentPage->GetContent()->GetBox();
        pStep = "form";
        // Added as a stream first, because the page can refer to the form only once it has an
        // object number.
        status = pUpdate->AddStream(writer.GetFormDictionary(), writer.GetContent().Data(), writer.GetContent().Length(),
                                    pForm, pFormGeneration, true);
    }
    if (status == PDF_OK) {
        pStep = "page";
        status = AddFormToPage(document, pPage, pResources, "Stroke", *pForm, *pFormGeneration);
    }
    if (pResources)
        pResources->Release();
    pContentPage->Release();
    pPage->Release();
    return status == PDF_OK ? 0 : EditFail(pStep, status);
}

int RunStroke(int argc, char** argv)
{
    SStrokeArguments args;
    if (!ParseStrokeArguments(argc, argv, &args))
        return Usage();
    uint32_t nForm = 0, nFormGeneration = 0;
    // Preset and filled by the callback. The box is copied there while the content page still
    // exists.
    CPdfRect box = {0, 0, 0, 0};
    int nExit = EditAndSave(args.path, args.out, args.password, [&](CPdfDocument& document, IPdfResourceManager*) {
        return ApplyStroke(document, args, &nForm, &nFormGeneration, &box);
    });
    if (nExit == 0) {
        printf("bbox %.3f %.3f %.3f %.3f\n", static_cast<double>(box.x1), static_cast<double>(box.y1),
               static_cast<double>(box.x2), static_cast<double>(box.y2));
        printf("form %u %u\n", nForm, nFormGeneration);
    }
    return nExit;
}

// ---- vtext ----

struct SVTextArguments {
    // The box is X1 Y1 X2 Y2 in points with the lower left corner first. The cell width 0 means no
    // comb, and 400 is the usual number for a regular weight.
    std::string path;
    std::string out;
    int nPage = 0;
    float box[4] = {0, 0, 0, 0};
    std::string text;
    std::string da;
    int nAlignment = 0;
    float fCellWidth = 0;
    const char* font = nullptr;
    int nWeight = 400;
    std::vector<std::string> candidates;
    const char* password = nullptr;
};

// vellum-tool vtext FILE OUT PAGE X1 Y1 X2 Y2 TEXT --da DA [--align 0|1|2] [--comb W] [--font NAME]
//                   [--weight N] [--candidates FONT[:FONT...]] [--password PW]
bool ParseVTextArguments(int argc, char** argv, SVTextArguments* pArgs)
{
    std::vector<const char*> positional;
    bool bDA = false;
    for (int i = 2; i < argc; ++i) {
        const bool bValue = i + 1 < argc;
        if (strcmp(argv[i], "--da") == 0 && bValue) {
            pArgs->da = argv[++i];
            bDA = true;
        } else if (strcmp(argv[i], "--align") == 0 && bValue) {
            if (!ParseNumber(argv[++i], &pArgs->nAlignment) || pArgs->nAlignment < 0 || pArgs->nAlignment > 2)
                return false;
        } else if (strcmp(argv[i], "--comb") == 0 && bValue) {
            // Written as a negation so that "nan", which compares false with everything, is
            // refused together with negative widths.
            if (!ParseReal(argv[++i], &pArgs->fCellWidth) || !(pArgs->fCellWidth >= 0))
                return false;
        } else if (strcmp(argv[i], "--font") == 0 && bValue) {
            pArgs->font = argv[++i];
        } else if (strcmp(argv[i], "--weight") == 0 && bValue) {
            if (!ParseNumber(argv[++i], &pArgs->nWeight))
                return false;
        } else if (strcmp(argv[i], "--candidates") == 0 && bValue) {
            std::string list = argv[++i];
            // Splits at colons and leaves out empty parts, so "a::b" gives a and b. At the last
            // part the colon is set to the length, which puts "at" one past the end and finishes
            // the loop.
            for (size_t at = 0; at <= list.size();) {
                size_t colon = list.find(':', at);
                colon = colon == std::string::npos ? list.size() : colon;
                if (colon > at)
                    pArgs->candidates.push_back(list.substr(at, colon - at));
                at = colon + 1;
            }
        } else if (strcmp(argv[i], "--password") == 0 && bValue) {
            pArgs->password = argv[++i];
        } else {
            positional.push_back(argv[i]);
        }
    }
    // The default appearance has to be given, though it may be an empty text, and so it has a flag
    // of its own.
    if (!bDA || positional.size() != 8 || !ParseNumber(positional[2], &pArgs->nPage) || pArgs->nPage < 1)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!ParseReal(positional[3 + i], &pArgs->box[i]))
            return false;
    pArgs->path = positional[0];
    pArgs->out = positional[1];
    pArgs->text = positional[7];
    // The corners have to be in order and the box must not be flat. A coordinate that is not a
    // number fails the comparison too.
    return pArgs->box[2] > pArgs->box[0] && pArgs->box[3] > pArgs->box[1];
}

// The laid-out text drawn by a form of its own over the rectangle, its fonts embedded; prints
// the line widths and the fonts written.
int ApplyVText(CPdfDocument& document, CTestResourceManager* pResources, const SVTextArguments& args)
{
    // Works in two halves. First the text is laid out and written into a form's content, without
    // touching the file; then the fonts are embedded, the form is added as an object and the page
    // draws it.
    CPdfVariableText text(&document);
    int status = text.SetDefaultAppearance(args.da.c_str());
    if (status != PDF_OK)
        return EditFail("da", status);
    const char* daFont = nullptr;
    if (text.GetFontDictionary())
        text.GetFontDictionary()->GetName("BaseFont", &daFont);
    // The font for writing is the one named on the line, else the base font of the default
    // appearance, else an empty name.
    const std::string fontName = args.font ? args.font : daFont ? daFont : "";
    if (!args.candidates.empty()) {
        // Measured and written with the same files.
        pResources->SetFontCandidates(fontName.c_str(), args.candidates);
        // The layout measures with the font of the default appearance, so the same files are set
        // for its name as well; otherwise widths and drawn glyphs could differ.
        if (daFont)
            pResources->SetFontCandidates(daFont, args.candidates);
    }
    const float fWidth = args.box[2] - args.box[0];
    const float fHeight = args.box[3] - args.box[1];
    // Made without a bitmap: nothing is drawn on it. It carries the graphics state into which the
    // default appearance puts font, size and colour, and which the layout measures with.
    CPdfRasterDevice device(nullptr, nullptr);
    if ((status = device.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0})) != PDF_OK ||
        (status = text.ApplyDefaultAppearance(&device, args.da.c_str(), fHeight)) != PDF_OK)
        return EditFail("da", status);
    icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(args.text);
    std::vector<unsigned short> units(utf16.getBuffer(), utf16.getBuffer() + utf16.length());
    // Layout is given no length, so the units need a closing zero.
    units.push_back(0);
    if ((status = text.Layout(&device, units.data(), fWidth)) != PDF_OK)
        return EditFail("layout", status);
    for (unsigned i = 0; i < text.GetLineCount(); ++i)
        printf("line %u %.3f\n", i, static_cast<double>(text.GetLineWidth(static_cast<int>(i))));

    // Read from the state after the layout, so it is the size that was really used.
    const float fSize = device.m_pState->m_fFontSize;
    CPdfColorSpace* pFill = device.m_pState->GetFillColorSpace();
    CPdfAppearanceStream writer;
    CPdfEmbeddedFontsSet fonts;
    // The form's box is the given rectangle in page coordinates with the identity matrix, so the
    // text is placed by the same numbers as on the page.
    writer.Begin(CPdfPoint{args.box[0], args.box[1]}, CPdfPoint{args.box[2], args.box[3]}, CPdfMatrix{1, 0, 0, 1, 0, 0},
                 nullptr);
    writer.BeginText();
    writer.SetFillColor(pFill ? pFill->GetARGB() : 0);
    // The first baseline one size below the top.
    writer.MoveText(args.box[0], args.box[3] - fSize);
    status = CPdfAnnotation::WriteTextLines(&text, &writer, args.nAlignment, fWidth, fSize, fontName.c_str(),
                                            args.nWeight, fSize, args.fCellWidth, &fonts);
    writer.EndText();
    if (status == PDF_OK)
        status = writer.TakeStatus();
    if (status != PDF_OK)
        return EditFail("write", status);

    CPdfUpdate* pUpdate = nullptr;
    if ((status = document.GetUpdate(&pUpdate)) != PDF_OK)
        return EditFail("update", status);
    // Pages count from 1, so the number may be as large as the page count. The two failures share
    // one message: the engine's status if there is one, else not found.
    if ((status = document.InitPageCount()) != PDF_OK || args.nPage > document.GetPageCount())
        return EditFail("page", status != PDF_OK ? status : PDF_ERR_NOT_FOUND);
    CPdfDictionary* pFonts = CPdfDictionary::Create();
    if (!pFonts)
        return EditFail("embed", PDF_ERR_NO_MEMORY);
    // Runs after the lines were written, because writing them is what puts the fonts into the set,
    // and before the form is added, whose dictionary has to name them.
    status = fonts.Embed(pUpdate, pFonts);
    if (status == PDF_OK)
        status = writer.SetFontResources(pFonts);
    for (int i = 0; status == PDF_OK && i < fonts.GetCount(); ++i) {
        std::string key = "F" + std::to_string(i);
        int nFont = 0, nFontGeneration = 0;
        // Keys are F0, F1 and so on. One without a reference in the dictionary was not written as
        // an object and is not listed.
        if (pFonts->GetReference(key.c_str(), &nFont, &nFontGeneration) == PDF_OK)
            printf("font %s %d %d\n", key.c_str(), nFont, nFontGeneration);
    }
    pFonts->Release();
    if (status != PDF_OK)
        return EditFail("embed", status);
    uint32_t nForm = 0, nFormGeneration = 0;
    const CPdfAsciiStringBuffer& content = writer.GetContent();
    if ((status = pUpdate->AddStream(writer.GetFormDictionary(), content.Data(), content.Length(), &nForm,
                                     &nFormGeneration, true)) != PDF_OK)
        return EditFail("form", status);
    status = DrawFormOnPage(document, args.nPage - 1, "VText", nForm, nFormGeneration);
    return status == PDF_OK ? 0 : EditFail("page", status);
}

int RunVText(int argc, char** argv)
{
    SVTextArguments args;
    if (!ParseVTextArguments(argc, argv, &args))
        return Usage();
    return EditAndSave(args.path, args.out, args.password, [&](CPdfDocument& document, IPdfResourceManager* pResources) {
        // The edit frame's manager is the host's, whose font candidates the arguments set.
        return ApplyVText(document, static_cast<CTestResourceManager*>(pResources), args);
    });
}

// Opens the file (with the password when it needs one) and hands the document to the function;
// the status of the first step that fails.
template <typename F>
int WithDocument(const char* path, const char* password, F use)
{
    // Returns a status and prints nothing, so each caller can report in its own form. There is no
    // cache file here, which makes it the frame for commands that only read.
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(path, "rb", &pFile);
    if (status != PDF_OK)
        return status;
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = OpenWithPassword(document, pFile, password);
        if (status == PDF_OK)
            status = use(document);
    }
    pFile->Release();
    return status;
}

// The DER of a certificate or CRL file that may be PEM.
std::string ReadDer(const char* path, bool bCrl)
{
    // Data without the PEM marker is taken as DER and returned unchanged. A file that cannot be
    // read, or PEM that does not decode, gives an empty string, which the loaders that receive it
    // then refuse.
    std::string bytes = ReadWholeFile(path);
    if (bytes.find("-----BEGIN") == std::string::npos)
        return bytes;
    // The memory BIO reads from the string without copying it, so the bytes must stay as they are
    // until it is freed.
    BIO* pBio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    unsigned char* pDer = nullptr;
    int nDer = 0;
    if (bCrl) {
        X509_CRL* pCrl = pBio ? PEM_read_bio_X509_CRL(pBio, nullptr, nullptr, nullptr) : nullptr;
        nDer = pCrl ? i2d_X509_CRL(pCrl, &pDer) : 0;
        X509_CRL_free(pCrl);
    } else {
        X509* pX509 = pBio ? PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr) : nullptr;
        nDer = pX509 ? i2d_X509(pX509, &pDer) : 0;
        X509_free(pX509);
    }
    BIO_free(pBio);
    std::string der(reinterpret_cast<char*>(pDer), nDer > 0 ? static_cast<size_t>(nDer) : 0);
    OPENSSL_free(pDer);
    return der;
}

// Everything that the verifying commands collect from their options. An empty time means now, and
// bTrust tells whether a trust directory was read. The password belongs to the file of --dss, or
// in sigs and sign to the document itself.
struct SVerifyInputs {
    CTestCertificateStore store;
    STACK_OF(X509)* pUntrusted = sk_X509_new_null();
    STACK_OF(X509_CRL)* pCrls = sk_X509_CRL_new_null();
    CPdfDateTime at;
    int nPurpose = PDF_CERT_PURPOSE_SIGNING;
    bool bRevocation = false;
    bool bTrust = false;
    const char* dss = nullptr;
    const char* password = nullptr;
    ~SVerifyInputs()
    {
        // The stacks own the certificates and CRLs that were pushed, so these are freed along with
        // them.
        sk_X509_pop_free(pUntrusted, X509_free);
        sk_X509_CRL_pop_free(pCrls, X509_CRL_free);
    }
};

bool AddTrustDir(const char* dir, SVerifyInputs& in)
{
    DIR* pDir = opendir(dir);
    if (!pDir)
        return false;
    while (dirent* pEntry = readdir(pDir)) {
        // Goes by the ending of the name, which also leaves out "." and "..". The length is tested
        // first, as a shorter name has no four last characters to compare.
        std::string name = pEntry->d_name;
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".pem" || name.substr(name.size() - 4) == ".der"))
            in.store.AddCertificate(ReadDer((std::string(dir) + "/" + name).c_str(), false), true);
    }
    closedir(pDir);
    // Set once the directory could be opened, even if it held no certificate: an empty trust store
    // is a valid question whose answer is an untrusted chain.
    in.bTrust = true;
    return true;
}

// Handles one option. The index is passed by reference and moved onto the value, so that the
// caller's loop goes on with the next option. Besides an unknown option, a value that cannot be
// used gives false as well.
bool ParseVerifyOption(int argc, char** argv, int& i, SVerifyInputs& in)
{
    const char* option = argv[i];
    // The one option without a value, so it is tested before a following argument is demanded.
    if (strcmp(option, "--revocation") == 0) {
        in.bRevocation = true;
        return true;
    }
    if (i + 1 >= argc)
        return false;
    const char* value = argv[++i];
    if (strcmp(option, "--trust") == 0)
        return AddTrustDir(value, in);
    // Just these two options come here, and their third character tells them apart: "d" for --dss
    // and "p" for --password.
    if (strcmp(option, "--dss") == 0 || strcmp(option, "--password") == 0) {
        (option[2] == 'd' ? in.dss : in.password) = value;
        return true;
    }
    if (strcmp(option, "--untrusted") == 0 || strcmp(option, "--crl") == 0) {
        bool bCrl = option[2] == 'c';
        std::string der = ReadDer(value, bCrl);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        if (bCrl) {
            X509_CRL* pCrl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
            // The push gives the new size of the stack, which is not 0 on success. From then on
            // the stack owns the object.
            return pCrl && sk_X509_CRL_push(in.pCrls, pCrl);
        }
        X509* pX509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        return pX509 && sk_X509_push(in.pUntrusted, pX509);
    }
    if (strcmp(option, "--crl-uri") == 0) {
        const char* equals = strchr(value, '=');
        if (!equals)
            return false;
        // Divided at the first "=": the part before it is the URI the store answers for, the rest
        // is the file.
        in.store.AddCRL(std::string(value, static_cast<size_t>(equals - value)), ReadDer(equals + 1, true));
        return true;
    }
    if (strcmp(option, "--at") == 0) {
        // With "D:" in front the argument has the form of a PDF date, which the date class can
        // read.
        std::string date = std::string("D:") + value;
        return in.at.Parse(0, date.c_str(), static_cast<unsigned>(date.size())) == PDF_OK;
    }
    if (strcmp(option, "--purpose") == 0) {
        // An unknown purpose becomes -1 and is refused below. The value 2 lies beyond the two
        // named purposes and is passed on for "any".
        in.nPurpose = strcmp(value, "sign") == 0 ? PDF_CERT_PURPOSE_SIGNING
                      : strcmp(value, "tsa") == 0 ? PDF_CERT_PURPOSE_TIME_STAMPING
                      : strcmp(value, "any") == 0 ? 2
                                                  : -1;
        return in.nPurpose >= 0;
    }
    return false;
}

// The check with the document security store of --dss (none without it); *pStep names the step
// that failed: "dss" for a file or store that does not read, else checkStep.
template <typename F>
int WithOptionalDss(const SVerifyInputs& in, const char* checkStep, const char** pStep, F check)
{
    *pStep = checkStep;
    // Without --dss the check runs at once and gets null for the store.
    if (!in.dss)
        return check(nullptr);
    *pStep = "dss";
    return WithDocument(in.dss, in.password, [&](CPdfDocument& document) {
        CPdfDocumentSecurityStore* pDss = new CPdfDocumentSecurityStore(&document);
        int status = pDss->Reload();
        // From here on a failure belongs to the check and no longer to the store, so the step name
        // is changed back before it runs. The store is released after the check, which works with
        // it.
        if (status == PDF_OK) {
            *pStep = checkStep;
            status = check(pDss);
        }
        pDss->Release();
        return status;
    });
}

// Loads the certificate, puts the given store in place and verifies. The chain found is afterwards
// reachable from the certificate itself, from the leaf up through its issuers.
int RunVerifyCert(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    SVerifyInputs in;
    for (int i = 3; i < argc; ++i)
        if (!ParseVerifyOption(argc, argv, i, in))
            return Usage();
    if (!in.bTrust)
        return Usage();
    CPdfCertificateImpl* pCert = nullptr;
    int status = LoadCertificateFile(argv[2], &pCert);
    if (status != PDF_OK)
        return EditFail("cert", status);
    // As long as this object lives the engine asks the given store. It is declared after the
    // inputs, so it ends before the store it points to.
    CTestCertificateStoreScope scope(&in.store);
    const char* step = "verify";
    status = WithOptionalDss(in, "verify", &step, [&](CPdfDocumentSecurityStore* pDss) {
        return pCert->VerifyChain(in.nPurpose, in.at.IsEmpty() ? nullptr : &in.at, nullptr, in.bRevocation, pDss,
                                  in.pUntrusted, in.pCrls, nullptr);
    });
    if (status == PDF_OK) {
        int nDepth = 0;
        // The depth counts from the leaf, 0, and the walk ends at the certificate that has no
        // issuer certificate.
        for (CPdfCertificate* p = pCert; p; p = p->GetIssuerCert(), ++nDepth) {
            CPdfByteVector utf8;
            p->GetSubject().ToUtf8(utf8);
            printf("depth %d status %d %.*s\n", nDepth, p->GetStatus(), static_cast<int>(utf8.Size()),
                   reinterpret_cast<const char*>(utf8.Data()));
        }
        printf("chain-status %d\nltv %s\ncrls %d\n", pCert->GetChainStatus(), pCert->IsLTVEnabled() ? "yes" : "no",
               pCert->GetCRLCount());
    }
    pCert->Release();
    // The status tells whether the verification could be carried out. A chain that is not trusted
    // is a result, printed above, and still ends with 0.
    return status == PDF_OK ? 0 : EditFail(step, status);
}

int ParseDigestName(const char* name)
{
    // The numbers are single bits, as the engine uses them for digest algorithms. The result 0
    // stands for an unknown name, which works because no algorithm has that value.
    static const struct {
        const char* name;
        int nFlag;
    } kDigests[] = {{"sha1", 1}, {"sha256", 2}, {"sha384", 4}, {"sha512", 8}};
    for (const auto& d : kDigests)
        if (strcmp(name, d.name) == 0)
            return d.nFlag;
    return 0;
}

int RunTsRequest(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    // The flag of sha256 in the table of ParseDigestName, used when no algorithm is named.
    int nFlag = 2;
    for (int i = 4; i < argc; ++i) {
        // The flag is assigned within the condition: an unknown option, a missing value and an
        // unknown name all end in the usage text.
        if (strcmp(argv[i], "--alg") != 0 || i + 1 >= argc || !(nFlag = ParseDigestName(argv[++i])))
            return Usage();
    }
    std::string data = ReadWholeFile(argv[2]);
    // An empty file can be stamped, but ReadWholeFile also gives an empty string for one it cannot
    // read. The access test separates the two.
    if (data.empty() && access(argv[2], R_OK) != 0)
        return EditFail("read", PDF_ERR_NOT_FOUND);
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (!pStamp)
        return EditFail("ts-request", PDF_ERR_NO_MEMORY);
    // Chosen before the data is handed over, so that the data is hashed with it.
    pStamp->SetDigestAlgorithm(nFlag);
    TS_REQ* pRequest = nullptr;
    int status = pStamp->SetData(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
    if (status == PDF_OK)
        status = pStamp->CreateRequest(&pRequest);
    pStamp->Release();
    if (status != PDF_OK)
        return EditFail("ts-request", status);
    unsigned char* pDer = nullptr;
    int nDer = i2d_TS_REQ(pRequest, &pDer);
    const ASN1_INTEGER* pNonce = TS_REQ_get_nonce(pRequest);
    CPdfByteVector nonce;
    // The nonce lies inside the request, so its bytes are copied before the request is freed
    // below. They are printed only once the file has been written.
    status = nDer > 0 && pNonce ? nonce.Append(ASN1_STRING_get0_data(pNonce), static_cast<unsigned>(ASN1_STRING_length(pNonce)))
                                : PDF_ERR_INVALID;
    bool bWritten = status == PDF_OK &&
                    WriteWholeFile(argv[3], std::string(reinterpret_cast<char*>(pDer), static_cast<size_t>(nDer)));
    OPENSSL_free(pDer);
    TS_REQ_free(pRequest);
    if (status != PDF_OK)
        return EditFail("ts-request", status);
    if (!bWritten)
        return EditFail("output", PDF_ERR_WRITE);
    PrintHex("nonce", nonce, false);
    return 0;
}

// A token file's token: the DER as it stands, or the token of a whole response.
int LoadTokenFile(const char* path, CPdfTimeStampImpl* pStamp)
{
    std::string der = ReadWholeFile(path);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // Tried as a whole response first. A bare token does not parse as one and leaves errors in the
    // library's queue, which are cleared so that they are not taken for those of a later call. The
    // bytes are then used as they stand.
    TS_RESP* pResponse = d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size()));
    ERR_clear_error();
    if (pResponse && TS_RESP_get_token(pResponse)) {
        unsigned char* pToken = nullptr;
        int nToken = i2d_PKCS7(TS_RESP_get_token(pResponse), &pToken);
        // For a response the token is encoded again by itself and takes the place of the file's
        // bytes, so the load below sees the same kind of data in both cases.
        der.assign(reinterpret_cast<char*>(pToken), nToken > 0 ? static_cast<size_t>(nToken) : 0);
        OPENSSL_free(pToken);
    }
    TS_RESP_free(pResponse);
    return pStamp->LoadToken(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()), nullptr);
}

bool ParseHex(const char* text, std::string* pBytes)
{
    size_t n = strlen(text);
    // Two digits make one byte, so an odd number of them cannot be right; an empty text is refused
    // too. "0aFF" gives the two bytes 0A and FF.
    if (n == 0 || n % 2 != 0)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        if (!isxdigit(static_cast<unsigned char>(pair[0])) || !isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        pBytes->push_back(static_cast<char>(strtoul(pair, nullptr, 16)));
    }
    return true;
}

// The text of a UTF-16 buffer as UTF-8, "-" when empty.
std::string Utf8OrDash(const CPdfStringT<unsigned short>& text)
{
    CPdfByteVector utf8;
    // The dash keeps the number of words in an output line the same when a text is missing, so
    // that a script can go by position.
    if (text.Length() == 0 || text.ToUtf8(utf8) != PDF_OK || utf8.Size() == 0)
        return "-";
    return std::string(reinterpret_cast<const char*>(utf8.Data()), utf8.Size());
}

// A signature may lack its value, field or signer, and each missing part prints as "-". The md
// lines begin with the same index as the sig line, which ties them to their signature.
void PrintSignature(unsigned nIndex, CPdfSignature* pSignature)
{
    static const char* const kVerdicts[] = {"-", "none", "permitted", "not-permitted"};
    const char* subFilter = GetSubFilterName(pSignature->GetSubFilter());
    std::string ranges;
    // The numbers are the pairs of the byte range in one row: offset and length of the part before
    // the signature value, then of the part after it.
    for (unsigned i = 0; i < pSignature->GetByteRangeCount(); ++i)
        ranges += (i ? " " : "") + std::to_string(pSignature->GetByteRange(i));
    CPdfSignatureValue* pValue = pSignature->GetValue();
    CPdfCertificateImpl* pSigner = pValue ? pValue->GetSignerCertificate() : nullptr;
    CPdfSignatureFormField* pField = pSignature->GetField();
    printf("sig %u %d %s size %u ranges %s status %d value %s md %d field %s signer %s\n", nIndex,
           pSignature->GetType(), subFilter ? subFilter : "-", pSignature->GetSignedSize(),
           ranges.empty() ? "-" : ranges.c_str(), pSignature->GetStatus(),
           pValue ? std::to_string(pValue->GetStatus()).c_str() : "-", pSignature->GetMDStatus(),
           pField ? Utf8OrDash(pField->GetFullName()).c_str() : "-",
           pSigner ? Utf8OrDash(pSigner->GetSubject()).c_str() : "-");
    const CPdfModificationDetector& detector = pSignature->GetDetector();
    for (unsigned i = 0; i < detector.GetResultCount(); ++i) {
        const CPdfMDResult* pResult = detector.GetResult(i);
        printf("md %u %d %s %d %s\n", nIndex, pResult->GetCode(), kVerdicts[pResult->GetStatus() & 3],
               pResult->GetNewPage(), Utf8OrDash(pResult->GetFieldName()).c_str());
    }
}

// Every signature of the file verified against the store of DIR, oldest revision first.
int RunSigs(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    SVerifyInputs in;
    for (int i = 3; i < argc; ++i) {
        // Just three of the options that ParseVerifyOption knows make sense here. The test comes
        // first, so that the others lead to the usage text instead of being accepted without
        // effect.
        if ((strcmp(argv[i], "--trust") != 0 && strcmp(argv[i], "--crl-uri") != 0 &&
             strcmp(argv[i], "--password") != 0) ||
            !ParseVerifyOption(argc, argv, i, in))
            return Usage();
    }
    if (!in.bTrust)
        return Usage();
    CTestCertificateStoreScope scope(&in.store);
    int status = WithDocument(argv[2], in.password, [&](CPdfDocument& document) {
        int nStatus = document.VerifyAllSignatures(false, nullptr, nullptr);
        if (nStatus != PDF_OK)
            return nStatus;
        static const char* const kStatus[] = {"not-verified", "unsigned", "valid", "invalid"};
        CPdfSignatureCache* pCache = document.GetSignatureCache();
        unsigned nCount = pCache ? pCache->GetCount() : 0;
        // A document without signatures may have no cache at all. The count is 0 then and the
        // status is printed as "unsigned", whatever the document reports.
        printf("signatures %u status %s\n", nCount, nCount ? kStatus[document.GetSignaturesStatus() & 3] : "unsigned");
        unsigned nIndex = 0;
        // FindNext with null gives the first signature and with a signature the one after it. The
        // printed index counts from 1.
        for (CPdfSignature* p = nCount ? pCache->FindNext(nullptr) : nullptr; p; p = pCache->FindNext(p))
            PrintSignature(++nIndex, p);
        // The cast gives this return the type int of the return above it; the two would otherwise
        // give the lambda different return types.
        return static_cast<int>(PDF_OK);
    });
    return status == PDF_OK ? 0 : EditFail("sigs", status);
}

// ---- sign ----

struct SSignArguments {
    // The key comes either as a PEM pair of key and certificate or as one PKCS#12 file; RunSign
    // checks that exactly one of the ways is used. All that describes the signature itself is
    // collected in info.
    const char* key = nullptr;
    const char* cert = nullptr;
    const char* p12 = nullptr;
    const char* p12Password = "";
    const char* tsaConfig = nullptr;
    CPdfSigningInfo info;
};

// Adds "A,B" to the lock fields.
bool AddLockFields(const char* list, CPdfSigningInfo& info)
{
    std::string names = list;
    for (size_t start = 0; start <= names.size();) {
        // An empty name is refused, so "A,,B" fails, and "A," as well: the loop still runs with
        // start equal to the length and finds nothing there.
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        CPdfStringBuffer name;
        if (end == start || !Utf16Of(names.substr(start, end - start), &name) || info.AddLockField(name) != PDF_OK)
            return false;
        start = end + 1;
    }
    return true;
}

bool ParseLock(const char* value, CPdfSigningInfo& info)
{
    // The engine numbers the actions 1 for all fields, 2 for those listed and 3 for all but those
    // listed. The last two need the list behind the colon.
    if (strcmp(value, "all") == 0)
        return info.SetFieldLockAction(1) == PDF_OK;
    for (int nAction : {2, 3}) {
        const char* prefix = nAction == 2 ? "include:" : "exclude:";
        if (strncmp(value, prefix, strlen(prefix)) == 0)
            return info.SetFieldLockAction(nAction) == PDF_OK && AddLockFields(value + strlen(prefix), info);
    }
    return false;
}

bool ParseSignText(const char* option, const char* value, CPdfSigningInfo& info)
{
    CPdfStringBuffer* pText = strcmp(option, "--reason") == 0     ? &info.Reason()
                              : strcmp(option, "--name") == 0     ? &info.SignerName()
                              : strcmp(option, "--location") == 0 ? &info.Location()
                              : strcmp(option, "--contact") == 0  ? &info.ContactInfo()
                                                                  : nullptr;
    // Any option but the four texts gives null and so false. ParseSignOption calls this last,
    // which makes it the place where unknown options end.
    return pText && Utf16Of(value, pText);
}

bool ParseSignOption(int argc, char** argv, int& i, SSignArguments& sign, SVerifyInputs& in)
{
    const char* option = argv[i];
    // Has no value and is therefore tested before a following argument is required.
    if (strcmp(option, "--rev-info") == 0)
        return sign.info.SetAddRevInfo(true) == PDF_OK;
    // Handed on with the index still at the option, since ParseVerifyOption steps to the value
    // itself.
    if (strcmp(option, "--trust") == 0 || strcmp(option, "--crl-uri") == 0 || strcmp(option, "--password") == 0)
        return ParseVerifyOption(argc, argv, i, in);
    if (i + 1 >= argc)
        return false;
    const char* value = argv[++i];
    if (strcmp(option, "--key") == 0 || strcmp(option, "--cert") == 0 || strcmp(option, "--p12") == 0 ||
        strcmp(option, "--p12-pass") == 0) {
        (strcmp(option, "--key") == 0 ? sign.key : strcmp(option, "--cert") == 0 ? sign.cert
                                               : strcmp(option, "--p12") == 0    ? sign.p12
                                                                                 : sign.p12Password) = value;
        return true;
    }
    if (strcmp(option, "--chain") == 0) {
        // Handed out by the store without trust: they link the signer to a root of --trust.
        std::string der = ReadDer(value, false);
        in.store.AddCertificate(der, false);
        return !der.empty();
    }
    if (strcmp(option, "--type") == 0) {
        int nType = strcmp(value, "approval") == 0    ? PDF_SIGTYPE_APPROVAL
                    : strcmp(value, "certify") == 0   ? PDF_SIGTYPE_CERTIFICATION
                    : strcmp(value, "timestamp") == 0 ? PDF_SIGTYPE_TIMESTAMP
                                                      : 0;
        // The sub-filter follows from the type: a document time stamp holds a token of the RFC
        // 3161 kind, the others a detached signature. Setting both here keeps them in step.
        int nSubFilter = nType == PDF_SIGTYPE_TIMESTAMP ? PDF_SUBFILTER_RFC3161 : PDF_SUBFILTER_PKCS7_DETACHED;
        return nType != 0 && sign.info.SetType(nType) == PDF_OK && sign.info.SetSubFilter(nSubFilter) == PDF_OK;
    }
    if (strcmp(option, "--tsa-config") == 0) {
        sign.tsaConfig = value;
        // The path also serves as the server address in the signing information, where it has to
        // be filled in for a time stamp to be requested.
        return Utf16Of(value, &sign.info.TimeStampServerUrl());
    }
    if (strcmp(option, "--mdp") == 0) {
        int nLevel = 0;
        return ParseNumber(value, &nLevel) && nLevel >= 1 && nLevel <= 3 && sign.info.SetMdpPermissions(nLevel) == PDF_OK;
    }
    if (strcmp(option, "--lock") == 0)
        return ParseLock(value, sign.info);
    if (strcmp(option, "--digest") == 0) {
        int nDigest = ParseDigestName(value);
        return nDigest > 0 && sign.info.SetDigestAlgorithm(nDigest) == PDF_OK;
    }
    return ParseSignText(option, value, sign.info);
}

// "signed FIELD size N ranges 0 A B C" from the signed file.
void PrintSigned(const char* field, const std::string& path)
{
    std::string bytes = ReadWholeFile(path);
    // An incremental save appends, so the last /ByteRange in the file belongs to the signature
    // just made. If it or one of its brackets is missing, the ranges are printed as empty.
    size_t n = bytes.rfind("/ByteRange");
    size_t open = n == std::string::npos ? n : bytes.find('[', n);
    size_t close = open == std::string::npos ? open : bytes.find(']', open);
    std::string ranges = close == std::string::npos ? std::string() : bytes.substr(open + 1, close - open - 1);
    // The numbers may be padded with spaces up to the bracket, to keep the place reserved for
    // them; these are cut off.
    while (!ranges.empty() && ranges.back() == ' ')
        ranges.pop_back();
    printf("signed %s size %zu ranges %s\n", field, bytes.size(), ranges.c_str());
}

// A new invisible signature field on the page (from 0) under the device's default name,
// written with the form and the page's widgets as pending edits; its full name.
int AddSignatureField(CPdfDocument& document, int nPage, std::string* pName)
{
    // Adds the field in memory, names it and then writes from the page outward: its widgets, the
    // page and the form. Each step needs the one before it, so the first failure is carried to the
    // end and returned.
    CPdfForm* pForm = document.GetForm();
    if (!pForm)
        return PDF_ERR_INVALID;
    CPdfPage* pPage = new CPdfPage();
    CPdfFormField* pField = nullptr;
    CPdfWidgetAnnotation* pWidget = nullptr;
    CPdfStringBuffer name;
    int status = pPage->Open(&document, nPage);
    if (status == PDF_OK)
        status = pForm->GetDefaultFieldName(PDF_FIELD_SIGNATURE, &name);
    if (status == PDF_OK)
        status = pForm->AddInvisibleField(pPage, PDF_FIELD_SIGNATURE, &pField, &pWidget);
    if (status == PDF_OK)
        status = pField->SetName(name);
    if (status == PDF_OK)
        status = pPage->SyncWidgets(true);
    if (status == PDF_OK)
        status = pPage->Serialize();
    if (status == PDF_OK)
        status = pForm->Serialize();
    // The page can go here, since its changes have been written to the pending update by then.
    pPage->Release();
    // The tree read again gives the new field its full name.
    if (status == PDF_OK)
        status = pForm->Reload();
    if (status == PDF_OK)
        *pName = Utf8OrDash(name);
    return status;
}

int SignInto(CPdfDocument& document, const std::string& field, CTestPrivateKey& key, CPdfSigningInfo& info,
             const std::string& out)
{
    CPdfStringBuffer name;
    CPdfForm* pForm = document.GetForm();
    // The name may come from the command line, so it may belong to no field or to one of another
    // type. The cast further down depends on this check.
    CPdfFormField* pField = pForm && Utf16Of(field, &name) ? pForm->GetFieldByFullName(name) : nullptr;
    if (!pField || pField->GetType() != PDF_FIELD_SIGNATURE)
        return EditFail("sign", PDF_ERR_NOT_FOUND, field.c_str());
    // As in SaveTo, the result is made beside OUT and takes its name only when complete. Sign
    // writes the whole file itself, so no separate save follows.
    CTempFile temp(DirectoryOf(out) + "/.vellum-tool-XXXXXX", CTempFile::kOutput);
    CTestDiskFile* pTarget = nullptr;
    int status = temp.IsValid() ? CTestDiskFile::Open(temp.Path().c_str(), "w+b", &pTarget) : PDF_ERR_WRITE;
    if (status != PDF_OK)
        return EditFail("output", status);
    status = static_cast<CPdfSignatureFormField*>(pField)->Sign(&key, &info, pTarget, nullptr);
    int nFlush = pTarget->Flush();
    pTarget->Release();
    if (status == PDF_OK)
        status = nFlush;
    if (status != PDF_OK)
        return EditFail("sign", status);
    // Renamed before the ranges are printed, because PrintSigned reads them from the finished file
    // under its final name.
    if (!temp.RenameTo(out))
        return EditFail("output", PDF_ERR_WRITE);
    PrintSigned(field.c_str(), out);
    return 0;
}

// A private folder for the time-stamp authority's requests and replies, removed at the end.
class CTempDir {
public:
    CTempDir() : m_path(TempDirectory() + "/vellum-tool-tsa-XXXXXX")
    {
        // mkdtemp replaces the X characters by the name it chose and makes the folder accessible
        // to the user alone. An empty path tells RunSign that it failed.
        if (!mkdtemp(&m_path[0]))
            m_path.clear();
    }
    ~CTempDir()
    {
        // rmdir removes nothing but an empty folder, so the files made in it have to be gone by
        // then. The server that writes them is declared after this object and ends before it.
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    static std::string TempDirectory()
    {
        const char* dir = getenv("TMPDIR");
        return dir && *dir ? dir : "/tmp";
    }

    std::string m_path;
};

int RunSign(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    // FIELD, or --new PAGE.
    bool bNew = strcmp(argv[4], "--new") == 0;
    int nNewPage = -1;
    // --new takes up one argument more than a field name, so the options begin at 6 instead of 5
    // in the loop below.
    if (bNew && (argc < 6 || !ParseNumber(argv[5], &nNewPage) || nNewPage < 0))
        return Usage();
    SSignArguments sign;
    // The defaults for a line without options: an approval signature, detached, with sha256. They
    // are set first so that the options can replace them.
    sign.info.SetType(PDF_SIGTYPE_APPROVAL);
    sign.info.SetFilter(PDF_FILTER_PPKLITE);
    sign.info.SetSubFilter(PDF_SUBFILTER_PKCS7_DETACHED);
    sign.info.SetDigestAlgorithm(2);
    SVerifyInputs in;
    for (int i = bNew ? 6 : 5; i < argc; ++i) {
        if (!ParseSignOption(argc, argv, i, sign, in))
            return Usage();
    }
    bool bTimeStamp = sign.info.GetType() == PDF_SIGTYPE_TIMESTAMP;
    // With a PKCS#12 file neither --key nor --cert may be given, and without it both are needed. A
    // document time stamp consists of the authority's token, so it cannot do without --tsa-config.
    if (!in.bTrust || (sign.p12 ? sign.key || sign.cert : !sign.key || !sign.cert) || (bTimeStamp && !sign.tsaConfig))
        return Usage();
    CTestPrivateKey key;
    if (sign.p12 ? !key.LoadPkcs12(sign.p12, sign.p12Password) : !key.LoadPem(sign.key, sign.cert))
        return EditFail("key", PDF_ERR_INVALID);
    // The chain a PKCS#12 file carries serves as --chain certificates do.
    for (const std::string& der : key.CarriedCertificates())
        in.store.AddCertificate(der, false);
    // A signature asks the authority for a time stamp on its value; a document time stamp is one.
    sign.info.SetCreateTimeStamp(sign.tsaConfig && !bTimeStamp);
    // From here on the order of declarations counts: folder, server, then the two scopes that make
    // the server and the store known to the engine. They end in reverse, so no scope is left
    // pointing to something already gone.
    CTempDir tsaDir;
    if (sign.tsaConfig && tsaDir.Path().empty())
        return EditFail("output", PDF_ERR_WRITE);
    CTestTimeStampServer server(sign.tsaConfig ? sign.tsaConfig : "", tsaDir.Path());
    CTestTimeStampServerScope tsaScope(sign.tsaConfig ? &server : nullptr);
    CTestCertificateStoreScope scope(&in.store);
    // Not EditAndSave, because signing writes OUT itself: the digest has to cover the exact bytes
    // of the finished file.
    return WithEditableDocument(argv[2], argv[3], in.password, [&](CPdfDocument& document, IPdfResourceManager*) {
        // Read before a field is added, so the state describes the signatures the file came with.
        document.LoadSignatureState();
        std::string field = bNew ? std::string() : argv[4];
        int status = bNew ? AddSignatureField(document, nNewPage, &field) : PDF_OK;
        if (status != PDF_OK)
            return EditFail("sign", status);
        return SignInto(document, field, key, sign.info, argv[3]);
    });
}

int RunTsVerify(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    SVerifyInputs in;
    std::string data, imprint;
    bool bData = false, bImprint = false;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = ReadWholeFile(argv[++i]);
            // An empty file is valid data. A file counts as missing only if it is empty and cannot
            // be read either.
            bData = data.size() > 0 || access(argv[i], R_OK) == 0;
            if (!bData)
                return EditFail("read", PDF_ERR_NOT_FOUND);
        } else if (strcmp(argv[i], "--imprint") == 0 && i + 1 < argc) {
            bImprint = ParseHex(argv[++i], &imprint);
            if (!bImprint)
                return Usage();
        } else if (!ParseVerifyOption(argc, argv, i, in)) {
            return Usage();
        }
    }
    // True when both or neither of the two were given: exactly one is needed to compare the token
    // with.
    if (!in.bTrust || bData == bImprint)
        return Usage();
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (!pStamp)
        return EditFail("ts-verify", PDF_ERR_NO_MEMORY);
    int status = LoadTokenFile(argv[2], pStamp);
    if (status == PDF_OK)
        status = bData ? pStamp->SetData(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()))
                       : pStamp->SetMessageImprint(reinterpret_cast<const unsigned char*>(imprint.data()),
                                                   static_cast<unsigned>(imprint.size()));
    // Checked before the store is put in place and the DSS file opened, since without a token and
    // its data there is nothing to verify.
    if (status != PDF_OK) {
        pStamp->Release();
        return EditFail("ts-verify", status);
    }
    CTestCertificateStoreScope scope(&in.store);
    // Null stands for the present time.
    const CPdfDateTime* pAt = in.at.IsEmpty() ? nullptr : &in.at;
    const char* step = "ts-verify";
    status = WithOptionalDss(in, "ts-verify", &step, [&](CPdfDocumentSecurityStore* pDss) {
        return pStamp->VerifyTokenAt(pAt, nullptr, pDss, nullptr);
    });
    if (status == PDF_OK) {
        printf("status %d\n", pStamp->GetStatus());
        PrintDate("time", pStamp->GetSigningTime());
        printf("accuracy-us %lld\n", static_cast<long long>(pStamp->GetSigningTimeAccuracy()));
        PrintText("tsa", pStamp->GetSignerName());
        printf("imprint-alg %d\nsign-alg %d %d\n", pStamp->GetMessageImprintAlgorithm(),
               pStamp->GetSigningDigestAlgorithm(), pStamp->GetSigningEncryptAlgorithm());
        const CPdfCertificate* pTsa = pStamp->GetTimeStampCertificate();
        // A token without its signer's certificate prints 0 here, so the line is there in each
        // case.
        printf("tsa-cert-status %d\n", pTsa ? pTsa->GetChainStatus() : 0);
    }
    pStamp->Release();
    return status == PDF_OK ? 0 : EditFail(step, status);
}

int RunDss(CPdfDocument& document)
{
    // The per-signature entries are walked by index and printed after the totals. Nothing is
    // printed if the store cannot be read, and the exit code then carries that.
    CPdfDocumentSecurityStore* pStore = new CPdfDocumentSecurityStore(&document);
    int status = pStore->Reload();
    if (status == PDF_OK) {
        printf("certs %u crls %u ocsps %u\n", pStore->GetCerts().Size(), pStore->GetCRLs().Size(),
               pStore->GetOCSPs().Size());
        for (unsigned i = 0; i < pStore->GetVRICount(); ++i) {
            const CPdfVRI* pVri = pStore->GetVRI(i);
            printf("vri %s certs %u crls %u ocsps %u\n", pVri->GetKey().CStr(), pVri->GetCerts().Size(),
                   pVri->GetCRLs().Size(), pVri->GetOCSPs().Size());
        }
    }
    pStore->Release();
    return status == PDF_OK ? 0 : Fail(status);
}


// The engine's debug trace belongs in the device log, not in the tool's output: it goes to the
// file ANDROID_LOG_FILE names, and without one only warnings and errors reach standard error.
void QuietDebugTrace()
{
    // If the user named a log file the default handling is left in place. This has to be settled
    // before the engine writes its first message, so main calls it first.
    const char* path = getenv("ANDROID_LOG_FILE");
    if (path && *path)
        return;
    android_log_set_sink(
        [](void*, int prio, const char* tag, const char* text) {
            // Warnings and errors are kept because they can explain a failure. The line feed is
            // added only when the message does not bring its own.
            if (prio >= ANDROID_LOG_WARN)
                fprintf(stderr, "%s: %s%s", tag, text, *text && text[strlen(text) - 1] == '\n' ? "" : "\n");
        },
        nullptr);
}

// A P4 image of the page: rows of whole bytes, most significant bit first, 1 = black.
std::string PbmOf(jbig2::CBitmap& bitmap)
{
    const uint32_t w = bitmap.GetWidth();
    const uint32_t h = bitmap.GetHeight();
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes and a width of 16 takes 2 as
    // well.
    const size_t rowBytes = ((size_t)w + 7) / 8;
    std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Brings the bitmap into its output form, so it has to run before the data is fetched.
    bitmap.ConvertForOutput();
    uint64_t length = 0;
    const unsigned char* data = bitmap.GetData(&length);
    // Bits past the width belong to no pixel.
    const unsigned char tailMask = (unsigned char)(0xFF00u >> (w % 8 ? w % 8 : 8));
    // Each byte is inverted, since PBM counts a 1 as black. In the last byte of a row the unused
    // bits are cleared afterwards: for a width of 10, 0xFF00 shifted by 2 leaves 0xC0, which keeps
    // the two pixels in it. A width divisible by 8 gives 0xFF and changes nothing.
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char b = (unsigned char)~data[i];
        if (i % rowBytes == rowBytes - 1)
            b &= tailMask;
        out += (char)b;
    }
    return out;
}

int RunJBIG2(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    std::string globalsPath;
    int nPage = 1;
    bool bSegments = false;
    for (int i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--globals") == 0 && i + 1 < argc)
            globalsPath = argv[++i];
        else if (strcmp(argv[i], "--page") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], &nPage))
            ++i;
        else if (strcmp(argv[i], "--segments") == 0)
            bSegments = true;
        else
            return Usage();
    }
    std::string data = ReadWholeFile(argv[2]);
    std::string globals = globalsPath.empty() ? std::string() : ReadWholeFile(globalsPath);
    // An empty file reads the same as a missing one, so the access test decides which it is. The
    // globals are tested only if they were named.
    if ((data.empty() && access(argv[2], R_OK) != 0) || (!globalsPath.empty() && access(globalsPath.c_str(), R_OK) != 0))
        return EditFail("read", PDF_ERR_NOT_FOUND);
    jbig2::CDecoder decoder;
    // The limit and the globals have to be known before decoding starts: segments of the page may
    // refer to symbols in the globals.
    decoder.SetMemoryLimit(kMemoryBudget);
    if (!globalsPath.empty())
        decoder.SetGlobals(reinterpret_cast<const uint8_t*>(globals.data()), globals.size());
    decoder.Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    // Printed before the error is looked at, so the headers read up to a fault are still listed.
    if (bSegments)
        for (size_t i = 0; i < decoder.GetHeaderCount(); ++i) {
            jbig2::CSegmentHeaderRef h = decoder.GetHeaderAt(i);
            printf("%u %u %u %u\n", h->number, (unsigned)h->type, h->pageAssociation, h->dataLength);
        }
    int status = CPdfJBIG2Filter::StatusOf(decoder.GetError());
    jbig2::CSharedRef<jbig2::CPageInformationSegment> page = decoder.GetPageInformationSegment((uint32_t)nPage);
    // A stream can decode without an error and still lack the page asked for, and then there is no
    // bitmap to write. This is reported as a format error.
    if (status == PDF_OK && (!page || !page->GetBitmap() || !page->GetBitmap()->IsValid()))
        status = PDF_ERR_FORMAT;
    if (status != PDF_OK)
        return EditFail("decode", status);
    if (!WriteWholeFile(argv[3], PbmOf(*page->GetBitmap())))
        return EditFail("write", PDF_ERR_WRITE);
    return 0;
}

// Every warning is reported and the picture goes on: a partly drawn page is still a picture.
class CToolPage : public CPdfPage {
public:
    // Returning true lets the drawing go on.
    bool OnWarning(int nStatus) override
    {
        fprintf(stderr, "vellum-tool: warning: %s\n", PdfStatusName(nStatus));
        return true;
    }
};

// Pages are reference counted, so the smart pointer has to call Release where it would otherwise
// delete. With it, the early returns in the functions below need no clean-up of their own.
struct SPageReleaser {
    void operator()(CPdfPage* pPage) const { pPage->Release(); }
};
typedef std::unique_ptr<CPdfPage, SPageReleaser> PagePtr;

// flatten FILE OUT PAGE [--only NUM...|--except NUM...] [--password PW]: selector 1 with the
// --only list, else 0 with the --except list (empty: every annotation).
int RunFlatten(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    int nPage = 0;
    if (!ParseNumber(argv[4], &nPage))
        return Usage();
    const char* password = nullptr;
    // -1 means that neither list was begun. The second of two lists is refused by the test for a
    // negative value, since the two exclude each other.
    int nSelector = -1;
    std::vector<SPdfObjectId> listed;
    for (int i = 5; i < argc; ++i) {
        int nNumber = 0;
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else if ((strcmp(argv[i], "--only") == 0 || strcmp(argv[i], "--except") == 0) && nSelector < 0)
            nSelector = strcmp(argv[i], "--only") == 0 ? 1 : 0;
        else if (nSelector >= 0 && ParseNumber(argv[i], &nNumber))
            listed.push_back({nNumber, 0});
        else
            return Usage();
    }
    return EditAndSave(argv[2], argv[3], password, [&](CPdfDocument& document, IPdfResourceManager*) {
        PagePtr page(new CToolPage());
        int status = page->Open(&document, nPage);
        // Taken before the annotations are embedded, so that the difference at the end is the
        // number that became page content.
        const unsigned nBefore = page->GetAnnotationCount();
        if (status == PDF_OK)
            status = page->EmbedAnnotations(nSelector < 0 ? 0 : nSelector, listed.data(),
                                            static_cast<unsigned>(listed.size()));
        // Embedding changes the page in memory; writing it puts the shorter annotation list and
        // the new content into the pending update.
        if (status == PDF_OK)
            status = page->Serialize();
        if (status != PDF_OK)
            return EditFail("flatten", status);
        printf("flattened %u\n", nBefore - page->GetAnnotationCount());
        return 0;
    });
}

bool ParseHexColor(const char* hex, int* pColor)
{
    char* end = nullptr;
    long value = strtol(hex, &end, 16);
    // Exactly six digits and no sign, so the colour is never negative and -1 can go on meaning
    // that none was given.
    if (strlen(hex) != 6 || *end || value < 0)
        return false;
    *pColor = static_cast<int>(value);
    return true;
}

// Writes an edited annotation and the page's list; prints the annotation's object.
int FinishAnnotationEdit(CPdfPage* pPage, CPdfAnnotation* a, int status, const char* pStep)
{
    // Takes the status of the edits made before, so callers can pass that result straight in. The
    // annotation is written before the page, whose list refers to it, and the object number is
    // read after both.
    if (status == PDF_OK)
        status = a->Serialize();
    if (status == PDF_OK)
        status = pPage->Serialize();
    if (status != PDF_OK)
        return EditFail(pStep, status);
    printf("annot %d %d\n", a->GetObjectNumber(), a->GetGeneration());
    return 0;
}

// What annot-set changes, each only when given.
struct SAnnotEdits {
    // Colour and contents have values that cannot occur, -1 and null, to show their absence. A
    // border width or a rectangle has none, so these two have flags.
    bool bRect = false;
    float rect[4] = {};
    int nColor = -1;
    const char* pContents = nullptr;
    bool bBorder = false;
    float fBorder = 0;
    std::vector<std::pair<int, bool>> flags;
};

bool ParseAnnotFlag(const char* text, std::pair<int, bool>* pFlag)
{
    static const struct {
        const char* name;
        int bit;
    } kFlags[] = {{"Hidden", PDF_ANNOT_FLAG_HIDDEN}, {"Print", PDF_ANNOT_FLAG_PRINT}, {"NoView", PDF_ANNOT_FLAG_NOVIEW},
                  {"Locked", PDF_ANNOT_FLAG_LOCKED}, {"LockedContents", PDF_ANNOT_FLAG_LOCKEDCONTENTS}};
    const char* eq = strchr(text, '=');
    // The value has to be a single 0 or 1, so "Print=yes" and "Print" are refused.
    if (!eq || (strcmp(eq + 1, "0") != 0 && strcmp(eq + 1, "1") != 0))
        return false;
    for (const auto& f : kFlags) {
        // The lengths are compared as well: over its own length alone, "Locked" would also match
        // the beginning of "LockedContents".
        if (strlen(f.name) == static_cast<size_t>(eq - text) && strncmp(text, f.name, eq - text) == 0) {
            *pFlag = {f.bit, eq[1] == '1'};
            return true;
        }
    }
    return false;
}

int ApplyAnnotEdits(CPdfAnnotation* a, const SAnnotEdits& edits)
{
    int status = PDF_OK;
    if (edits.bRect)
        status = a->SetRect(edits.rect[0], edits.rect[1], edits.rect[2], edits.rect[3]);
    // The colour is RRGGBB in one number: for FF8000 the shifts by 16, 8 and 0 give 255, 128 and
    // 0, each cut to a byte by the cast.
    if (status == PDF_OK && edits.nColor >= 0)
        status = a->SetColorRGB(static_cast<uint8_t>(edits.nColor >> 16), static_cast<uint8_t>(edits.nColor >> 8),
                                static_cast<uint8_t>(edits.nColor));
    CPdfStringBuffer text;
    if (status == PDF_OK && edits.pContents)
        status = Utf16Of(edits.pContents, &text) ? a->SetContents(text.CStr()) : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK && edits.bBorder)
        status = a->SetBorder(0, 0, edits.fBorder);
    // The flag setters return no status and run even after a failed edit. That does no harm to the
    // file, because the failure stops the writing. Repeated flags are applied in order, so the
    // last one counts.
    for (const auto& flag : edits.flags) {
        switch (flag.first) {
        case PDF_ANNOT_FLAG_HIDDEN:
            a->SetHidden(flag.second);
            break;
        case PDF_ANNOT_FLAG_PRINT:
            a->SetPrint(flag.second);
            break;
        case PDF_ANNOT_FLAG_NOVIEW:
            a->SetNoView(flag.second);
            break;
        case PDF_ANNOT_FLAG_LOCKED:
            a->SetLocked(flag.second);
            break;
        // ParseAnnotFlag yields five different bits, and four are handled above, so what arrives
        // here is LockedContents.
        default:
            a->SetLockedContents(flag.second);
            break;
        }
    }
    return status;
}

// annot-set FILE OUT PAGE INDEX [edits] [--password PW]: the setters, the annotation and its
// page serialised, an incremental save.
int RunAnnotSet(int argc, char** argv)
{
    int nPage = 0, nIndex = 0;
    // The index is the first column that annots prints for the page, and both numbers count from
    // 0.
    if (argc < 6 || !ParseNumber(argv[4], &nPage) || !ParseNumber(argv[5], &nIndex))
        return Usage();
    const char* password = nullptr;
    SAnnotEdits edits;
    for (int i = 6; i < argc; ++i) {
        const bool bValue = i + 1 < argc;
        std::pair<int, bool> flag;
        if (strcmp(argv[i], "--password") == 0 && bValue) {
            password = argv[++i];
        } else if (strcmp(argv[i], "--rect") == 0 && i + 4 < argc) {
            edits.bRect = true;
            // The index moves with each number. The condition above has made sure that four
            // arguments follow, and negative coordinates are accepted because they are read
            // directly.
            for (int k = 0; k < 4; ++k)
                if (!ParseReal(argv[++i], &edits.rect[k]))
                    return Usage();
        } else if (strcmp(argv[i], "--color") == 0 && bValue) {
            if (!ParseHexColor(argv[++i], &edits.nColor))
                return Usage();
        } else if (strcmp(argv[i], "--contents") == 0 && bValue) {
            edits.pContents = argv[++i];
        } else if (strcmp(argv[i], "--border") == 0 && bValue) {
            edits.bBorder = true;
            if (!ParseReal(argv[++i], &edits.fBorder))
                return Usage();
        } else if (strcmp(argv[i], "--flag") == 0 && bValue && ParseAnnotFlag(argv[i + 1], &flag)) {
            edits.flags.push_back(flag);
            ++i;
        } else {
            return Usage();
        }
    }
    return EditAndSave(argv[2], argv[3], password, [&](CPdfDocument& document, IPdfResourceManager*) {
        PagePtr page(new CToolPage());
        int status = page->Open(&document, nPage);
        if (status != PDF_OK)
            return EditFail("page", status);
        CPdfAnnotation* a = page->GetAnnotation(static_cast<unsigned>(nIndex));
        // Null covers an index past the end of the list. The callback returns before anything is
        // changed, so nothing is saved.
        if (!a)
            return EditFail("annot", PDF_ERR_WRONG_TYPE);
        return FinishAnnotationEdit(page.get(), a, ApplyAnnotEdits(a, edits), "annot-set");
    });
}

// What annot-add sets after placing the annotation, each only when given.
struct SAnnotAdd {
    // A negative number or a null pointer means not given; width and font size have flags because
    // their values do not show it. Of the sound, the object number tells, since it has to be above
    // 0.
    int nType = -1;
    CPdfPoint corners[2] = {};
    int nColor = -1;
    int nInterior = -1;
    int nOpacity = -1;
    bool bWidth = false;
    float fWidth = 0;
    std::vector<float> dash;
    int ends[2] = {-1, -1};
    std::vector<std::vector<CPdfPoint>> strokes;
    std::vector<std::vector<float>> quads;
    const char* pTitle = nullptr;
    const char* pContents = nullptr;
    const char* pIcon = nullptr;
    const char* pStampName = nullptr;
    int sound[2] = {-1, 0};
    const char* pAttach = nullptr;
    const char* pMime = nullptr;
    const char* pFont = nullptr;
    bool bFontSize = false;
    int nFontSize = 0;
    int nFontColor = -1;
    std::vector<float> callout;
};

int AnnotTypeOfName(const char* pName)
{
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {{"square", PDF_ANNOT_SQUARE},       {"circle", PDF_ANNOT_CIRCLE},       {"line", PDF_ANNOT_LINE},
                  {"ink", PDF_ANNOT_INK},             {"highlight", PDF_ANNOT_HIGHLIGHT},
                  {"underline", PDF_ANNOT_UNDERLINE}, {"strikeout", PDF_ANNOT_STRIKEOUT},
                  {"popup", PDF_ANNOT_POPUP},         {"text", PDF_ANNOT_TEXT},           {"stamp", PDF_ANNOT_STAMP},
                  {"sound", PDF_ANNOT_SOUND},         {"file", PDF_ANNOT_FILEATTACHMENT}, {"link", PDF_ANNOT_LINK},
                  {"freetext", PDF_ANNOT_FREETEXT}};
    // A type that is not in the table gives -1, which the caller answers with the usage text.
    for (const auto& t : kTypes)
        if (strcmp(pName, t.name) == 0)
            return t.type;
    return -1;
}

// Numbers separated by any of the separators; false for an empty or malformed list.
bool ParseRealList(const char* text, const char* separators, std::vector<float>* pValues)
{
    std::string rest = text;
    pValues->clear();
    size_t start = 0;
    while (start <= rest.size()) {
        // Any of the separators ends a number, so "1,2;3,4" with ",;" becomes one flat list of
        // four. An empty piece does not parse as a number, which refuses "1,,2", a trailing comma
        // and an empty text.
        size_t end = rest.find_first_of(separators, start);
        if (end == std::string::npos)
            end = rest.size();
        float f = 0;
        if (!ParseReal(rest.substr(start, end - start).c_str(), &f))
            return false;
        pValues->push_back(f);
        start = end + 1;
    }
    return !pValues->empty();
}

bool ParseAnnotAddOption(int argc, char** argv, int* pIndex, SAnnotAdd* pAdd)
{
    const char* option = argv[*pIndex];
    if (*pIndex + 1 >= argc)
        return false;
    // The index is moved onto the value before the option is recognised. Each option of this
    // command has a value, and an unknown one returns false, after which the index no longer
    // matters.
    const char* value = argv[++*pIndex];
    std::vector<float> values;
    if (strcmp(option, "--color") == 0)
        return ParseHexColor(value, &pAdd->nColor);
    if (strcmp(option, "--interior") == 0)
        return ParseHexColor(value, &pAdd->nInterior);
    if (strcmp(option, "--opacity") == 0)
        return ParseNumber(value, &pAdd->nOpacity);
    // The flag takes the result of the parsing, so it is true exactly when the width can be used.
    if (strcmp(option, "--width") == 0)
        return (pAdd->bWidth = ParseReal(value, &pAdd->fWidth));
    if (strcmp(option, "--dash") == 0)
        return ParseRealList(value, ",", &pAdd->dash);
    // The value is never null here. The comparison just lets the assignment and the return of true
    // stand in one line, as in the other text options below.
    if (strcmp(option, "--title") == 0)
        return (pAdd->pTitle = value) != nullptr;
    if (strcmp(option, "--contents") == 0)
        return (pAdd->pContents = value) != nullptr;
    if (strcmp(option, "--icon") == 0)
        return (pAdd->pIcon = value) != nullptr;
    if (strcmp(option, "--stamp-name") == 0)
        return (pAdd->pStampName = value) != nullptr;
    if (strcmp(option, "--attach") == 0)
        return (pAdd->pAttach = value) != nullptr;
    if (strcmp(option, "--mime") == 0)
        return (pAdd->pMime = value) != nullptr;
    if (strcmp(option, "--font") == 0)
        return (pAdd->pFont = value) != nullptr;
    if (strcmp(option, "--size") == 0)
        return (pAdd->bFontSize = ParseNumber(value, &pAdd->nFontSize));
    if (strcmp(option, "--font-color") == 0)
        return ParseHexColor(value, &pAdd->nFontColor);
    // A callout line has two or three points, hence four or six numbers.
    if (strcmp(option, "--callout") == 0)
        return ParseRealList(value, ",", &pAdd->callout) && (pAdd->callout.size() == 4 || pAdd->callout.size() == 6);
    if (strcmp(option, "--sound") == 0) {
        const char* comma = strchr(value, ',');
        return comma && ParseNumber(std::string(value, comma).c_str(), &pAdd->sound[0]) &&
               ParseNumber(comma + 1, &pAdd->sound[1]) && pAdd->sound[0] > 0;
    }
    if (strcmp(option, "--ends") == 0) {
        const char* comma = strchr(value, ',');
        if (!comma)
            return false;
        const std::string names[2] = {std::string(value, comma), comma + 1};
        // Both names are looked up among the six that the engine knows. One that matches none
        // leaves its ending at -1 and so fails the check below.
        for (int i = 0; i < 2; ++i)
            for (int e = 0; e < 6; ++e)
                if (names[i] == CPdfAnnotation::LineEndingName(e))
                    pAdd->ends[i] = e;
        return pAdd->ends[0] >= 0 && pAdd->ends[1] >= 0;
    }
    if (strcmp(option, "--stroke") == 0) {
        // The numbers are pairs, whichever of the two separators stands between them, so their
        // count must be even.
        if (!ParseRealList(value, ",;", &values) || values.size() % 2 != 0)
            return false;
        std::vector<CPdfPoint> points;
        for (size_t i = 0; i < values.size(); i += 2)
            points.push_back({values[i], values[i + 1]});
        pAdd->strokes.push_back(points);
        return true;
    }
    if (strcmp(option, "--quad") == 0) {
        // Four corners with two numbers each.
        if (!ParseRealList(value, ",", &values) || values.size() != 8)
            return false;
        pAdd->quads.push_back(values);
        return true;
    }
    return false;
}

bool IsShape(int nType)
{
    // Depends on the numbering of the types: those between line and polyline have to be shapes.
    // The same holds for the text markup types in the function below.
    return nType >= PDF_ANNOT_LINE && nType <= PDF_ANNOT_POLYLINE;
}

bool IsTextMarkup(int nType)
{
    return nType >= PDF_ANNOT_HIGHLIGHT && nType <= PDF_ANNOT_STRIKEOUT;
}

// The file as a new /EmbeddedFile stream (its MIME type as /Subtype), named by its last path
// element.
int AttachFile(CPdfFileAttachmentAnnotation* pAttachment, const char* pPath, const char* pMime)
{
    std::string bytes = ReadWholeFile(pPath);
    // An empty file can be attached; this is for one that cannot be read.
    if (bytes.empty() && access(pPath, R_OK) != 0)
        return PDF_ERR_NOT_FOUND;
    CPdfUpdate* pUpdate = nullptr;
    int status = pAttachment->GetDocument()->GetUpdate(&pUpdate);
    // No dictionary is made when there is no update to write to. The pointer is then null, which
    // the steps below have to respect.
    CPdfDictionary* pDictionary = status == PDF_OK ? CPdfDictionary::Create() : nullptr;
    if (status == PDF_OK && !pDictionary)
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pDictionary->SetName("Type", "EmbeddedFile");
    if (status == PDF_OK && pMime)
        status = pDictionary->SetName("Subtype", pMime);
    uint32_t nNumber = 0, nGeneration = 0;
    if (status == PDF_OK)
        status = pUpdate->AddStream(pDictionary, bytes.data(), bytes.size(), &nNumber, &nGeneration, true);
    if (pDictionary)
        pDictionary->Release();
    // Just the last part of the path becomes the visible name, so the folders of this computer do
    // not get into the document.
    const char* pSlash = strrchr(pPath, '/');
    CPdfStringBuffer name;
    if (status == PDF_OK)
        status = Utf16Of(pSlash ? pSlash + 1 : pPath, &name) ? PDF_OK : PDF_ERR_NO_MEMORY;
    return status == PDF_OK ? pAttachment->SetEmbeddedFile(name.CStr(), static_cast<int>(nNumber),
                                                           static_cast<int>(nGeneration))
                            : status;
}

// Icon, stamp name, sound and attached file, each only for the type that has it.
int ApplyPictureEntries(CPdfAnnotation* a, const SAnnotAdd& add)
{
    const int nType = a->GetType();
    // All the options are compared with the type before the first one is applied, so a line with a
    // wrong combination changes nothing. The casts below depend on this check. A MIME type without
    // a file to describe is refused as well.
    if ((add.pIcon && nType != PDF_ANNOT_TEXT) || (add.pStampName && nType != PDF_ANNOT_STAMP) ||
        (add.sound[0] > 0 && nType != PDF_ANNOT_SOUND) || (add.pAttach && nType != PDF_ANNOT_FILEATTACHMENT) ||
        (add.pMime && !add.pAttach))
        return PDF_ERR_WRONG_TYPE;
    int status = PDF_OK;
    if (add.pIcon)
        status = static_cast<CPdfTextAnnotation*>(a)->SetIconName(add.pIcon);
    CPdfStringBuffer text;
    if (status == PDF_OK && add.pStampName)
        status = Utf16Of(add.pStampName, &text)
                     ? static_cast<CPdfStampAnnotation*>(a)->SetStampName(text.CStr(), text.Length())
                     : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK && add.sound[0] > 0)
        static_cast<CPdfSoundAnnotation*>(a)->SetSound(add.sound[0], add.sound[1]);
    if (status == PDF_OK && add.pAttach)
        status = AttachFile(static_cast<CPdfFileAttachmentAnnotation*>(a), add.pAttach, add.pMime);
    return status;
}

// Font, size, font colour and callout line of a free text box.
int ApplyFreeTextEntries(CPdfAnnotation* a, const SAnnotAdd& add)
{
    // An annotation of any type passes as long as none of these options was given; the type is
    // looked at only when there is something to set.
    const bool bAny = add.pFont || add.bFontSize || add.nFontColor >= 0 || !add.callout.empty();
    if (!bAny)
        return PDF_OK;
    if (a->GetType() != PDF_ANNOT_FREETEXT)
        return PDF_ERR_WRONG_TYPE;
    CPdfFreeTextAnnotation* pText = static_cast<CPdfFreeTextAnnotation*>(a);
    int status = add.pFont ? pText->SetFontTypeface(add.pFont) : PDF_OK;
    if (status == PDF_OK && add.bFontSize)
        status = pText->SetFontSize(add.nFontSize);
    if (status == PDF_OK && add.nFontColor >= 0)
        status = pText->SetFontColor(static_cast<uint8_t>(add.nFontColor >> 16),
                                     static_cast<uint8_t>(add.nFontColor >> 8), static_cast<uint8_t>(add.nFontColor));
    const std::vector<float>& c = add.callout;
    // The parser has let through four or six numbers. Six describe a line with a bend between its
    // ends.
    if (status == PDF_OK && c.size() == 4)
        status = pText->SetCalloutLine({c[0], c[1]}, {c[2], c[3]});
    else if (status == PDF_OK && c.size() == 6)
        status = pText->SetCalloutLine({c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]});
    return status;
}

// Interior colour, endings, strokes and quadrilaterals, each only for the types that have it.
int ApplyTypeEntries(CPdfAnnotation* a, const SAnnotAdd& add)
{
    const int nType = a->GetType();
    // The casts to shape, line, ink and text markup below are valid only because a wrong
    // combination ends here.
    if ((add.nInterior >= 0 && !IsShape(nType)) || (add.ends[0] >= 0 && nType != PDF_ANNOT_LINE) ||
        (!add.strokes.empty() && nType != PDF_ANNOT_INK) || (!add.quads.empty() && !IsTextMarkup(nType)))
        return PDF_ERR_WRONG_TYPE;
    int status = ApplyPictureEntries(a, add);
    if (status == PDF_OK)
        status = ApplyFreeTextEntries(a, add);
    if (status == PDF_OK && add.nInterior >= 0)
        status = static_cast<CPdfShapeAnnotation*>(a)->SetInteriorColorRGB(
            static_cast<uint8_t>(add.nInterior >> 16), static_cast<uint8_t>(add.nInterior >> 8),
            static_cast<uint8_t>(add.nInterior));
    if (status == PDF_OK && add.ends[0] >= 0) {
        CPdfLineAnnotation* pLine = static_cast<CPdfLineAnnotation*>(a);
        // The endings are written straight into the fields, past any setter, so the modified flag
        // has to be set by hand for the change to be written.
        pLine->m_nStartEnding = add.ends[0];
        pLine->m_nEndEnding = add.ends[1];
        pLine->SetModified(true);
    }
    for (const std::vector<CPdfPoint>& stroke : add.strokes) {
        CPdfInkAnnotation* pInk = static_cast<CPdfInkAnnotation*>(a);
        // The first point begins a new path and the others continue it. Several --stroke options
        // thus give several paths in one annotation.
        for (size_t i = 0; i < stroke.size() && status == PDF_OK; ++i)
            status = i == 0 ? pInk->MoveTo(stroke[i]) : pInk->AddPoint(stroke[i]);
    }
    for (const std::vector<float>& q : add.quads) {
        if (status == PDF_OK)
            status = static_cast<CPdfTextMarkupAnnotation*>(a)->AddQuadrilateral({q[0], q[1]}, {q[2], q[3]},
                                                                                {q[4], q[5]}, {q[6], q[7]});
    }
    return status;
}

int ApplyAnnotAdd(CPdfAnnotation* a, const SAnnotAdd& add)
{
    int status = PDF_OK;
    // Null for types that are not markup annotations, such as links. Opacity and title exist on
    // markup annotations alone and give the wrong-type status elsewhere.
    CPdfMarkupAnnotation* pMarkup = a->AsMarkup();
    if (add.nColor >= 0)
        status = a->SetColorRGB(static_cast<uint8_t>(add.nColor >> 16), static_cast<uint8_t>(add.nColor >> 8),
                                static_cast<uint8_t>(add.nColor));
    if (status == PDF_OK && add.nOpacity >= 0)
        status = pMarkup ? (pMarkup->SetOpacity(static_cast<unsigned>(add.nOpacity)), PDF_OK) : PDF_ERR_WRONG_TYPE;
    if (status == PDF_OK && add.bWidth)
        status = a->SetBorder(0, 0, add.fWidth);
    // Comes after the width, so that a dash pattern is added to a border that is already set.
    if (status == PDF_OK && !add.dash.empty())
        status = a->SetBorderDash(add.dash.data(), static_cast<unsigned>(add.dash.size()));
    if (status == PDF_OK)
        status = ApplyTypeEntries(a, add);
    CPdfStringBuffer text;
    if (status == PDF_OK && add.pTitle)
        status = !pMarkup ? PDF_ERR_WRONG_TYPE : Utf16Of(add.pTitle, &text) ? pMarkup->SetTitle(text.CStr())
                                                                           : PDF_ERR_NO_MEMORY;
    // The text buffer of the title is used again; Utf16Of empties it first.
    if (status == PDF_OK && add.pContents)
        status = Utf16Of(add.pContents, &text) ? a->SetContents(text.CStr()) : PDF_ERR_NO_MEMORY;
    return status;
}

// annot-add FILE OUT PAGE TYPE X1 Y1 X2 Y2 [options]: a new annotation through the page, its
// setters, the annotation and the page's list serialised, an incremental save.
int RunAnnotAdd(int argc, char** argv)
{
    int nPage = 0;
    SAnnotAdd add;
    float c[4];
    // The four coordinates end at argument 9, so a valid line has at least ten. Options are looked
    // for only behind them, which allows negative coordinates.
    if (argc < 10 || !ParseNumber(argv[4], &nPage) || (add.nType = AnnotTypeOfName(argv[5])) < 0)
        return Usage();
    for (int k = 0; k < 4; ++k)
        if (!ParseReal(argv[6 + k], &c[k]))
            return Usage();
    add.corners[0] = {c[0], c[1]};
    add.corners[1] = {c[2], c[3]};
    const char* password = nullptr;
    for (int i = 10; i < argc; ++i) {
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else if (!ParseAnnotAddOption(argc, argv, &i, &add))
            return Usage();
    }
    // The page creates the annotation and keeps it; the pointer is used here while the page is
    // open. The attributes follow in ApplyAnnotAdd, whose status goes straight to the function
    // that writes both.
    return EditAndSave(argv[2], argv[3], password, [&](CPdfDocument& document, IPdfResourceManager*) {
        PagePtr page(new CToolPage());
        int status = page->Open(&document, nPage);
        if (status != PDF_OK)
            return EditFail("page", status);
        CPdfAnnotation* a = nullptr;
        status = page->AddAnnotation(add.nType, add.corners[0], add.corners[1], &a);
        if (status != PDF_OK)
            return EditFail("annot-add", status);
        return FinishAnnotationEdit(page.get(), a, ApplyAnnotAdd(a, add), "annot-add");
    });
}

// annot-at FILE PAGE X Y [--tolerance T] [--password PW]: the topmost annotation at the point.
int RunAnnotAt(int argc, char** argv)
{
    int nPage = 0;
    float x = 0, y = 0, fTolerance = 0;
    // The page counts from 0, and the point is in the page's own coordinates, which may be
    // negative.
    if (argc < 6 || !ParseNumber(argv[3], &nPage) || !ParseReal(argv[4], &x) || !ParseReal(argv[5], &y))
        return Usage();
    const char* password = nullptr;
    for (int i = 6; i < argc; ++i) {
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else if (strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc && ParseReal(argv[i + 1], &fTolerance))
            ++i;
        else
            return Usage();
    }
    const int status = WithDocument(argv[2], password, [&](CPdfDocument& document) {
        PagePtr page(new CToolPage());
        int opened = page->Open(&document, nPage);
        if (opened != PDF_OK)
            return opened;
        const CPdfAnnotation* a = page->GetAnnotationByPt(x, y, fTolerance);
        unsigned nIndex = 0;
        // The page answers with a pointer, so its index is found by comparing. The loop ends
        // because the annotation comes from this page's list. The index is the one that annot-set
        // takes.
        while (a && page->GetAnnotation(nIndex) != a)
            ++nIndex;
        const char* pSubtype = a ? CPdfAnnotation::SubtypeName(a->GetType()) : nullptr;
        // No annotation at the point is an answer and not a failure, so "none" is printed and the
        // command still ends with 0.
        if (!a)
            printf("none\n");
        else
            printf("%u %d %d %s\n", nIndex, a->GetObjectNumber(), a->GetGeneration(), pSubtype ? pSubtype : "-");
        return static_cast<int>(PDF_OK);
    });
    return status == PDF_OK ? 0 : Fail(status);
}

// none, stream or states: what the normal appearance entry holds.
const char* AppearanceKind(const CPdfAnnotation* pAnnotation)
{
    // Looks at the dictionary as it was read from the file. An annotation may be without one, and
    // then it has no stored appearance either.
    CPdfDictionary* pStored = pAnnotation->GetLoadedDictionary();
    CPdfObject* pAP = pStored ? pStored->Find("AP") : nullptr;
    CPdfObject* pNormal = pAP && pAP->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pAP)->Find("N")
                                                                       : nullptr;
    if (!pAnnotation->HasAppearance() || !pNormal)
        return "none";
    // A dictionary under /N holds one appearance per state, as check boxes have them; anything
    // else counts as a single stream.
    return pNormal->GetType() == PDF_TYPE_DICTIONARY ? "states" : "stream";
}

std::string Field(const char* pKey, const std::string& value)
{
    // The tab comes first, so fields can be strung together after the fixed columns, and an
    // annotation without fields adds nothing to its row.
    return std::string("\t") + pKey + "=" + value;
}

std::string RealText(float f)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(f));
    return buffer;
}

std::string AnnotationText(const PdfAnnotationChar* pText)
{
    // The texts end with a zero unit and are counted here. A missing text is "-", while an empty
    // one gives an empty value.
    unsigned n = 0;
    while (pText && pText[n])
        ++n;
    return pText ? EscapedText(CPdfStringT<unsigned short>(pText, n)) : "-";
}

// AARRGGBB of a colour of 1, 3 or 4 components, else -.
std::string ColorField(const char* pKey, const CPdfVector<float, 4>& color)
{
    const unsigned n = color.Size();
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(CPdfAnnotation::ColorToARGB(color)));
    // Colours with 1, 3 or 4 components are grey, RGB and CMYK. No components means transparent,
    // which prints as "-" and not as black.
    return Field(pKey, n == 1 || n == 3 || n == 4 ? buffer : "-");
}

// /Subtype of the embedded file stream, - without one.
std::string MimeType(CPdfDocument* pDocument, const CPdfFileSpecification& file)
{
    // Object number 0 means that no file is embedded, so there is no stream to load.
    if (file.GetEmbeddedFileNumber() == 0)
        return "-";
    CPdfBufferedStream stream(pDocument);
    const char* pName = nullptr;
    if (pDocument->LoadObject(file.GetEmbeddedFileNumber(), file.GetEmbeddedFileGeneration(), &stream) != PDF_OK ||
        !stream.GetDictionary() || stream.GetDictionary()->GetName("Subtype", &pName) != PDF_OK)
        return "-";
    return pName;
}

// DA, Q, Font, Size, IT and CL of a free text box.
std::string FreeTextFields(CPdfFreeTextAnnotation* a)
{
    const CPdfAsciiStringBuffer& da = a->GetDefaultAppearance();
    CPdfStringBuffer daText;
    // The appearance is a string of bytes. Each is widened to a unit of its own, so that
    // EscapedText can treat it like the other texts.
    for (unsigned i = 0; i < da.Length(); ++i)
        daText.AppendChar(static_cast<unsigned char>(da[i]));
    CPdfAsciiStringBuffer font;
    int nSize = 0;
    // Both getters read the default appearance and can fail on one that does not parse; the row
    // then shows "-" for that part.
    const bool bFont = a->GetFontTypeface(&font) == PDF_OK && font.Length() > 0;
    const bool bSize = a->GetFontSize(&nSize) == PDF_OK;
    const CPdfVector<CPdfPoint, 3>& points = a->GetCalloutPoints();
    std::string line;
    for (unsigned i = 0; i < points.Size(); ++i)
        line += (i ? "," : "") + RealText(points[i].x) + "," + RealText(points[i].y);
    // Derived from the annotation's state, not read as an entry: a callout line needs at least two
    // points and takes precedence over the typewriter form.
    const char* pIntent = points.Size() >= 2 ? "FreeTextCallout" : a->IsTypeWriter() ? "FreeTextTypeWriter" : "-";
    return Field("DA", da.Length() ? EscapedText(daText) : "-") + Field("Q", std::to_string(a->GetQuadding())) +
           Field("Font", bFont ? font.CStr() : "-") + Field("Size", bSize ? std::to_string(nSize) : "-") +
           Field("IT", pIntent) + Field("CL", line.empty() ? "-" : line);
}

// Icon and State of notes, Stamp, Icon and Sound of sounds, Icon, File and Mime of attachments.
std::string PictureFields(CPdfAnnotation* a)
{
    // The type decides the cast and the set of fields. An icon that a note does not name prints as
    // "Note", which is the default the PDF format gives to text annotations.
    switch (a->GetType()) {
    case PDF_ANNOT_TEXT: {
        CPdfTextAnnotation* pNote = static_cast<CPdfTextAnnotation*>(a);
        return Field("Icon", pNote->GetIconName() ? pNote->GetIconName() : "Note") +
               Field("State", AnnotationText(pNote->GetState()));
    }
    case PDF_ANNOT_STAMP: {
        const CPdfStringBuffer& name = static_cast<CPdfStampAnnotation*>(a)->GetStampName();
        return Field("Stamp", name.Length() ? EscapedText(name) : "-");
    }
    case PDF_ANNOT_SOUND: {
        CPdfSoundAnnotation* pSound = static_cast<CPdfSoundAnnotation*>(a);
        return Field("Icon", pSound->GetIconName()) +
               Field("Sound", std::to_string(pSound->GetSoundNumber()) + "," +
                                  std::to_string(pSound->GetSoundGeneration()));
    }
    case PDF_ANNOT_FILEATTACHMENT: {
        CPdfFileAttachmentAnnotation* pFile = static_cast<CPdfFileAttachmentAnnotation*>(a);
        const std::string name = FileSpecText(pFile->GetFileSpecification());
        return Field("Icon", pFile->GetIconName()) + Field("File", name.empty() ? "-" : name) +
               Field("Mime", MimeType(a->GetDocument(), pFile->GetFileSpecification()));
    }
    case PDF_ANNOT_FREETEXT:
        return FreeTextFields(static_cast<CPdfFreeTextAnnotation*>(a));
    default:
        return std::string();
    }
}

// IC, L, LE, Vertices, Ink and Quads, as the type has them.
std::string TypeFields(CPdfAnnotation* a)
{
    // Puts the fields in a fixed order; an annotation gets just those its type has. A line, for
    // instance, gives IC, L and LE.
    const int nType = a->GetType();
    std::string s;
    if (IsShape(nType))
        s += ColorField("IC", static_cast<CPdfShapeAnnotation*>(a)->GetInteriorColor());
    if (nType == PDF_ANNOT_LINE) {
        CPdfLineAnnotation* pLine = static_cast<CPdfLineAnnotation*>(a);
        s += Field("L", RealText(pLine->m_point1.x) + "," + RealText(pLine->m_point1.y) + "," +
                            RealText(pLine->m_point2.x) + "," + RealText(pLine->m_point2.y));
        s += Field("LE", std::string(CPdfAnnotation::LineEndingName(pLine->GetEnding(0))) + "," +
                             CPdfAnnotation::LineEndingName(pLine->GetEnding(1)));
    }
    if (nType == PDF_ANNOT_POLYGON || nType == PDF_ANNOT_POLYLINE)
        s += Field("Vertices", std::to_string(static_cast<CPdfBasePolyLineAnnotation*>(a)->GetVertices().Size()));
    if (nType == PDF_ANNOT_INK) {
        std::string counts;
        // One number per path, the count of its points: two strokes with 3 and 5 points print as
        // "3,5".
        for (auto* path = static_cast<CPdfInkAnnotation*>(a)->GetPaths().Head(); path; path = path->next)
            counts += (counts.empty() ? "" : ",") + std::to_string(path->value->Count());
        s += Field("Ink", counts.empty() ? "-" : counts);
    }
    if (IsTextMarkup(nType))
        s += Field("Quads", std::to_string(static_cast<CPdfTextMarkupAnnotation*>(a)->GetQuadrilaterals().Size()));
    return s + PictureFields(a);
}

// The entries of the annotation's class, key=value, each after a tab; the classes that have
// none add nothing.
std::string AnnotationFields(CPdfAnnotation* a)
{
    CPdfMarkupAnnotation* pMarkup = a->AsMarkup();
    CPdfPopupAnnotation* pPopup = a->GetType() == PDF_ANNOT_POPUP ? static_cast<CPdfPopupAnnotation*>(a) : nullptr;
    // A link prints its action and nothing else. Annotations that are neither link, markup nor
    // popup end with no fields at the next check.
    if (a->GetType() == PDF_ANNOT_LINK)
        return Field("Action", ActionText(*a->GetDocument(), static_cast<CPdfLinkAnnotation*>(a)->GetAction()));
    if (!pMarkup && !pPopup)
        return std::string();
    std::string s = ColorField("C", a->GetColor()) + Field("W", RealText(a->GetBorderWidth()));
    // A popup shares colour and width with the markup types but has no title, subject or opacity,
    // so it ends here.
    if (pPopup)
        return s + Field("Open", pPopup->IsOpen() ? "1" : "0");
    // A negative opacity means that the annotation has none of its own.
    s += Field("CA", pMarkup->GetOpacity() < 0 ? "-" : std::to_string(pMarkup->GetOpacity()));
    s += Field("T", AnnotationText(pMarkup->GetTitle())) + Field("Subj", AnnotationText(pMarkup->GetSubject()));
    s += Field("Popup",
               std::to_string(pMarkup->GetPopupNumber()) + "," + std::to_string(pMarkup->GetPopupGeneration()));
    return s + TypeFields(a);
}

// One line per annotation of the page: index, object, type number, stored subtype,
// box, flags, state, appearance and whether loading marked it modified.
int RunAnnots(CPdfDocument& document, int nPage)
{
    // Pages and printed indexes both count from 0; the other annotation commands take the same
    // numbers.
    PagePtr page(new CToolPage());
    int status = page->Open(&document, nPage);
    if (status != PDF_OK)
        return Fail(status);
    for (unsigned i = 0; i < page->GetAnnotationCount(); ++i) {
        const CPdfAnnotation* a = page->GetAnnotation(i);
        const char* pSubtype = nullptr;
        CPdfDictionary* pStored = a->GetLoadedDictionary();
        // The subtype is taken from the file and stands beside the engine's type number, so a kind
        // that the engine does not know still shows its own name.
        if (!pStored || pStored->GetName("Subtype", &pSubtype) != PDF_OK)
            pSubtype = "-";
        const CPdfRect& r = a->GetRect();
        printf("%u\t%d\t%d\t%d\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%x\t%s\t%s\t%d%s\n", i, a->GetObjectNumber(),
               a->GetGeneration(), a->GetType(), pSubtype, static_cast<double>(r.x1), static_cast<double>(r.y1),
               static_cast<double>(r.x2), static_cast<double>(r.y2), static_cast<unsigned>(a->GetFlags()),
               a->GetAppearanceState() ? a->GetAppearanceState() : "-", AppearanceKind(a), a->IsModified() ? 1 : 0,
               AnnotationFields(const_cast<CPdfAnnotation*>(a)).c_str());
    }
    return 0;
}

struct SRenderArguments {
    // Serves both render and export. The fields for annotations and password apply to render, and
    // those for scale and budget to export. A budget of 0 is passed on to the target document as
    // it is.
    std::string command;
    std::string path;
    std::string out;
    int nPage = 0;
    double fDpi = 150;
    bool bAnnotations = true;
    double fScale = 1;
    uint32_t nBudget = 0;
    const char* password = nullptr;
};

bool ParsePositiveReal(const char* text, double* pValue)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    // Refuses zero, negative values, infinity and not-a-number, because sizes are computed from
    // the result and later cast to integers.
    if (!*text || *end || !isfinite(value) || value <= 0)
        return false;
    *pValue = value;
    return true;
}

// render FILE PAGE OUT ... and export FILE OUT PAGE ...
bool ParseRenderArguments(int argc, char** argv, SRenderArguments* pArgs)
{
    if (argc < 5)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    const bool bExport = pArgs->command == "export";
    // The two commands have OUT and PAGE in opposite order.
    pArgs->out = bExport ? argv[3] : argv[4];
    if (!ParseNumber(bExport ? argv[4] : argv[3], &pArgs->nPage))
        return false;
    for (int i = 5; i < argc; ++i) {
        const char* arg = argv[i];
        bool bValue = i + 1 < argc;
        // The value is tested within the condition. If it does not fit, no branch matches and the
        // line is refused, the same as for an unknown option.
        if (strcmp(arg, "--dpi") == 0 && bValue && ParsePositiveReal(argv[i + 1], &pArgs->fDpi))
            ++i;
        else if (strcmp(arg, "--password") == 0 && bValue && !bExport)
            pArgs->password = argv[++i];
        else if (strcmp(arg, "--no-annots") == 0 && !bExport)
            pArgs->bAnnotations = false;
        else if (strcmp(arg, "--scale") == 0 && bValue && bExport && ParsePositiveReal(argv[i + 1], &pArgs->fScale))
            ++i;
        else if (strcmp(arg, "--budget") == 0 && bValue && bExport) {
            int nBudget = 0;
            if (!ParseNumber(argv[++i], &nBudget))
                return false;
            pArgs->nBudget = static_cast<uint32_t>(nBudget);
        } else
            return false;
    }
    // Export resolutions are whole dots per inch.
    return !bExport || (pArgs->fDpi == floor(pArgs->fDpi) && pArgs->fDpi <= 0xFFFFFFFFu);
}

// libpng reports failures by longjmp: nothing here changes after the setjmp but libpng's own.
bool WritePng(FILE* pFile, const CPdfBitmap& bitmap, const unsigned char* pRGB)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // When libpng fails in one of the calls below, control comes back to this line with a value
    // other than 0. The structures are then freed and the caller learns of the failure. The same
    // path serves an info structure that could not be made.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, pFile);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows are packed without padding, three bytes per pixel, so the next row begins right
    // behind the last one.
    const size_t nRow = static_cast<size_t>(bitmap.width) * 3;
    for (int y = 0; y < bitmap.height; ++y)
        png_write_row(png, pRGB + nRow * static_cast<size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture over white as PNG, or as binary PPM.
int WritePicture(const std::string& path, const CPdfBitmap& bitmap)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(bitmap.width) * 3 * static_cast<size_t>(bitmap.height));
    bitmap.ToRGBOverWhite(rgb.data());
    FILE* pFile = fopen(path.c_str(), "wb");
    if (!pFile)
        return PDF_ERR_WRITE;
    bool bOk;
    // The ending decides the format, and just this spelling of it means PNG; every other name gets
    // a binary PPM.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0)
        bOk = WritePng(pFile, bitmap, rgb.data());
    else
        bOk = fprintf(pFile, "P6\n%d %d\n255\n", bitmap.width, bitmap.height) > 0 &&
              fwrite(rgb.data(), 1, rgb.size(), pFile) == rgb.size();
    // Buffered data may reach the disk only on closing, so fclose belongs to the result. It stands
    // first in the expression so that the file is closed even after a failed write.
    bOk = fclose(pFile) == 0 && bOk;
    return bOk ? PDF_OK : PDF_ERR_WRITE;
}

// Pixels of one rendering at most: beyond, the picture would not fit the tool's memory budget.
const uint64_t kMaxRenderPixels = kMemoryBudget / 4;

int RenderPage(CPdfDocument& document, const SRenderArguments& args)
{
    PagePtr page(new CToolPage());
    int status = page->Open(&document, args.nPage);
    float w = 0, h = 0;
    if (status == PDF_OK)
        status = page->GetContentSize(&w, &h);
    if (status != PDF_OK)
        return status;
    // mutool's size and grid: the page scaled exactly, the bitmap rounded up to whole pixels.
    const double s = args.fDpi / 72;
    // The small amount taken off absorbs rounding noise: 612 points at 150 dpi are 1275 pixels,
    // and a product of 1275.0001 must not become 1276.
    const double fWidth = ceil(w * s - 0.001), fHeight = ceil(h * s - 0.001);
    // Written as a negation so that a size that is not a number is refused too. After it the casts
    // to integers and the allocation below are within range.
    if (!(fWidth >= 1 && fHeight >= 1 && fWidth * fHeight <= kMaxRenderPixels))
        return PDF_ERR_WRONG_TYPE;
    // Zero is a transparent pixel, and WritePicture puts the result over white.
    std::vector<uint32_t> pixels(static_cast<size_t>(fWidth * fHeight), 0);
    CPdfBitmap bitmap = {pixels.data(), static_cast<int>(fWidth), static_cast<int>(fHeight)};
    CPdfMatrix m;
    // The exact size is mapped, not the rounded one, so the scale is the same in both directions
    // and a last row or column may be covered in part.
    status = page->MakeTransformMappingContentToRect(&m, 0, 0, static_cast<float>(w * s), static_cast<float>(h * s));
    const unsigned nFlags = CPdfPage::kRenderContent | CPdfPage::kRenderClear |
                            (args.bAnnotations ? CPdfPage::kRenderAnnotations : 0u);
    if (status == PDF_OK)
        status = page->LoadContent(m, &bitmap, nullptr, nFlags);
    return status == PDF_OK ? WritePicture(args.out, bitmap) : status;
}

int RunRender(const SRenderArguments& args)
{
    int status = WithDocument(args.path.c_str(), args.password,
                              [&args](CPdfDocument& document) { return RenderPage(document, args); });
    return status == PDF_OK ? 0 : Fail(status);
}

// ---- image XObjects ----

// image FILE NUM OUT [GEN] [--password PW]
struct SImageArguments {
    // GEN stands behind OUT because it is optional, unlike in the other commands, where it follows
    // NUM.
    std::string path;
    std::string out;
    int nNumber = 0;
    int nGeneration = 0;
    const char* password = nullptr;
};

bool ParseImageArguments(int argc, char** argv, SImageArguments* pArgs)
{
    if (argc < 5 || !ParseNumber(argv[3], &pArgs->nNumber))
        return false;
    pArgs->path = argv[2];
    pArgs->out = argv[4];
    int i = 5;
    // The argument after OUT is the generation unless it is the password option. The index moves
    // on only if it was tried as a number.
    if (i < argc && strcmp(argv[i], "--password") != 0 && !ParseNumber(argv[i++], &pArgs->nGeneration))
        return false;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--password") != 0 || i + 1 >= argc)
            return false;
        pArgs->password = argv[++i];
    }
    return true;
}

// The image's size in samples as its record reads it; -996 for an object that is no image.
int ReadImageSize(CPdfDocument& document, CPdfOperatorExecutor& executor, const SImageArguments& args, int* pWidth,
                  int* pHeight)
{
    // Checks that the object is a stream whose subtype is Image before the record is made from its
    // dictionary. The record is made just for the size and released again; the drawing loads the
    // image by itself.
    CAnyObjectReader object(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* pObject = object.GetObject();
    const char* pSubtype = nullptr;
    if (!object.IsStream() || !pObject || pObject->GetType() != PDF_TYPE_DICTIONARY ||
        static_cast<CPdfDictionary*>(pObject)->GetName("Subtype", &pSubtype) != PDF_OK || strcmp(pSubtype, "Image") != 0)
        return PDF_ERR_WRONG_TYPE;
    CPdfXObjectImage* pImage = nullptr;
    status = CPdfXObjectImage::Create(&executor, static_cast<CPdfDictionary*>(pObject), &pImage);
    if (status != PDF_OK)
        return status;
    *pWidth = pImage->m_nWidth;
    *pHeight = pImage->m_nHeight;
    pImage->Release();
    return PDF_OK;
}

// The image at one sample per pixel, its masks applied, over white.
int DrawImageObject(CPdfDocument& document, const SImageArguments& args)
{
    CPdfBitmap bitmap = {nullptr, 0, 0};
    // The device is given the address of a bitmap that is still empty. The size is known only
    // after the image record has been read, and making that record already takes an executor and a
    // device.
    CPdfRasterDevice device(&bitmap, nullptr);
    CPdfOperatorExecutor executor(&document, &device);
    int w = 0, h = 0;
    int status = ReadImageSize(document, executor, args, &w, &h);
    if (status != PDF_OK)
        return status;
    // Tested in 64 bits before the allocation, since the size comes from the file and the product
    // can exceed 32 bits.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxRenderPixels)
        return PDF_ERR_WRONG_TYPE;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // Filled in place, so the device sees the pixels through the pointer it already has. An image
    // is drawn into the unit square with its first row at the top, y = 1; the matrix below takes
    // that to -h * 1 + h = 0, the first row of the bitmap.
    bitmap = {pixels.data(), w, h};
    // The unit square onto the bitmap, the image's first row at the top.
    status = device.Begin({static_cast<float>(w), 0, 0, -static_cast<float>(h), 0, static_cast<float>(h)});
    if (status == PDF_OK)
        status = device.BeginContent();
    CPdfXObjectStream stream(&executor, &device);
    if (status == PDF_OK)
        status = CPdfXObjectStream::Draw(args.nNumber, args.nGeneration, &stream);
    // A picture that could not be drawn completely counts as a failure here, in contrast to
    // render, which reports warnings and goes on.
    if (status == PDF_OK && device.m_nIncomplete)
        status = PDF_ERR_NOT_IMPLEMENTED;
    return status == PDF_OK ? WritePicture(args.out, bitmap) : status;
}

int RunImage(const SImageArguments& args)
{
    int nExit = 0;
    int status = WithDocument(args.path.c_str(), args.password, [&](CPdfDocument& document) {
        int drawn = DrawImageObject(document, args);
        nExit = drawn == PDF_OK ? 0 : EditFail("image", drawn);
        // The error of the drawing has been reported already. With success returned here, the
        // outer status stands just for the opening of the file, and nothing is reported twice.
        return PDF_OK;
    });
    return status == PDF_OK ? nExit : EditFail("image", status);
}

// The export target: a new document with no pages, made in memory.
const char* const kEmptyDocument[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};

// Two documents are open at the same time: the source page is drawn as an image into a new, empty
// target, which is then written in full to OUT. The page stays open until the target is done.
int ExportPage(CPdfDocument& source, const SRenderArguments& args)
{
    PagePtr page(new CPdfPage());
    int status = page->Open(&source, args.nPage);
    if (status != PDF_OK)
        return EditFail("page", status);
    // The target needs a cache file of its own for its pending objects. It is declared outside the
    // block, so it outlives the target document.
    CTempFile cache(TempDirectory() + "/vellum-tool-cache-XXXXXX", CTempFile::kPrivate);
    if (!cache.IsValid())
        return EditFail("cache file", PDF_ERR_WRITE);
    CTestBufferFile* pFile = CTestBufferFile::Create(BuildPdf({kEmptyDocument[0], kEmptyDocument[1]}));
    if (!pFile)
        return EditFail("target", PDF_ERR_NO_MEMORY);
    int nExit = 0;
    {
        CToolResourceManager resources(cache.Path());
        CPdfDocument target(&resources, nullptr, args.nBudget);
        CPdfUpdate* pUpdate = nullptr;
        const uint32_t nDpi = static_cast<uint32_t>(args.fDpi);
        const float fScale = static_cast<float>(args.fScale);
        CPdfPage::SExportLayout layout;
        int nNumber = 0, nGeneration = 0;
        status = target.Open(pFile, 0);
        // Asks for the layout with the same values that the export below uses, so that its numbers
        // can be printed. The strip size is taken from the target, whose memory budget bounds it.
        if (status == PDF_OK)
            status = page->GetExportLayout(nDpi, fScale, PdfExportStripPixels(&target), &layout);
        if (status == PDF_OK)
            status = page->ExportAsImage(&target, &nNumber, &nGeneration, nDpi, fScale);
        if (status == PDF_OK)
            status = target.GetUpdate(&pUpdate);
        // The base file holds nothing but an empty page tree, so the result is written as one
        // whole file and not as an addition to that.
        if (status == PDF_OK)
            status = RequestFullRewrite(&target, pUpdate, &resources);
        nExit = status == PDF_OK ? SaveTo(target, args.out) : EditFail("export", status);
        if (nExit == 0)
            printf("strips %llu pixels %llu %llu\n", static_cast<unsigned long long>(layout.nStrips),
                   static_cast<unsigned long long>(layout.nWidth), static_cast<unsigned long long>(layout.nHeight));
    }
    pFile->Release();
    return nExit;
}

int RunExport(const SRenderArguments& args)
{
    int nExit = 0;
    int status = WithDocument(args.path.c_str(), nullptr, [&](CPdfDocument& document) {
        // The exit code leaves the callback through nExit, since ExportPage reports its own
        // errors; the returned status concerns the opening only.
        nExit = ExportPage(document, args);
        return PDF_OK;
    });
    return status == PDF_OK ? nExit : Fail(status);
}

// The revision ends of a file, oldest first.
int RunRevisions(int argc, char** argv)
{
    const char* password = nullptr;
    // Either no option or exactly one password with its value, which the argument count tells.
    if (argc == 5 && strcmp(argv[3], "--password") == 0)
        password = argv[4];
    else if (argc != 3)
        return Usage();
    int status = WithDocument(argv[2], password, [](CPdfDocument& document) {
        CPdfVector<uint64_t, 10> ends;
        // The ends come from the bytes of the file. They are counted from 1 and are the offsets
        // that mdcheck takes as END.
        int nFound = FindRevisionEnds(document.GetFile(), &ends);
        for (unsigned i = 0; i < ends.Size() && nFound == PDF_OK; ++i)
            printf("revision %u end %llu\n", i + 1, static_cast<unsigned long long>(ends[i]));
        return nFound;
    });
    return status == PDF_OK ? 0 : EditFail("revisions", status);
}

// The reference dictionary an mdcheck option describes: --docmdp 1|2|3, --fieldmdp all |
// include:A,B | exclude:A,B (over the whole document: /Data is the catalog), --ur.
int MakeCheckReference(CPdfDocument& document, const std::string& kind, const std::string& value,
                       CPdfDictionary** ppReference)
{
    *ppReference = nullptr;
    CPdfDictionary* pReference = CPdfDictionary::Create();
    CPdfDictionary* pParams = CPdfDictionary::Create();
    int status = pReference && pParams ? PDF_OK : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK && kind == "--docmdp") {
        // The value is one digit, so subtracting "0" gives the level.
        status = value == "1" || value == "2" || value == "3" ? pReference->SetName("TransformMethod", "DocMDP")
                                                               : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pParams->SetInteger("P", value[0] - '0');
    } else if (status == PDF_OK && kind == "--fieldmdp") {
        // The part before the colon, or the whole text when there is none. "include" and "exclude"
        // are valid only with a colon and a list behind it, "all" without.
        std::string action = value.substr(0, value.find(':'));
        bool bList = action == "include" || action == "exclude";
        status = action == "all" || (bList && value.find(':') != std::string::npos) ? PDF_OK : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pReference->SetName("TransformMethod", "FieldMDP");
        if (status == PDF_OK)
            status = pParams->SetName("Action", action == "all" ? "All" : action == "include" ? "Include" : "Exclude");
        if (status == PDF_OK && bList) {
            CPdfArray* pFields = CPdfArray::Create();
            std::string names = value.substr(value.find(':') + 1);
            // Takes the names one after another. After the last one the start is set past the end,
            // which finishes the loop.
            for (size_t start = 0; pFields && status == PDF_OK && start <= names.size();) {
                size_t end = names.find(',', start);
                std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
                status = pFields->AddString(name.data(), static_cast<unsigned>(name.size()));
                start = end == std::string::npos ? names.size() + 1 : end + 1;
            }
            // Three outcomes in one line: no array means no memory, a good array is entered, and a
            // failed one keeps its status. The array is released afterwards in each case where it
            // exists.
            status = !pFields ? PDF_ERR_NO_MEMORY : status == PDF_OK ? pParams->SetValue("Fields", pFields) : status;
            if (pFields)
                pFields->Release();
        }
        // A field lock over the whole document refers to the catalog, so that one is needed here
        // and its absence is an error.
        CPdfCatalog* pCatalog = document.GetCatalog();
        if (status == PDF_OK)
            status = pCatalog ? pReference->SetReference("Data", pCatalog->GetObjectNumber(), pCatalog->GetGeneration())
                              : PDF_ERR_INVALID;
    } else if (status == PDF_OK && kind == "--ur") {
        status = pReference->SetName("TransformMethod", "UR3");
    } else if (status == PDF_OK) {
        status = PDF_ERR_INVALID;
    }
    // The parameters are entered for the two kinds that have some. The function's own reference to
    // them is released in either case.
    if (status == PDF_OK && kind != "--ur")
        status = pReference->SetValue("TransformParams", pParams);
    if (pParams)
        pParams->Release();
    // The caller receives a complete reference dictionary or null, and a half-filled one is given
    // back here.
    if (status != PDF_OK) {
        if (pReference)
            pReference->Release();
        return status;
    }
    *ppReference = pReference;
    return PDF_OK;
}

// The revision ending at END compared with the whole file under one reference.
int RunMdcheck(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    char* pEnd = nullptr;
    errno = 0;
    unsigned long long nSignedEnd = strtoull(argv[3], &pEnd, 10);
    // strtoull accepts a minus sign and turns the number into a huge positive one, so the sign is
    // tested for on its own.
    if (!*argv[3] || *pEnd || errno != 0 || argv[3][0] == '-')
        return Usage();
    std::string kind = "--docmdp", value = "2";
    const char* password = nullptr;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--ur") {
            kind = option;
        } else if ((option == "--docmdp" || option == "--fieldmdp") && i + 1 < argc) {
            kind = option;
            value = argv[++i];
        } else if (option == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else {
            return Usage();
        }
    }
    // Tested before the file is opened, so that a bad value is a matter of usage with status 2 and
    // not a failed check with 1.
    if ((kind == "--docmdp" && value != "1" && value != "2" && value != "3") ||
        (kind == "--fieldmdp" && value != "all" && value.rfind("include:", 0) != 0 && value.rfind("exclude:", 0) != 0))
        return Usage();
    int status = WithDocument(argv[2], password, [&](CPdfDocument& document) {
        CPdfDictionary* pDictionary = nullptr;
        int nStatus = MakeCheckReference(document, kind, value, &pDictionary);
        CPdfSignatureReference* pReference = nullptr;
        if (nStatus == PDF_OK)
            nStatus = CPdfSignatureReference::Create(&document, pDictionary, &pReference);
        // The reference object has been made from it by now, so the dictionary is not needed any
        // longer.
        if (pDictionary)
            pDictionary->Release();
        CPdfRevision* pRevision = nullptr;
        if (nStatus == PDF_OK)
            nStatus = document.InitPageCount();
        // The revision is opened as a document of its own beside the whole file, and the two are
        // compared below.
        if (nStatus == PDF_OK)
            nStatus = OpenRevision(&document, nSignedEnd, false, &pRevision);
        if (nStatus == PDF_OK)
            nStatus = pReference->DetectModifications(pRevision->GetDocument(), &document, nullptr);
        // Output appears only if the whole chain succeeded. The overall verdict comes first, then
        // one line per change, which may carry a milder verdict than the whole.
        if (nStatus == PDF_OK) {
            static const char* const kStatus[] = {"-", "none", "permitted", "not-permitted"};
            const CPdfModificationDetector& detector = pReference->GetDetector();
            printf("md %s\n", kStatus[detector.GetStatus() & 3]);
            for (unsigned i = 0; i < detector.GetResultCount(); ++i) {
                const CPdfMDResult* pResult = detector.GetResult(i);
                CPdfByteVector name;
                int nName = pResult->GetFieldName().ToUtf8(name);
                std::string text = nName == PDF_OK && name.Size()
                                       ? std::string(reinterpret_cast<const char*>(name.Data()), name.Size())
                                       : "-";
                printf("%d %s %d %d %s\n", pResult->GetCode(), kStatus[pResult->GetStatus() & 3],
                       pResult->GetOldPage(), pResult->GetNewPage(), text.c_str());
            }
        }
        // Deleted after the results are printed, for the comparison has worked on its document.
        // Null is allowed here.
        delete pRevision;
        if (pReference)
            pReference->Release();
        return nStatus;
    });
    return status == PDF_OK ? 0 : EditFail("mdcheck", status);
}

// text, chars, search, hit and blocks: the page content run at 72 dpi into a text store, no
// bitmap; device space is then the page in points from the crop box's top-left, y down.
struct STextArguments {
    // The page -1 stands for the whole document and can remain only for text, since the other
    // commands require a page.
    std::string command;
    std::string path;
    int nPage = -1;
    bool bLines = false;
    std::string word;
    double x = 0, y = 0;
    const char* password = nullptr;
};

// The list has to agree with the branches in RunPageText, where the last one takes whatever is not
// named before it.
bool IsPageTextCommand(const char* command)
{
    static const char* const kCommands[] = {"text", "chars", "search", "hit", "blocks"};
    for (const char* c : kCommands)
        if (strcmp(command, c) == 0)
            return true;
    return false;
}

bool ParseFiniteReal(const char* text, double* pValue)
{
    char* end = nullptr;
    double value = strtod(text, &end);
    // Coordinates may be negative or zero, unlike in ParsePositiveReal, but they have to be
    // finite.
    if (!*text || *end || !isfinite(value))
        return false;
    *pValue = value;
    return true;
}

// text FILE [PAGE] [--lines], chars/blocks FILE PAGE, search FILE PAGE WORD, hit FILE PAGE X Y
bool ParseTextArguments(int argc, char** argv, STextArguments* pArgs)
{
    if (argc < 3)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    std::vector<const char*> positional;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            pArgs->password = argv[++i];
        else if (strcmp(argv[i], "--lines") == 0 && pArgs->command == "text")
            pArgs->bLines = true;
        else
            positional.push_back(argv[i]);
    }
    // The arguments after FILE: page and word for search, page and two coordinates for hit,
    // otherwise just the page.
    const size_t nWanted = pArgs->command == "search" ? 2 : pArgs->command == "hit" ? 3 : 1;
    // text without a page leaves nPage at -1 and means all pages.
    if (pArgs->command == "text" && positional.empty())
        return true;
    if (positional.size() != nWanted || !ParseNumber(positional[0], &pArgs->nPage))
        return false;
    if (pArgs->command == "search") {
        pArgs->word = positional[1];
        // An empty word would match at each offset and is refused here.
        return !pArgs->word.empty();
    }
    return pArgs->command != "hit" ||
           (ParseFiniteReal(positional[1], &pArgs->x) && ParseFiniteReal(positional[2], &pArgs->y));
}

// The page's text as the viewer captures it, and the page's size in points.
int CapturePageText(CPdfDocument& document, int nPage, CPdfText* pText, float* pHeight)
{
    // The page is mapped onto a rectangle of its own size in points, which gives the scale 1. The
    // height is handed out because PrintBlocks needs it to turn the y axis round; it is set only
    // when the page could be opened and measured.
    PagePtr page(new CToolPage());
    float w = 0, h = 0;
    int status = page->Open(&document, nPage);
    if (status == PDF_OK)
        status = page->GetContentSize(&w, &h);
    CPdfMatrix m;
    if (status == PDF_OK)
        status = page->MakeTransformMappingContentToRect(&m, 0, 0, w, h);
    if (status != PDF_OK)
        return status;
    *pHeight = h;
    // The builder receives the text as the content is run and puts it into the store. Without a
    // bitmap nothing is drawn.
    CPdfTextBuilder builder(pText);
    return page->LoadContent(m, nullptr, &builder, CPdfPage::kRenderContent);
}

void PrintUtf8(const unsigned short* pUnits, unsigned nCount)
{
    CPdfByteVector utf8;
    if (CPdfStringT<unsigned short>(pUnits, nCount).ToUtf8(utf8) == PDF_OK)
        fwrite(utf8.Data(), 1, utf8.Size(), stdout);
}

void PrintQuadrilateral(const char* pPrefix, const CPdfQuadrilateral& q)
{
    printf("%s%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", pPrefix, q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[2].x,
           q.p[2].y, q.p[3].x, q.p[3].y);
}

void PrintText(const CPdfText& text, bool bLines)
{
    // Lines follow each other without a separator unless --lines asks for one. The offsets of
    // search and chars count in the same way, so they fit this output.
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& line = text.GetLine(i);
        PrintUtf8(line.m_pUnits, line.m_nCount);
        if (bLines)
            putchar('\n');
    }
}

bool IsHighSurrogate(unsigned short u)
{
    return u >= 0xD800 && u < 0xDC00;
}

bool IsLowSurrogate(unsigned short u)
{
    return u >= 0xDC00 && u < 0xE000;
}

void PrintChars(const CPdfText& text)
{
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& line = text.GetLine(i);
        for (unsigned k = 0; k < line.m_nCount; ++k) {
            unsigned c = line.m_pUnits[k];
            unsigned n = 1;
            // A pair is joined only if both halves stand in the same line. A half on its own is
            // printed with its own value, so each unit of the store is accounted for.
            if (IsHighSurrogate(c) && k + 1 < line.m_nCount && IsLowSurrogate(line.m_pUnits[k + 1])) {
                // For the units D83D and DE00 this gives 10000 + (3D << 10) + 200 = 1F600 in hex.
                // The quadrilateral below then covers both units.
                c = 0x10000 + ((c - 0xD800) << 10) + (line.m_pUnits[k + 1] - 0xDC00);
                n = 2;
            }
            CPdfQuadrilateral q;
            line.GetQuadrilateral(k, n, &q);
            char prefix[16];
            snprintf(prefix, sizeof prefix, "U+%04X ", c);
            PrintQuadrilateral(prefix, q);
            // The loop adds one itself, so a pair moves on by two in all.
            k += n - 1;
        }
    }
}

// Hits do not overlap: the next search starts where the last hit ended.
int PrintSearch(CPdfText& text, const std::string& word)
{
    icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(word);
    const CPdfStringT<unsigned short> units(reinterpret_cast<const unsigned short*>(pattern.getBuffer()),
                                            static_cast<unsigned>(pattern.length()));
    const unsigned n = units.Length();
    unsigned nOffset = 0;
    // The length is tested because an empty pattern would be found at the same place again and
    // again.
    while (n > 0 && text.IndexOf(units, &nOffset)) {
        printf("%u %u\n", nOffset, n);
        // The selection serves as the tool to get the boxes: the first call sets its start, the
        // second extends it to the end of the hit, and the store then has one quadrilateral per
        // line it touches. The text is therefore not const.
        int status = text.SetCursor(nOffset, false);
        if (status == PDF_OK)
            status = text.SetCursor(nOffset + n, true);
        if (status != PDF_OK)
            return status;
        for (unsigned i = 0; i < text.GetQuadrilateralCount(); ++i)
            PrintQuadrilateral("", text.GetSelectionQuadrilateral(i));
        nOffset += n;
    }
    return PDF_OK;
}

void PrintHit(const CPdfText& text, double x, double y)
{
    const CPdfPoint point = {static_cast<float>(x), static_cast<float>(y)};
    unsigned nBoxes = 0, nLineFeeds = 0, nNearest = 0;
    // Both stay at -1 when nothing is found. That cannot be confused with an offset, which begins
    // at 0.
    long boxes = -1, nearest = -1;
    // The second call runs only if the first finds nothing.
    if (text.GetOffset(point, true, &nBoxes, &nLineFeeds) || text.GetOffset(point, false, &nBoxes, &nLineFeeds))
        boxes = nBoxes;
    if (text.GetTextOffset(point.x, point.y, true, &nNearest))
        nearest = nNearest;
    printf("%ld %ld\n", boxes, nearest);
}

// Blocks in reading order, with y upward from the page's bottom.
int PrintBlocks(CPdfText& text, float fHeight)
{
    // The store has y downward, and the matrix turns it into fHeight - y: on a page of 792 points,
    // 100 becomes 692. The layout is analysed, and the boxes are printed, in these coordinates.
    int status = text.AnalyzeLayout(CPdfMatrix{1, 0, 0, -1, 0, fHeight});
    const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
    if (status != PDF_OK || !pLayout)
        return status != PDF_OK ? status : PDF_ERR_INVALID;
    for (unsigned b = 0; b < pLayout->GetBlockCount(); ++b) {
        const CPdfLayoutAnalysis::CBlock& block = pLayout->GetBlock(b);
        // Starts from an empty box that any line enlarges. Both corners go into each minimum and
        // maximum, so it does not matter which of them is the lower one after the turning.
        float x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
        for (unsigned i = 0; i < block.lines.Size(); ++i) {
            const CPdfRect& r = pLayout->GetLineBox(block.lines[i]);
            x1 = std::min({x1, r.x1, r.x2});
            y1 = std::min({y1, r.y1, r.y2});
            x2 = std::max({x2, r.x1, r.x2});
            y2 = std::max({y2, r.y1, r.y2});
        }
        printf("%.2f %.2f %.2f %.2f ", x1, y1, x2, y2);
        for (unsigned i = 0; i < block.lines.Size(); ++i) {
            const CPdfTextLine& line = text.GetLine(block.lines[i]);
            // The lines of a block are joined with a space, so a block stays one output line.
            if (i > 0)
                putchar(' ');
            PrintUtf8(line.m_pUnits, line.m_nCount);
        }
        putchar('\n');
    }
    return PDF_OK;
}

int RunPageText(CPdfDocument& document, const STextArguments& args)
{
    // Needed before the page count is read for the whole document.
    int status = document.InitPageCount();
    if (status != PDF_OK)
        return status;
    const bool bAllPages = args.nPage < 0;
    const int nFirst = bAllPages ? 0 : args.nPage;
    // A single page is a range of one. A number beyond the last page is not tested here; opening
    // the page reports it.
    const int nEnd = bAllPages ? document.GetPageCount() : args.nPage + 1;
    for (int nPage = nFirst; nPage < nEnd && status == PDF_OK; ++nPage) {
        // A new store for each page, so offsets begin at 0 on each.
        CPdfText text;
        float fHeight = 0;
        status = CapturePageText(document, nPage, &text, &fHeight);
        // Ends at the first page that fails. The text of the pages before it has been printed
        // already.
        if (status != PDF_OK)
            break;
        if (args.command == "text")
            PrintText(text, args.bLines);
        else if (args.command == "chars")
            PrintChars(text);
        else if (args.command == "search")
            status = PrintSearch(text, args.word);
        else if (args.command == "hit")
            PrintHit(text, args.x, args.y);
        else
            status = PrintBlocks(text, fHeight);
        if (bAllPages)
            putchar('\f');
    }
    return status;
}

int RunPageTextCommand(const STextArguments& args)
{
    int status = WithDocument(args.path.c_str(), args.password,
                              [&args](CPdfDocument& document) { return RunPageText(document, args); });
    return status == PDF_OK ? 0 : Fail(status);
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that messages of the engine are filtered from the start.
    QuietDebugTrace();
    // Commands with a parser of their own are picked out first. What is left goes through
    // ParseArguments further down, so a new command with its own arguments needs its branch before
    // that call.
    if (argc >= 2 && strcmp(argv[1], "jbig2") == 0)
        return RunJBIG2(argc, argv);
    if (argc >= 2 && (strcmp(argv[1], "cmap") == 0 || strcmp(argv[1], "system-cmap") == 0))
        return RunCMapCommand(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "digest") == 0)
        return RunDigest(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "revisions") == 0)
        return RunRevisions(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "mdcheck") == 0)
        return RunMdcheck(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "cert") == 0)
        return RunCert(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "verify-cert") == 0)
        return RunVerifyCert(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "ts-request") == 0)
        return RunTsRequest(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "ts-verify") == 0)
        return RunTsVerify(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "sigs") == 0)
        return RunSigs(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "sign") == 0)
        return RunSign(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "subset") == 0)
        return RunSubset(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "add-text") == 0)
        return RunAddText(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "stroke") == 0)
        return RunStroke(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "vtext") == 0)
        return RunVText(argc, argv);
    if (argc >= 2 && (strcmp(argv[1], "render") == 0 || strcmp(argv[1], "export") == 0)) {
        SRenderArguments render;
        if (!ParseRenderArguments(argc, argv, &render))
            return Usage();
        // Both were parsed by the same function, and the command name it stored tells them apart.
        return render.command == "render" ? RunRender(render) : RunExport(render);
    }
    if (argc >= 2 && strcmp(argv[1], "image") == 0) {
        SImageArguments image;
        return ParseImageArguments(argc, argv, &image) ? RunImage(image) : Usage();
    }
    if (argc >= 2 && strcmp(argv[1], "flatten") == 0)
        return RunFlatten(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "annot-set") == 0)
        return RunAnnotSet(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "annot-add") == 0)
        return RunAnnotAdd(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "annot-at") == 0)
        return RunAnnotAt(argc, argv);
    if (argc >= 2 && IsPageTextCommand(argv[1])) {
        STextArguments text;
        return ParseTextArguments(argc, argv, &text) ? RunPageTextCommand(text) : Usage();
    }
    if (argc >= 2 && IsEditCommand(argv[1])) {
        SEditArguments edit;
        return ParseEditArguments(argc, argv, &edit) ? RunEdit(edit) : Usage();
    }
    if (argc >= 2 && IsGraphicsCommand(argv[1])) {
        SGraphicsArguments graphics;
        return ParseGraphicsArguments(argc, argv, &graphics) ? RunGraphics(graphics) : Usage();
    }
    SArguments args;
    if (!ParseArguments(argc, argv, &args))
        return Usage();
    // The parser accepts any command name, so unknown ones are sorted out here, before the file is
    // opened. The chain below relies on it: its last branch is load-all and takes everything that
    // has no branch of its own.
    if (args.command != "info" && args.command != "object" && args.command != "stream" && args.command != "load-all" &&
        args.command != "pages" && args.command != "dss" && args.command != "fonts" && args.command != "fields" &&
        args.command != "outline" && args.command != "dest" && args.command != "action" &&
        args.command != "doc-scripts" && args.command != "annots")
        return Usage();
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(args.path.c_str(), "rb", &pFile);
    if (status != PDF_OK)
        return Fail(status);
    int nExit = 0;
    {
        // Passwords are tried as given and in Latin-1, as a phone would try them.
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = OpenWithPassword(document, pFile, args.password);
        if (status != PDF_OK)
            nExit = Fail(status);
        else if (args.command == "info")
            nExit = RunInfo(document);
        else if (args.command == "object")
            nExit = RunObject(document, args);
        else if (args.command == "stream")
            nExit = RunStream(document, args);
        else if (args.command == "fonts")
            nExit = RunFonts(document);
        else if (args.command == "pages")
            nExit = RunPages(document);
        else if (args.command == "dss")
            nExit = RunDss(document);
        else if (args.command == "fields")
            nExit = RunFields(document);
        else if (args.command == "outline")
            nExit = RunOutline(document);
        else if (args.command == "dest")
            nExit = RunDest(document, args.name);
        else if (args.command == "action")
            nExit = RunAction(document, args);
        else if (args.command == "annots")
            nExit = RunAnnots(document, args.nNumber);
        else if (args.command == "doc-scripts")
            nExit = RunDocScripts(document);
        else
            nExit = RunLoadAll(document);
    }
    pFile->Release();
    return nExit;
}
