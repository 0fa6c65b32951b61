// SPDX-License-Identifier: MIT
// The command line: --help, --version, and the file that the numbers are
// read from instead of standard input.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "messaggi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace comando {

// How many of the argument's first characters are those of the ASCII text,
// for narrow and wide arguments alike.
template <typename Char>
std::size_t comuni(const Char* argomento, const char* testo)
{
    std::size_t quanti = 0;
    while (argomento[quanti] != 0 && argomento[quanti] == static_cast<unsigned char>(testo[quanti])) {
        ++quanti;
    }
    return quanti;
}

// Whether the argument is the ASCII text.
template <typename Char>
bool uguale(const Char* argomento, const char* testo)
{
    const std::size_t quanti = comuni(argomento, testo);
    return argomento[quanti] == 0 && testo[quanti] == 0;
}

// Whether the argument is the long option, or the start of it that a GNU
// program takes: --ver for --version, since no other option begins so.
template <typename Char>
bool opzione(const Char* argomento, const char* lunga)
{
    const std::size_t quanti = comuni(argomento, lunga);
    return argomento[quanti] == 0 && quanti > 2;
}

// Whether the argument is the ASCII text, its capitals taken as small
// letters: Windows programs take /HELP and /Help as /help.
template <typename Char>
bool uguale_in_ogni_caso(const Char* argomento, const char* testo)
{
    std::size_t i = 0;
    for (; argomento[i] != 0 && testo[i] != 0; ++i) {
        const Char c = argomento[i];
        const Char piccola = c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
        if (piccola != static_cast<unsigned char>(testo[i])) {
            return false;
        }
    }
    return argomento[i] == 0 && testo[i] == 0;
}

// Whether the argument asks for the usage: --help or a start of it, -h, and
// Windows' own /?, /h and /help.
template <typename Char>
bool aiuto(const Char* argomento)
{
    return opzione(argomento, "--help") || uguale(argomento, "-h") || uguale(argomento, "/?") ||
           uguale_in_ogni_caso(argomento, "/h") || uguale_in_ogni_caso(argomento, "/help");
}

// The argument as the console shows it.
inline const char* come_testo(const char* argomento)
{
    return argomento;
}

// Whether the argument is made of what numbers are made of, a digit among
// them: the price and the quantity typed where a file should be named, one
// word each or both in quotes.
template <typename Char>
bool numero(const Char* argomento)
{
    bool cifra = false;
    for (; *argomento != 0; ++argomento) {
        const Char c = *argomento;
        if (c >= '0' && c <= '9') {
            cifra = true;
        } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E' && c != ' ') {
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
    } ragioni[] = {{ENOENT, messaggi::non_esiste}, {EACCES, messaggi::permesso_negato},
                   {EISDIR, messaggi::cartella}};
    const auto* trovata = std::find_if(std::begin(ragioni), std::end(ragioni),
                                       [errore](const auto& ragione) { return ragione.errore == errore; });
    return trovata != std::end(ragioni) ? trovata->testo : messaggi::non_si_apre;
}

// The file of the numbers, when one is named: made only then, since a run
// without one should cost nothing more.
inline std::optional<std::filebuf> file;

// Opens the file nome for the numbers, as bytes, or says why it cannot.
template <typename Char>
std::optional<int> apri(const Char* nome)
{
    const char* errore = nullptr;
    if (cartella(nome)) {
        errore = perche(EISDIR);
    } else if (file.emplace().open(nome, std::ios_base::in | std::ios_base::binary) == nullptr) {
        errore = perche(errno);
    }
    if (errore != nullptr) {
        messaggi::scrivi<messaggi::file_illeggibile>(std::cerr, come_testo(nome), errore);
        std::cerr << '\n';
        return 1;
    }
    return std::nullopt;
}

template <const char* messaggio, typename Testo>
int sbagliato(const Testo& argomento)
{
    messaggi::scrivi<messaggio>(std::cerr, argomento);
    std::cerr << '\n';
    return 2;
}

// The status once the usage or the version is written: 1, and the message
// that says so, if it could not be.
inline int scritto(const char* impossibile)
{
    if (std::cout << std::flush) {
        return 0;
    }
    std::cerr << impossibile << '\n';
    return 1;
}

// What the command line asks for: the status to end with at once, or the
// dialogue, with the numbers from the file it names (nullptr: standard
// input).
struct Richiesta {
    std::optional<int> fine;
    std::streambuf* file = nullptr;
};

template <typename Char>
Richiesta esegui(int argc, Char* argv[])
{
    const Char* nome = nullptr;
    bool opzioni = true;
    for (int i = 1; i < argc; ++i) {
        const Char* argomento = argv[i];
        if (opzioni && aiuto(argomento)) {
            std::cout << messaggi::aiuto;
            return {scritto(messaggi::aiuto_impossibile)};
        }
        if (opzioni && opzione(argomento, "--version")) {
            messaggi::scrivi<messaggi::versione>(std::cout, CASSA_VERSION, CASSA_ANNI, CASSA_AUTORI);
            return {scritto(messaggi::versione_impossibile)};
        }
        if (opzioni && numero(argomento) && !esiste(argomento)) {
            std::cerr << messaggi::numeri_come_argomenti << '\n';
            return {2};
        }
        if (opzioni && uguale(argomento, "--")) {
            opzioni = false;
        } else if (opzioni && argomento[0] == '-' && argomento[1] != 0) {
            return {sbagliato<messaggi::opzione_sconosciuta>(come_testo(argomento))};
        } else if (nome != nullptr) {
            return {sbagliato<messaggi::di_troppo>(come_testo(argomento))};
        } else {
            nome = argomento;
        }
    }
    if (nome == nullptr || uguale(nome, "-")) {
        return {};
    }
    if (const auto fine = apri(nome)) {
        return {fine};
    }
    return {std::nullopt, &*file};
}

} // namespace comando
