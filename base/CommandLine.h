#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// Engine command lines are composed as one string and split here into arguments; they
// never pass through a shell, so no file name can change what runs.
//
// Splitting: blanks and tabs separate arguments outside double quotes; a double quote
// opens or closes a quoted stretch; a backslash directly before a double quote escapes
// it. Runs of backslashes before a double quote follow the usual pairing rule (2n
// backslashes give n and the quote still delimits; 2n+1 give n and a literal quote), so
// that a quoted path may end in a backslash. Backslashes elsewhere are literal.
QStringList SplitCommandLine(const QString& commandLine);

// Quotes one argument so that SplitCommandLine gives it back unchanged:
// "\"" + text with quotes (and the backslashes before them) escaped + "\"".
QString QuoteArgument(const QString& argument);

// Option text of a command line: the characters outside double-quoted stretches (a file name
// is never option text). Rules that patch options search and replace only there.
// The first occurrence of `text` at or after `from` wholly in option text, or -1.
qsizetype IndexOfOption(const QString& line, const QString& text, qsizetype from = 0);
// Replaces the first / every occurrence of `text` in option text.
bool ReplaceOption(QString& line, const QString& text, const QString& by);
void ReplaceEveryOption(QString& line, const QString& text, const QString& by);

// An engine input or command line with the drive's "/VIDEO_TS" folder dropped from the first
// path that ends with it ("/media/DISC/VIDEO_TS", quoted or not), so that the engine reads
// the drive root.
QString ReadDriveRootInput(const QString& text);

} // namespace kestrova
