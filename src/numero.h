// SPDX-License-Identifier: MIT
// The numbers read alike on every target. The stream reads a float through
// the C library's strtof, and those differ: MinGW-w64's gives the smallest
// normal float for some long subnormal prices. The C standard asks for the
// nearest float only up to DECIMAL_DIG significant digits, and lets a
// longer price round to a neighbour of it (glibc 2.36's gave the nearest
// for each of 60,000 long prices tried on three processors). std::from_chars
// rounds every price to the nearest float, ties to even, wherever it runs;
// what the stream takes for a number stays as it was.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ios>
#include <istream>
#include <limits>
#include <locale>
#include <system_error>

namespace numero {

// A price as it is read, in memory that does not grow with its length:
// its sign, its first significant digits, whether any non-zero digit
// follows them, and the power of ten that places them. Correct rounding
// needs no more. Every point halfway between two floats, and the edge of
// their range, is written in at most 113 significant digits, so no such
// point lies between the digits kept and the number they begin: the kept
// digits and a 1 after them round as the whole number would.
class Prezzo {
public:
    // Takes c if it continues the number, as the stream takes a float's
    // characters: a sign, digits with one point, then, once a digit has
    // been seen, an exponent with a sign of its own.
    bool prendi(char c)
    {
        // Digits first: a long number is mostly digits.
        if (c >= '0' && c <= '9') {
            esponente_ ? cifra_esponente(c) : cifra(c);
        } else if ((c == '+' || c == '-') && (vuoto_ || (esponente_ && !segno_esponente_ && !cifre_esponente_))) {
            (vuoto_ ? negativo_ : esponente_negativo_) = c == '-';
            segno_esponente_ = !vuoto_;
        } else if (c == '.' && !punto_ && !esponente_) {
            punto_ = true;
        } else if ((c == 'e' || c == 'E') && cifre_ && !esponente_) {
            esponente_ = true;
        } else {
            return false;
        }
        vuoto_ = false;
        return true;
    }

    bool negativo() const { return negativo_; }

    // Whether the characters taken make a complete number: digits before or
    // after the point, and after an exponent's letter.
    bool completo() const { return cifre_ && (!esponente_ || cifre_esponente_); }

    // Whether the number lies below one, the place of its first
    // significant digit and its exponent told apart from the digits.
    bool sotto_uno() const { return posto() <= 0; }

    // The text that std::from_chars rounds as it would the whole number:
    // -.DIGITSeP, the number being 0.DIGITS times ten to the P.
    std::to_chars_result testo(char* inizio, char* fine) const
    {
        char* c = inizio;
        if (negativo_) {
            *c++ = '-';
        }
        *c++ = '.';
        for (int i = 0; i < tenute_; ++i) {
            *c++ = significative_[i];
        }
        if (oltre_) {
            *c++ = '1';
        }
        if (tenute_ == 0) {
            *c++ = '0';
        }
        *c++ = 'e';
        // Far past a float's range either way, the place decides no more.
        const std::int64_t limite = 1000;
        return std::to_chars(c, fine, static_cast<int>(std::clamp(posto(), -limite, limite)));
    }

    static constexpr int cifre_tenute = 120;
    // The sign, the point, the digits, a 1, the exponent's letter and value.
    static constexpr int lunghezza_testo = cifre_tenute + 10;

private:
    void cifra(char c)
    {
        cifre_ = true;
        if (tenute_ == 0 && c == '0') {
            // A leading zero after the point moves the number, not its digits.
            scala_ -= punto_ ? 1 : 0;
            return;
        }
        if (tenute_ < cifre_tenute) {
            significative_[tenute_++] = c;
        } else if (c != '0') {
            oltre_ = true;
        }
        scala_ += punto_ ? 0 : 1;
    }

    void cifra_esponente(char c)
    {
        cifre_esponente_ = true;
        // An exponent this large decides alone: no input holds so many
        // digits that they could bring the number back into range. Below
        // it, an exponent as long as the digits before it counts in full.
        if (esponente_valore_ < (std::int64_t{1} << 53)) {
            esponente_valore_ = esponente_valore_ * 10 + (c - '0');
        }
    }

    std::int64_t posto() const
    {
        return scala_ + (esponente_negativo_ ? -esponente_valore_ : esponente_valore_);
    }

    bool vuoto_ = true;
    bool negativo_ = false;
    bool cifre_ = false;
    bool punto_ = false;
    bool esponente_ = false;
    bool segno_esponente_ = false;
    bool esponente_negativo_ = false;
    bool cifre_esponente_ = false;
    bool oltre_ = false;
    int tenute_ = 0;
    char significative_[cifre_tenute] = {};
    // The power of ten of the first significant digit's place, counted
    // over every digit read: 64 bits, so that no input can overflow it.
    std::int64_t scala_ = 0;
    std::int64_t esponente_valore_ = 0;
};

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
        bool vuoto = true;
        bool negativo = false;
        bool cifre = false;
        // Past 2^31 no digit can bring it back into range: it stops there.
        const std::int64_t oltre = std::int64_t{1} << 31;
        std::int64_t modulo = 0;
        for (; in != fine; ++in, vuoto = false) {
            const char c = *in;
            if ((c == '+' || c == '-') && vuoto) {
                negativo = c == '-';
            } else if (c >= '0' && c <= '9') {
                cifre = true;
                modulo = modulo > oltre ? modulo : modulo * 10 + (c - '0');
            } else {
                break;
            }
        }
        if (in == fine) {
            stato |= std::ios_base::eofbit;
        }
        valore = intero(cifre, negativo ? -modulo : modulo, stato);
        return in;
    }

    iter_type do_get(iter_type in, iter_type fine, std::ios_base& /*stream*/, std::ios_base::iostate& stato,
                     float& valore) const override
    {
        Prezzo prezzo;
        for (; in != fine; ++in) {
            if (!prezzo.prendi(*in)) {
                valore = converti(prezzo, stato);
                return in;
            }
        }
        stato |= std::ios_base::eofbit;
        valore = converti(prezzo, stato);
        return in;
    }

private:
    long intero(bool cifre, std::int64_t numero, std::ios_base::iostate& stato) const
    {
        if (!cifre) {
            stato |= std::ios_base::failbit;
            return 0;
        }
        if (numero < std::numeric_limits<int>::min() || numero > std::numeric_limits<int>::max()) {
            stato |= std::ios_base::failbit;
            fuori_intervallo_ = true;
            return numero < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        }
        return static_cast<long>(numero);
    }

    // What strtof would give the stream, correctly rounded: the whole text
    // must be a number, one too large for a float fails, and one too small
    // is the zero of its sign.
    float converti(const Prezzo& prezzo, std::ios_base::iostate& stato) const
    {
        if (!prezzo.completo()) {
            stato |= std::ios_base::failbit;
            return 0;
        }
        char testo[Prezzo::lunghezza_testo];
        const char* fine = prezzo.testo(testo, testo + sizeof testo).ptr;
        float valore = 0;
        if (std::from_chars(testo, fine, valore).ec != std::errc::result_out_of_range) {
            return valore;
        }
        const bool negativo = prezzo.negativo();
        if (prezzo.sotto_uno()) {
            return negativo ? -0.0F : 0.0F;
        }
        stato |= std::ios_base::failbit;
        fuori_intervallo_ = true;
        return negativo ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    }

    mutable bool fuori_intervallo_ = false;
};

} // namespace numero
