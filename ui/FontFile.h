// Whether a face's file is a whole font, told from its bytes before any font engine reads them.
#pragma once

#include <cstddef>
#include <span>

// True where the bytes are an sfnt font (TrueType, or OpenType with CFF outlines) whose table
// directory, and every table that directory lists, lie inside them. A file cut short, one whose
// tables point past its end, or one of zero bytes is not: a font engine would read beyond it.
bool IsWholeFont(std::span<const std::byte> file);
