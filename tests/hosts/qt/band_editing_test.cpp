// Per-band switches and the bypass, the gestures on the graph with the
// band menu the widget shows, and the read-out's box, in a shown widget over
// the real control library.
//
// ctest runs it at device pixel ratio 1 and 2, on the offscreen platform.

#include "tests/hosts/qt/widget_driver.h"

#include <QAccessible>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace {

using namespace vandrel::qt::testing;

// The brightest pixel of a widget rectangle as the screen shows it.
int Brightest(VandrelWidget& widget, const QRectF& rect)
{
    // The grabbed image is in device pixels while the rectangle is in widget coordinates, so its
    // edges are scaled: at ratio 2, edges at 10 and 20 become pixels 20 and 40. Both ends are
    // included and clamped to the image, and a rectangle wholly outside gives 0.
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPoint(static_cast<int>(rect.left() * ratio), static_cast<int>(rect.top() * ratio)),
        QPoint(static_cast<int>(rect.right() * ratio), static_cast<int>(rect.bottom() * ratio)));
    int brightest = 0;
    for (int y = std::max(0, pixels.top()); y <= std::min(image.height() - 1, pixels.bottom()); ++y) {
        for (int x = std::max(0, pixels.left()); x <= std::min(image.width() - 1, pixels.right()); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    }
    return brightest;
}

// Press, release, then the second press as Qt delivers a double-click.
void DoubleClick(VandrelWidget& widget, QPointF at)
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // The second press is built by hand as a MouseButtonDblClick event, which takes the place of
    // an ordinary press. sendEvent delivers it before returning, so an event on the stack is
    // enough.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &second);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // Input is flushed here so that callers can check the outcome at once.
    widget.flushInput();
}

// The text must match exactly, and the first match wins. The result is null when the menu has no
// such entry, so a caller that is unsure has to check it before use.
QAction* Action(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

}

