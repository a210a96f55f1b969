#pragma once

// The demo's window: the graph, the property panel beside it, a log of the
// control's events and notifications below, Open and Save of the settings.

#include <QMainWindow>
#include <QTimer>

class PropertyPanel;
class QPlainTextEdit;
class VandrelWidget;

class DemoWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit DemoWindow(const QString& className, QWidget* parent = nullptr);

    VandrelWidget& control() { return *m_control; }
    bool openSettings(const QString& path);
    bool saveSettings(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartingBands();
    void log(const QString& line);
    void showFailure(const QString& what);
    void scheduleRefresh();

    VandrelWidget* m_control;
    PropertyPanel* m_panel;
    QPlainTextEdit* m_log;
    bool m_refreshPending = false;
    int m_controlErrors = 0;
    QTimer m_replaceMarkers;
};
