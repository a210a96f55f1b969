#include "hosts/qt/demo/demo_window.h"

#include "audio/audio_file.h"
#include "audio/spectrum.h"
#include "hosts/qt/demo/property_panel.h"
#include "hosts/qt/vandrel_widget.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString Title = QStringLiteral("Vandrel demo");

const char* EdgeName(short index) { return index == 0 ? "L (low-pass)" : index == 1 ? "H (high-pass)"
                                                                                    : "?"; }

// A file that is not JSON as one sentence, with where the reader stopped,
// in place of the parser's own text; empty for any other failure.
QString PlainReason(const QString& path, const QString& detail)
{
    if (!detail.contains(QStringLiteral(" is not JSON: ")))
        return {};
    const QRegularExpressionMatch at = QRegularExpression(QStringLiteral("line (\\d+), column (\\d+)")).match(detail);
    const QString name = QFileInfo(path).fileName();
    if (!at.hasMatch())
        return QObject::tr("%1 is not a preset: it is not a JSON file.").arg(name);
    return QObject::tr("%1 is not a preset: it stops being JSON at line %2, column %3.").arg(name, at.captured(1), at.captured(2));
}

// The spectrum as the graph shows it: each bin's power averaged over a
// sixth of an octave around it, so that the high frequencies, where a pixel
// column holds dozens of bins, read as a level and not as noise; then
// thinned to about 48 points an octave.
std::vector<vandrel::container::SpectrumPoint> Smoothed(const std::vector<vandrel::container::SpectrumPoint>& bins)
{
    const double halfWidth = std::exp2(1.0 / 12), step = std::exp2(1.0 / 48);
    std::vector<double> sums(bins.size() + 1, 0.0);
    for (size_t i = 0; i < bins.size(); ++i)
        sums[i + 1] = sums[i] + std::pow(10.0, bins[i].dB / 10);
    std::vector<vandrel::container::SpectrumPoint> points;
    size_t low = 0, high = 0;
    double next = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        const double f = bins[i].frequency;
        while (bins[low].frequency < f / halfWidth)
            ++low;
        while (high + 1 < bins.size() && bins[high + 1].frequency <= f * halfWidth)
            ++high;
        high = std::max(high, i);
        if (f < next && i + 1 < bins.size())
            continue;
        const double mean = (sums[high + 1] - sums[low]) / static_cast<double>(high + 1 - low);
        points.push_back({ f, mean > 0 ? 10 * std::log10(mean) : bins[i].dB });
        next = f * step;
    }
    return points;
}

// Thread-safe as long as no other thread plans an FFT (FFTW's planner is
// not): the window runs one analysis at a time.
DemoWindow::AudioSpectrum SpectrumAfter(const vandrel::container::AudioData& audio, const vandrel::dsp::EqualizerDescription& equalizer,
    double offset, quint64 serial)
{
    DemoWindow::AudioSpectrum spectrum;
    spectrum.audio = serial;
    try {
        vandrel::container::AudioData after = audio;
        if (auto applied = vandrel::container::ApplyEqualizer(after, equalizer); !applied) {
            spectrum.error = QStringLiteral("cannot run the equalizer over the audio: %1").arg(QString::fromStdString(applied.Error()));
            return spectrum;
        }
        for (const auto& point : Smoothed(vandrel::container::LongTermAverageSpectrum(after)))
            spectrum.points.append(QPointF(point.frequency, point.dB + offset));
    } catch (const std::exception& error) {
        spectrum.error = QStringLiteral("cannot analyze the audio: %1").arg(QString::fromUtf8(error.what()));
    }
    return spectrum;
}

