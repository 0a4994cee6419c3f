#pragma once
// Resources of sentrova.dll.

// The built-in definitions (definitions.txt), checked at build time.
#define IDR_DEFINITIONS 101
