#pragma once

#include <QString>

namespace kestrova {

// Build identity shown in the log, the about box and the "Version Info" page.
inline const QString ProductName = QStringLiteral("Kestrova");
inline const QString BuildText = QStringLiteral("Build 4.6.1.0");
inline const QString MakerName = QStringLiteral("Orvantis");

// "Kestrova Build 4.6.1.0"
inline QString versionText()
{
    return ProductName + QLatin1Char(' ') + BuildText;
}

// Caption of the main window after start-up: "Orvantis Kestrova".
inline QString mainCaption()
{
    return MakerName + QLatin1Char(' ') + ProductName;
}

// The maker's web site and support address (ours to choose).
inline const QString WebSite = QStringLiteral("https://kestrova.example.org");
inline const QString SupportAddress = QStringLiteral("support@kestrova.example.org");

} // namespace kestrova
