// Windows' texts as the tool keeps them: UTF-8, converted once, where they leave the system.
#pragma once

#include <string>
#include <string_view>

// From what the W calls give (UTF-16); a lone surrogate becomes U+FFFD.
std::string Utf8OfWide(std::wstring_view text);

// From what the A calls give: bytes of the ANSI code page (1252 on a German PC, where "ä" is 0xE4),
// whatever the manifest asks for, since Windows 10 before 1903 does not honour its UTF-8 request.
std::string Utf8OfAnsi(std::string_view text);
