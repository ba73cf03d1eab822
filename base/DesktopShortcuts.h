#pragma once

#include <QString>

namespace kestrova {

// Shortcuts are ".desktop" files: "<folder>/<name>.desktop". The Send To shortcut lives
// among the applications (so that a file manager offers "Open With Kestrova" for videos),
// the Startup shortcut in the autostart folder.
QString ShortcutPath(const QString& folder, const QString& name);

// Creates the shortcut with the program file as target and ProgramFolder as working
// folder. `openWithFiles` adds the video file types the program opens.
bool CreateShortcut(const QString& folder, const QString& name, const QString& programFile,
                    const QString& programFolder, bool openWithFiles, QString* error);

bool DeleteShortcut(const QString& folder, const QString& name);

// Quotes a program path for the Exec key of a desktop entry.
QString DesktopExecQuote(const QString& path);

// ResolveShortcut: the target of a symbolic link or of a ".desktop" link file; empty when
// `path` is neither or cannot be read.
QString ResolveShortcut(const QString& path);

} // namespace kestrova
