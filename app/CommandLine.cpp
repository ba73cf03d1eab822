/*
 * Splits one command-line string into arguments and quotes single arguments so that the splitter
 * gives them back unchanged. Spaces and tabs outside double quotes separate arguments. A double
 * quote toggles quoting. Backslashes are literal except in a run that ends at a quote, where each
 * pair gives one backslash, and an odd one left over makes the quote literal. `QuoteArgument`
 * applies the reverse rules and always wraps its result in quotes.
 */
#include "app/CommandLine.h"

namespace kestrova {

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('\\')) {
            qsizetype run = 0;
            // Counts the whole run of backslashes starting at `i`, so `run` is at least 1.
            while (i + run < n && commandLine.at(i + run) == QLatin1Char('\\'))
                ++run;
            inArgument = true;
            if (i + run < n && commandLine.at(i + run) == QLatin1Char('"')) {
                // With `run` 3 before a quote, one backslash is kept and the quote becomes
                // literal. With `run` 2, one backslash is kept and the quote is left for the next
                // pass, where it toggles quoting.
                current.append(QString(run / 2, QLatin1Char('\\')));
                if (run % 2 == 1) {
                    current.append(QLatin1Char('"'));
                    i += run; // the escaped quote is consumed
                } else {
                    i += run - 1; // the quote is handled by the next round
                }
            } else {
                current.append(QString(run, QLatin1Char('\\')));
                // A run not followed by a quote is copied as it is; `i` stops on its last
                // backslash because the loop's increment steps past it.
                i += run - 1;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // Marking the argument as started lets `""` give an empty argument instead of nothing.
            inArgument = true;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            // Repeated separators add nothing, because `inArgument` is already false after the
            // first.
            if (inArgument) {
                args.append(current);
                current.clear();
                inArgument = false;
            }
            continue;
        }
        current.append(c);
        inArgument = true;
    }
    // The last argument has no separator after it; empty input gives an empty list.
    if (inArgument) args.append(current);
    return args;
}

QString QuoteArgument(const QString& argument)
{
    // The opening quote is always written, so an empty argument comes out as `""`.
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Backslashes before a quote are doubled and one more escapes the quote: `a\"` becomes
            // `"a\\\""`, which the splitter reads back as `a\"`.
            out.append(QString(backslashes * 2 + 1, QLatin1Char('\\')));
        } else {
            out.append(QString(backslashes, QLatin1Char('\\')));
        }
        backslashes = 0;
        out.append(c);
    }
    // Backslashes before the closing quote are doubled so that it still closes.
    out.append(QString(backslashes * 2, QLatin1Char('\\')));
    out.append(QLatin1Char('"'));
    return out;
}

} // namespace kestrova
