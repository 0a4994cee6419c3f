#pragma once
// A small benchmark runner: each bench/*.cpp registers named benchmarks that seed what they need,
// time the code and print their own figures (per-item rates, ratios against a baseline).

#include <windows.h>

#include <stdio.h>

typedef void (*BenchFunction)();

struct BenchRegistration
{
    BenchRegistration(const char* name, BenchFunction fn);
};

#define SENTROVA_BENCH(name)                                                  \
    static void name();                                                       \
    static BenchRegistration name##_registration(#name, name);                \
    static void name()

// Wall-clock seconds from a monotonic counter.
class CStopwatch
{
public:
    CStopwatch() { QueryPerformanceFrequency(&m_frequency); Restart(); }
    void Restart() { QueryPerformanceCounter(&m_start); }
    double Seconds() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
};

// The real reference component in g_pReference for the benchmark's life, as a run has it
// (verdicts cost what they cost in a scan). Says whether it could be loaded.
class CBenchReference
{
public:
    CBenchReference();
    ~CBenchReference();
    CBenchReference(const CBenchReference&) = delete;
    CBenchReference& operator=(const CBenchReference&) = delete;

private:
    bool m_com;
};

// Prints one result line: "name: seconds s, items items, rate items/s [, ratio x baseline]".
void ReportBench(const char* name, double seconds, long items, double baselineSeconds = 0.0);
