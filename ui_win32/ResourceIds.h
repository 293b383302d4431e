// The identifiers of brevinor.exe's resources (brevinor.rc) and of the main window's
// controls.
#pragma once

// Resources. The window icon is the first icon, so it is also the program's own icon.
#define IDI_BREVINOR_WINDOW 1
#define IDI_BREVINOR_SEARCH 2
#define IDI_BREVINOR_RECOVER 3
#define IDB_BREVINOR_BANNER 10
#define IDB_BREVINOR_DRIVE 11
