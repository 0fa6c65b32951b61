// SPDX-License-Identifier: MIT
#include <cfloat>
#include <iostream>
#include <limits>

#include "comando.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Amounts are defined as single-precision products. x87 arithmetic keeps
// excess precision and would change some of them, so refuse such a build
// (on 32-bit x86, compile with SSE2 maths).
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be done in float: build with SSE2 maths");

// A file saved as "UTF-8 with BOM" (as Notepad does) starts with EF BB BF.
// Input that starts with EF but not with the whole mark could not be read
// before, and still fails.
static void salta_bom(std::istream& in)
{
    if (in.peek() != 0xEF) {
        return;
    }
    in.ignore();
    if (in.get() != 0xBB || in.get() != 0xBF) {
        in.setstate(std::ios_base::failbit);
    }
}

#ifdef _WIN32
// Started from File Explorer, cassa has a console window of its own, which
// closes as soon as it ends, amount and all. Only then does it wait for
// Enter; from a Command Prompt, a script or with redirection, the console
// is shared or not there at all, and nothing changes.
static void attendi_invio()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD processi[2];
    if (GetConsoleMode(in, &mode) == 0 || GetConsoleMode(out, &mode) == 0 ||
        GetConsoleProcessList(processi, 2) != 1) {
        return;
    }
    const char riga[] = "Premere Invio per chiudere la finestra.";
    DWORD fatto = 0;
    WriteConsoleA(out, riga, sizeof riga - 1, &fatto, nullptr);
    // Keys typed ahead, the rest of the quantity's line among them, do not count.
    FlushConsoleInputBuffer(in);
    char letto[64];
    while (ReadConsoleA(in, letto, sizeof letto, &fatto, nullptr) != 0 && fatto > 0 &&
           letto[fatto - 1] != '\n') {
    }
}
#endif

#ifdef _WIN32
// The wide entry point: a file name in any script reaches cassa as it is,
// where the narrow one would turn letters outside the code page into ?.
int wmain(int argc, wchar_t* argv[])
#else
int main(int argc, char* argv[])
#endif
{
    // No C stdio is used, so iostreams may buffer on their own; cin stays
    // tied to cout, which flushes the prompt before the read waits.
    std::ios_base::sync_with_stdio(false);
    if (const auto fine = comando::esegui(argc, argv)) {
        return *fine;
    }

    float prezzo = 0;
    int qta = 0;

    std::cout << "Prezzo e quantita': ";
    salta_bom(std::cin);
    std::cin >> prezzo >> qta;

    const int qtatot = qta > 2 ? qta - 1 : qta;
    const bool letti = !std::cin.fail();
    // After a failed read any product would pass for a real amount. Adding
    // +0 turns a product of -0 (a zero with a negative factor) into 0: nobody
    // owes minus nothing, and every other value is left as it is.
    const float importo = letti ? static_cast<float>(qtatot) * prezzo + 0.0F
                                : std::numeric_limits<float>::quiet_NaN();

    std::cout << "Importo da pagare = " << importo << std::endl;
    // After the result line, so that it never lands on the prompt's line.
    // bad() is an input that could not be read at all, not a typing mistake.
    int stato = 0;
    if (std::cin.bad()) {
        std::cerr << "cassa: impossibile leggere lo standard input\n";
        stato = 1;
    } else if (!letti) {
        std::cerr << "cassa: impossibile leggere prezzo e quantita'\n"
                     "Scrivere due numeri separati da uno spazio, con il punto decimale: 4.5 3\n";
    }
    if (!std::cout) {
        std::cerr << "cassa: impossibile scrivere l'importo da pagare\n";
        stato = 1;
    }
#ifdef _WIN32
    attendi_invio();
#endif
    return stato;
}
