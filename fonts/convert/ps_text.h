// Text from font and CMap files put into PostScript output. Such text is outside data: a name or a
// string could otherwise close its token and add code that the printer would run.
#ifndef TESSMER_CONVERT_PS_TEXT_H
#define TESSMER_CONVERT_PS_TEXT_H

#include <string>
#include <string_view>

namespace tessmer {

// A literal name's characters: bytes 0x21 to 0x7E other than the delimiters ( ) < > [ ] { } / %
// stay, every other byte becomes "_".
std::string psName(std::string_view s);
// The inside of a literal string: "(", ")" and "\" get a backslash, control bytes (below 0x20 and
// 0x7F) become \ooo; every other byte stays.
std::string psLiteral(std::string_view s);
// Text for a comment line: control bytes become "?".
std::string psComment(std::string_view s);

}  // namespace tessmer

#endif
