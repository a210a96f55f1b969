#pragma once

// The demo's window: the graph, the property panel beside it, a log of the
// control's events and notifications below, Open and Save of presets with a
// list of recent files, and the spectrum of an audio file after the
// equalizer behind the curve.

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <memory>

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartingBands();
    void log(const QString& line);
    void showFailure(const QString& what);
    void scheduleRefresh();
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    // The spectrum of the open audio after the current equalizer.
    bool showAudioSpectrum(const vandrel::container::AudioData& audio, double offset);

    VandrelWidget* m_control;
    PropertyPanel* m_panel;
    QPlainTextEdit* m_log;
    QMenu* m_recent = nullptr;
    bool m_refreshPending = false;
    int m_controlErrors = 0;
    QTimer m_replaceMarkers;
    std::unique_ptr<vandrel::container::AudioData> m_audio;
    // Added to the levels of the open audio's spectrum (dB).
    double m_audioOffset = 0;
    // A drag changes the equalizer many times a second; the spectrum
    // follows once it rests.
    QTimer m_analyzeAudio;
};
