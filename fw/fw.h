#pragma once
// The framework in one include: application, windows, frames, dialogs, property sheets,
// worker threads, the message loop.
#include "fw/winapp.h"
#include "fw/msgloop.h"
#include "fw/wnd.h"
#include "fw/framewnd.h"
#include "fw/dialog.h"
#include "fw/propsheet.h"
#include "fw/thread.h"
