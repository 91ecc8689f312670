#ifndef VELLUM_BENCH_INKBENCH_H
#define VELLUM_BENCH_INKBENCH_H

// What the ink benchmarks share: a new ink annotation in an edit session of one empty page, and
// a long path that loops over the page the way a hand draws.
#include "TestContent.h"
#include "TestEditSession.h"

#include "annotations/PdfInkAnnotation.h"
#include "core/PdfErrors.h"

#include <benchmark/benchmark.h>

#include <math.h>

#include <string>
#include <vector>

// An ink annotation with a 3-point border on a page of the media box; null, with the benchmark
// skipped, when it cannot be made. The caller releases it.
inline CPdfInkAnnotation* NewBenchInk(benchmark::State& state, CTestEditSession& session)
{
    CPdfAnnotation* p = nullptr;
    if (session.Open() != PDF_OK ||
        CPdfAnnotation::CreateNewInRect(PDF_ANNOT_INK, session.Document(), {0, 0}, {1, 1}, &p) != PDF_OK) {
        state.SkipWithError("no ink annotation");
        return nullptr;
    }
    CPdfInkAnnotation* pInk = static_cast<CPdfInkAnnotation*>(p);
    pInk->SetBorder(0, 0, 3);
    return pInk;
}

// A new path of n points around the centre within the radii; the points in drawing order.
inline std::vector<CPdfPoint> AddLoopPath(CPdfInkAnnotation* pInk, int n, CPdfPoint centre, CPdfPoint radii)
{
    std::vector<CPdfPoint> points;
    for (int k = 0; k < n; ++k) {
        points.push_back({centre.x + radii.x * sinf(k * 0.01f), centre.y + radii.y * cosf(k * 0.013f)});
        k == 0 ? pInk->MoveTo(points.back()) : pInk->AddPoint(points.back());
    }
    return points;
}

#endif