double Peak(const std::vector<vandrel::container::SpectrumPoint>& points)
{
    double peak = -std::numeric_limits<double>::infinity();
    for (const auto& point : points)
        peak = std::max(peak, point.dB);
    return peak;
}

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
    file->addAction(tr("Open &audio..."), this, [this] {
        QString path = QFileDialog::getOpenFileName(this, tr("Open audio"), {}, tr("Audio files (*.wav *.flac *.ogg *.aiff *.aif *.au);;All files (*)"));
        if (!path.isEmpty())
            openAudio(path);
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
    // The panel follows every change the widget reports, whatever made it:
    // Tab moves the selection, undo and redo put values back without an
    // event of the control.
    connect(m_control, &VandrelWidget::selectedBandChanged, this, [this](int index) {
        if (!m_placingMarkers)
            log(QStringLiteral("Selected band %1").arg(index + 1));
        scheduleRefresh();
    });
    connect(m_control, &VandrelWidget::bandChanged, this, [this](int index) {
        m_changedBands.insert(index);
        scheduleRefresh();
    });
    connect(m_control, &VandrelWidget::edgeChanged, this, [this](int index) {
        m_changedEdges.insert(index);
        scheduleRefresh();
    });
    // editApplied comes first, then the changes it made, then the stack's
    // new index: that says whether it was an undo or a redo.
    connect(m_control, &VandrelWidget::editApplied, this, [this] {
        m_stepApplied = true;
        m_changedBands.clear();
        m_changedEdges.clear();
    });
    connect(m_control->undoStack(), &QUndoStack::indexChanged, this, [this](int index) {
        if (std::exchange(m_stepApplied, false))
            logStep(index < m_undoIndex ? tr("Undo") : tr("Redo"));
        m_undoIndex = index;
        m_changedBands.clear();
        m_changedEdges.clear();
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
        // Not a selection of the user's: the log leaves it out.
        m_placingMarkers = true;
        short selected = m_control->EQ_Index();
        for (short band = 0, count = m_control->EQ_Number(); band < count; ++band)
            m_control->setEQ_Index(band);
        m_control->setEQ_Index(selected);
        m_placingMarkers = false;
    });
    m_control->installEventFilter(this);

    m_analyzeAudio.setSingleShot(true);
    m_analyzeAudio.setInterval(200);
    connect(&m_analyzeAudio, &QTimer::timeout, this, &DemoWindow::analyzeAudio);
    connect(&m_analysis, &QFutureWatcher<AudioSpectrum>::finished, this, [this] {
        const AudioSpectrum spectrum = m_analysis.result();
        // Audio opened meanwhile has shown its own spectrum.
        if (spectrum.audio == m_audioSerial)
            showAudioSpectrum(spectrum);
        if (m_analyzeAgain) {
            m_analyzeAgain = false;
            analyzeAudio();
        }
    });
    connect(m_control, &VandrelWidget::equalizerChanged, this, [this] {
        if (m_audio)
            m_analyzeAudio.start();
    });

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

void DemoWindow::logStep(const QString& step)
{
    QStringList changes;
    for (int index : std::as_const(m_changedBands)) {
        const VandrelBand band = m_control->band(index);
        changes.append(tr("band %1 at %2 Hz, Q %3, %4 dB")
                           .arg(index + 1)
                           .arg(band.frequency, 0, 'f', 0)
                           .arg(band.q, 0, 'f', 2)
                           .arg(band.gain, 0, 'f', 1));
    }
    for (int index : std::as_const(m_changedEdges)) {
        const VandrelEdge edge = m_control->edge(index);
        changes.append(tr("%1 at %2 Hz").arg(QLatin1String(EdgeName(static_cast<short>(index)))).arg(edge.frequency));
    }
    log(changes.isEmpty() ? step : step + QStringLiteral(": ") + changes.join(QStringLiteral("; ")));
}

bool DemoWindow::openSettings(const QString& path)
{
    int controlErrors = m_controlErrors;
    if (!m_control->loadPreset(path)) {
        // The control's own error, if it reported one, says more.
        if (m_controlErrors == controlErrors) {
            const QString detail = m_control->errorString();
            const QString sentence = PlainReason(path, detail);
            if (sentence.isEmpty()) {
                showFailure(tr("cannot open %1: %2").arg(path, detail));
            } else {
                showFailure(sentence);
                log(tr("The reader said: %1").arg(detail));
            }
        }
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

DemoWindow::~DemoWindow()
{
    m_analysis.waitForFinished();
    // The control outlives this window's members (Qt deletes it with the
    // window's children) and clears its undo stack as it goes.
    disconnect(m_control, nullptr, this, nullptr);
    disconnect(m_control->undoStack(), nullptr, this, nullptr);
}

bool DemoWindow::openAudio(const QString& path)
{
    // Only one thread plans FFTs at a time.
    m_analysis.waitForFinished();
    auto audio = vandrel::container::ReadAudioFile(path.toStdString());
    if (!audio) {
        showFailure(QString::fromStdString(audio.Error()));
        return false;
    }
    std::vector<vandrel::container::SpectrumPoint> before;
    try {
        before = Smoothed(vandrel::container::LongTermAverageSpectrum(audio.Value()));
    } catch (const std::exception& error) {
        showFailure(tr("cannot analyze %1: %2").arg(path, QString::fromUtf8(error.what())));
        return false;
    }
    // Silence has no loudest point: its spectrum stays below the graph.
    constexpr double NoPower = -200;
    const double peak = Peak(before);
    const double offset = peak > NoPower ? AudioPeakLevel - peak : 0;
    const auto equalizer = m_control->equalizer();
    if (!equalizer) {
        showFailure(tr("cannot read the equalizer from the control"));
        return false;
    }
    if (!showAudioSpectrum(SpectrumAfter(audio.Value(), *equalizer, offset, m_audioSerial + 1)))
        return false;
    m_audio = std::make_shared<const vandrel::container::AudioData>(std::move(audio.Value()));
    m_audioOffset = offset;
    ++m_audioSerial;
    m_analyzeAgain = false;
    const auto& opened = *m_audio;
    const QString what = tr("Audio %1: %2 Hz, %3 channel(s), %4 s; its spectrum after the equalizer lies behind the curve")
                             .arg(QFileInfo(path).fileName())
                             .arg(opened.sampleRate)
                             .arg(opened.channels)
                             .arg(static_cast<double>(opened.frames()) / opened.sampleRate, 0, 'f', 1);
    log(what);
    statusBar()->showMessage(what);
    return true;
}

void DemoWindow::analyzeAudio()
{
    if (!m_audio)
        return;
    if (m_analysis.isRunning()) {
        m_analyzeAgain = true;
        return;
    }
    const auto equalizer = m_control->equalizer();
    if (!equalizer) {
        showFailure(tr("cannot read the equalizer from the control"));
        return;
    }
    m_analysis.setFuture(QtConcurrent::run([audio = m_audio, equalizer = *equalizer, offset = m_audioOffset, serial = m_audioSerial] {
        return SpectrumAfter(*audio, equalizer, offset, serial);
    }));
}

bool DemoWindow::showAudioSpectrum(const AudioSpectrum& spectrum)
{
    if (!spectrum.error.isEmpty()) {
        showFailure(spectrum.error);
        return false;
    }
    if (!m_control->setSpectrum(spectrum.points))
        return false;
    m_control->setAnalyzerVisible(true);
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
