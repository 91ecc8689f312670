// Tokeniser throughput on real object and content syntax: the corpus files rewritten by qpdf
// with every stream uncompressed, their binary stream bodies left out. Measured bare (events
// counted and dropped) and with loaders building every array and dictionary.
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"
#include "tests/support/LoaderHost.h"
#include "TestBenchFiles.h"
#include "TestCorpus.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Rewrites the corpus PDFs with qpdf, cuts the result into text segments, and times CPdfParser
// over the whole set in each iteration. Corpus() fills a static vector through AddSegments, with
// MostlyText as the filter for stream data, so the two benchmarks share one set and qpdf stays
// outside the timed loop. RunCorpus is a template over the parser's event handler: counting alone
// and building objects run on the same input, and the difference in time is what the handler
// costs.
bool MostlyText(const std::string& s)
{
    size_t text = 0;
    for (unsigned char c : s)
        text += (c >= 32 && c < 127) || c == '\n' || c == '\r' || c == '\t';
    // Integer form of "at least 97 % text": with 1000 bytes, 970 text bytes pass and 969 do not.
    // Empty data counts as text.
    return s.empty() || text * 100 >= s.size() * 97;
}

// Object syntax and text stream bodies of one qpdf-rewritten file, as segments ending at
// "endobj".
void AddSegments(const std::string& qdf, std::vector<std::string>* segments)
{
    std::string kept;
    size_t pos = 0;
    while (pos < qdf.size()) {
        size_t start = qdf.find("stream\n", pos);
        size_t end = start == std::string::npos ? std::string::npos : qdf.find("endstream", start);
        if (end == std::string::npos) {
            kept.append(qdf, pos, std::string::npos);
            break;
        }
        size_t body = start + 7;
        kept.append(qdf, pos, body - pos);
        std::string data = qdf.substr(body, end - body);
        if (MostlyText(data))
            kept += data;
        // Keeps the last token of a body without a final line break from running into the
        // "endstream" appended next.
        kept += "\n";
        pos = end;
    }
    for (size_t from = 0; from < kept.size();) {
        size_t to = kept.find("endobj", from);
        // The 6 is the length of "endobj", so the keyword closes its segment: found at 40, it
        // makes the next segment start at 46. What follows the last one, such as the trailer,
        // becomes a segment of its own.
        to = to == std::string::npos ? kept.size() : to + 6;
        segments->push_back(kept.substr(from, to - from));
        from = to;
    }
}

const std::vector<std::string>& Corpus()
{
    static std::vector<std::string> segments;
    // Emptiness doubles as the mark for "not loaded yet", so a call that found nothing is tried
    // again by the next benchmark.
    if (!segments.empty())
        return segments;
    UseSharedBesideCheckout();
    const std::string tmp = "/tmp/bench_parser_qdf.pdf";
    for (const std::string& path : CorpusPdfPaths()) {
        std::string cmd = "qpdf --qdf --object-streams=disable --stream-data=uncompress '" + path + "' " + tmp +
                          " >/dev/null 2>&1";
        int rc = system(cmd.c_str());
        // A file that qpdf cannot rewrite is left out; without qpdf the vector stays empty, which
        // RunCorpus reports.
        if (rc == 0 || WEXITSTATUS(rc) == 3)  // 3: written with warnings
            AddSegments(ReadWholeFile(tmp), &segments);
    }
    remove(tmp.c_str());
    return segments;
}

// Counts the tokens and drops them.
class CCounter : public CPdfIgnoredEvents {
public:
    long long tokens = 0;
    void OnKeyword(CPdfParser*, const char*) override { ++tokens; }
    void OnName(CPdfParser*, const char*) override { ++tokens; }
    void OnInteger(CPdfParser*, int) override { ++tokens; }
    void OnReal(CPdfParser*, float) override { ++tokens; }
    void OnString(CPdfParser*, const char*, unsigned) override { ++tokens; }
    void OnArrayBegin(CPdfParser*) override { ++tokens; }
    void OnArrayEnd(CPdfParser*) override { ++tokens; }
    void OnDictionaryBegin(CPdfParser*) override { ++tokens; }
    void OnDictionaryEnd(CPdfParser*) override { ++tokens; }
};

// THandler must be default-constructible, acceptable to SetDataHandler and have a running count
// named tokens.
template <typename THandler>
void RunCorpus(benchmark::State& state)
{
    const std::vector<std::string>& segments = Corpus();
    size_t bytes = 0;
    for (const std::string& s : segments)
        bytes += s.size();
    if (bytes == 0) {
        state.SkipWithError("no corpus (SHARED_DIR, qpdf)");
        return;
    }
    long long failed = 0;
    THandler handler;
    for (auto _ : state) {
        for (const std::string& s : segments) {
            // A new parser for each segment keeps the status of a failed one out of the next; the
            // handler lives on, so its count grows over all passes.
            CPdfParser parser;
            parser.SetDataHandler(&handler);
            parser.Parse(s.data(), s.size(), true);
            failed += parser.GetStatus() != PDF_OK;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["corpus_bytes"] = static_cast<double>(bytes);
    // Totals cover all iterations, hence the division; it is done in integers before the cast, so
    // a remainder would be dropped.
    state.counters["tokens_per_pass"] = static_cast<double>(handler.tokens / state.iterations());
    state.counters["failed_segments"] = static_cast<double>(failed / state.iterations());
}

void BM_TokeniserBare(benchmark::State& state)
{
    RunCorpus<CCounter>(state);
}
BENCHMARK(BM_TokeniserBare)->Unit(benchmark::kMillisecond);

void BM_TokeniserWithLoader(benchmark::State& state)
{
    RunCorpus<CLoaderHost>(state);
}
BENCHMARK(BM_TokeniserWithLoader)->Unit(benchmark::kMillisecond);

}  // namespace
