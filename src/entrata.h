// SPDX-License-Identifier: MIT
// The way the numbers come in, set up in one place and in this order: the
// bytes (the file named on the command line, or standard input in blocks),
// then what a byte-order mark says of them (UTF-16, read as UTF-8), then
// the numbers' own reading.
#pragma once

#include <istream>
#include <locale>
#include <optional>
#include <streambuf>

#include "codifica.h"
#include "numero.h"

namespace entrata {

// Each made once, and living as long as the program: cin reads through
// them to the end. The 1 is the facet's reference count as std::locale
// keeps it: given one reference of its own, no locale deletes the facet
// when it lets it go, as one would a facet made with new.
inline codifica::Blocchi standard_input;
inline std::optional<codifica::Utf16> utf16;
inline numero::Numeri numeri{1};

// Sets in to read the numbers from file, or from standard input without
// one, and returns the facet that reads them. The mark is read here, and that
// waits for input: so this comes after the prompt, which the tie of in to
// standard output flushes first.
inline const numero::Numeri& prepara(std::istream& in, std::streambuf* file)
{
    if (file == nullptr) {
        codifica::byte_per_byte();
        file = &standard_input;
    }
    in.rdbuf(file);
    const auto marca = codifica::leggi_marca(in);
    if (marca != codifica::Marca::nessuna) {
        in.rdbuf(&utf16.emplace(file, marca == codifica::Marca::utf16_be));
    }
    // The branches that coverage would count here are the locale's own,
    // taken only when installing the facet throws.
    in.imbue(std::locale(in.getloc(), &numeri)); // GCOVR_EXCL_BR_LINE
    return numeri;
}

} // namespace entrata
