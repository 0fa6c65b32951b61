// SPDX-License-Identifier: MIT
// The window that cassa.exe opens when it is started from File Explorer.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "messaggi.h"
#endif

namespace finestra {

#ifdef _WIN32
// Started from File Explorer, cassa has a console window of its own, which
// closes as soon as it ends, amount and all. Only then does it wait for
// Enter; from a Command Prompt, a script or with redirection, the console
// is shared or not there at all, and nothing changes.
inline void attendi_invio()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD processi[2];
    if (GetConsoleMode(in, &mode) == 0 || GetConsoleMode(out, &mode) == 0 ||
        GetConsoleProcessList(processi, 2) != 1) {
        return;
    }
    DWORD fatto = 0;
    WriteConsoleA(out, messaggi::attesa, sizeof messaggi::attesa - 1, &fatto, nullptr);
    // Keys typed ahead, the rest of the quantity's line among them, and those
    // of the first half second (an Enter tapped twice in a hurry) do not count.
    Sleep(500);
    FlushConsoleInputBuffer(in);
    char letto[64];
    while (ReadConsoleA(in, letto, sizeof letto, &fatto, nullptr) != 0 && fatto > 0 &&
           letto[fatto - 1] != '\n') {
    }
}
#else
// Elsewhere the terminal is the user's own, and stays.
inline void attendi_invio() {}
#endif

} // namespace finestra