// Each test slot shows a widget of its own, so bands, undo steps and signals do not carry over;
// only the control's registration is shared.
class BandEditingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots and runs none of them if it fails.
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    void aBandThatIsOffIsDimmedAndLeftOut()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // Both spies are attached before the switch is thrown, since a spy records only what is
        // emitted after it exists.
        QSignalSpy bands(widget.get(), &VandrelWidget::bandChanged);
        QSignalSpy filters(widget.get(), &VandrelWidget::equalizerChanged);
        QVERIFY(widget->bandEnabled(4));
        // The rectangle and its brightness are taken while the band is on. They are the measure
        // for the dimmed marker and, at the end, for the restored one.
        const QRectF marker = Diagnostics(*widget).element("LabelPEQ", 4).rect;
        const int lit = Brightest(*widget, marker);

        QVERIFY(widget->setBandEnabled(4, false));
        QVERIFY(!widget->bandEnabled(4));
        // Switching band 4 off must not select it.
        QCOMPARE(widget->selectedBand(), 2);
        // Signals for other bands are allowed here, but the filters as a whole may change only
        // once.
        QVERIFY(bands.contains(QList<QVariant> { 4 }));
        QCOMPARE(filters.count(), 1);
        QVERIFY(!widget->equalizer()->bands[4].enabled);
        const int dimmed = Brightest(*widget, marker);
        // The upper bound shows that the marker got darker, the lower one that it is still drawn
        // and has not vanished into the background.
        QVERIFY2(dimmed < lit && dimmed > 40, qPrintable(QStringLiteral("%1 then %2").arg(lit).arg(dimmed)));

        // Assistive technology hears it as a disabled marker.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget.get());
        QVERIFY(face);
        QAccessibleInterface* off = face->child(4);
        QVERIFY(off);
        QVERIFY2(off->text(QAccessible::Value).endsWith(QStringLiteral(", off")), qPrintable(off->text(QAccessible::Value)));
        QVERIFY(off->state().disabled);
        // The neighbouring marker is checked so that a state applied to the whole widget would not
        // pass.
        QVERIFY(!face->child(3)->state().disabled);

        QSignalSpy bypass(widget.get(), &VandrelWidget::bypassChanged);
        widget->setBypass(true);
        QVERIFY(widget->bypass());
        QCOMPARE(bypass.count(), 1);
        QCOMPARE(widget->property("bypass").toBool(), true);
        // Bypass shows in equalizer() as bands that are not enabled, although band 0 was never
        // switched off itself.
        QVERIFY(!widget->equalizer()->bands[0].enabled);
        QVERIFY(Brightest(*widget, Diagnostics(*widget).element("LabelPEQ", 0).rect) < lit);
        QVERIFY(face->child(0)->text(QAccessible::Value).endsWith(QStringLiteral(", bypassed")));
        widget->setBypass(false);
        // Ending the bypass does not switch band 4 back on; that takes its own call, after which
        // the marker must be exactly as bright as at the start.
        QVERIFY(widget->setBandEnabled(4, true));
        QCOMPARE(Brightest(*widget, marker), lit);
        QVERIFY(!widget->setBandEnabled(15, false));
    }

    void gesturesAndTheBandMenuAreUndoSteps()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QUndoStack& undo = *widget->undoStack();
        // Undo steps are counted from here, so any that were on the stack already do not matter.
        const int steps = undo.count();

        // A double-click on the empty graph adds band 7 there.
        DoubleClick(*widget, Diagnostics(*widget).graphPoint(8000, 8));
        QCOMPARE(widget->bandCount(), 7);
        QCOMPARE(widget->selectedBand(), 6);
        // The pointer lands on whole pixels, so the frequency is compared by ratio: a logarithm
        // within 0.02 allows about 7842 to 8162 Hz.
        QVERIFY(std::fabs(std::log(widget->band(6).frequency / 8000)) < 0.02);
        QCOMPARE(undo.count(), steps + 1);

        // A double-click on its marker resets its gain.
        DoubleClick(*widget, Diagnostics(*widget).element("LabelPEQ", 6).centre());
        QCOMPARE(widget->band(6).gain, 0.0);
        QCOMPARE(undo.count(), steps + 2);

        // A right press on band 4's marker opens the menu there.
        QSignalSpy asked(widget.get(), &VandrelAutomationWidget::ContextMenu);
        // Elements count from 0, so band 4 is element 3.
        const QPointF fourth = Diagnostics(*widget).element("LabelPEQ", 3).centre();
        QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, fourth.toPoint());
        QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, fourth.toPoint());
        widget->flushInput();
        QCOMPARE(asked.count(), 1);
        QMenu* menu = widget->bandMenu();
        QVERIFY(menu);
        // The menu may appear only after the event loop has run, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(menu->isVisible());
        QAction* on = Action(*menu, QStringLiteral("On"));
        QVERIFY(on && on->isChecked());
        QAction* shelf = Action(*menu, QStringLiteral("High shelf"));
        QVERIFY(shelf && !shelf->isChecked());

        shelf->trigger();
        QCOMPARE(widget->band(3).type, VandrelBand::HighShelf);
        QCOMPARE(undo.count(), steps + 3);
        Action(*menu, QStringLiteral("On"))->trigger();
        QVERIFY(!widget->bandEnabled(3));
        QCOMPARE(undo.count(), steps + 4);
        // The next band is kept for comparison: after the deletion it must have moved down to
        // index 3, with nothing else about it changed.
        const VandrelBand fifth = widget->band(4);
        Action(*menu, QStringLiteral("Delete band"))->trigger();
        QCOMPARE(widget->bandCount(), 6);
        QCOMPARE(widget->band(3), fifth);
        QCOMPARE(undo.count(), steps + 5);

        // The five undos run backwards through the deletion, the switch, the type, the gain reset
        // and the added band. The deleted band has to come back still switched off, because that
        // switch is an earlier step.
        undo.undo();
        QCOMPARE(widget->bandCount(), 7);
        QVERIFY(!widget->bandEnabled(3));
        undo.undo();
        QVERIFY(widget->bandEnabled(3));
        undo.undo();
        QCOMPARE(widget->band(3).type, VandrelBand::Peaking);
        undo.undo();
        QVERIFY(widget->band(6).gain > 0);
        undo.undo();
        QCOMPARE(widget->bandCount(), 6);
        // The menu is closed so that only the menu key can make it visible again below.
        menu->close();

        // The menu key asks for the focused band's menu.
        widget->setFocus();
        QTest::keyClick(widget.get(), Qt::Key_Tab);
        QTest::keyClick(widget.get(), Qt::Key_Menu);
        widget->flushInput();
        // The spy still holds the request from the right press, so the key's request is the
        // second.
        QCOMPARE(asked.count(), 2);
        QTRY_VERIFY(widget->bandMenu()->isVisible());
        widget->bandMenu()->close();
    }

    void theReadoutFollowsTheWheelOnABoxOfItsOwn()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setShowReadout(true);
        const QPointF marker = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        // An angle of 120 is one notch of an ordinary mouse wheel.
        QWheelEvent wheel(marker, widget->mapToGlobal(marker), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget.get(), &wheel);
        widget->flushInput();

        const QString q = QString::number(widget->band(2).q, 'f', 2);
        // Q has to have moved off 2.00, or the caption check below could pass with a wheel that
        // did nothing.
        QVERIFY(q != QStringLiteral("2.00"));
        const QJsonObject controls = QJsonDocument::fromJson(widget->diagnosticState()).object().value(QStringLiteral("controls")).toObject();
        const QJsonObject readout = controls.value(QStringLiteral("Readout")).toObject();
        const QJsonObject canvas = controls.value(QStringLiteral("Picture1")).toObject();
        QVERIFY(readout.value(QStringLiteral("Visible")).toBool());
        QVERIFY2(readout.value(QStringLiteral("Caption")).toString().contains(QStringLiteral("Q ") + q),
            qPrintable(readout.value(QStringLiteral("Caption")).toString()));

        // Inside the graph, and on a box of the canvas's colour: no grid or
        // curve pixel shows through between the letters.
        auto number = [](const QJsonObject& object, const char* name) { return object.value(QLatin1String(name)).toDouble(); };
        // Fifteen units of the state make one widget pixel, so a Left of 1500 is 100 here. The
        // read-out's position counts from the canvas, so the canvas's corner is added to it below.
        const QRectF graph(number(canvas, "Left") / 15, number(canvas, "Top") / 15, number(canvas, "Width") / 15, number(canvas, "Height") / 15);
        const Placement box { QRectF(graph.left() + number(readout, "Left") / 15, graph.top() + number(readout, "Top") / 15,
                                  number(readout, "Width") / 15, number(readout, "Height") / 15),
            true };
        QVERIFY(graph.contains(box.rect));
        const QImage image = widget->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The sample is taken one pixel inside the corner, so rounding at the edge cannot pick up
        // a pixel from outside the box.
        const QColor background = image.pixelColor(static_cast<int>(box.rect.left() * ratio) + 1, static_cast<int>(box.rect.top() * ratio) + 1);
        int coloured = 0;
        // Saturation is 0 for pure grey and at most 255. The threshold of 60 leaves room for a
        // slight tint: a pixel of 100, 90, 90 has about 25 and is not counted.
        for (int y = static_cast<int>(box.rect.top() * ratio); y < static_cast<int>(box.rect.bottom() * ratio); ++y) {
            for (int x = static_cast<int>(box.rect.left() * ratio); x < static_cast<int>(box.rect.right() * ratio); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The text is grey levels of the default white; the grid and
                // the curve would bring colour or mid grey lines.
                if (pixel.saturation() > 60)
                    ++coloured;
            }
        }
        QCOMPARE(coloured, 0);
        QCOMPARE(background, QColor(Qt::black));
    }
};

// The macro supplies main with a QApplication, which widgets need. The class with Q_OBJECT is
// defined in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(BandEditingTest)
#include "band_editing_test.moc"
