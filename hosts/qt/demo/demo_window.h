#pragma once

// The demo's window: the graph, the property panel beside it, a log of the
// control's events and notifications below, Open and Save of presets with a
// list of recent files, and the spectrum of an audio file after the
// equalizer behind the curve.

#include <QFutureWatcher>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <set>

namespace vandrel::container {
struct AudioData;
}

class PropertyPanel;
class QMenu;
class QPlainTextEdit;
class VandrelWidget;

class DemoWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit DemoWindow(const QString& className, QWidget* parent = nullptr);
    ~DemoWindow() override;

    VandrelWidget& control() { return *m_control; }
    // A preset, or a settings file; remembered among the recent files.
    bool openSettings(const QString& path);
    bool saveSettings(const QString& path);
    // Most recent first, kept in the application's QSettings.
    QStringList recentFiles() const;
    static constexpr int MaxRecentFiles = 8;
    // Reads an audio file (any format libsndfile reads) and shows its
    // long-term average spectrum after the equalizer behind the curve, again
    // whenever the equalizer changes. The level axis is the file's own: its
    // loudest point before the equalizer sits at AudioPeakLevel on the
    // graph. A file that cannot be read shows why and changes nothing.
    bool openAudio(const QString& path);
    // Room above the loudest point for a boost, most of the graph's 50 dB
    // below it.
    static constexpr double AudioPeakLevel = 10;
    // The spectrum of the open audio after the equalizer, or why not.
    struct AudioSpectrum {
        QList<QPointF> points;
        QString error;
        quint64 audio = 0;  // which audio it was made from
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartingBands();
    void log(const QString& line);
    void showFailure(const QString& what);
    // An undo or redo step in the log, with the values it put back.
    void logStep(const QString& step);
    void scheduleRefresh();
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    bool showAudioSpectrum(const AudioSpectrum& spectrum);
    // Again on a worker thread, once the one running has finished.
    void analyzeAudio();

    VandrelWidget* m_control;
    PropertyPanel* m_panel;
    QPlainTextEdit* m_log;
    QMenu* m_recent = nullptr;
    bool m_refreshPending = false;
    int m_controlErrors = 0;
    QTimer m_replaceMarkers;
    // What changed since the last undo, redo or edit.
    std::set<int> m_changedBands, m_changedEdges;
    bool m_stepApplied = false;
    bool m_placingMarkers = false;
    int m_undoIndex = 0;
    // Shared with the analysis running on a worker thread.
    std::shared_ptr<const vandrel::container::AudioData> m_audio;
    quint64 m_audioSerial = 0;
    // Added to the levels of the open audio's spectrum (dB).
    double m_audioOffset = 0;
    // A drag changes the equalizer many times a second; the spectrum
    // follows once it rests, computed off the event loop: a long file takes
    // a noticeable time.
    QTimer m_analyzeAudio;
    QFutureWatcher<AudioSpectrum> m_analysis;
    bool m_analyzeAgain = false;
};
