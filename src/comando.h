// SPDX-License-Identifier: MIT
// The command line: --help, --version, and the file that the numbers are
// read from instead of standard input. Every text is plain ASCII, which
// every console's code page shows alike.
#pragma once

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace comando {

constexpr const char* aiuto =
    "Uso: cassa [FILE]\n"
    "     cassa --help | --version\n"
    "\n"
    "Chiede il prezzo unitario e la quantita' di un articolo e scrive l'importo\n"
    "da pagare; da tre pezzi in su, uno dei pezzi e' in omaggio.\n"
    "\n"
    "I due numeri si leggono dal FILE, se indicato; senza FILE, o con -, dallo\n"
    "standard input.\n"
    "\n"
    "  -h, --help, /?  mostra questo aiuto ed esce\n"
    "  --version       mostra la versione ed esce\n"
    "  --              fine delle opzioni: cio' che segue e' il FILE\n"
    "\n"
    "Il manuale: man cassa, o man -L it cassa; su Windows LEGGIMI.txt.\n";

constexpr const char* versione =
    "cassa " CASSA_VERSION "\n"
    "Licenza MIT: si puo' usare, copiare e modificare liberamente, senza garanzia.\n";

// Whether the argument is the ASCII text, for narrow and wide arguments alike.
template <typename Char>
bool uguale(const Char* argomento, const char* testo)
{
    for (; *argomento != 0 && *testo != 0; ++argomento, ++testo) {
        if (*argomento != static_cast<unsigned char>(*testo)) {
            return false;
        }
    }
    return *argomento == 0 && *testo == 0;
}

// The argument as the console shows it.
inline const char* come_testo(const char* argomento)
{
    return argomento;
}

// Whether the argument is made of what numbers are made of, a digit among
// them: the price and the quantity typed where a file should be named.
template <typename Char>
bool numero(const Char* argomento)
{
    bool cifra = false;
    for (; *argomento != 0; ++argomento) {
        const Char c = *argomento;
        if (c >= '0' && c <= '9') {
            cifra = true;
        } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return cifra;
}

#ifdef _WIN32
// A wide argument in the console's code page: a letter that it lacks shows as ?.
inline std::string come_testo(const wchar_t* argomento)
{
    UINT pagina = GetConsoleOutputCP();
    if (pagina == 0) {
        pagina = CP_ACP;
    }
    const int lunghezza = WideCharToMultiByte(pagina, 0, argomento, -1, nullptr, 0, nullptr, nullptr);
    std::string testo(lunghezza > 1 ? static_cast<std::size_t>(lunghezza) : 1U, '?');
    if (lunghezza > 1) {
        WideCharToMultiByte(pagina, 0, argomento, -1, testo.data(), lunghezza, nullptr, nullptr);
    }
    testo.pop_back();
    return testo;
}

inline bool esiste(const wchar_t* nome)
{
    struct _stat stato {};
    return _wstat(nome, &stato) == 0;
}

inline bool cartella(const wchar_t* nome)
{
    struct _stat stato {};
    return _wstat(nome, &stato) == 0 && (stato.st_mode & _S_IFDIR) != 0;
}
#else
inline bool esiste(const char* nome)
{
    struct stat stato {};
    return stat(nome, &stato) == 0;
}

inline bool cartella(const char* nome)
{
    struct stat stato {};
    return stat(nome, &stato) == 0 && S_ISDIR(stato.st_mode);
}
#endif

inline const char* perche(int errore)
{
    constexpr struct {
        int errore;
        const char* testo;
    } ragioni[] = {{ENOENT, "il file non esiste"}, {EACCES, "permesso negato"}, {EISDIR, "e' una cartella"}};
    const auto* trovata = std::find_if(std::begin(ragioni), std::end(ragioni),
                                       [errore](const auto& ragione) { return ragione.errore == errore; });
    return trovata != std::end(ragioni) ? trovata->testo : "il file non si puo' aprire";
}

// The file of the numbers, when one is named: made only then, since a run
// without one should cost nothing more.
inline std::optional<std::filebuf> numeri;

// The numbers come from the file nome from now on, as if it were standard
// input: cin reads it, as bytes, and standard input itself is left alone, so
// that on Windows the console still holds the window open.
template <typename Char>
std::optional<int> leggi_da(const Char* nome)
{
    auto& file = numeri.emplace();
    const char* errore = nullptr;
    if (cartella(nome)) {
        errore = perche(EISDIR);
    } else if (file.open(nome, std::ios_base::in | std::ios_base::binary) == nullptr) {
        errore = perche(errno);
    }
    if (errore != nullptr) {
        std::cerr << "cassa: impossibile leggere \"" << come_testo(nome) << "\": " << errore << '\n';
        return 1;
    }
    std::cin.rdbuf(&file);
    return std::nullopt;
}

template <typename Testo>
int sbagliato(const char* cosa, const Testo& argomento)
{
    std::cerr << "cassa: " << cosa << ": \"" << argomento << "\" (per l'aiuto: cassa --help)\n";
    return 2;
}

// Does what the command line asks for beyond the dialogue: the status to end
// with at once, or nothing when the dialogue follows.
template <typename Char>
std::optional<int> esegui(int argc, Char* argv[])
{
    const Char* nome = nullptr;
    bool opzioni = true;
    for (int i = 1; i < argc; ++i) {
        const Char* argomento = argv[i];
        if (opzioni && (uguale(argomento, "--help") || uguale(argomento, "-h") || uguale(argomento, "/?"))) {
            std::cout << aiuto << std::flush;
            return std::cout ? 0 : 1;
        }
        if (opzioni && uguale(argomento, "--version")) {
            std::cout << versione << std::flush;
            return std::cout ? 0 : 1;
        }
        if (opzioni && numero(argomento) && !esiste(argomento)) {
            std::cerr << "cassa: i numeri si scrivono quando vengono chiesti, o in un file: cassa FILE\n";
            return 2;
        }
        if (opzioni && uguale(argomento, "--")) {
            opzioni = false;
        } else if (opzioni && argomento[0] == '-' && argomento[1] != 0) {
            return sbagliato("opzione sconosciuta", come_testo(argomento));
        } else if (nome != nullptr) {
            return sbagliato("un argomento di troppo", come_testo(argomento));
        } else {
            nome = argomento;
        }
    }
    if (nome == nullptr || uguale(nome, "-")) {
        return std::nullopt;
    }
    return leggi_da(nome);
}

} // namespace comando
