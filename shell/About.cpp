#include <windows.h>

#include <shellapi.h>

#include "shell/MakerPage.h"
#include "shell/Saver.h"

// The box has two buttons: OK (IDOK) ends it, and the second one, IDCANCEL so that Escape
// reaches it too, opens the maker's page and leaves the box open.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, 1);
            return 1;
        case IDCANCEL:
            ShellExecuteA(nullptr, "open", kMakerPageAddress, nullptr, nullptr, SW_SHOWNORMAL);
            return 0;
        }
        return 0;
    case WM_CLOSE:
        EndDialog(dialog, 1);
        return 1;
    }
    return 0;
}
