#include "app/work_hold.h"

// The shipped launcher never holds its work.
void HoldWorkBeforeExtraction(HWND) {}
