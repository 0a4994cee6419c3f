/*
 * Defines the shared globals, each starting zero or NULL until its owner sets it.
 */
#include "app/globals.h"

IReference* g_pReference = 0;
ICustomizedCleaner* g_pCleaner = 0;
char g_szRefVersion[REF_VERSION_TEXT_SIZE];
volatile int g_bSplashDone = 0;

volatile int g_bStopScan = 0;
volatile int g_bScanStarted = 0;
int g_nFound[CATEGORY_COUNT];
