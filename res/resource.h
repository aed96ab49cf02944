#pragma once
// Resource identifiers, shared by the resource script and the code.

#define IDD_PROGRESS 129
#define IDI_LAUNCHER 1
