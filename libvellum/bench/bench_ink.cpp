// Ink drawn into a Java int[] while the user draws, through the native on a Java VM in the
// process: drawPointsBackwardsNativeAPI7 with a budget of 2 segments on a 1080 x 1920 array under
// a 5,000-point path, next to GetIntArrayRegion and SetIntArrayRegion of the same array in the
// same run (the copy in and out that drawing into Java pixels cannot do without). Counters:
// draw_us, copy_us and their ratio (target at most 2).
#include "InkBench.h"
#include "TestBenchFiles.h"
#include "TestJavaVm.h"

#include "com_quiverdocs_pdf_annotation_InkAnnotation.h"
#include "jni/PeerHandle.h"

#include <benchmark/benchmark.h>
#include <jni.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const int kWidth = 1080;
const int kHeight = 1920;
const int kPoints = 5000;

// The VM of the process, without checked JNI: the checks would copy the pixels the native draws.
JNIEnv* Env()
{
    static JavaVM* vm = StartJavaVm({});
    void* env = nullptr;
    return vm && vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK ? static_cast<JNIEnv*>(env) : nullptr;
}

void DrawIntoJavaPixels(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("the Java VM did not start");
        return;
    }
    CTestEditSession session(OnePagePdf("/MediaBox [0 0 360 640]", {}), "bench-ink");
    CPdfInkAnnotation* pInk = NewBenchInk(state, session);
    if (!pInk)
        return;
    CPdfAnnotation* p = pInk;
    pInk->SetColorRGB(0, 0, 255);
    AddLoopPath(pInk, kPoints, {180, 320}, {150, 280});
    jobject peer = NewJavaObject(env, "com/quiverdocs/pdf/annotation/InkAnnotation");
    jobject matrix = NewJavaObject(env, "com/quiverdocs/pdf/PDFMatrix");
    jintArray pixels = env->NewIntArray(kWidth * kHeight);
    if (!peer || !matrix || !pixels || !SetHandle(env, peer, p)) {
        state.SkipWithError("no Java objects");
        p->Release();
        return;
    }
    // Page points onto the array, three pixels a point, y down.
    const float scale[6] = {3, 0, 0, -3, 0, kHeight};
    const char* const fields[6] = {"a", "b", "c", "d", "e", "f"};
    jclass matrixClass = env->GetObjectClass(matrix);
    for (int i = 0; i < 6; ++i)
        env->SetFloatField(matrix, env->GetFieldID(matrixClass, fields[i], "F"), scale[i]);
    std::vector<jint> copy(static_cast<size_t>(kWidth) * kHeight);
    double drawMs = 0, copyMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int status = Java_com_quiverdocs_pdf_annotation_InkAnnotation_drawPointsBackwardsNativeAPI7(
            env, peer, matrix, pixels, kWidth, 2, 0);
        if (status != PDF_OK) {
            state.SkipWithError(("drawing failed: " + std::to_string(status)).c_str());
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        env->GetIntArrayRegion(pixels, 0, kWidth * kHeight, copy.data());
        benchmark::DoNotOptimize(copy.data());
        env->SetIntArrayRegion(pixels, 0, kWidth * kHeight, copy.data());
        auto t2 = std::chrono::steady_clock::now();
        drawMs += Milliseconds(t1 - t0);
        copyMs += Milliseconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_us"] = 1000 * drawMs / n;
    state.counters["copy_us"] = 1000 * copyMs / n;
    state.counters["ratio"] = drawMs / copyMs;
    SetHandle<CPdfAnnotation>(env, peer, nullptr);
    p->Release();
}

}  // namespace

BENCHMARK(DrawIntoJavaPixels)->Name("ink/int_array_budget_2")->Unit(benchmark::kMicrosecond);
