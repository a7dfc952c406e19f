#pragma once
// Folding of text for the grid's filter row and sorting: letter case and
// accents are ignored ("jose" finds "José"). Sort keys also ignore case and
// accents but keep the Spanish ñ as a letter of its own, after n.
#include <QString>
#include <QStringView>
#include <string>
#include <vector>

namespace cribanel::fold {

// The character with its case and accent removed; 0 for a combining mark
// (dropped from folded text).
char16_t foldChar(char16_t c);

// Appends the folded form of `s` to `out`.
void appendFolded(std::u16string& out, QStringView s);
std::u16string folded(QStringView s);

// Appends the sort key of `s` (surrounding blanks trimmed). Keys compare as
// plain sequences of 16-bit units; no unit is 0, so a shorter key that is a
// prefix of a longer one sorts first.
void appendSortKey(std::u16string& out, QStringView s);
std::u16string sortKey(QStringView s);

}  // namespace cribanel::fold
