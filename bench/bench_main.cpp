/*
 * Keeps the registered benchmarks and runs them. Each SENTROVA_BENCH registration adds an entry
 * during static initialization. main then runs, in registration order, every entry whose name
 * contains the command-line filter. CBenchReference loads the reference component into
 * g_pReference for a benchmark's lifetime and clears it again, and ReportBench prints the result
 * lines.
 */
#include "bench/bench.h"

#include <objbase.h>
#include <string.h>

#include "app/globals.h"
#include "reference/IReference.h"

namespace
{
struct BenchEntry
{
    const char* name;
    BenchFunction fn;
};

BenchEntry g_benches[64];
int g_benchCount = 0;
}

BenchRegistration::BenchRegistration(const char* name, BenchFunction fn)
{
    // Registrations past the 64th are dropped without notice.
    if (g_benchCount < static_cast<int>(sizeof(g_benches) / sizeof(g_benches[0])))
        g_benches[g_benchCount++] = BenchEntry{name, fn};
}

// m_com records whether COM was initialized here, so the destructor calls CoUninitialize only in
// that case.
CBenchReference::CBenchReference() : m_com(SUCCEEDED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
{
    g_pReference = NULL;
    // A failed creation leaves g_pReference NULL, so benchmarks run without verdicts.
    if (FAILED(CoCreateInstance(CLSID_SentrovaReference, NULL, CLSCTX_INPROC_SERVER, IID_IReference,
                                reinterpret_cast<void**>(&g_pReference))))
        g_pReference = NULL;
    printf("reference component: %s\n", g_pReference ? "loaded" : "not registered (no verdicts)");
}

CBenchReference::~CBenchReference()
{
    if (g_pReference)
        g_pReference->Release();
    g_pReference = NULL;
    if (m_com)
        CoUninitialize();
}

void ReportBench(const char* name, double seconds, long items, double baselineSeconds)
{
    double rate = seconds > 0 ? items / seconds : 0.0;
    if (baselineSeconds > 0)
        printf("%-40s %9.4f s %9ld items %12.0f items/s  %.2fx baseline\n", name, seconds, items, rate,
               seconds / baselineSeconds);
    else
        printf("%-40s %9.4f s %9ld items %12.0f items/s\n", name, seconds, items, rate);
    fflush(stdout);
}

// Usage: sentrova_bench.exe [name-substring]
int main(int argc, char** argv)
{
    // An empty filter runs every benchmark, since strstr finds the empty text in any name.
    const char* filter = argc > 1 ? argv[1] : "";
    for (int i = 0; i < g_benchCount; ++i)
    {
        if (strstr(g_benches[i].name, filter))
            g_benches[i].fn();
    }
    return 0;
}
