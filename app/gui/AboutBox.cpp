#include "app/gui/AboutBox.h"

#include "app/gui/GuiHost.h"
#include "base/Version.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

AboutBox::AboutBox(GuiHost& host, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(ProductName);

    auto* picture = new QPushButton(ProductName, this);
    picture->setFlat(true);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setCursor(Qt::PointingHandCursor);
    picture->setAutoDefault(false);
    QFont big = picture->font();
    big.setPointSize(22);
    big.setBold(true);
    picture->setFont(big);
    connect(picture, &QPushButton::clicked, this, [&host] { host.openUrl(QUrl(host.webSite())); });

    auto* build = new QLabel(versionText(), this);
    build->setObjectName(QStringLiteral("build2"));
    build->setAlignment(Qt::AlignCenter);

    auto* checks = new QHBoxLayout;
    const std::pair<const char*, void (AboutBox::*)()> buttons[] = {
        {"Check for new Official Version", &AboutBox::officialCheckClicked},
        {"Check for new Beta Version", &AboutBox::betaCheckClicked},
    };
    for (const auto& [caption, signal] : buttons) {
        auto* button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(caption));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, signal);
        checks->addWidget(button);
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(build);
    layout->addLayout(checks);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kestrova
