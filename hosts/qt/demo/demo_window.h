#pragma once

// The demo's window: the graph, the property panel beside it, a log of the
// control's events and notifications below, Open and Save of presets with a
// list of recent files.

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

class PropertyPanel;
class QMenu;
class QPlainTextEdit;
class VandrelWidget;

class DemoWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit DemoWindow(const QString& className, QWidget* parent = nullptr);

    VandrelWidget& control() { return *m_control; }
    // A preset, or a settings file; remembered among the recent files.
    bool openSettings(const QString& path);
    bool saveSettings(const QString& path);
    // Most recent first, kept in the application's QSettings.
    QStringList recentFiles() const;
    static constexpr int MaxRecentFiles = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartingBands();
    void log(const QString& line);
    void showFailure(const QString& what);
    void scheduleRefresh();
    void rememberRecent(const QString& path);
    void fillRecentMenu();

    VandrelWidget* m_control;
    PropertyPanel* m_panel;
    QPlainTextEdit* m_log;
    QMenu* m_recent = nullptr;
    bool m_refreshPending = false;
    int m_controlErrors = 0;
    QTimer m_replaceMarkers;
};
