#include "app/gui/AboutBox.h"

#include "base/Version.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(ProductName);

    auto* picture = new QPushButton(ProductName, this);
    picture->setFlat(true);
    picture->setCursor(Qt::PointingHandCursor);
    QFont big = picture->font();
    big.setPointSize(22);
    big.setBold(true);
    picture->setFont(big);
    connect(picture, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(WebSite)); });

    auto* build = new QLabel(versionText(), this);
    build->setObjectName(QStringLiteral("build2"));
    build->setAlignment(Qt::AlignCenter);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(build);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kestrova
