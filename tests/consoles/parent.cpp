// SPDX-License-Identifier: MIT
// A program that starts another in its own console, as a script or a
// launcher would, and ends with its exit status: cassa.exe started so shares
// the console with it, and must not wait for Enter.
//   parent.exe PROGRAM [ARGUMENTS...]
#include <windows.h>

int wmain()
{
    // The command line less this program's own name, quoted or not.
    wchar_t* resto = GetCommandLineW();
    const wchar_t fine = *resto == L'"' ? L'"' : L' ';
    for (++resto; *resto != 0 && *resto != fine; ++resto) {
    }
    for (; *resto == L'"' || *resto == L' '; ++resto) {
    }
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    PROCESS_INFORMATION processo{};
    if (CreateProcessW(nullptr, resto, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &avvio, &processo) == 0) {
        return 127;
    }
    WaitForSingleObject(processo.hProcess, INFINITE);
    DWORD stato = 1;
    GetExitCodeProcess(processo.hProcess, &stato);
    return static_cast<int>(stato);
}
