// The widget's Qt-style API over the real control library: bands and edges
// as value types, refusals that store nothing, change signals whatever made
// the change, the automation names beside it, presets, and system colours
// taken from the widget's palette.
//
// ctest runs it at device pixel ratio 1 and 2, on the offscreen platform.

#include "tests/hosts/qt/widget_driver.h"

#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

using namespace vandrel::qt::testing;

// Indexes of the signals' arguments, taken from a spy.
QList<int> Indexes(const QSignalSpy& spy)
{
    // Order and repeats are kept, so comparing with { 0, 10 } also proves that band 0 came first
    // and that neither band was reported twice. It suits signals whose first argument is an
    // integer, such as bandChanged and edgeChanged; toInt() turns a value it cannot convert into
    // 0.
    QList<int> indexes;
    for (const QList<QVariant>& arguments : spy)
        indexes.append(arguments.at(0).toInt());
    return indexes;
}

}

// Each test builds its own widget with ShownWidget(), so nothing one test sets leaks into the
// next, and the expectations lean on a fresh widget's state: six bands, band 2 selected, the
// analyzer off, the classic gain scale. Spies are created after the setup they should not hear,
// because their counts start at zero on construction. The result of ShownWidget() is checked
// first, since QVERIFY leaves the function before a null widget can be used.
class QtApiTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test and skips the tests if it fails, so a library that
    // cannot be registered gives one clear message instead of a failure in each test.
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    // setBand addresses a band by index, without going through the selection. The test holds it to
    // that: band 0 and then band 10 are written while band 2 stays selected, and
    // selectedBandChanged must stay silent even for a change that would have been put back.
    void bandsAreValuesAndKeepTheSelection()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy bands(widget.get(), &VandrelWidget::bandChanged);
        QSignalSpy selection(widget.get(), &VandrelWidget::selectedBandChanged);
        // The members are frequency, Q, gain in dB and type, in that order. 0.75 and -4.5 are
        // exact in binary floating point, so the comparison below holds even where a value passes
        // through a float.
        const VandrelBand low { 80, 0.75, -4.5, VandrelBand::LowShelf };
        QVERIFY(widget->setBand(0, low));
        QCOMPARE(widget->band(0), low);
        QCOMPARE(Indexes(bands), QList<int> { 0 });
        QCOMPARE(widget->selectedBand(), 2);
        QCOMPARE(selection.count(), 0);

        // Setting the same band again is no change.
        QVERIFY(widget->setBand(0, low));
        // Still the one signal from the first call: bandChanged tells of changed values, not of
        // calls to setBand.
        QCOMPARE(bands.count(), 1);

        // A band beyond the count is reached and the count stays.
        QSignalSpy count(widget.get(), &VandrelWidget::bandCountChanged);
        const VandrelBand hidden { 12000, 3, 6, VandrelBand::HighShelf };
        // Index 10 lies past the six bands in use but within 0 .. 14, the indexes setBand takes.
        // The band is stored and can be read back without raising the count to 11.
        QVERIFY(widget->setBand(10, hidden));
        QCOMPARE(widget->band(10), hidden);
        QCOMPARE(widget->bandCount(), 6);
        QCOMPARE(widget->selectedBand(), 2);
        QCOMPARE(count.count(), 0);
        QCOMPARE(Indexes(bands), (QList<int> { 0, 10 }));
    }

    // Each row gives an index, a band and the name that the refusal must begin with. Rows for a
    // bad field use the valid index 1 and rows for a bad index use a valid band, so a row has a
    // single reason to be refused.
    void refusalsNameThePropertyAndStoreNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<VandrelBand>("band");
        QTest::addColumn<QString>("named");
        const VandrelBand good { 500, 1, 3, VandrelBand::Peaking };
        // Copies the valid band and lets the row spoil one member of the copy, so a refusal can
        // come from that member alone and good stays as it is for the next row.
        auto with = [&](auto change) {
            VandrelBand band = good;
            change(band);
            return band;
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("Q zero") << 1 << with([](VandrelBand& b) { b.q = 0; }) << "band.q";
        QTest::newRow("Q negative") << 1 << with([](VandrelBand& b) { b.q = -1; }) << "band.q";
        QTest::newRow("Q not a number") << 1 << with([&](VandrelBand& b) { b.q = nan; }) << "band.q";
        QTest::newRow("frequency zero") << 1 << with([](VandrelBand& b) { b.frequency = 0; }) << "band.frequency";
        QTest::newRow("frequency infinite") << 1 << with([&](VandrelBand& b) { b.frequency = inf; }) << "band.frequency";
        // 1e300 is finite as a double but far beyond the largest float, about 3.4e38. A check for
        // finite doubles alone would let it through and it would become infinite once narrowed.
        QTest::newRow("frequency beyond a float") << 1 << with([](VandrelBand& b) { b.frequency = 1e300; }) << "band.frequency";
        QTest::newRow("gain above 30 dB") << 1 << with([](VandrelBand& b) { b.gain = 30.5; }) << "band.gain";
        QTest::newRow("gain below -30 dB") << 1 << with([](VandrelBand& b) { b.gain = -31; }) << "band.gain";
        QTest::newRow("gain not a number") << 1 << with([&](VandrelBand& b) { b.gain = nan; }) << "band.gain";
        QTest::newRow("unknown type") << 1 << with([](VandrelBand& b) { b.type = static_cast<VandrelBand::Type>(7); }) << "band.type";
        // The nearest indexes outside 0 .. 14 on either side. The band itself is valid, so the
        // message has to name the band argument and not one of its members.
        QTest::newRow("index -1") << -1 << good << "band";
        QTest::newRow("index 15") << 15 << good << "band";
    }

    void refusalsNameThePropertyAndStoreNothing()
    {
        QFETCH(int, index);
        QFETCH(VandrelBand, band);
        QFETCH(QString, named);
        auto widget = ShownWidget();
        QVERIFY(widget);
        // Taken before the refused call and compared after it. The whole diagnostic state is
        // compared, not just the band, so a side effect elsewhere, such as a moved selection,
        // would show as well.
        const QByteArray before = widget->diagnosticState();
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        QSignalSpy changes(widget.get(), &VandrelWidget::bandChanged);
        QVERIFY(!widget->setBand(index, band));
        QCOMPARE(errors.count(), 1);
        // controlError carries the error number as argument 0 and the text as argument 1.
        const QString message = errors.at(0).at(1).toString();
        // Adding " must be " makes the name match in full: a row that expects "band" is not
        // satisfied by a message that begins with "band.q must be".
        QVERIFY2(message.startsWith(named + QStringLiteral(" must be ")), qPrintable(message));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(widget->diagnosticState(), before);
    }

    // The plain setters return nothing, so a refusal can be seen through controlError alone;
    // setEdge also returns false. The eight calls are made in one go and matched to their messages
    // by position, so a new call needs its message at the same place in the list.
    void scalarRefusals()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        const QByteArray before = widget->diagnosticState();
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        widget->setBandCount(16);
        widget->setBandCount(-1);
        widget->setSelectedBand(15);
        widget->setMaximumDragGain(51);
        widget->setSlope(static_cast<VandrelEdge::Slope>(3));
        widget->setCurveColor(QColor());
        // Frequency 0 is below the 20 Hz limit, while the index 0 is valid. The next call turns
        // this round: index 2 does not exist, as the edges are 0 and 1, and the message must speak
        // of the edge itself.
        QVERIFY(!widget->setEdge(0, VandrelEdge { 0, 20, 20000, true, VandrelEdge::Slope12dB }));
        QVERIFY(!widget->setEdge(2, VandrelEdge {}));
        // These are beginnings of the messages, in the order of the calls above.
        const QStringList expected { "bandCount must be 0 .. 15", "bandCount must be 0 .. 15", "selectedBand must be a band index, 0 .. 14",
            "maximumDragGain must be -24 .. 18", "slope must be", "curveColor must be a valid colour", "edge.frequency must be 20 .. 20000 Hz",
            "edge must be" };
        // Compared before the loop, because errors.at(i) must not run past the signals that were
        // received.
        QCOMPARE(errors.count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(errors.at(i).at(1).toString().startsWith(expected[i]), qPrintable(errors.at(i).at(1).toString()));
        QCOMPARE(widget->diagnosticState(), before);
    }

    void theAutomationNamesStayReachable()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy bands(widget.get(), &VandrelWidget::bandChanged);
        QSignalSpy count(widget.get(), &VandrelWidget::bandCountChanged);
        // EQ_F has no index and writes the selected band, here band 2, which is why bandChanged
        // must report 2. setProperty returns true for a declared property that takes the value;
        // for an undeclared name it would add a dynamic property and return false.
        QVERIFY(widget->setProperty("EQ_F", 2500.0f));
        QCOMPARE(widget->property("EQ_F").toFloat(), 2500.0f);
        QCOMPARE(Indexes(bands), QList<int> { 2 });
        // With an argument the call writes the property and answers with the value now held;
        // without one, as for EQ_Q below, it reads. It goes through the same change reporting as
        // the Qt setters, hence the one bandCountChanged.
        QCOMPARE(widget->dynamicCall(QStringLiteral("EQ_Number"), 9).toInt(), 9);
        QCOMPARE(count.count(), 1);
        QCOMPARE(widget->bandCount(), 9);
        QCOMPARE(widget->dynamicCall(QStringLiteral("EQ_Q")).toFloat(), 2.0f);
        QCOMPARE(widget->dynamicCall(QStringLiteral("ShowReadout"), true).toBool(), true);
        QVERIFY(widget->isReadoutVisible());

        // The automation names pass values on as the control takes them.
        widget->setEQ_Q(0);
        // setBand refuses a Q of 0, as the "Q zero" row shows, but EQ_Q stores it. Code that reads
        // a band must therefore expect a Q of 0, and such a band cannot be handed back to setBand.
        QCOMPARE(widget->band(2).q, 0.0);

        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        // An invalid QVariant is how dynamicCall reports failure; the reason comes through
        // controlError and names the member that was asked for.
        QVERIFY(!widget->dynamicCall(QStringLiteral("NoSuchMember")).isValid());
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(1).toString().contains(QStringLiteral("NoSuchMember")));
    }

    // A slot that changes the control again is heard once its round ends.
    void aSlotsOwnChangeIsReported()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy count(widget.get(), &VandrelWidget::bandCountChanged);
        // The slot calls back into the widget while bandChanged is still being delivered. The test
        // on the index limits that to the band written below, so a signal for another band would
        // not set the count.
        QObject::connect(widget.get(), &VandrelWidget::bandChanged, widget.get(), [&](int index) {
            if (index == 1)
                widget->setBandCount(8);
        });
        QVERIFY(widget->setBand(1, VandrelBand { 150, 1, 2, VandrelBand::Peaking }));
        QCOMPARE(widget->bandCount(), 8);
        // The nested change must be neither lost nor told twice: one signal, carrying the new
        // count 8.
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.at(0).at(0).toInt(), 8);
    }

    // Takes the same signals through five sources in turn: keys, a marker drag, the wheel, undo
    // and setEdge. The steps build on each other, as the wheel needs the marker where the drag
    // left it and undo needs an earlier step, so their order matters. The band spy is cleared
    // between the steps to tell the sources apart.
    void changesAreSignalledWhateverMadeThem()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy bands(widget.get(), &VandrelWidget::bandChanged);
        QSignalSpy edges(widget.get(), &VandrelWidget::edgeChanged);

        widget->setFocus();
        // Focus may arrive through the event loop, so the check is retried until it holds or times
        // out. Key events sent earlier would not be a test of the focused widget.
        QTRY_VERIFY(widget->hasFocus());
        QTest::keyClick(widget.get(), Qt::Key_Tab);
        // The widget holds input back until the event loop comes round. flushInput() hands it to
        // the control now, so the next key and the checks see its effect.
        widget->flushInput();
        QTest::keyClick(widget.get(), Qt::Key_Up);
        widget->flushInput();
        QCOMPARE(widget->band(2).gain, 0.5);
        QCOMPARE(Indexes(bands), QList<int> { 2 });
        bands.clear();

        // Built after the key press has changed the gain, because the marker to be grabbed moved
        // with it.
        Diagnostics before(*widget);
        QPointF marker = before.element("LabelPEQ", 2).centre();
        Press(*widget, marker);
        MoveHolding(*widget, before.graphPoint(3000, 6));
        Release(*widget, before.graphPoint(3000, 6));
        widget->flushInput();
        QVERIFY(widget->band(2).frequency > 2000);
        QVERIFY(!bands.isEmpty());
        // A drag may report band 2 several times, so the number is left open; what must hold is
        // that no other band was reported.
        QVERIFY(Indexes(bands).count(2) == bands.count());
        bands.clear();

        // The drag moved the marker, so its place is looked up again before the wheel is aimed at
        // it.
        QPointF moved = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        // An angle delta of 120 is one notch of an ordinary mouse wheel. The pixel delta is left
        // empty, as it is with such a wheel.
        QWheelEvent wheel(moved, widget->mapToGlobal(moved), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget.get(), &wheel);
        widget->flushInput();
        QCOMPARE(Indexes(bands), QList<int> { 2 });
        bands.clear();

        widget->undoStack()->undo();
        QCOMPARE(Indexes(bands), QList<int> { 2 });

        QSignalSpy lowPass(widget.get(), &VandrelWidget::lowPassEnabledChanged);
        QSignalSpy slope(widget.get(), &VandrelWidget::slopeChanged);
        VandrelEdge edge { 8000, 100, 15000, true, VandrelEdge::Slope24dB };
        QVERIFY(widget->setEdge(VandrelWidget::LowPass, edge));
        QCOMPARE(widget->edge(VandrelWidget::LowPass), edge);
        // The low-pass edge alone was written, yet the high-pass must read the same new slope, and
        // slopeChanged must come once and not once for each edge.
        QCOMPARE(widget->edge(VandrelWidget::HighPass).slope, VandrelEdge::Slope24dB);
        // Index 0 is the low-pass edge. The check asks that it is among the reported edges and
        // leaves room for a signal about the other one.
        QVERIFY(Indexes(edges).contains(0));
        QCOMPARE(lowPass.count(), 1);
        QCOMPARE(slope.count(), 1);
        QVERIFY(widget->isLowPassEnabled());
        QCOMPARE(widget->slope(), VandrelEdge::Slope24dB);
    }

    // equalizer() is what the filters take, after a setter and a drag
    // alike; a change that the filters do not hear (the selection) is not
    // an equalizer change.
    void equalizerFollowsTheControl()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy changes(widget.get(), &VandrelWidget::equalizerChanged);
        QVERIFY(widget->setBand(1, VandrelBand { 250, 3, -6, VandrelBand::HighShelf }));
        QVERIFY(widget->setEdge(VandrelWidget::HighPass, VandrelEdge { 80, 20, 1000, true, VandrelEdge::Slope24dB }));
        // The number of signals is left open, as one setter may reach the control in several
        // steps. What counts is that a listener is told and then finds the new values in
        // equalizer().
        QVERIFY(!changes.isEmpty());
        auto equalizer = widget->equalizer();
        QVERIFY(equalizer);
        QCOMPARE(equalizer->bandCount, 6);
        QCOMPARE(equalizer->bands[1].frequency, 250.0);
        QCOMPARE(equalizer->bands[1].q, 3.0);
        QCOMPARE(equalizer->bands[1].gainDb, -6.0);
        QVERIFY(equalizer->bands[1].type == vandrel::dsp::BandType::HighShelf);
        QVERIFY(equalizer->edges[VandrelWidget::HighPass].enabled);
        QCOMPARE(equalizer->edges[VandrelWidget::HighPass].cutoff, 80.0);
        QVERIFY(!equalizer->edges[VandrelWidget::LowPass].enabled);
        // Copied into an int before the edge is written again. The test fixes no code for either
        // slope; it just needs the 12 dB code to differ from this one.
        const int slope24 = equalizer->edges[VandrelWidget::HighPass].slopeCode;
        QVERIFY(widget->setEdge(VandrelWidget::HighPass, VandrelEdge { 80, 20, 1000, true, VandrelEdge::Slope12dB }));
        QVERIFY(widget->equalizer()->edges[VandrelWidget::HighPass].slopeCode != slope24);

        changes.clear();
        widget->setSelectedBand(4);
        QCOMPARE(changes.count(), 0);

        Diagnostics before(*widget);
        const QPointF target = before.graphPoint(3000, 6);
        Press(*widget, before.element("LabelPEQ", 2).centre());
        MoveHolding(*widget, target);
        Release(*widget, target);
        widget->flushInput();
        QVERIFY(!changes.isEmpty());
        // Fetched again after the drag, so the comparison is with what the filters would take now.
        equalizer = widget->equalizer();
        QVERIFY(equalizer);
        const VandrelBand dragged = widget->band(2);
        // The pointer's position sets the frequency in steps of a pixel, so 3000 is met within 1
        // percent. The comparisons that follow are exact, because they ask whether equalizer() and
        // band() agree, not where the drag ended.
        QVERIFY(std::abs(dragged.frequency - 3000) <= 30);
        QCOMPARE(equalizer->bands[2].frequency, dragged.frequency);
        QCOMPARE(equalizer->bands[2].gainDb, dragged.gain);
        QCOMPARE(equalizer->bands[2].q, dragged.q);
    }

    // A spectrum fills the graph under its level while the analyzer is on,
    // in its colour; a refused one changes nothing, and a load keeps it.
    void theSpectrumFillsBehindTheCurve()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QVERIFY(!widget->isAnalyzerVisible());
        // filled() counts pixels of exactly this colour. The count of 0 below, before the analyzer
        // is shown, proves that nothing else in the frame uses it.
        const QColor green(0, 200, 0);
        QSignalSpy colors(widget.get(), &VandrelWidget::analyzerColorChanged);
        QSignalSpy shown(widget.get(), &VandrelWidget::analyzerVisibleChanged);
        widget->setAnalyzerColor(green);
        QCOMPARE(widget->analyzerColor(), green);
        QCOMPARE(colors.count(), 1);
        // Pixels of the area's colour in the graph.
        auto filled = [&] {
            const QImage frame = widget->grab().toImage();
            int count = 0;
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x)
                    count += frame.pixelColor(x, y) == green;
            }
            return count;
        };
        const QList<QPointF> level { { 20, -10 }, { 1000, -10 }, { 20000, -10 } };
        // A spectrum is accepted and kept while the analyzer is hidden: nothing is drawn yet, and
        // it appears once the analyzer is shown, without being set again.
        QVERIFY(widget->setSpectrum(level));
        QCOMPARE(filled(), 0);
        widget->setAnalyzerVisible(true);
        QVERIFY(widget->isAnalyzerVisible());
        QCOMPARE(shown.count(), 1);
        // The grab is in device pixels, while the bound below uses the widget's logical size. At
        // ratio 2 the frame has four times as many pixels, so the bound is much easier to meet
        // there than at ratio 1.
        const int area = filled();
        // -10 dB on a +20 .. -30 dB graph: two fifths of its height.
        QVERIFY2(area > widget->width() * widget->height() / 5, qPrintable(QString::number(area)));

        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        // Frequencies must rise from point to point, and this list runs from 1000 down to 20. The
        // next one has a level that is not a number.
        QVERIFY(!widget->setSpectrum({ { 1000, 0 }, { 20, 0 } }));
        QVERIFY(!widget->setSpectrum({ { 1000, qQNaN() } }));
        QCOMPARE(errors.count(), 2);
        // The same area as before shows that the earlier spectrum is still drawn and was neither
        // cleared nor partly replaced by a refused one.
        QCOMPARE(filled(), area);

        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("preset.json"));
        QVERIFY(widget->savePreset(path));
        QVERIFY2(widget->loadPreset(path), qPrintable(widget->errorString()));
        QVERIFY(widget->isAnalyzerVisible());
        QCOMPARE(widget->analyzerColor(), green);
        QCOMPARE(filled(), area);

        // An empty list is a valid spectrum and the way to clear the area, unlike the refused
        // lists above.
        QVERIFY(widget->setSpectrum({}));
        QCOMPARE(filled(), 0);
    }

    void coloursAreQColors()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy curve(widget.get(), &VandrelWidget::curveColorChanged);
        widget->setCurveColor(QColor(0x12, 0x34, 0x56));
        // The automation colour keeps red in the lowest byte: red 0x12, green 0x34 and blue 0x56
        // give 0x00563412. A QColor must be converted and not copied as its rgb() value, which has
        // red and blue the other way round.
        QCOMPARE(widget->Curve_BackColor(), 0x00563412u);
        QCOMPARE(widget->curveColor(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(curve.count(), 1);
        widget->setCurveColor(QColor(0x12, 0x34, 0x56));
        QCOMPARE(curve.count(), 1);
        // A system colour reads as the palette shows it.
        widget->setBackColor2(0x8000000Fu);
        QCOMPARE(widget->borderColor(), widget->palette().color(QPalette::Window));
    }

    // The frame (the control's back colour, here the button face) is drawn
    // with the palette's window colour and follows a switch to a dark one.
    void systemColoursFollowThePalette()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setBackColor2(0x8000000Fu);
        QPalette light = widget->palette();
        light.setColor(QPalette::Window, QColor(236, 236, 236));
        widget->setPalette(light);
        QImage frame = widget->grab().toImage();
        QCOMPARE(frame.pixelColor(1, 1), QColor(236, 236, 236));

        // A copy of the light palette with two roles changed, so the new frame colour can come
        // from the Window role.
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(32, 33, 36));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        // Created after the light palette was set, so they count the switch to the dark one alone.
        QSignalSpy border(widget.get(), &VandrelWidget::borderColorChanged);
        QSignalSpy curve(widget.get(), &VandrelWidget::curveColorChanged);
        widget->setPalette(dark);
        frame = widget->grab().toImage();
        QCOMPARE(frame.pixelColor(1, 1), QColor(32, 33, 36));
        QCOMPARE(widget->borderColor(), QColor(32, 33, 36));
        // The stored system colour was not written again, but what it resolves to has changed.
        // borderColorChanged must therefore come once, with the resolved colour as its argument.
        QCOMPARE(border.count(), 1);
        QCOMPARE(border.at(0).at(0).value<QColor>(), QColor(32, 33, 36));
        QCOMPARE(curve.count(), 0);  // a colour of its own
    }

    void presetsKeepTheEqualizer()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("preset.json"));
        const VandrelBand first { 63, 0.75, 4, VandrelBand::LowShelf };
        const VandrelBand fourth { 4500, 5, -7.5, VandrelBand::Peaking };
        QVERIFY(widget->setBand(0, first));
        QVERIFY(widget->setBand(3, fourth));
        QVERIFY(widget->setEdge(VandrelWidget::HighPass, VandrelEdge { 60, 30, 500, true, VandrelEdge::Slope24dB }));
        widget->setSelectedBand(3);
        QVERIFY2(widget->savePreset(path), qPrintable(widget->errorString()));

        // A second widget in its fresh state, with band 2 selected, so the values found after the
        // load can come from the file alone.
        auto other = ShownWidget();
        QVERIFY(other);
        QSignalSpy bands(other.get(), &VandrelWidget::bandChanged);
        QVERIFY2(other->loadPreset(path), qPrintable(other->errorString()));
        QCOMPARE(other->band(0), first);
        QCOMPARE(other->band(3), fourth);
        QCOMPARE(other->edge(VandrelWidget::HighPass), widget->edge(VandrelWidget::HighPass));
        QCOMPARE(other->selectedBand(), 3);
        QCOMPARE(other->bandCount(), 6);
        QVERIFY(Indexes(bands).contains(0) && Indexes(bands).contains(3));
        // The Q marks stand at the selected band: where selecting it again
        // puts them.
        const Placement marks[] = { Diagnostics(*other).element("Image2", 0), Diagnostics(*other).element("Image2", 1) };
        // Band 3 is selected already, so another band is selected first to make the return to 3 a
        // real change that places the marks again.
        other->setSelectedBand(0);
        other->setSelectedBand(3);
        for (int i = 0; i < 2; ++i) {
            Placement again = Diagnostics(*other).element("Image2", i);
            QVERIFY(marks[i].visible && again.visible);
            QCOMPARE(marks[i].rect, again.rect);
        }

        // A file with one bad entry changes nothing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Hits the Q of band 3, the 5 saved above, and relies on the preset's spelling with one
        // space after the colon. If the text no longer matched, the file would stay valid and the
        // check that loadPreset fails would catch it.
        text.replace("\"q\": 5", "\"q\": -5");
        const QString broken = directory.filePath(QStringLiteral("broken.json"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        const QByteArray state = other->diagnosticState();
        QVERIFY(!other->loadPreset(broken));
        QVERIFY2(other->errorString().contains(QStringLiteral("bands[3].q")), qPrintable(other->errorString()));
        // Bands 0 to 2 in the file are valid and come before the bad entry. An equal state shows
        // that a load does not apply entries until the file as a whole has been accepted.
        QCOMPARE(other->diagnosticState(), state);

        // A settings file of today still loads.
        const QString settings = directory.filePath(QStringLiteral("settings.json"));
        QVERIFY(widget->saveSettings(settings));
        QVERIFY2(other->loadPreset(settings), qPrintable(other->errorString()));
        QCOMPARE(other->bandCount(), 6);
    }

    // The automation names' refusals state the member's range; an unknown
    // name suggests the nearest member.
    void automationRefusalsStateTheRange()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        widget->setEQ_F(0);
        QVERIFY(!widget->dynamicCall(QStringLiteral("EQ_QQ")).isValid());
        QCOMPARE(errors.count(), 2);
        // Checks the end of the message, which gives the member, its range and the refused value;
        // what stands before it is left open.
        QVERIFY2(errors.at(0).at(1).toString().endsWith(QStringLiteral(". EQ_F must lie in 20 .. 20000; 0 was refused.")),
            qPrintable(errors.at(0).at(1).toString()));
        QCOMPARE(errors.at(0).at(0).toInt(), 6);
        QCOMPARE(errors.at(1).at(1).toString(), QStringLiteral("the control has no member EQ_QQ; did you mean EQ_Q?"));
    }

    // Each edge reaches the nine alignments on its own, and setEdge keeps
    // the other edge's; HLP_Type still sets both edges to its Butterworth
    // alignment.
    void everyAlignmentOnEachEdge()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy high(widget.get(), &VandrelWidget::highPassSlopeChanged);
        QSignalSpy low(widget.get(), &VandrelWidget::lowPassSlopeChanged);
        const VandrelWidget::EdgeSlope lowBefore = widget->lowPassSlope();
        const QMetaEnum codes = QMetaEnum::fromType<VandrelWidget::EdgeSlope>();
        QCOMPARE(codes.keyCount(), 9);
        // Runs from the last alignment down to the first. high.last() needs a signal to have
        // arrived by the first pass, so the first alignment set must differ from the one the
        // widget starts with.
        for (int k = codes.keyCount() - 1; k >= 0; --k) {
            const auto slope = static_cast<VandrelWidget::EdgeSlope>(codes.value(k));
            widget->setHighPassSlope(slope);
            QCOMPARE(widget->highPassSlope(), slope);
            QCOMPARE(widget->property("highPassSlope").value<VandrelWidget::EdgeSlope>(), slope);
            // The enumerators' values are the codes the filters take, so renumbering EdgeSlope
            // would change what equalizer() hands out.
            QCOMPARE(widget->equalizer()->edges[VandrelWidget::HighPass].slopeCode, codes.value(k));
            QCOMPARE(high.last().at(0).value<VandrelWidget::EdgeSlope>(), slope);
        }
        QCOMPARE(widget->lowPassSlope(), lowBefore);
        QCOMPARE(low.count(), 0);

        widget->setHighPassSlope(VandrelWidget::Bessel48dB);
        widget->setLowPassSlope(VandrelWidget::LinkwitzRiley24dB);
        // Reads the edge, changes two members and writes it back with the slope it had.
        // VandrelEdge::Slope knows 12 and 24 dB here, not the nine alignments, so setEdge must not
        // turn the unchanged slope into a Butterworth alignment on either edge.
        VandrelEdge lowPass = widget->edge(VandrelWidget::LowPass);
        lowPass.frequency = 5000;
        lowPass.enabled = true;
        QVERIFY(widget->setEdge(VandrelWidget::LowPass, lowPass));
        QCOMPARE(widget->lowPassSlope(), VandrelWidget::LinkwitzRiley24dB);
        QCOMPARE(widget->highPassSlope(), VandrelWidget::Bessel48dB);

        widget->setHLP_Type(1);
        QCOMPARE(widget->lowPassSlope(), VandrelWidget::Butterworth12dB);
        QCOMPARE(widget->highPassSlope(), VandrelWidget::Butterworth12dB);
        widget->setSlope(VandrelEdge::Slope24dB);
        QCOMPARE(widget->lowPassSlope(), VandrelWidget::Butterworth24dB);
        QCOMPARE(widget->highPassSlope(), VandrelWidget::Butterworth24dB);

        const QByteArray before = widget->diagnosticState();
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        // One past the last code, one before the first and one past the last gain scale. The casts
        // are needed because the setters take enums, which do not stop a caller from passing other
        // numbers.
        widget->setLowPassSlope(static_cast<VandrelWidget::EdgeSlope>(9));
        widget->setHighPassSlope(static_cast<VandrelWidget::EdgeSlope>(-1));
        widget->setGainScale(static_cast<VandrelWidget::GainScale>(4));
        const QStringList expected { "lowPassSlope must be 0 .. 8; 9 was refused", "highPassSlope must be 0 .. 8; -1 was refused",
            "gainScale must be 0 .. 3; 4 was refused" };
        QCOMPARE(errors.count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(errors.at(i).at(1).toString(), expected[i]);
        QCOMPARE(widget->diagnosticState(), before);
    }

    // The gain scale zooms the grid: a band's marker moves to where its gain
    // lies on the new scale, and the band's values stay.
    void gainScaleZoomsTheGrid()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QCOMPARE(widget->gainScale(), VandrelWidget::ClassicGainScale);
        QVERIFY(widget->setBand(2, VandrelBand { 1000, 2, 3, VandrelBand::Peaking }));
        const Diagnostics classic(*widget);
        const QPointF markerBefore = classic.element("LabelPEQ", 2).centre();
        const QPointF pointBefore = classic.graphPoint(1000, 3);
        QSignalSpy scale(widget.get(), &VandrelWidget::gainScaleChanged);
        QSignalSpy bands(widget.get(), &VandrelWidget::bandChanged);

        widget->setGainScale(VandrelWidget::GainScale6dB);
        QCOMPARE(widget->gainScale(), VandrelWidget::GainScale6dB);
        QCOMPARE(scale.count(), 1);
        QCOMPARE(scale.at(0).at(0).value<VandrelWidget::GainScale>(), VandrelWidget::GainScale6dB);
        const Diagnostics zoomed(*widget);
        // How far the point (1000 Hz, 3 dB) itself moves between the two scales. Widget y grows
        // downward, so a rise is negative.
        const double expected = zoomed.graphPoint(1000, 3).y() - pointBefore.y();
        // Asks for a rise of more than 5 pixels. Without it a zoom that did nothing would give 0
        // for both distances and pass the comparison below.
        QVERIFY2(expected < -5, qPrintable(QString::number(expected)));
        const double moved = zoomed.element("LabelPEQ", 2).centre().y() - markerBefore.y();
        QVERIFY2(std::abs(moved - expected) <= 1.5, qPrintable(QStringLiteral("%1 against %2").arg(moved).arg(expected)));
        QCOMPARE(widget->band(2).gain, 3.0);
        QCOMPARE(bands.count(), 0);

        // The scale in force already, so no signal may follow; the count rises to 2 with the
        // change back.
        widget->setGainScale(VandrelWidget::GainScale6dB);
        QCOMPARE(scale.count(), 1);
        widget->setGainScale(VandrelWidget::ClassicGainScale);
        QCOMPARE(scale.count(), 2);
        QCOMPARE(Diagnostics(*widget).element("LabelPEQ", 2).centre(), markerBefore);
    }
};

QTEST_MAIN(QtApiTest)
#include "qt_api_test.moc"
