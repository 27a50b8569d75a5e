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
        // Both buttons of the template carry the default-button style, and the dialog manager
        // keeps the last one as the default, which would make Enter open the page. Enter closes
        // the box: OK is made the default and the second button a plain one.
        SendDlgItemMessageA(dialog, IDCANCEL, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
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
