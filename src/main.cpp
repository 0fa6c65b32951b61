// SPDX-License-Identifier: MIT
#include <cfloat>
#include <iostream>
#include <limits>

#include "codifica.h"
#include "comando.h"
#include "finestra.h"
#include "numero.h"

// Amounts are defined as single-precision products. x87 arithmetic keeps
// excess precision and would change some of them, so refuse such a build
// (on 32-bit x86, compile with SSE2 maths).
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be done in float: build with SSE2 maths");

#ifdef _WIN32
// The wide entry point: a file name in any script reaches cassa as it is,
// where the narrow one would turn letters outside the code page into ?.
int wmain(int argc, wchar_t* argv[])
#else
int main(int argc, char* argv[])
#endif
{
    // Standard input in blocks, as bytes; cin stays tied to cout, which
    // flushes the prompt before the read waits.
    codifica::leggi_byte(std::cin);
    if (const auto fine = comando::esegui(argc, argv)) {
        // A message that ends cassa early must not close its window unread.
        finestra::attendi_invio();
        return *fine;
    }

    float prezzo = 0;
    int qta = 0;

    std::cout << "Prezzo e quantita': ";
    codifica::leggi_marca(std::cin);
    const auto& numeri = numero::leggi_numeri(std::cin);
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
                  << (numeri.fuori_intervallo()
                          ? "Il prezzo va da -3.4e38 a 3.4e38, la quantita' da -2147483648 a 2147483647\n"
                          : "Scrivere due numeri separati da uno spazio, con il punto decimale: 4.5 3\n");
    }
    if (!std::cout) {
        std::cerr << "cassa: impossibile scrivere l'importo da pagare\n";
        stato = 1;
    }
    finestra::attendi_invio();
    return stato;
}
