/*
 * A separate, application-modal window that lets the user tick the disc titles held by a
 * TrackSelection, preview one, and answer with OK or Cancel. The constructor builds the check
 * list, a hidden preview panel around the video surface, and four buttons. It also installs the
 * selection's `ask` callback, so that openChoice refills the list from the selection's entries and
 * shows the window. Ticks go back to the selection row by row. The selection's preview signals
 * switch the panel and the button caption, and its `closed` signal hides the window. Both closing
 * and destroying the window report `windowClosed` to the selection.
 */
#include "app/gui/DiscTitleWindow.h"

#include "app/gui/GuiHost.h"
#include "base/Version.h"
#include "detect/TrackSelection.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

// No parent and the Qt::Window flag make this its own top-level window; `mainWindow` is used only
// to centre it.
DiscTitleWindow::DiscTitleWindow(TrackSelection& selection, GuiHost& host, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window)
    , m_selection(selection)
    , m_host(host)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(ProductName);
    // The disc scan waits for the answer: the other windows wait with it.
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    // Sized to its content, again when the preview panel comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("spSkinCheckListBox1"));
    m_list->setMinimumWidth(360);
    layout->addWidget(m_list);

    m_videoWindow = new QWidget(this);
    m_videoWindow->setObjectName(QStringLiteral("videowindow1"));
    auto* videoLayout = new QVBoxLayout(m_videoWindow);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    m_surface = new VideoSurface(m_videoWindow);
    m_surface->setFixedSize(360, 240);
    videoLayout->addWidget(m_surface, 0, Qt::AlignHCenter);
    auto* stutter =
        new QLabel(QStringLiteral("The preview might stutter. This is normal."), m_videoWindow);
    stutter->setObjectName(QStringLiteral("stutterlabel"));
    videoLayout->addWidget(stutter, 0, Qt::AlignHCenter);
    m_videoWindow->hide();
    layout->addWidget(m_videoWindow);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* ok = button("spSkinButton1", QStringLiteral("OK"));
    m_preview = button("spSkinButton2", QStringLiteral("Preview"));
    QPushButton* cancel = button("spSkinButton3", QStringLiteral("Cancel"));
    QPushButton* what = button("spSkinButton4", QStringLiteral("WHAT IS THIS?"));
    layout->addLayout(buttons);

    // The item's row is the entry's index, because openChoice adds one item per entry in the
    // selection's order.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        m_selection.setChecked(m_list->row(item), item->checkState() == Qt::Checked);
    });
    connect(ok, &QPushButton::clicked, this, [this] { m_selection.ok(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_selection.cancel(); });
    connect(m_preview, &QPushButton::clicked, this, &DiscTitleWindow::previewClick);
    connect(what, &QPushButton::clicked, this, [this] {
        m_host.openUrl(
            QUrl(m_host.webSite() + QStringLiteral("/plumora-non-standard-dvd-protection/")));
    });
    connect(&m_selection, &TrackSelection::previewShowing, this, [this] { showPreview(true); });
    connect(&m_selection, &TrackSelection::previewEnded, this, [this] { showPreview(false); });
    connect(&m_selection, &TrackSelection::closed, this, &QWidget::hide);
    // Installed here and cleared in the destructor, so the selection only calls openChoice while
    // the window exists.
    m_selection.ask = [this](TrackSelection&) { openChoice(); };
}

DiscTitleWindow::~DiscTitleWindow()
{
    // Cleared before `windowClosed`, so nothing triggered by that call can reopen a window that is
    // being destroyed.
    m_selection.ask = nullptr;
    m_selection.windowClosed();
}

void DiscTitleWindow::openChoice()
{
    {
        // Blocks itemChanged while the list is cleared and refilled, so setting the initial checks
        // is not echoed back to `setChecked`.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const TrackSelection::Entry& entry : m_selection.entries()) {
            auto* item = new QListWidgetItem(entry.text, m_list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
        }
        // A negative `longestEntry` falls back to the first row.
        m_list->setCurrentRow(std::max(0, m_selection.longestEntry()));
    }
    // Each opening starts with the preview hidden and the caption "Preview". adjustSize then
    // shrinks the window to the list and buttons.
    showPreview(false);
    adjustSize();
    // Centred on the main window (on the screen without one).
    const QRect around = m_mainWindow && m_mainWindow->isVisible()
                             ? m_mainWindow->frameGeometry()
                             : (screen() ? screen()->availableGeometry() : QRect());
    // Lines up both centres. For example, a frame at 0,0 of 1000×800 has its centre at (499,399),
    // and a 400×300 window has its centre at (199,149), so the window moves to (300,250).
    if (around.isValid()) move(around.center() - rect().center());
    show();
    raise();
    activateWindow();
}

void DiscTitleWindow::previewClick()
{
    // One button both starts and stops the preview. The panel and the caption change only when the
    // selection's signals arrive.
    if (m_selection.previewPlaying()) {
        m_selection.stopPreview();
        return;
    }
    const int entry = m_list->currentRow();
    if (entry < 0) return;
    // The surface's native window handle is passed so the preview can draw into it; calling winId
    // gives the widget a native window if it has none.
    m_selection.startPreview(entry, qulonglong(m_surface->winId()));
}

void DiscTitleWindow::showPreview(bool shown)
{
    m_videoWindow->setVisible(shown);
    m_preview->setText(shown ? QStringLiteral("Stop") : QStringLiteral("Preview"));
}

void DiscTitleWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close: the disc scan must not wait for an answer that never comes.
    m_selection.windowClosed();
    event->accept();
}

} // namespace kestrova
