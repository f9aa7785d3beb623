/*
 * Rewrites the quotes in a single pass over the text, with three states: outside strings, inside
 * one opened by the quote character, and inside a double-quoted one.
 */
#include "JsonQuotes.h"

namespace kavro::host {

QString NormalizeJsonQuotes(const QString& text, int quoteChar) {
    const QChar quote(quoteChar);
    const QChar dq('"');
    const QChar bs('\\');
    if (quote == dq) {
        return text;
    }
    enum class In { Nothing, Quoted, DoubleQuoted } in = In::Nothing;
    QString out;
    out.reserve(text.size() + 8);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        switch (in) {
        case In::DoubleQuoted:
            out += c;
            // The character after a backslash is copied along with it, so an escaped double quote
            // does not end the string.
            if (c == bs && i + 1 < n) {
                out += text[++i];
            } else if (c == dq) {
                in = In::Nothing;
            }
            break;
        case In::Quoted:
            if (c == bs && i + 1 < n) {
                const QChar next = text[++i];
                // With an apostrophe as quoteChar, 'it\'s "x"' becomes "it's \"x\"": the
                // apostrophe needs no escape any more, while the inner double quotes now do.
                if (next == quote) {
                    out += next;
                } else {
                    out += bs;
                    out += next;
                }
            } else if (c == quote) {
                out += dq;
                in = In::Nothing;
            } else if (c == dq) {
                out += bs;
                out += dq;
            } else {
                out += c;
            }
            break;
        case In::Nothing:
            if (c == quote) {
                out += dq;
                in = In::Quoted;
            } else {
                if (c == dq) {
                    in = In::DoubleQuoted;
                }
                out += c;
            }
            break;
        }
    }
    return out;
}

}  // namespace kavro::host
