// The demo's window with the real control: a drag shows in the panel and the
// log, an edit in the panel reaches the control and its graph, and failures
// show in the title.

#include "hosts/qt/demo/demo_window.h"
#include "tests/hosts/qt/widget_driver.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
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
    // When writing, libsndfile takes the rate, channel count and format from this struct, so they
    // have to be filled in before sf_open; the rest starts at zero.
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // A fixed seed repeats the same noise on each run, and peaks of 0.5 stay at half of full
    // scale, so the conversion to 16 bits cannot clip.
    std::mt19937 random(13);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(48000);
    for (float& s : samples)
        s = sample(random);
    // With one channel a frame is one sample, so all 48000 must be reported as written. The result
    // is kept first because the file has to be closed even after a short write, and closing can
    // fail too.
    const bool written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())) == static_cast<sf_count_t>(samples.size());
    return sf_close(file) == 0 && written;
}

// Pixels of `color` in the control, right of widget column `from`.
int PixelsOf(VandrelWidget& control, const QColor& color, double from = 0)
{
    // The grab is in device pixels while `from` is in widget units, so it is scaled by the ratio
    // and rounded up: column 101 at a ratio of 1.5 gives 151.5, and counting starts at 152. Only
    // exact matches count; a pixel blended with what lies behind it does not.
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

// Each test builds its own DemoWindow, so no selection, undo step or title carries over. Input
// goes in either through the control, with positions looked up in Diagnostics, or through a panel
// editor found by name; the test then checks that the other side followed.
class DemoWindowTest : public QObject {
    Q_OBJECT

private:
    // The panel names each editor after its property.
    template<typename Editor>
    static Editor* editor(DemoWindow& window, const char* name)
    {
        // The type has to match as well as the name: EQ_F is a QDoubleSpinBox but HP_F a QSpinBox,
        // and asking for the wrong one gives null, which most callers dereference unchecked.
        return window.findChild<Editor*>(QLatin1String(name));
    }

private slots:
    // Qt Test runs this once before the tests; if it fails, none of them runs, since they need the
    // control registered under its class name.
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    void dragShowsInThePanelAndTheLog()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        // Diagnostics counts bands from 0 and the panel and log from 1, so marker 2 here is the 3
        // in EQ_Index and "band 3" in the log.
        Placement marker = Diagnostics(control).element("LabelPEQ", 2);
        QVERIFY(marker.visible);
        QPointF target = Diagnostics(control).graphPoint(3000, -6);

        Press(control, marker.centre());
        MoveHolding(control, target);
        Release(control, target);
        // The widget holds pointer input until it is flushed. Without this the comparisons below,
        // which do not wait, could read the values from before the drag.
        control.flushInput();

        QCOMPARE(editor<QSpinBox>(window, "EQ_Index")->value(), 3);
        QCOMPARE(editor<QDoubleSpinBox>(window, "EQ_F")->value(), double(control.EQ_F()));
        QCOMPARE(editor<QDoubleSpinBox>(window, "EQ_dB")->value(), double(control.EQ_dB()));
        // The drag ends at a point on the screen that is turned back into a frequency, so 3 Hz of
        // 3000, a tenth of a percent, is allowed.
        QVERIFY(std::abs(control.EQ_F() - 3000) <= 3);
        QVERIFY(window.findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("PEQOUT band 3")));
    }

    // The panel shows what the graph shows after Tab, a drag, undo and redo;
    // undo and redo are logged with the values they put back.
    void thePanelFollowsTabUndoAndRedo()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        auto* log = window.findChild<QPlainTextEdit*>();
        // Empty when the panel shows the graph, else what differs.
        auto differences = [&] {
            // Differences are collected as text so that a failing comparison names each field with
            // both values. QTRY_COMPARE calls this again until the text is empty, which gives the
            // panel time to catch up.
            QStringList differ;
            const int selected = control.selectedBand();
            const VandrelBand band = control.band(selected);
            auto compare = [&](const char* name, double shown, double held) {
                if (std::abs(shown - held) > 1e-6)
                    differ.append(QStringLiteral("%1 %2 against %3").arg(QLatin1String(name)).arg(shown).arg(held));
            };
            compare("EQ_Index", editor<QSpinBox>(window, "EQ_Index")->value(), selected + 1);
            // The band holds finer values than the panel shows, whole hertz and tenths of a
            // decibel, so they are rounded the same way first: a gain of 7.96 becomes 79.6, then
            // 80, then 8.0.
            compare("EQ_F", editor<QDoubleSpinBox>(window, "EQ_F")->value(), std::round(band.frequency));
            compare("EQ_dB", editor<QDoubleSpinBox>(window, "EQ_dB")->value(), std::round(band.gain * 10) / 10);
            compare("HP_F", editor<QSpinBox>(window, "HP_F")->value(), control.edge(VandrelWidget::HighPass).frequency);
            compare("LP_F", editor<QSpinBox>(window, "LP_F")->value(), control.edge(VandrelWidget::LowPass).frequency);
            return differ.join(QStringLiteral("; "));
        };

        control.setFocus();
        // Focus can arrive some time after it is asked for, and the Tab keys below are meant for a
        // control that has it.
        QTRY_VERIFY(control.hasFocus());
        const int before = control.selectedBand();
        QTest::keyClick(&control, Qt::Key_Tab);
        QTest::keyClick(&control, Qt::Key_Tab);
        control.flushInput();
        QVERIFY(control.selectedBand() != before);
        QTRY_COMPARE(differences(), QString());

        // A drag of H, then of the selected band.
        const QPointF edgeTarget = Diagnostics(control).graphPoint(120, -10);
        // Entry 1 of LabelHLP is the handle of the high-pass edge, H. It is dragged first, so it
        // is the last to come back when undoing.
        Press(control, Diagnostics(control).element("LabelHLP", 1).centre());
        MoveHolding(control, edgeTarget);
        Release(control, edgeTarget);
        control.flushInput();
        const int dragged = control.selectedBand();
        const QPointF bandTarget = Diagnostics(control).graphPoint(5000, 8);
        Press(control, Diagnostics(control).element("LabelPEQ", dragged).centre());
        MoveHolding(control, bandTarget);
        Release(control, bandTarget);
        control.flushInput();
        // A count of exactly 2 shows that each drag made one step and that moving the selection
        // with Tab made none.
        QCOMPARE(control.undoStack()->count(), 2);
        QTRY_COMPARE(differences(), QString());
        // Kept as the reference for both directions: undo must move the band away from these
        // values, and redo must bring back exactly them, without rounding.
        const VandrelBand draggedBand = control.band(dragged);

        control.undoStack()->undo();
        QTRY_COMPARE(differences(), QString());
        QVERIFY(control.band(dragged) != draggedBand);
        control.undoStack()->undo();
        QTRY_COMPARE(differences(), QString());
        // The second undo reaches the drag of H, which stood at 30 Hz before it was pulled towards
        // 120 Hz.
        QCOMPARE(control.edge(VandrelWidget::HighPass).frequency, 30);
        QVERIFY2(log->toPlainText().contains(QStringLiteral("Undo: band %1 at").arg(dragged + 1)), qPrintable(log->toPlainText()));
        QVERIFY2(log->toPlainText().contains(QStringLiteral("Undo: H (high-pass) at 30 Hz")), qPrintable(log->toPlainText()));

        // Redo replays in the original order, H first and then the band, so both calls are needed
        // before the band is compared.
        control.undoStack()->redo();
        control.undoStack()->redo();
        QTRY_COMPARE(differences(), QString());
        QCOMPARE(control.band(dragged), draggedBand);
        QVERIFY2(log->toPlainText().contains(QStringLiteral("Redo: band %1 at").arg(dragged + 1)), qPrintable(log->toPlainText()));
    }

    // Colours show as what the control draws: a system colour by its name,
    // any other by its #RRGGBB; the editing interface's members have rows.
    void thePanelNamesColoursAndOffersEveryAlignment()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        VandrelWidget& control = window.control();
        QVERIFY(control.isLoaded());
        // An OLE colour with the high bit set is an index into the system colours, and 8 is the
        // window text. Without that bit the bytes are blue, green, red from the top: 0x336699 has
        // red 99, green 66 and blue 33, shown as #996633.
        control.setBackColor1(0x80000008);
        control.setCurve_BackColor(0x00336699);
        QCoreApplication::processEvents();
        QCOMPARE(editor<QPushButton>(window, "BackColor1")->text(), QStringLiteral("Window text"));
        QCOMPARE(editor<QPushButton>(window, "Curve_BackColor")->text(), QStringLiteral("#996633"));
        QVERIFY(!editor<QPushButton>(window, "Curve_BackColor")->icon().isNull());

        for (const char* name : { "LP_Slope", "HP_Slope" }) {
            auto* slopes = editor<QComboBox>(window, name);
            QVERIFY2(slopes, name);
            // The row numbers used here are part of the check: 4 is Bessel 24 dB, 7 Bessel 48 dB
            // and 8 Linkwitz-Riley 48 dB. A row inserted among them shifts the later ones.
            QCOMPARE(slopes->count(), 9);
            QVERIFY(slopes->itemText(7).contains(QStringLiteral("48 dB/oct Bessel")));
        }
        // Only the high-pass row is changed; the low-pass slope is read as well to show that the
        // two boxes are not crossed.
        editor<QComboBox>(window, "HP_Slope")->setCurrentIndex(8);
        QCOMPARE(control.highPassSlope(), VandrelWidget::LinkwitzRiley48dB);
        QCOMPARE(control.lowPassSlope(), VandrelWidget::Butterworth12dB);
        auto* scale = editor<QComboBox>(window, "GainScale");
        QVERIFY(scale);
        QCOMPARE(scale->count(), 4);
        scale->setCurrentIndex(2);
        QCOMPARE(control.gainScale(), VandrelWidget::GainScale12dB);
        // A change from elsewhere shows in the panel.
        control.setLowPassSlope(VandrelWidget::Bessel24dB);
        QTRY_COMPARE(editor<QComboBox>(window, "LP_Slope")->currentIndex(), 4);
    }

    void anEditInThePanelRedrawsTheGraph()
    {
        DemoWindow window(QString::fromLatin1(VandrelWidget::DefaultClassName));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VandrelWidget& control = window.control();
        QImage before = control.grab().toImage();
        // The value has to differ from the gain the window starts with: a spin box signals only a
        // real change, and the picture would otherwise stay the same.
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
        // A spin box clamps what it is given to its range, so 20011 comes back as 20000, the top
        // of the graph.
        lowPassTo->setValue(20011);
        QCOMPARE(lowPassTo->value(), 20000);

        // Searching for the common base class finds whole-number and decimal fields alike. The
        // exact count keeps the loop from passing on an empty list and makes a new field show up
        // here.
        QList<QAbstractSpinBox*> fields = window.findChildren<QAbstractSpinBox*>();
        QCOMPARE(fields.size(), 13);
        for (QAbstractSpinBox* field : fields) {
            const QByteArray name = field->objectName().toLatin1();
            auto* integer = qobject_cast<QSpinBox*>(field);
            auto* number = qobject_cast<QDoubleSpinBox*>(field);
            QVERIFY2(integer || number, name.constData());
            double lowest = integer ? integer->minimum() : number->minimum();
            double highest = integer ? integer->maximum() : number->maximum();
            // The prefixes also take in the limits of the edges, such as LP_Max. The slopes share
            // those prefixes but are combo boxes, so they are not in this list.
            if (name.endsWith("_F") || name.startsWith("LP_") || name.startsWith("HP_"))
                QVERIFY2(lowest >= 20 && highest <= 20000, name.constData());
            // The selected band counts from 1 on screen.
            double offset = name == "EQ_Index" ? 1 : 0;
            for (double value : { lowest, highest }) {
                // The highest EQ_Index needs enough bands to exist, and trying the lowest
                // EQ_Number may leave few. Going back to 15 each time makes the result independent
                // of the order of the fields; EQ_Number is left alone because it is the value
                // being tried.
                if (name != "EQ_Number")
                    control.setEQ_Number(15);
                if (integer)
                    integer->setValue(static_cast<int>(value));
                else
                    number->setValue(value);
                double kept = control.property(name.constData()).toDouble();
                // The field EQ_Index shows 3 where the property holds 2, hence the offset. The
                // tolerance grows with the value because some properties are floats: 0.02 is
                // allowed at 20000, and 0.000001 at 1 or below.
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
        // The spy starts after EQ_Index is set, so it records only what the resize and the wait
        // cause.
        QSignalSpy changes(&control, &VandrelWidget::PropertyChanged);
        window.resize(window.width() - 150, window.height() - 100);
        // The check is that something does not happen, so there is no condition to wait for; the
        // fixed time lets work that follows the resize finish first.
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
        // Setting the count to the value it already has places all markers again. If the resize
        // had left one at its old position, the two lists would differ.
        control.setEQ_Number(control.EQ_Number());
        QCOMPARE(placed, markers());
    }

    // The demo starts from its own preset; what it opens and saves is
    // remembered, most recent first.
    void startsFromItsPresetAndRemembersFiles()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The list persists between runs, so it is cleared before the window is built; leftover
        // entries would break the exact comparison at the end.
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
        // Band 2 is changed between the two saves, so opening the first file has something to put
        // back: the gain of -3 dB it had when that file was saved.
        control.setBand(1, VandrelBand { 300, 2, 6, VandrelBand::Peaking });
        QVERIFY(window.saveSettings(second));
        QVERIFY(window.openSettings(first));
        QCOMPARE(control.band(1).gain, -3.0);
        // The first file was saved, then the second, then the first was opened again: it moves to
        // the front and is not listed twice.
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
        // No pixel may have this colour before a file is opened; otherwise the later counts would
        // include something other than the spectrum.
        QCOMPARE(PixelsOf(control, green), 0);

        QVERIFY(window.openAudio(path));
        QVERIFY(control.isAnalyzerVisible());
        // Only the column matters, so the 0 dB is arbitrary.
        const double from = Diagnostics(control).graphPoint(6000, 0).x();
        const int above6k = PixelsOf(control, green, from);
        // The floor of 1000 keeps the later comparison meaningful: a tenth of it is still some 100
        // pixels, not a handful.
        QVERIFY2(above6k > 1000, qPrintable(QString::number(above6k)));

        // 6 kHz lies about 2.6 octaves above 1 kHz, so at 24 dB per octave the noise there drops
        // by some 62 dB, and further to the right by more. The filled area right of that column
        // should all but vanish.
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

        // The first content contains zero bytes, so its length is given: 12 bytes of header and 18
        // of text. Without it QByteArray would stop at the first zero, after 5 bytes.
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
            // Closing writes out the buffered bytes, so openAudio reads the complete content.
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
        // This is valid JSON, so it is refused for its value and the title carries an error
        // number. The next file already fails while being parsed and gets a sentence instead.
        file.write(R"({"EQ_Number": 100000})");
        file.close();
        QVERIFY(!window.openSettings(path));
        QVERIFY2(window.windowTitle().contains(QStringLiteral("error 6")), qPrintable(window.windowTitle()));

        // A file that is not JSON: one plain sentence, not the parser's text.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The third line starts with two spaces, so parsing stops at the "o" in column 3, the
        // position the title must name.
        file.write("{\n  \"EQ_Number\": 6,\n  oops\n}");
        file.close();
        QVERIFY(!window.openSettings(path));
        QCOMPARE(window.windowTitle(), QStringLiteral("Vandrel demo - settings.json is not a preset: it stops being JSON at line 3, column 3."));

        // An unknown class name still yields a usable window: the title says that creation failed
        // and the log gives the reason.
        DemoWindow missing(QStringLiteral("Nobody.Nothing"));
        QVERIFY2(missing.windowTitle().contains(QStringLiteral("could not be created")), qPrintable(missing.windowTitle()));
        QVERIFY(missing.findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("not registered")));
    }
};

// Supplies a main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DemoWindowTest)
#include "demo_window_test.moc"
