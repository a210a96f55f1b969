#include "hosts/qt/demo/demo_window.h"

#include "hosts/qt/demo/property_panel.h"
#include "hosts/qt/vandrel_widget.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

#include <iterator>

namespace {

const QString Title = QStringLiteral("Vandrel demo");

const char* EdgeName(short index) { return index == 0 ? "L (low-pass)" : index == 1 ? "H (high-pass)"
                                                                                    : "?"; }

}

DemoWindow::DemoWindow(const QString& className, QWidget* parent)
    : QMainWindow(parent)
    , m_control(new VandrelWidget(className))
    , m_panel(new PropertyPanel(*m_control))
    , m_log(new QPlainTextEdit)
{
    setWindowTitle(Title);

    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(2000);
    m_log->setPlaceholderText(tr("Events and notifications of the control appear here."));
    auto* graphAndLog = new QSplitter(Qt::Vertical);
    graphAndLog->addWidget(m_control);
    graphAndLog->addWidget(m_log);
    graphAndLog->setStretchFactor(0, 3);
    graphAndLog->setStretchFactor(1, 1);

    auto* panelArea = new QScrollArea;
    panelArea->setWidget(m_panel);
    panelArea->setWidgetResizable(true);
    panelArea->setMinimumWidth(m_panel->sizeHint().width() + 24);
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->addWidget(graphAndLog);
    columns->addWidget(panelArea);
    columns->setStretchFactor(0, 1);
    columns->setStretchFactor(1, 0);
    setCentralWidget(columns);
    m_control->setMinimumSize(320, 160);
    resize(m_control->sizeHint().width() + panelArea->minimumWidth() + 40, 760);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open preset..."), QKeySequence::Open, this, [this] {
        QString path = QFileDialog::getOpenFileName(this, tr("Open preset"), {}, tr("Presets and settings (*.json);;All files (*)"));
        if (!path.isEmpty())
            openSettings(path);
    });
    m_recent = file->addMenu(tr("Open &recent"));
    connect(m_recent, &QMenu::aboutToShow, this, &DemoWindow::fillRecentMenu);
    file->addAction(tr("&Save preset..."), QKeySequence::Save, this, [this] {
        QString path = QFileDialog::getSaveFileName(this, tr("Save preset"), QStringLiteral("preset.json"), tr("Presets (*.json)"));
        if (!path.isEmpty())
            saveSettings(path);
    });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* undo = m_control->undoStack()->createUndoAction(this, tr("&Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    edit->addAction(undo);
    QAction* redo = m_control->undoStack()->createRedoAction(this, tr("&Redo"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(redo);

    // The demo shows what lies under the pointer.
    m_control->setShowReadout(true);

    // Direct connections: the handlers run inside the control's event, and
    // the arguments are the control's own values of this very step.
    connect(
        m_control, &VandrelWidget::PEQOUT, this, [this](short& index, float& f, float& q, float& dB, short& type) {
            log(QStringLiteral("PEQOUT band %1: %2 Hz, Q %3, %4 dB, type %5")
                    .arg(index + 1)
                    .arg(static_cast<double>(f), 0, 'f', 0)
                    .arg(static_cast<double>(q), 0, 'f', 2)
                    .arg(static_cast<double>(dB), 0, 'f', 1)
                    .arg(type));
            m_panel->showBand(index, f, q, dB, type);
        },
        Qt::DirectConnection);
    connect(
        m_control, &VandrelWidget::HLPOUT, this, [this](short& index, float& f) {
            log(QStringLiteral("HLPOUT %1: %2 Hz").arg(QLatin1String(EdgeName(index))).arg(static_cast<double>(f), 0, 'f', 0));
            m_panel->showEdge(index, f);
        },
        Qt::DirectConnection);
    connect(m_control, &VandrelWidget::PropertyChanged, this, [this](const QString& name) {
        log(QStringLiteral("PropertyChanged %1").arg(name));
        scheduleRefresh();
    });
    connect(m_control, &VandrelWidget::controlError, this, [this](int number, const QString& description) {
        ++m_controlErrors;
        showFailure(QStringLiteral("error %1: %2").arg(number).arg(description));
    });

    // The control re-places only the selected band's marker when it is
    // resized; the others keep the places the old size gave them. Once the
    // user stops resizing, the demo has all of them placed again, as a host
    // that lets its control change size would: selecting a band places its
    // marker, and unlike setting the band count it changes no property, so
    // nothing is notified.
    m_replaceMarkers.setSingleShot(true);
    m_replaceMarkers.setInterval(150);
    connect(&m_replaceMarkers, &QTimer::timeout, this, [this] {
        short selected = m_control->EQ_Index();
        for (short band = 0, count = m_control->EQ_Number(); band < count; ++band)
            m_control->setEQ_Index(band);
        m_control->setEQ_Index(selected);
    });
    m_control->installEventFilter(this);

    if (m_control->isLoaded()) {
        showStartingBands();
        statusBar()->showMessage(tr("Drag a numbered marker, its Q marks or the L and H markers."));
    } else {
        setWindowTitle(Title + QStringLiteral(" - the control could not be created"));
        log(m_control->errorString());
        log(tr("Register the control library first: vandrel register <build>/lib/Vandrel.ocx"));
    }
    m_panel->refresh();
}

// The demo's own preset: six bands spread over the range and both edges on,
// as a host application would set up its own.
void DemoWindow::showStartingBands()
{
    const VandrelBand bands[] = {
        { 60, 0.7, 4, VandrelBand::LowShelf },
        { 250, 1.4, -3, VandrelBand::Peaking },
        { 800, 2, 2.5, VandrelBand::Peaking },
        { 2500, 3, -5, VandrelBand::Peaking },
        { 6000, 1, 3, VandrelBand::Peaking },
        { 12000, 0.7, -2, VandrelBand::HighShelf },
    };
    // One redraw at the end instead of one per value.
    m_control->setDraw_Enble(false);
    for (int i = 0; i < int(std::size(bands)); ++i)
        m_control->setBand(i, bands[i]);
    m_control->setEdge(VandrelWidget::HighPass, VandrelEdge { 30, 20, 1000, true, VandrelEdge::Slope12dB });
    m_control->setEdge(VandrelWidget::LowPass, VandrelEdge { 18000, 2000, 20000, true, VandrelEdge::Slope12dB });
    m_control->setDraw_Enble(true);
    m_control->setBandCount(int(std::size(bands)));
    m_control->setSelectedBand(0);
}

bool DemoWindow::openSettings(const QString& path)
{
    int controlErrors = m_controlErrors;
    if (!m_control->loadPreset(path)) {
        // The control's own error, if it reported one, says more.
        if (m_controlErrors == controlErrors)
            showFailure(tr("cannot open %1: %2").arg(path, m_control->errorString()));
        return false;
    }
    setWindowTitle(Title + QStringLiteral(" - ") + path);
    log(tr("Opened %1").arg(path));
    rememberRecent(path);
    m_panel->refresh();
    return true;
}

bool DemoWindow::saveSettings(const QString& path)
{
    int controlErrors = m_controlErrors;
    if (!m_control->savePreset(path)) {
        if (m_controlErrors == controlErrors)
            showFailure(tr("cannot save %1: %2").arg(path, m_control->errorString()));
        return false;
    }
    setWindowTitle(Title + QStringLiteral(" - ") + path);
    log(tr("Saved %1").arg(path));
    rememberRecent(path);
    return true;
}

QStringList DemoWindow::recentFiles() const
{
    return QSettings().value(QStringLiteral("recentFiles")).toStringList();
}

void DemoWindow::rememberRecent(const QString& path)
{
    QStringList files = recentFiles();
    QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    QSettings().setValue(QStringLiteral("recentFiles"), files);
}

void DemoWindow::fillRecentMenu()
{
    m_recent->clear();
    const QStringList files = recentFiles();
    for (const QString& path : files)
        m_recent->addAction(QFileInfo(path).fileName(), this, [this, path] { openSettings(path); })->setToolTip(path);
    if (files.isEmpty())
        m_recent->addAction(tr("No recent files"))->setEnabled(false);
}

void DemoWindow::log(const QString& line)
{
    m_log->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz  ")) + line);
}

void DemoWindow::showFailure(const QString& what)
{
    setWindowTitle(Title + QStringLiteral(" - ") + what);
    log(what);
    statusBar()->showMessage(what);
}

bool DemoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control && event->type() == QEvent::Resize && m_control->isLoaded())
        m_replaceMarkers.start();
    return QMainWindow::eventFilter(watched, event);
}

// A notification can arrive in the middle of a property call; the panel
// reads the properties back once that call and any others have finished.
void DemoWindow::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        m_panel->refresh();
    });
}
