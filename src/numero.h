// SPDX-License-Identifier: MIT
// The numbers read alike on every target. The stream reads a float through
// the C library's strtof, and those differ: MinGW-w64's gives the smallest
// normal float for some long subnormal prices, and glibc's may take the
// farther neighbour of a price written with more digits than a float needs.
// std::from_chars rounds every price to the nearest float, ties to even,
// wherever it runs; what the stream takes for a number stays as it was.
#pragma once

#include <charconv>
#include <cstddef>
#include <ios>
#include <istream>
#include <limits>
#include <locale>
#include <string>
#include <system_error>

namespace numero {

class Numeri : public std::num_get<char> {
public:
    using std::num_get<char>::num_get;

    // Whether a read failed on a number too large for its type, which
    // wants another hint than a mistyped one.
    bool fuori_intervallo() const { return fuori_intervallo_; }

protected:
    using std::num_get<char>::do_get;

    // The quantity, read here too: the stream's own reading would first
    // build its table of the locale's punctuation, a twentieth of what a
    // whole run costs, for the one integer. A sign, then decimal digits;
    // one too large or too small for cassa's int fails, as ever, whatever
    // the size of long.
    iter_type do_get(iter_type in, iter_type fine, std::ios_base& /*stream*/, std::ios_base::iostate& stato,
                     long& valore) const override
    {
        std::string testo;
        for (; in != fine; ++in) {
            const char c = *in;
            if (!((c >= '0' && c <= '9') || ((c == '+' || c == '-') && testo.empty()))) {
                valore = intero(testo, stato);
                return in;
            }
            testo += c;
        }
        stato |= std::ios_base::eofbit;
        valore = intero(testo, stato);
        return in;
    }

    // The characters that the stream takes for a float: a sign, digits with
    // one point, then, once a digit has been seen, an exponent with a sign
    // of its own. The number ends at the first character that cannot
    // continue it, as ever.
    iter_type do_get(iter_type in, iter_type fine, std::ios_base& /*stream*/, std::ios_base::iostate& stato,
                     float& valore) const override
    {
        std::string testo;
        bool cifre = false;
        bool punto = false;
        bool esponente = false;
        for (; in != fine; ++in) {
            const char c = *in;
            if ((c == '+' || c == '-') && (testo.empty() || testo.back() == 'e')) {
                testo += c;
            } else if (c >= '0' && c <= '9') {
                cifre = true;
                testo += c;
            } else if (c == '.' && !punto && !esponente) {
                punto = true;
                testo += c;
            } else if ((c == 'e' || c == 'E') && cifre && !esponente) {
                esponente = true;
                testo += 'e';
            } else {
                valore = converti(testo, stato);
                return in;
            }
        }
        stato |= std::ios_base::eofbit;
        valore = converti(testo, stato);
        return in;
    }

private:
    long intero(const std::string& testo, std::ios_base::iostate& stato) const
    {
        const char* inizio = testo.data();
        const char* fine = inizio + testo.size();
        inizio += (inizio != fine && *inizio == '+') ? 1 : 0;
        // A sign and digits only, so that a number takes the text whole.
        int valore = 0;
        const auto errore = std::from_chars(inizio, fine, valore).ec;
        if (errore == std::errc::result_out_of_range) {
            stato |= std::ios_base::failbit;
            fuori_intervallo_ = true;
            return *inizio == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        }
        if (errore != std::errc()) {
            stato |= std::ios_base::failbit;
            return 0;
        }
        return valore;
    }

    // What strtof would give the stream, correctly rounded: the whole text
    // must be a number, one too large for a float fails, and one too small
    // is the zero of its sign.
    float converti(const std::string& testo, std::ios_base::iostate& stato) const
    {
        const char* inizio = testo.data();
        const char* fine = inizio + testo.size();
        if (inizio != fine && *inizio == '+') {
            ++inizio;
        }
        float valore = 0;
        const auto [dove, errore] = std::from_chars(inizio, fine, valore);
        if (dove != fine || errore == std::errc::invalid_argument) {
            stato |= std::ios_base::failbit;
            return 0;
        }
        if (errore == std::errc::result_out_of_range) {
            const bool negativo = *inizio == '-';
            if (sotto_uno(inizio, fine)) {
                return negativo ? -0.0F : 0.0F;
            }
            stato |= std::ios_base::failbit;
            fuori_intervallo_ = true;
            return negativo ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        }
        return valore;
    }

    // Whether a number out of a float's range is below one rather than
    // above, from its first significant digit's place and its exponent: no
    // such number lies anywhere near one.
    static bool sotto_uno(const char* c, const char* fine)
    {
        // No place can be further from the point than the text is long: an
        // exponent past that decides alone, and is read no further.
        const std::ptrdiff_t lunghezza = fine - c;
        std::ptrdiff_t posto = 0;
        bool significativa = false;
        bool punto = false;
        for (; c != fine && *c != 'e'; ++c) {
            if (*c == '.') {
                punto = true;
            } else if (significativa || *c != '0') {
                significativa = true;
                posto += punto ? 0 : 1;
            } else if (punto) {
                --posto;
            }
        }
        std::ptrdiff_t esponente = 0;
        bool negativo = false;
        if (c != fine) {
            negativo = *++c == '-';
            c += (*c == '-' || *c == '+') ? 1 : 0;
        }
        for (; c != fine && esponente <= lunghezza; ++c) {
            esponente = esponente * 10 + (*c - '0');
        }
        return posto + (negativo ? -esponente : esponente) <= 0;
    }

    mutable bool fuori_intervallo_ = false;
};

// The facet lives as long as the program, so the locale never deletes it.
inline Numeri numeri{1};

// Has in read its numbers through numeri, in its own locale otherwise.
inline const Numeri& leggi_numeri(std::istream& in)
{
    // The branches that coverage would count here are the locale's own,
    // taken only when installing the facet throws.
    in.imbue(std::locale(in.getloc(), &numeri)); // GCOVR_EXCL_BR_LINE
    return numeri;
}

} // namespace numero
