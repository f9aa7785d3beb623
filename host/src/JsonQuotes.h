// Turns JSON written with another quote character (plug-ins write their
// schemas with apostrophes so that they fit in C string literals) into
// standard JSON.
//
// Strings opened by the quote character become double-quoted strings: a
// double quote inside them is escaped, an escaped quote character loses its
// backslash, every other escape is kept. Double-quoted strings pass through
// untouched, so a text that is JSON already comes out unchanged. An
// unterminated string stays unterminated; the text is not validated.
#pragma once

#include <QtCore/QString>

namespace kavro::host {

// Returns: the text with every quoteChar string rewritten as described.
QString NormalizeJsonQuotes(const QString& text, int quoteChar);

}  // namespace kavro::host
