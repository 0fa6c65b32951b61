// SPDX-License-Identifier: MIT
#include <cfloat>
#include <iostream>
#include <limits>

#include "comando.h"
#include "entrata.h"
#include "finestra.h"
#include "messaggi.h"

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
    const auto richiesta = comando::esegui(argc, argv);
    if (richiesta.fine) {
        // A message that ends cassa early must not close its window unread.
        finestra::attendi_invio();
        return *richiesta.fine;
    }

    float prezzo = 0;
    int qta = 0;

    std::cout << messaggi::domanda;
    const auto& numeri = entrata::prepara(std::cin, richiesta.file);
    std::cin >> prezzo >> qta;

    const int qtatot = qta > 2 ? qta - 1 : qta;
    const bool letti = !std::cin.fail();
    // After a failed read any product would pass for a real amount. Adding
    // +0 turns a product of -0 (a zero with a negative factor) into 0: nobody
    // owes minus nothing, and every other value is left as it is.
    const float importo = letti ? static_cast<float>(qtatot) * prezzo + 0.0F
                                : std::numeric_limits<float>::quiet_NaN();

    std::cout << messaggi::risultato << importo << std::endl;
    // After the result line, so that it never lands on the prompt's line.
    // bad() is an input that could not be read at all, not a typing mistake.
    int stato = 0;
    if (std::cin.bad()) {
        std::cerr << messaggi::entrata_illeggibile << '\n';
        stato = 1;
    } else if (!letti) {
        std::cerr << messaggi::non_letti << '\n'
                  << (numeri.fuori_intervallo() ? messaggi::intervallo : messaggi::come_scriverli) << '\n';
    }
    if (!std::cout) {
        std::cerr << messaggi::uscita_impossibile << '\n';
        stato = 1;
    }
    finestra::attendi_invio();
    return stato;
}
