#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova {

// Numbers and clock texts as the engines print them. The decimal separator is always ".",
// whatever the user's locale.

// A number from engine text: the first "," becomes ".", the first "ID_LENGTH" is removed,
// surrounding blanks are ignored. Empty text, text of 12 or more characters, and anything
// that is not a finite number give 0.
double ParseNumber(const QString& text);

// An integer from engine text: the first "ID_VIDEO_HEIGHT" is removed and the rest trimmed.
// Empty text, 9 or more characters, and anything that is not an integer ("480.0") give 0.
int ParseInteger(const QString& text);

// The nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4). Values
// beyond +-1e15 and NaN are clamped (NaN gives 0), so the result is always defined.
qint64 RoundHalfEven(double value);

// "H:MM:SS" of a number of seconds, rounded to whole seconds (halves to even); negative
// input counts as 0. 3909 gives "1:05:09".
QString FormatClock(double seconds);

// "H:MM:SS.mmm" of a number of milliseconds (fractions of a millisecond are dropped);
// negative input counts as 0. 297130 gives "0:04:57.130".
QString FormatClockMs(double milliseconds);

// Whole seconds of "HH:MM:SS" with an optional fraction ("," or "."), as decimal text; the
// fraction is dropped. "00:01:23.45" gives "83". A part that is not a number counts as 0;
// fewer than three parts are read from the right ("01:30" is 90 seconds).
QString ClockToSeconds(const QString& text);

// Whole seconds of "H:MM:SS.fff", ".", and the fraction digits as they stand:
// "0:01:23.450" gives "83.450". Without a fraction only the whole seconds are given.
QString ClockToSecondsFraction(const QString& text);

// The position of a playback status line such as "A:  12.3 V:  12.4 A-V:  0.100": the
// larger of the audio and video times, each rounded to whole seconds (halves to even); a
// time that is not a number counts as 0.
int PlaybackPosition(const QString& line);

// The position of a status line during a conversion: the position PlaybackPosition reads,
// less 6 seconds, never below 0. The conversion run keeps the line as the last status line
// seen: pass `lastStatusLine` to have it stored there (the caller owns that memory).
double ConversionPosition(const QString& line, QString* lastStatusLine = nullptr);

} // namespace kestrova
