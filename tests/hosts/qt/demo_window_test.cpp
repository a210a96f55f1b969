// The demo's window with the real control: a drag shows in the panel and the
// log, an edit in the panel reaches the control and its graph, and failures
// show in the title.

#include "hosts/qt/demo/demo_window.h"
#include "tests/hosts/qt/widget_driver.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vandrel::qt::testing;

namespace {

// A second of white noise at 48 kHz: a level spectrum.
bool WriteNoise(const QString& path)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::mt19937 random(13);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(48000);
    for (float& s : samples)
        s = sample(random);
    const bool written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())) == static_cast<sf_count_t>(samples.size());
    return sf_close(file) == 0 && written;
}

// Pixels of `color` in the control, right of widget column `from`.
int PixelsOf(VandrelWidget& control, const QColor& color, double from = 0)
{
    const QImage frame = control.grab().toImage();
    const double ratio = frame.devicePixelRatio();
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = static_cast<int>(std::ceil(from * ratio)); x < frame.width(); ++x)
            count += frame.pixelColor(x, y) == color;
    }
    return count;
}

}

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

    // Each numeric field offers only values the control keeps as they are,
    // and frequencies only the graph's 20 Hz .. 20 kHz.
    void thePanelOffersOnlyWhatTheControlKeeps()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        auto* lowPassTo = editor<QSpinBox>(window, "LP_Max");
        lowPassTo->setValue(20011);
        QCOMPARE(lowPassTo->value(), 20000);

        QList<QAbstractSpinBox*> fields = window.findChildren<QAbstractSpinBox*>();
        QCOMPARE(fields.size(), 13);
        for (QAbstractSpinBox* field : fields) {
            const QByteArray name = field->objectName().toLatin1();
            auto* integer = qobject_cast<QSpinBox*>(field);
            auto* number = qobject_cast<QDoubleSpinBox*>(field);
            QVERIFY2(integer || number, name.constData());
            double lowest = integer ? integer->minimum() : number->minimum();
            double highest = integer ? integer->maximum() : number->maximum();
            if (name.endsWith("_F") || name.startsWith("LP_") || name.startsWith("HP_"))
                QVERIFY2(lowest >= 20 && highest <= 20000, name.constData());
            // The selected band counts from 1 on screen.
            double offset = name == "EQ_Index" ? 1 : 0;
            for (double value : { lowest, highest }) {
                if (name != "EQ_Number")
                    control.setEQ_Number(15);
                if (integer)
                    integer->setValue(static_cast<int>(value));
                else
                    number->setValue(value);
                double kept = control.property(name.constData()).toDouble();
                QVERIFY2(std::abs(kept + offset - value) <= 1e-6 * std::max(1.0, std::abs(value)),
                    qPrintable(QStringLiteral("%1: %2 kept as %3").arg(QLatin1String(name)).arg(value).arg(kept)));
            }
        }
    }

    // After a resize the demo places every band marker again, as setting the
    // band count would, without notifying a property change.
    void aResizePlacesTheMarkersWithoutNotifying()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        control.setEQ_Index(4);
        QSignalSpy changes(&control, &VandrelWidget::PropertyChanged);
        window.resize(window.width() - 150, window.height() - 100);
        QTest::qWait(500);
        QVERIFY2(!changes.contains(QVariantList { QStringLiteral("EQ_Number") }), "EQ_Number was notified");
        QCOMPARE(control.EQ_Index(), short(4));

        auto markers = [&control] {
            QList<QRectF> places;
            Diagnostics state(control);
            for (int band = 0; band < control.EQ_Number(); ++band)
                places.append(state.element("LabelPEQ", band).rect);
            return places;
        };
        QList<QRectF> placed = markers();
        QCOMPARE(placed.size(), 6);
        control.setEQ_Number(control.EQ_Number());
        QCOMPARE(placed, markers());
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

    // The spectrum after the equalizer fills the graph behind the curve and
    // follows the equalizer once it rests.
    void openAudioShowsItsSpectrumBehindTheCurve()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        const QColor green(0, 200, 0);
        control.setAnalyzerColor(green);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("noise.wav"));
        QVERIFY(WriteNoise(path));
        QCOMPARE(PixelsOf(control, green), 0);

        QVERIFY(window.openAudio(path));
        QVERIFY(control.isAnalyzerVisible());
        const double from = Diagnostics(control).graphPoint(6000, 0).x();
        const int above6k = PixelsOf(control, green, from);
        QVERIFY2(above6k > 1000, qPrintable(QString::number(above6k)));

        QVERIFY(control.setEdge(VandrelWidget::LowPass, VandrelEdge { 1000, 20, 20000, true, VandrelEdge::Slope24dB }));
        // The analysis runs on a worker thread; a sanitized build is slow.
        QTRY_VERIFY_WITH_TIMEOUT(PixelsOf(control, green, from) < above6k / 10, 60000);
    }

    // A file that is not audio says so and leaves the spectrum as it was.
    void aBadAudioFileChangesNothing()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QTemporaryDir directory;
        const QString good = directory.filePath(QStringLiteral("noise.wav"));
        QVERIFY(WriteNoise(good));
        QVERIFY(window.openAudio(good));
        const QImage shown = control.grab().toImage();

        const struct {
            const char* name;
            QByteArray content;
        } cases[] = {
            { "garbage.wav", QByteArray("RIFF\x10\0\0\0WAVEjunk and more junk", 30) },
            { "empty.wav", QByteArray() },
            { "text.flac", QByteArray("not audio at all") },
        };
        for (const auto& bad : cases) {
            const QString path = directory.filePath(QLatin1String(bad.name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bad.content);
            file.close();
            QVERIFY2(!window.openAudio(path), bad.name);
            QVERIFY2(window.windowTitle().contains(QStringLiteral("cannot read")), qPrintable(window.windowTitle()));
            QVERIFY(control.isAnalyzerVisible());
            QCOMPARE(control.grab().toImage(), shown);
        }
        QVERIFY(!window.openAudio(directory.filePath(QStringLiteral("missing.wav"))));
        QCOMPARE(control.grab().toImage(), shown);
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
