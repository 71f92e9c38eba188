#pragma once

// Dialog 4001 and its controls, and the library's one string.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

#define IDD_TESSALY_BROWSE 4001
#define IDC_PLACE_TREE 4000
#define IDC_SERVER_LABEL 4001
#define IDC_PATH_LABEL 4002
#define IDC_SERVER_EDIT 4003
#define IDC_PATH_EDIT 4004
#define IDC_REFRESH 4005

#define IDS_IMPORTED_FROM_DLL 1
