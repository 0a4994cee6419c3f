#pragma once
// Process-wide state shared by start-up, the scan driver, the scanners and the pages.

struct IReference;
struct ICustomizedCleaner;

enum
{
    REF_VERSION_TEXT_SIZE = 50,
    CATEGORY_COUNT = 16
};

extern IReference* g_pReference;          // the verdict engine, created at start-up
extern ICustomizedCleaner* g_pCleaner;    // the customized cleaner component
extern char g_szRefVersion[REF_VERSION_TEXT_SIZE];
extern volatile int g_bSplashDone;        // set by the splash timer when its bar is full

// The scan driver's flags: plain ints polled across the user-interface and worker threads.
extern volatile int g_bStopScan;
extern volatile int g_bScanStarted;
extern int g_nFound[CATEGORY_COUNT];      // objects found per category in the last run
