// The demo's window with the real control: a drag shows in the panel and the
// log, an edit in the panel reaches the control and its graph, and failures
// show in the title.

#include "hosts/qt/demo/demo_window.h"
#include "tests/hosts/qt/widget_driver.h"

#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vandrel::qt::testing;

class DemoWindowTest : public QObject {
    Q_OBJECT

private:
    // The panel names each editor after its property.
    template<typename Editor>
    static Editor* editor(DemoWindow& window, const char* name)
    {
        return window.findChild<Editor*>(QLatin1String(name));
    }

private slots:
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    void dragShowsInThePanelAndTheLog()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        Placement marker = Diagnostics(control).element("LabelPEQ", 2);
        QVERIFY(marker.visible);
        QPointF target = Diagnostics(control).graphPoint(3000, -6);

        Press(control, marker.centre());
        MoveHolding(control, target);
        Release(control, target);
        control.flushInput();

        QCOMPARE(editor<QSpinBox>(window, "EQ_Index")->value(), 3);
        QCOMPARE(editor<QDoubleSpinBox>(window, "EQ_F")->value(), double(control.EQ_F()));
        QCOMPARE(editor<QDoubleSpinBox>(window, "EQ_dB")->value(), double(control.EQ_dB()));
        QVERIFY(std::abs(control.EQ_F() - 3000) <= 3);
        QVERIFY(window.findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("PEQOUT band 3")));
    }

    void anEditInThePanelRedrawsTheGraph()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QImage before = control.grab().toImage();
        editor<QDoubleSpinBox>(window, "EQ_dB")->setValue(-12);
        QCOMPARE(control.EQ_dB(), -12.0f);
        QVERIFY(control.grab().toImage() != before);
    }

    // The demo starts from its own preset; what it opens and saves is
    // remembered, most recent first.
    void startsFromItsPresetAndRemembersFiles()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QStringLiteral("recentFiles"));
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        VandrelWidget& control = window.control();
        QCOMPARE(control.bandCount(), 6);
        QVERIFY(control.isLowPassEnabled() && control.isHighPassEnabled());
        QCOMPARE(control.band(5).type, VandrelBand::HighShelf);

        QTemporaryDir directory;
        const QString first = directory.filePath(QStringLiteral("first.json"));
        const QString second = directory.filePath(QStringLiteral("second.json"));
        QVERIFY(window.saveSettings(first));
        control.setBand(1, VandrelBand { 300, 2, 6, VandrelBand::Peaking });
        QVERIFY(window.saveSettings(second));
        QVERIFY(window.openSettings(first));
        QCOMPARE(control.band(1).gain, -3.0);
        QCOMPARE(window.recentFiles(), (QStringList { first, second }));
    }

    void failuresShowInTheTitle()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        QTemporaryDir directory;
        QString path = directory.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"EQ_Number": 100000})");
        file.close();
        QVERIFY(!window.openSettings(path));
        QVERIFY2(window.windowTitle().contains(QStringLiteral("error 6")), qPrintable(window.windowTitle()));

        DemoWindow missing(QStringLiteral("Nobody.Nothing"));
        QVERIFY2(missing.windowTitle().contains(QStringLiteral("could not be created")), qPrintable(missing.windowTitle()));
        QVERIFY(missing.findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("not registered")));
    }
};

QTEST_MAIN(DemoWindowTest)
#include "demo_window_test.moc"
