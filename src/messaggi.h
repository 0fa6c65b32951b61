// SPDX-License-Identifier: MIT
// Every text that cassa writes, each in this one place: the tests take them
// from here (tests/check.py reads this file), and hold the documents that
// quote them to them. A {word} stands for what scrivi puts there, in
// order. Plain ASCII, which every console's code page shows alike.
#pragma once

#include <cstring>
#include <ostream>

namespace messaggi {

// The dialogue.
constexpr char domanda[] = "Prezzo e quantita': ";
constexpr char risultato[] = "Importo da pagare = ";
constexpr char non_letti[] = "cassa: impossibile leggere prezzo e quantita'";
constexpr char come_scriverli[] = "Scrivere due numeri separati da uno spazio, con il punto decimale: 4.5 3";
// Instead of come_scriverli, after a number too large for its type.
constexpr char intervallo[] = "Il prezzo va da -3.4e38 a 3.4e38, la quantita' da -2147483648 a 2147483647";
constexpr char entrata_illeggibile[] = "cassa: impossibile leggere lo standard input";
constexpr char uscita_impossibile[] = "cassa: impossibile scrivere l'importo da pagare";
// The same, for what --help and --version write.
constexpr char aiuto_impossibile[] = "cassa: impossibile scrivere l'aiuto";
constexpr char versione_impossibile[] = "cassa: impossibile scrivere la versione";
// Only on Windows, in a console window of cassa's own.
constexpr char attesa[] = "Premere Invio per chiudere la finestra.";

// The command line.
constexpr char aiuto[] =
    "Uso: cassa [FILE]\n"
    "     cassa --help | --version\n"
    "\n"
    "Chiede il prezzo unitario e la quantita' di un articolo e scrive l'importo\n"
    "da pagare; da tre pezzi in su, uno dei pezzi e' in omaggio.\n"
    "\n"
    "I due numeri si leggono dal FILE, se indicato; senza FILE, o con -, dallo\n"
    "standard input.\n"
    "\n"
    "  -h, --help, /?, /h, /help  mostra questo aiuto ed esce\n"
    "  --version                  mostra la versione ed esce\n"
    "  --                         fine delle opzioni: cio' che segue e' il FILE\n"
    "\n"
    "Il manuale: man cassa, o man -L it cassa; su Windows, accanto a cassa.exe,\n"
    "LEGGIMI.txt (in inglese README.txt).\n";
// What the MIT licence grants, in its own order, and its one condition.
constexpr char versione[] =
    "cassa {versione}\n"
    "Copyright (C) {anno} {autori}\n"
    "Licenza MIT: chiunque ne abbia una copia puo' usarlo, copiarlo, modificarlo,\n"
    "unirlo ad altre opere, pubblicarlo, distribuirlo, concederlo in sublicenza e\n"
    "venderne copie, purche' ogni copia riporti il copyright e la licenza.\n"
    "Il programma e' fornito senza alcuna garanzia.\n";
constexpr char numeri_come_argomenti[] =
    "cassa: i numeri si scrivono quando vengono chiesti, o in un file: cassa FILE";
// Each on two lines, so that a long argument never breaks the second.
constexpr char opzione_sconosciuta[] = "cassa: opzione sconosciuta: \"{argomento}\"\nPer l'aiuto: cassa --help";
constexpr char di_troppo[] = "cassa: un argomento di troppo: \"{argomento}\"\nPer l'aiuto: cassa --help";
constexpr char file_illeggibile[] = "cassa: impossibile leggere \"{nome}\": {ragione}";
// The {ragione} of file_illeggibile.
constexpr char non_esiste[] = "il file non esiste";
constexpr char permesso_negato[] = "permesso negato";
constexpr char cartella[] = "e' una cartella";
constexpr char non_si_apre[] = "il file non si puo' aprire";

// How many {word}s modello holds.
constexpr int posti(const char* modello)
{
    int quanti = 0;
    for (; *modello != '\0'; ++modello) {
        quanti += *modello == '{' ? 1 : 0;
    }
    return quanti;
}

// Writes modello, each {word} in it replaced by the next of valori. The
// message is a template argument, so that a count of values that its
// {word}s do not have fails to compile, rather than reading past its end.
template <const char* modello, typename... Valori>
void scrivi(std::ostream& out, const Valori&... valori)
{
    static_assert(posti(modello) == sizeof...(Valori), "one value for each {word} of the message");
    const char* resto = modello;
    const auto fino_al_posto = [&out, &resto]() {
        const char* posto = std::strchr(resto, '{');
        out.write(resto, posto - resto);
        resto = std::strchr(posto, '}') + 1;
    };
    ((fino_al_posto(), out << valori), ...);
    out << resto;
}

} // namespace messaggi
