#pragma once
// Code-page tables used by the Paradox reader to turn table text into Unicode.

namespace cribanel::paradox {

// 128 UTF-16 code units for bytes 0x80..0xFF of a single-byte code page
// (bytes below 0x80 are ASCII in all of them), or nullptr when the code page
// is not one of the single-byte pages kept here. Besides the DOS and Windows
// pages by their numbers: 1051, HP Roman-8, and 28591, ISO 8859-1 (Latin-1).
const char16_t* singleByteTable(int codePage);

}  // namespace cribanel::paradox
