#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// A frame size as the size selector writes it: width, " x " and height, each number
// filled with leading blanks to four places (" 160 x  120").
QString ScreenSizeText(int width, int height);

// The 290 fixed items of the `screensize` selector, from "  64 x   24" to "3264 x 2448".
const QStringList& ScreenSizeItems();

// The item whose width and height (blanks removed) equal those of `frameSize` ("320x240"
// or " 320 x  240"), -1 when none does.
int ScreenSizeIndex(const QString& frameSize);

} // namespace kestrova
