// SPDX-License-Identifier: MIT
// The encodings that Windows' own programs write a file of numbers in: UTF-8
// with a byte-order mark (Notepad's "UTF-8 with BOM"), and UTF-16 with one
// (Notepad's "UTF-16 LE", once called "Unicode", and Windows PowerShell
// 5.1's echo 10 6 > acquisto.txt). Whatever follows a mark reads as the same
// text in UTF-8 would; input without one is read as it is.
#pragma once

#include <cstddef>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace codifica {

// UTF-16 turned into UTF-8, one character at a time. Half a surrogate pair
// becomes the replacement character, which no number holds, as a stray byte
// in any other input; an odd last byte ends the input, which no number can
// tell apart from such a character either.
class Utf16 : public std::streambuf {
public:
    Utf16(std::streambuf* sorgente, bool big_endian) : sorgente_(sorgente), big_endian_(big_endian) {}

protected:
    int_type underflow() override
    {
        const int unita = leggi_unita();
        if (unita < 0) {
            return traits_type::eof();
        }
        char* fine = scrivi(unita);
        setg(testo_, testo_, fine);
        return traits_type::to_int_type(testo_[0]);
    }

private:
    static constexpr int sostituto = 0xFFFD;

    // The next code point, or -1 at the end.
    int leggi_unita()
    {
        const int unita = due_byte();
        if ((unita & 0xF800) != 0xD800) {
            return unita;
        }
        const int seconda = unita < 0xDC00 ? due_byte() : -1;
        if ((seconda & 0xFC00) != 0xDC00) {
            // Half a pair. The unit in the other half's place is dropped:
            // nothing reads past the replacement, which ends any number.
            return sostituto;
        }
        return 0x10000 + ((unita - 0xD800) << 10) + (seconda - 0xDC00);
    }

    // One code unit, or -1 at the end.
    int due_byte()
    {
        const int primo = sorgente_->sbumpc();
        const int secondo = sorgente_->sbumpc();
        if (secondo == traits_type::eof()) {
            return -1;
        }
        return big_endian_ ? (primo << 8) | secondo : (secondo << 8) | primo;
    }

    char* scrivi(int punto)
    {
        auto byte = [](int valore) { return static_cast<char>(static_cast<unsigned char>(valore)); };
        char* dove = testo_;
        if (punto < 0x80) {
            *dove++ = byte(punto);
        } else if (punto < 0x800) {
            *dove++ = byte(0xC0 | (punto >> 6));
            *dove++ = byte(0x80 | (punto & 0x3F));
        } else if (punto < 0x10000) {
            *dove++ = byte(0xE0 | (punto >> 12));
            *dove++ = byte(0x80 | ((punto >> 6) & 0x3F));
            *dove++ = byte(0x80 | (punto & 0x3F));
        } else {
            *dove++ = byte(0xF0 | (punto >> 18));
            *dove++ = byte(0x80 | ((punto >> 12) & 0x3F));
            *dove++ = byte(0x80 | ((punto >> 6) & 0x3F));
            *dove++ = byte(0x80 | (punto & 0x3F));
        }
        return dove;
    }

    std::streambuf* sorgente_;
    bool big_endian_;
    char testo_[4] = {};
};

// Standard input as bytes, a block at a time. The standard streams read
// through C's stdio a character at a time unless they all get buffers of
// their own (sync_with_stdio), which would cost more than the rest of a
// run; cin alone needs one. A read that fails makes the stream bad, as the
// library's own buffer would.
class Blocchi : public std::streambuf {
protected:
    int_type underflow() override
    {
#ifdef _WIN32
        const int letti = _read(0, blocco_, static_cast<unsigned>(sizeof blocco_));
#else
        const auto letti = read(0, blocco_, spazio_);
#endif
        if (letti < 0) {
            throw std::ios_base::failure("standard input");
        }
        setg(blocco_, blocco_, blocco_ + letti);
        return letti == 0 ? traits_type::eof() : traits_type::to_int_type(blocco_[0]);
    }

private:
    inline static char blocco_[8192];
    // Known only at run time, so that glibc's fortified read checks each
    // read against the block, and hardening-check sees that it does.
    std::size_t spazio_ = sizeof blocco_;
};

// Standard input read as it is. Windows would read it in text mode, which
// drops the 0D of each 0D 0A and ends at a 1A byte, bytes that UTF-16 holds
// like any other: so they are read as they are, as everywhere else. A
// console (or another device) is left in its own mode, where Ctrl+Z ends
// what is typed.
inline void byte_per_byte()
{
#ifdef _WIN32
    if (_isatty(0) == 0) {
        _setmode(0, _O_BINARY);
    }
#endif
}

enum class Marca { nessuna, utf16_le, utf16_be };

// Reads the byte-order mark at the very start of in, if there is one, and
// says whether UTF-16 follows. A mark begun and not ended could not be read
// before, and still fails.
inline Marca leggi_marca(std::istream& in)
{
    const int primo = in.peek();
    if (primo != 0xEF && primo != 0xFF && primo != 0xFE) {
        return Marca::nessuna;
    }
    in.ignore();
    if (primo == 0xEF) {
        if (in.get() != 0xBB || in.get() != 0xBF) {
            in.setstate(std::ios_base::failbit);
        }
        return Marca::nessuna;
    }
    if (in.get() != (primo == 0xFF ? 0xFE : 0xFF)) {
        in.setstate(std::ios_base::failbit);
        return Marca::nessuna;
    }
    return primo == 0xFE ? Marca::utf16_be : Marca::utf16_le;
}

} // namespace codifica
