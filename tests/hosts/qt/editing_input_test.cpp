// The widget's editing input: wheel, keys and focus reach the control, its
// edit brackets become undo commands, and bursts of notches merge.

#include "framework/com/embedding.h"
#include "framework/message_queue.h"
#include "tests/hosts/qt/widget_driver.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

#include <memory>

using namespace vandrel::qt::testing;

// Events are sent straight to a shown widget and then flushed, because the widget holds its input;
// a test that wants it held sends the events itself and leaves out the flush.
class EditingInputTest : public QObject {
    Q_OBJECT

    static void turnWheel(VandrelWidget& widget, QPointF at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The vertical angle delta is in eighths of a degree, so 120 is 15 degrees, one notch of a
        // common mouse wheel. The pixel delta stays empty, as with such a wheel.
        QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&widget, &wheel);
        widget.flushInput();
    }

    static void press(VandrelWidget& widget, Qt::Key key)
    {
        QTest::keyClick(&widget, key);
        widget.flushInput();
    }

private slots:
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    void wheelStepsQAndNotchesMergeIntoOneUndoStep()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);
        QSignalSpy begins(widget.get(), &VandrelWidget::EditBegin);
        QSignalSpy ends(widget.get(), &VandrelWidget::EditEnd);
        QPointF band = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        turnWheel(*widget, band, 120);
        turnWheel(*widget, band, 120);
        // Each notch has its own begin and end, so merging happens when the commands are put on
        // the undo stack, not by leaving out a bracket.
        QCOMPARE(begins.count(), 2);
        QCOMPARE(ends.count(), 2);
        float stepped = widget->EQ_Q();
        QVERIFY(stepped > 2.5f);
        QCOMPARE(widget->undoStack()->count(), 1);  // merged: same band, within 500 ms

        // One undo passes over both notches back to a Q of 2, and one redo returns to the value
        // after the second notch, not the first.
        widget->undoStack()->undo();
        QCOMPARE(widget->EQ_Q(), 2.0f);
        widget->undoStack()->redo();
        QCOMPARE(widget->EQ_Q(), stepped);
    }

    // Wheel, key and focus input is held under the cap the pointer's is:
    // past it the input is reported lost instead of held without end.
    void heldInputOfEveryKindSharesOneCap_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("wheel") << 0;
        QTest::newRow("key") << 1;
        QTest::newRow("focus") << 2;
    }

    void heldInputOfEveryKindSharesOneCap()
    {
        QFETCH(int, kind);
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        QPointF corner(2, 2);
        // Nothing is flushed here, so what is sent piles up. Each call delivers exactly one event:
        // a key press without its release, since a full click would count twice against the cap.
        auto send = [&] {
            if (kind == 0) {
                QWheelEvent wheel(corner, widget->mapToGlobal(corner), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(widget.get(), &wheel);
            } else if (kind == 1) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
                QCoreApplication::sendEvent(widget.get(), &key);
            } else {
                QFocusEvent focus(QEvent::FocusIn);
                QCoreApplication::sendEvent(widget.get(), &focus);
            }
        };
        // Filling the queue exactly to its cap is still no error; the one event beyond it is, and
        // it is reported once.
        for (size_t i = 0; i < vandrel::framework::MessageQueue::MaxPending; ++i)
            send();
        QCOMPARE(errors.count(), 0);
        send();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), static_cast<int>(vandrel::com::EMBED_E_INPUTQUEUEFULL));
    }

    void theUndoStackKeepsTheLastThousandSteps()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // QUndoStack accepts a limit only while it is empty, so the widget has to set it before
        // the first edit.
        QCOMPARE(widget->undoStack()->undoLimit(), 1000);
    }

    void keysEditTheFocusedBandAndEachDragIsOneStep()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        press(*widget, Qt::Key_Tab);
        QVERIFY2(widget->hasFocus(), "Tab stays inside the control");
        press(*widget, Qt::Key_Up);
        QCOMPARE(widget->EQ_dB(), 0.5f);
        // A key missing from this chain gives an empty object and finally false, so a changed
        // layout fails the check below instead of crashing.
        QJsonObject ring = QJsonDocument::fromJson(widget->diagnosticState()).object()["controls"].toObject()["FocusRing"].toObject();
        QVERIFY(ring["Visible"].toBool());

        // Taken after the Up key, so the marker is looked up where the gain of 0.5 dB has put it.
        Diagnostics before(*widget);
        QPointF marker = before.element("LabelPEQ", 2).centre();
        Press(*widget, marker);
        MoveHolding(*widget, before.graphPoint(3000, 6));
        Release(*widget, before.graphPoint(3000, 6));
        widget->flushInput();
        QVERIFY(widget->EQ_F() > 2000);
        // The key and the drag are separate steps. Undoing one takes back the drag's frequency and
        // gain together, to 1000 Hz, and leaves the 0.5 dB from the key.
        int steps = widget->undoStack()->count();
        QVERIFY(steps >= 2);
        widget->undoStack()->undo();
        QCOMPARE(widget->EQ_F(), 1000.0f);
        QCOMPARE(widget->EQ_dB(), 0.5f);
    }

    void accessibleChildrenAreTheVisibleMarkers()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // H is a child only because its edge is enabled here. It follows the six bands, so its
        // index is 6, while band 3 has index 2.
        widget->setHP_Enable(true);
        widget->setEQ_dB(6);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget.get());
        QVERIFY(face);
        QCOMPARE(face->childCount(), 7);  // six bands and "H"
        QAccessibleInterface* band = face->child(2);
        QVERIFY(band);
        QCOMPARE(band->text(QAccessible::Name), QStringLiteral("Band 3"));
        QCOMPARE(band->text(QAccessible::Value), QStringLiteral("1.00 kHz, +6.0 dB, Q 2.00, peak"));
        QCOMPARE(face->indexOfChild(band), 2);
        QCOMPARE(band->parent(), face);
        QCOMPARE(face->child(6)->text(QAccessible::Name), QStringLiteral("High-pass"));
        QCOMPARE(face->child(6)->text(QAccessible::Value), QStringLiteral("100 Hz"));

        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        press(*widget, Qt::Key_Tab);
        // This compares pointers, so focusChild must return the same interface object that
        // child(2) gave, not a new one for the same marker.
        QCOMPARE(face->focusChild(), band);
        QVERIFY(band->state().focused);
    }

    void editingPropertiesAreOffUntilSet()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QVERIFY(!widget->showReadout());
        QVERIFY(!widget->keepGrabOffset());
        widget->setShowReadout(true);
        QVERIFY(widget->showReadout());
        // Qt sends mouse moves without a pressed button only to widgets with tracking on, so a
        // readout that follows the hovering pointer depends on it.
        QVERIFY(widget->hasMouseTracking());
    }
};

QTEST_MAIN(EditingInputTest)
#include "editing_input_test.moc"
