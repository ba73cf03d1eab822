#pragma once

#include <QString>
#include <QStringList>

// `kestrova-cli --estimate`: the queue's size estimates and the free space, without converting.
namespace kestrova::cli {

// Scans the paths as the windowed program does, with the device's bit rates, and prints one
// line per title: title, duration, estimated size (TAB-separated); then the free-space text of
// the output folder (the device's, or `outputFolder` when given). The large-file warning goes to
// standard error when the largest estimate passes the limit of "Warn for filesizes over".
// Exit status 2 for an unknown device, 1 for a missing path or when every path was passed over.
int estimate(const QString& deviceName, const QString& outputFolder, const QStringList& paths);

} // namespace kestrova::cli
