// Ink drawn into a Java int[] while the user draws, through the native on a Java VM in the
// process: drawPointsBackwardsNativeAPI7 with a budget of 2 segments on a 1080 x 1920 array under
// a 5,000-point path, next to GetIntArrayRegion and SetIntArrayRegion of the same array in the
// same run (the copy in and out that drawing into Java pixels cannot do without). Counters:
// draw_us, copy_us and their ratio (target at most 2).
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestEditSession.h"

#include "annotations/PdfInkAnnotation.h"
#include "com_quiverdocs_pdf_annotation_InkAnnotation.h"
#include "jni/PeerHandle.h"

#include <benchmark/benchmark.h>
#include <jni.h>

#include <math.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const int kWidth = 1080;
const int kHeight = 1920;
const int kPoints = 5000;

// The VM of the process with the API's classes, and the library's JNI_OnLoad run on it.
JNIEnv* StartVm()
{
    static char classPath[] = "-Djava.class.path=" VELLUM_JAVA_CLASSPATH;
    JavaVMOption options[] = {{classPath, nullptr}};
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
        return nullptr;
    return JNI_OnLoad(vm, nullptr) == JNI_VERSION_1_6 ? env : nullptr;
}

JNIEnv* Env()
{
    static JNIEnv* env = StartVm();
    return env;
}

jobject NewObject(JNIEnv* env, const char* className)
{
    jclass cls = env->FindClass(className);
    jmethodID init = cls ? env->GetMethodID(cls, "<init>", "()V") : nullptr;
    return init ? env->NewObject(cls, init) : nullptr;
}

void DrawIntoJavaPixels(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("the Java VM did not start");
        return;
    }
    CTestEditSession session(OnePagePdf("/MediaBox [0 0 360 640]", {}), "bench-ink");
    CPdfAnnotation* p = nullptr;
    if (session.Open() != PDF_OK ||
        CPdfAnnotation::CreateNewInRect(PDF_ANNOT_INK, session.Document(), {0, 0}, {1, 1}, &p) != PDF_OK) {
        state.SkipWithError("no ink annotation");
        return;
    }
    CPdfInkAnnotation* pInk = static_cast<CPdfInkAnnotation*>(p);
    pInk->SetBorder(0, 0, 3);
    pInk->SetColorRGB(0, 0, 255);
    for (int k = 0; k < kPoints; ++k) {
        const CPdfPoint point = {180 + 150 * sinf(k * 0.01f), 320 + 280 * cosf(k * 0.013f)};
        k == 0 ? pInk->MoveTo(point) : pInk->AddPoint(point);
    }
    jobject peer = NewObject(env, "com/quiverdocs/pdf/annotation/InkAnnotation");
    jobject matrix = NewObject(env, "com/quiverdocs/pdf/PDFMatrix");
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
