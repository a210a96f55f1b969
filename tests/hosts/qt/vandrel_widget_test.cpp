// The Qt container with the real control library: properties through
// Invoke, drags with Qt's mouse events, events with references into the
// control, settings files, painting and the device pixel ratio.
//
// Run on the offscreen platform; ctest runs the suite once at device pixel
// ratio 1 and once at 2 (QT_SCALE_FACTOR), so every drag is also checked
// with logical coordinates that differ from device pixels.

#include "control/initialization.h"
#include "tests/hosts/qt/widget_driver.h"
#include "view/grid.h"

#include "framework/com/embedding.h"
#include "framework/message_queue.h"
#include "framework/render.h"
#include "state/user_control.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

namespace {

using namespace vandrel::qt::testing;

// A copy of what PEQOUT passed, with the cursor at that moment. The event's arguments are
// references that may change once the handler returns, so the values have to be copied while it
// runs. The cursor tells whether the drag was still going when the event was raised.
struct PeqEvent {
    short index;
    float f, q, dB;
    short type;
    Qt::CursorShape cursor;
};

}

// A dark palette with near-black surfaces and white text. Highlight is a mid blue, so an element
// drawn in it has to earn its contrast against a dark canvas.
QPalette DarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Dark, QColor(35, 35, 35));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText, QPalette::Light })
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return palette;
}

// Surfaces are plain black and text plain white. Dark joins the black roles while Shadow, Light
// and Midlight turn white, so the usual order from light to dark shades does not hold here.
QPalette HighContrastPalette()
{
    QPalette palette;
    for (auto role : { QPalette::Window, QPalette::Button, QPalette::Base, QPalette::Dark, QPalette::HighlightedText })
        palette.setColor(role, Qt::black);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Shadow, QPalette::Light, QPalette::Midlight })
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(26, 235, 255));
    return palette;
}

// The widget's frame under a palette, in device pixels.
QImage Frame(VandrelWidget& widget, const QPalette& palette)
{
    // The palette must be in place before grab() paints. The fixed format without alpha lets two
    // frames be compared with each other, as the contrast test does at its end.
    widget.setPalette(palette);
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. The channels are made
// linear first, because the weights apply to light and not to stored values.
double Luminance(const QColor& c)
{
    // Undoes the sRGB curve for one channel from 0 to 255. Values up to 10 fall on its straight
    // part, as 10 / 255 is 0.039; the grid's 150 gives 0.588 and comes out near 0.305.
    auto linear = [](int channel) {
        double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// The order of the arguments does not matter, as the lighter colour is put on top. Equal colours
// give 1, white against black gives 1.05 / 0.05 = 21, and the 0.05 keeps black from dividing by
// zero.
double ContrastRatio(const QColor& a, const QColor& b)
{
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast against the background within a rectangle of widget
// pixels, leaving out the grid's grey, which crosses some of the elements.
double HighestContrast(const QImage& frame, QRectF rect, qreal ratio, const QColor& background)
{
    const QColor grid(150, 150, 150);
    // From widget pixels to device pixels, rounded outward so that a partly covered pixel counts,
    // then cut to the frame so that pixelColor stays within the image.
    QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect().intersected(frame.rect());
    double most = 0;
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            QColor c = frame.pixelColor(x, y);
            if (c != grid)
                most = std::max(most, ContrastRatio(c, background));
        }
    }
    // Stays 0 if the rectangle lies outside the frame or holds nothing but grid grey, and so fails
    // a check for 4.5 instead of passing unnoticed.
    return most;
}

// Tests of properties and files use a plain VandrelWidget, while those that draw or use the mouse
// take one from ShownWidget(). Mouse tests look up places through Diagnostics, queue input with
// Press, MoveHolding and Release, and call flushInput() before they look at the result. Without
// that call the control may not have seen the input yet.
class VandrelWidgetTest : public QObject {
    Q_OBJECT

private slots:
    // Constructing a VandrelWidget looks its class up among the registered ones, so the built
    // library has to be registered before the first test creates a widget.
    void initTestCase() { QVERIFY2(RegisterBuiltControl(), "cannot register the built control library"); }

    // A widget without a control must still be usable as a widget: it reports why it is empty,
    // answers reads with zero, paints, and refuses to save.
    void unknownClassLeavesAnEmptyWidget()
    {
        VandrelWidget widget(QStringLiteral("Nobody.Nothing"));
        QVERIFY(!widget.isLoaded());
        QVERIFY2(widget.errorString().contains(QStringLiteral("not registered")), qPrintable(widget.errorString()));
        QSignalSpy errors(&widget, &VandrelWidget::controlError);
        QCOMPARE(widget.EQ_Number(), short(0));
        widget.setEQ_F(100);
        // One error for the read and one for the write: neither passes silently when there is no
        // control behind the widget.
        QCOMPARE(errors.count(), 2);
        QVERIFY(!widget.grab().isNull());
        QVERIFY(!widget.saveSettings(QStringLiteral("unused.json")));
    }

    void everyQtPropertyReachesTheControl()
    {
        VandrelWidget widget;
        QVERIFY2(widget.isLoaded(), qPrintable(widget.errorString()));
        QSignalSpy errors(&widget, &VandrelWidget::controlError);
        // The indexes from propertyOffset() on are the properties the automation class declares
        // itself. Starting there leaves out those inherited from QWidget.
        const QMetaObject* meta = &VandrelAutomationWidget::staticMetaObject;
        // A property added to or taken from the automation widget changes this number, which has
        // to follow it.
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 24);
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            QMetaProperty property = meta->property(i);
            // Each property is written back with the value just read, which the control should
            // accept. The errors are checked after the read and after the write, so the failure
            // names the property that caused it.
            QVariant value = property.read(&widget);
            QVERIFY2(value.isValid() && errors.isEmpty(), property.name());
            QVERIFY2(property.write(&widget, value) && errors.isEmpty(), property.name());
        }
    }

    // Each row writes value through the property name and expects readBack, which differs where
    // the control clamps or maps. The last column says whether the control announces the change
    // with PropertyChanged; the band's own values, for instance, are stored without it.
    void propertiesGoThroughTheControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");
        QTest::addColumn<bool>("notifies");
        auto row = [](const char* tag, const char* name, QVariant value, QVariant readBack, bool notifies) {
            QTest::newRow(tag) << QString::fromLatin1(name) << value << readBack << notifies;
        };
        row("band count", "EQ_Number", short(3), short(3), true);
        row("band count clamped at 15", "EQ_Number", short(20), short(15), true);
        row("selected band", "EQ_Index", short(4), short(4), false);
        // The clamp is at the count 6 and not at 5, although the six bands in use have the indexes
        // 0 to 5.
        row("selected band clamped at the count", "EQ_Index", short(9), short(6), false);
        row("frequency bits unchanged", "EQ_F", 1234.5f, 1234.5f, false);
        row("Q", "EQ_Q", 0.7f, 0.7f, false);
        row("gain", "EQ_dB", -3.5f, -3.5f, false);
        row("type", "EQ_Type", short(1), short(1), false);
        row("low-pass cutoff", "LP_F", short(5000), short(5000), false);
        row("high-pass cutoff", "HP_F", short(200), short(200), false);
        row("low-pass on", "LP_Enable", true, true, true);
        row("high-pass on", "HP_Enable", true, true, true);
        row("drag maximum clamped at 18", "dB_Max", short(30), short(18), true);
        // dB_Max is held at 18 from above, as the row before shows, but -50 passes unchanged,
        // below even the -24 at which dB_Min is clamped. Readers cannot take dB_Max to lie above
        // dB_Min.
        row("drag maximum below the minimum", "dB_Max", short(-50), short(-50), true);
        row("drag minimum clamped at -24", "dB_Min", short(-40), short(-24), true);
        row("low-pass drag limit", "LP_Max", short(15000), short(15000), false);
        row("high-pass drag limit", "HP_Min", short(30), short(30), false);
        // Reading back gives 2, the value that stands for 24 dB, not the 7 that was written.
        row("slope 7 selects 24 dB", "HLP_Type", short(7), short(2), false);
        row("slope 1 selects 12 dB", "HLP_Type", short(1), short(1), false);
        row("no redraw", "Draw_Enble", false, false, false);
        row("curve colour", "Curve_BackColor", 0x00FF8800u, 0x00FF8800u, true);
        row("grid colour", "Net_BackColor", 0x00123456u, 0x00123456u, true);
        row("marker colour", "Number_BackColor", 0x0000FFFFu, 0x0000FFFFu, true);
        row("axis label colour", "dBF_BackColor", 0x00808080u, 0x00808080u, true);
        // A system colour reads back as the code that was written, not as the colour the palette
        // gives it.
        row("canvas system colour", "BackColor1", 0x80000005u, 0x80000005u, true);
        row("control colour", "BackColor2", 0x00000096u, 0x00000096u, true);
    }

    void propertiesGoThroughTheControl()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);
        QFETCH(bool, notifies);
        VandrelWidget widget;
        QVERIFY2(widget.isLoaded(), qPrintable(widget.errorString()));
        QSignalSpy errors(&widget, &VandrelWidget::controlError);
        // Connected after the control is loaded, so the count covers the one write below and not
        // what creating the control may have announced.
        QSignalSpy changes(&widget, &VandrelWidget::PropertyChanged);
        QVERIFY(widget.setProperty(name.toLatin1(), value));
        QCOMPARE(widget.property(name.toLatin1()), readBack);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(changes.count(), notifies ? 1 : 0);
        if (notifies)
            QCOMPARE(changes.first().first().toString(), name);
    }

    // A negative count is refused with an error, unlike a count that is too large, which the
    // control clamps to 15 without one. The six bands of a fresh control must still be there
    // afterwards.
    void aFailingPutReachesTheApplication()
    {
        VandrelWidget widget;
        QSignalSpy errors(&widget, &VandrelWidget::controlError);
        widget.setEQ_Number(-1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 380);
        QVERIFY(!errors.first().at(1).toString().isEmpty());
        QCOMPARE(widget.EQ_Number(), short(6));
    }

    void bandMarkerDrag()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QVERIFY(Diagnostics(*widget).element("LabelPEQ", 2).visible);
        QPointF marker = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        QPointF target = Diagnostics(*widget).graphPoint(2000, 6);
        QList<PeqEvent> events;
        // The handler runs inside the control's event, on the control's own references, and needs
        // a direct connection for it. It copies the values at once and notes the cursor.
        connect(
            widget.get(), &VandrelWidget::PEQOUT, widget.get(), [&](short& index, float& f, float& q, float& dB, short& type) {
                events.append({ index, f, q, dB, type, widget->cursor().shape() });
            },
            Qt::DirectConnection);

        Press(*widget, marker);
        // The press is handed over alone, so the state in the middle of a drag can be checked: the
        // cursor has changed and the grabbed marker's label is hidden until the release.
        widget->flushInput();
        QCOMPARE(widget->cursor().shape(), Qt::SizeAllCursor);
        QVERIFY(!Diagnostics(*widget).element("LabelPEQ", 2).visible);
        MoveHolding(*widget, target);
        Release(*widget, target);
        widget->flushInput();

        // The first event still carries the starting 1000 Hz and the second the dragged values.
        // The release raises no third one.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].index, short(2));
        QCOMPARE(events[0].f, 1000.0f);
        QCOMPARE(events[1].index, short(2));
        QVERIFY2(std::abs(events[1].f - 2000) <= 2, qPrintable(QString::number(events[1].f)));
        // A pixel is about 0.22 dB on the classic scale, so a pointer placed to the nearest pixel
        // is off by at most half of that, 0.11 dB.
        QVERIFY2(std::abs(events[1].dB - 6) <= 0.11f, qPrintable(QString::number(events[1].dB)));
        QCOMPARE(widget->EQ_Index(), short(2));
        // Exact comparison: the property must hold the very value the event told the application,
        // whatever rounding the drag involved.
        QCOMPARE(widget->EQ_F(), events[1].f);
        QCOMPARE(widget->EQ_dB(), events[1].dB);
        QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
        Placement placed = Diagnostics(*widget).element("LabelPEQ", 2);
        QVERIFY(placed.visible);
        QVERIFY2(std::abs(placed.centre().x() - target.x()) < 1, "the release puts the marker at the new frequency");
    }

    // A handler assigns through the event's references: F lands in the band
    // table and the redraw uses it; the gain of a move is a copy and is lost.
    // On the +-6 dB scale a drag follows the pointer in the finer scale and
    // stops at the grid's edge, inside the looser dB_Max of 12.
    void bandMarkerDragOnAZoomedScale()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // Value 1 selects the +-6 dB scale. It must be set before the marker and the target are
        // looked up, because both are placed by the scale.
        widget->dynamicCall("GainScale", 1);
        QCOMPARE(Diagnostics(*widget).number("Grid_TopdB"), 6.0);
        QPointF marker = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        QPointF target = Diagnostics(*widget).graphPoint(1000, 3.4);
        Press(*widget, marker);
        MoveHolding(*widget, target);
        widget->flushInput();
        // A pixel is 0.05 dB here (0.025 at ratio 2), against 0.22 on the classic scale.
        QVERIFY2(std::abs(widget->EQ_dB() - 3.4f) <= 0.06f, qPrintable(QString::number(widget->EQ_dB())));
        // y = 0 is the top of the widget, above the grid's 6 dB line, so the drag asks for more
        // than the scale can show.
        QPointF above(target.x(), 0);
        MoveHolding(*widget, above);
        Release(*widget, above);
        widget->flushInput();
        // Exactly the scale's limit and not the drag maximum of 12: whichever of the two is
        // tighter stops the drag.
        QCOMPARE(widget->EQ_dB(), 6.0f);
        Placement placed = Diagnostics(*widget).element("LabelPEQ", 2);
        QVERIFY(placed.visible);
        QVERIFY2(placed.rect.top() >= Diagnostics(*widget).graphPoint(1000, 6).y() - 0.01, "the marker stays on the graph");
    }

    // Shows which of PEQOUT's references reach the control's data during a move. The frequency is
    // the band's own and an assignment stays, whereas the gain is a copy, so what the handler
    // writes there is dropped and the dragged value remains.
    void aSlotAssigningDuringAMoveChangesTheBand()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        int raised = 0;
        connect(
            widget.get(), &VandrelWidget::PEQOUT, widget.get(), [&](short&, float& f, float&, float& dB, short&) {
                // The second event belongs to the move. Assigning in the first one would change
                // the band before the drag has reached its target, and the test would no longer
                // tell the two cases apart.
                if (++raised == 2) {
                    f = 1234;
                    dB = 5;
                }
            },
            Qt::DirectConnection);
        QPointF target = Diagnostics(*widget).graphPoint(3000, -4);
        Press(*widget, Diagnostics(*widget).element("LabelPEQ", 2).centre());
        MoveHolding(*widget, target);
        Release(*widget, target);
        widget->flushInput();
        QCOMPARE(raised, 2);
        QCOMPARE(widget->EQ_F(), 1234.0f);
        // The gain is the pointer's -4 dB and not the handler's 5, within half a pixel.
        QVERIFY2(std::abs(widget->EQ_dB() + 4) <= 0.11f, qPrintable(QString::number(widget->EQ_dB())));
        // The marker must stand at 1234 Hz, although the pointer let go at 3000 Hz, because the
        // redraw used the assigned frequency. Just x is compared, so the gain given to graphPoint
        // is of no account.
        QPointF placed = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        QVERIFY(std::abs(placed.x() - Diagnostics(*widget).graphPoint(1234, 0).x()) < 1);
    }

    // Right Q mark of a band with Q 2 (marks 360 twips from the centre)
    // dragged 100 twips outward: distance 460, Q = 1.44 / 0.92 rounded down.
    // Held together, the release reaches the control inside the move's
    // redraw, so the move's event (raised after its redraw) already sees the
    // drag ended; handed over one by one, it sees the drag still going.
    void qHandleDrag_data()
    {
        QTest::addColumn<bool>("oneByOne");
        QTest::addColumn<int>("cursorAtEvent");
        QTest::newRow("held together") << false << int(Qt::ArrowCursor);
        QTest::newRow("one by one") << true << int(Qt::SizeHorCursor);
    }

    void qHandleDrag()
    {
        QFETCH(bool, oneByOne);
        QFETCH(int, cursorAtEvent);
        auto widget = ShownWidget();
        QVERIFY(widget);
        QList<PeqEvent> events;
        connect(
            widget.get(), &VandrelWidget::PEQOUT, widget.get(), [&](short& index, float& f, float& q, float& dB, short& type) {
                events.append({ index, f, q, dB, type, widget->cursor().shape() });
            },
            Qt::DirectConnection);
        Placement handle = Diagnostics(*widget).element("Image2", 1);
        QVERIFY(handle.visible);
        // Starts on a whole logical pixel, so rounding the handle's centre does not enter into the
        // distance dragged.
        QPointF from = handle.centre().toPoint();
        // 100 twips at 15 twips to a pixel, or about 6.7 pixels. The distance matters, as the
        // expected Q of 1.5 follows from it.
        QPointF to = from + QPointF(100.0 / 15, 0);

        Press(*widget, from);
        // Without the flushes in this branch the press, the move and the release reach the control
        // together at the last flushInput(), which is the other row's case.
        if (oneByOne) {
            widget->flushInput();
            QCOMPARE(widget->cursor().shape(), Qt::SizeHorCursor);
        }
        MoveHolding(*widget, to);
        if (oneByOne)
            widget->flushInput();
        Release(*widget, to);
        widget->flushInput();

        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].index, short(2));
        // 1.44 / 0.92 is about 1.565, so the expected 1.5 also shows that the Q is cut down and
        // not rounded to the nearest tenth.
        QCOMPARE(events[0].q, 1.5f);
        QCOMPARE(int(events[0].cursor), cursorAtEvent);
        QCOMPARE(widget->EQ_Q(), 1.5f);
        QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
        QRectF mark = Diagnostics(*widget).element("Shape2", 1).rect;
        QPointF centre = Diagnostics(*widget).element("LabelPEQ", 2).centre();
        // The mark stays at 460 twips, where the pointer let go. Placing it anew from the rounded
        // Q would put it at 720 / 1.5 = 480 twips. The factor 15 turns widget pixels into twips.
        QVERIFY(std::abs((mark.left() - centre.x()) * 15 - 460) < 0.5);
    }

    void edgeMarkerDrag()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // The marker of the high-pass edge, index 1 in LabelHLP, has to be visible to be grabbed,
        // which the visibility check below makes certain.
        widget->setHP_Enable(true);
        Placement marker = Diagnostics(*widget).element("LabelHLP", 1);
        QVERIFY(marker.visible);
        QList<std::pair<short, float>> edges;
        connect(
            widget.get(), &VandrelWidget::HLPOUT, widget.get(), [&](short& index, float& f) { edges.append({ index, f }); },
            Qt::DirectConnection);
        // The -10 dB only gives the pointer a height. The edge follows it sideways, as the cursor
        // shows, and the checks look at the frequency alone.
        QPointF target = Diagnostics(*widget).graphPoint(300, -10);

        Press(*widget, marker.centre());
        widget->flushInput();
        QCOMPARE(widget->cursor().shape(), Qt::SizeHorCursor);
        MoveHolding(*widget, target);
        Release(*widget, target);
        widget->flushInput();

        QCOMPARE(edges.size(), 2);
        QCOMPARE(edges[0], std::make_pair(short(1), 100.0f));
        QVERIFY2(std::abs(widget->HP_F() - 300) <= 2, qPrintable(QString::number(widget->HP_F())));
        // HP_F is a short, so it holds whole hertz. The event's float must equal that number, not
        // an unrounded frequency that the property would then contradict.
        QCOMPARE(edges[1], std::make_pair(short(1), float(widget->HP_F())));
        QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
        Placement placed = Diagnostics(*widget).element("LabelHLP", 1);
        QVERIFY(placed.visible);
        QVERIFY(std::abs(placed.centre().x() - target.x()) < 1);
    }

    // Q 0 stored without a redraw: the first move's redraw places the Q
    // marks 720 / Q from the marker and fails inside the mouse handler.
    void anErrorInsideAMouseHandlerReachesTheApplication()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // With redraws off, the Q of 0 is stored without the division that would fail. The error
        // then has to come from the drag, inside the mouse handler, and not from this setter.
        widget->setDraw_Enble(false);
        widget->setEQ_Q(0);
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        QPointF target = Diagnostics(*widget).graphPoint(2000, 0);
        Press(*widget, Diagnostics(*widget).element("LabelPEQ", 2).centre());
        MoveHolding(*widget, target);
        Release(*widget, target);
        widget->flushInput();
        // The number is left open because a later part of the same drag may fail again; the first
        // error is the one that is checked.
        QVERIFY(errors.count() >= 1);
        QCOMPARE(errors.first().at(0).toInt(), 11);
        // The control still answers after the failure, and the selection is where it was.
        QCOMPARE(widget->EQ_Index(), short(2));
    }

    void rendersOnlyWhenTheControlChanged()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QImage before = widget->grab().toImage();
        // Read after the first grab, so the count already includes the frame that grab may have
        // needed. The second grab must show the same picture without another one.
        quint64 frames = widget->renderedFrames();
        QCOMPARE(widget->grab().toImage(), before);
        QCOMPARE(widget->renderedFrames(), frames);

        widget->setDraw_Enble(false);
        widget->setEQ_F(5000);  // stored, not drawn
        QCOMPARE(widget->grab().toImage(), before);
        QCOMPARE(widget->renderedFrames(), frames);

        QVERIFY(widget->setProperty("Curve_BackColor", 0x0000FF00u));
        QImage after = widget->grab().toImage();
        // The colour is drawn even with Draw_Enble off, and exactly one frame is drawn for it.
        QCOMPARE(widget->renderedFrames(), frames + 1);
        QVERIFY(after != before);
    }

    // An empty size and a width of 40000 pixels, 600000 twips, must end in an error reported to
    // the application. Back at an ordinary size the same widget has to paint again with its values
    // unchanged.
    void sizesNoFrameCanHoldFailWithoutHarm()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        for (QSize size : { QSize(0, 0), QSize(40000, 10) }) {
            widget->resize(size);
            widget->grab();
            // Lets the resize and paint events of this size run before the next one replaces it,
            // so neither size is skipped.
            QCoreApplication::processEvents();
        }
        QVERIFY(!errors.isEmpty());
        widget->resize(692, 251);
        QVERIFY(!widget->grab().isNull());
        QCOMPARE(widget->EQ_F(), 1000.0f);
    }

    // Each frame draws only what changed into the widget's image, yet after
    // any sequence of drags, wheel turns, keys, edits and resizes the widget
    // shows the control's whole frame of the same state, bit for bit.
    void repaintsOnlyWhatChangedYetShowsTheWholeFrame()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // Fixed seeds make a failing step repeatable. The two runs use different ones, so each
        // device pixel ratio goes through its own sequence.
        std::mt19937 random(qEnvironmentVariable("VANDREL_TEST_RATIO") == QStringLiteral("2") ? 5 : 3);
        auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
        auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
        // Uses the widget's current size, which the resize step changes, and stays clear of its
        // edges.
        auto graphPoint = [&] { return QPointF(uniform(30, widget->width() - 10), uniform(5, widget->height() - 30)); };
        const Qt::Key keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab, Qt::Key_PageUp, Qt::Key_Home };
        for (int step = 0; step < 120; ++step) {
            QString what;
            // Six values for five actions: 0 and 1 both drag, so a third of the steps are drags on
            // average.
            switch (pick(6)) {
            case 0:
            case 1: {
                what = QStringLiteral("drag");
                const Placement marker = Diagnostics(*widget).element("LabelPEQ", pick(6));
                // A marker that is not shown cannot be grabbed. The step then sends no input, but
                // the frame is still compared below.
                if (!marker.visible)
                    break;
                Press(*widget, marker.centre());
                QPointF to;
                // One to four moves, each flushed by itself, so the control handles them as
                // separate steps and not as one held batch.
                for (int move = 1 + pick(4); move > 0; --move) {
                    to = graphPoint();
                    MoveHolding(*widget, to);
                    widget->flushInput();
                }
                Release(*widget, to);
                break;
            }
            case 2: {
                what = QStringLiteral("wheel");
                const QPointF at = graphPoint();
                QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, pick(2) ? 120 : -120), Qt::NoButton,
                    pick(2) ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(widget.get(), &wheel);
                break;
            }
            case 3:
                what = QStringLiteral("key");
                QTest::keyClick(widget.get(), keys[pick(std::size(keys))], pick(2) ? Qt::ShiftModifier : Qt::NoModifier);
                break;
            case 4:
                what = QStringLiteral("edit");
                // The band is selected first, because EQ_Q in the next line writes the selected
                // band.
                widget->setEQ_Index(static_cast<short>(pick(6)));
                widget->setEQ_Q(static_cast<float>(uniform(0.3, 10)));
                widget->setLP_Enable(pick(2) != 0);
                break;
            case 5:
                what = QStringLiteral("resize");
                widget->resize(static_cast<int>(uniform(420, 800)), static_cast<int>(uniform(180, 320)));
                break;
            }
            // Hands over held input and then lets pending paint events run, so that the comparison
            // sees the finished result of this step.
            widget->flushInput();
            QCoreApplication::processEvents();
            // The left side is what the widget has pieced together over the steps, the right side
            // one whole frame of the present state. Both are in the same pixel format, so ==
            // compares the pixels. A region missed by an earlier repaint shows up here as a
            // difference.
            const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage whole = widget->toImage();
            QVERIFY2(!whole.isNull(), qPrintable(widget->errorString()));
            QVERIFY2(shown == whole, qPrintable(QStringLiteral("step %1 (%2)").arg(step).arg(what)));
        }

        // A move of a narrow band draws the rows it changed, not the frame.
        widget->resize(692, 251);
        // Selection first, then the Q and gain of that band. The higher Q makes the peak narrow,
        // so that moving it should touch few rows.
        widget->setEQ_Index(2);
        widget->setEQ_Q(4);
        widget->setEQ_dB(6);
        QCoreApplication::processEvents();
        widget->grab();
        const Placement marker = Diagnostics(*widget).element("LabelPEQ", 2);
        Press(*widget, marker.centre());
        // This first move starts the drag and is painted before the counting begins. What the
        // start of a drag changes, such as the hidden label, is then not charged to the move that
        // is measured.
        MoveHolding(*widget, marker.centre() + QPointF(3, 0));
        widget->flushInput();
        widget->repaint();
        const quint64 before = widget->renderedPixels();
        MoveHolding(*widget, marker.centre() + QPointF(6, 0));
        widget->flushInput();
        widget->repaint();
        const qreal ratio = widget->devicePixelRatioF();
        // In device pixels, like renderedPixels(): 692 x 251 = 173692 at ratio 1 and four times
        // that at ratio 2. The measured move must stay below half of it.
        const double frame = 692 * ratio * 251 * ratio;
        QVERIFY(widget->renderedPixels() > before);
        QVERIFY2(static_cast<double>(widget->renderedPixels() - before) < 0.5 * frame,
            qPrintable(QStringLiteral("%1 of %2 pixels").arg(widget->renderedPixels() - before).arg(frame)));
        Release(*widget, marker.centre() + QPointF(6, 0));
    }

    // The frame is the control's own rendering at the widget's device pixel
    // ratio, pixel for pixel: not a scaled copy of a smaller one.
    void paintsAtTheDevicePixelRatio()
    {
        VandrelWidget widget;
        // The reference control below is rendered on its own and gets no palette from the widget,
        // so the widget has to use the one whose colours match it.
        widget.setPalette(ClassicPalette());
        widget.resize(692, 251);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        qreal ratio = widget.devicePixelRatioF();
        // Makes sure that the ratio the run was meant for has taken effect. Otherwise the run for
        // ratio 2 could pass while testing ratio 1.
        QCOMPARE(ratio, qEnvironmentVariable("VANDREL_TEST_RATIO", QStringLiteral("1")).toDouble());
        QImage frame = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(frame.size(), QSize(qRound(692 * ratio), qRound(251 * ratio)));

        vandrel::UserControl1 reference;
        Initialize(reference);
        // Sizes are in twips, 15 to a logical pixel, so 692 x 251 becomes 10380 x 3765. Initialize
        // comes first, and Resize lays the control out for the new size before it is rendered.
        reference.UserControl.SetSize(692 * 15, 251 * 15);
        Resize(reference);
        vandrel::framework::RenderedImage expected = vandrel::framework::RenderImage(reference.UserControl, ratio);
        QCOMPARE(QSize(expected.Width(), expected.Height()), frame.size());
        for (int y = 0; y < frame.height(); ++y) {
            // Rows are compared one at a time, four bytes a pixel, because the two images may pad
            // their rows differently and the padding carries no picture.
            const uchar* expectedRow = expected.Data() + static_cast<ptrdiff_t>(y) * expected.Stride();
            if (std::memcmp(frame.constScanLine(y), expectedRow, static_cast<size_t>(frame.width()) * 4) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs from the control's rendering").arg(y)));
        }
    }

    // With the default colours every marker, the Q marks, the curve and the
    // axis labels reach 4.5:1 against what they lie on under a light, a dark
    // and a high-contrast palette, and the frame follows a palette change.
    void defaultColoursKeepContrastUnderEveryPalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << ClassicPalette();
        QTest::newRow("dark") << DarkPalette();
        QTest::newRow("high contrast") << HighContrastPalette();
    }

    void defaultColoursKeepContrastUnderEveryPalette()
    {
        QFETCH(QPalette, palette);
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setLP_Enable(true);
        widget->setHP_Enable(true);
        // The light frame is taken first and kept; the last check returns to this palette and
        // expects the same pixels, so nothing of the palette in between may remain.
        const QImage light = Frame(*widget, ClassicPalette());
        const QImage frame = Frame(*widget, palette);
        const qreal ratio = widget->devicePixelRatioF();
        // Positions are read after the palette under test is set, so they belong to the frame that
        // is examined.
        const Diagnostics state(*widget);

        // The canvas's colour where nothing is drawn on it: just inside its
        // top-left corner, left of the 20 Hz line.
        const QPointF topOf20Hz = state.graphPoint(20, state.number("Grid_TopdB"));
        // The canvas's top-left corner in widget pixels: back from the 20 Hz line by the left
        // margin, which is in twips and so divided by 15.
        const QPointF corner(topOf20Hz.x() - state.number("Left_Margin") / 15, topOf20Hz.y());
        // Two logical pixels inside the corner, to miss the canvas's border, then scaled to the
        // frame's device pixels.
        const QColor canvas = frame.pixelColor(QPoint(qRound((corner.x() + 2) * ratio), qRound((corner.y() + 2) * ratio)));
        const QColor surface = frame.pixelColor(QPoint(1, 1));
        struct Element {
            const char* array;
            int index;
            bool onCanvas;  // else on the control's own background, as the axis labels
        };
        const Element elements[] = { { "LabelPEQ", 0, true }, { "LabelPEQ", 2, true }, { "LabelPEQ", 5, true }, { "LabelHLP", 0, true },
            { "LabelHLP", 1, true }, { "Shape2", 0, true }, { "Shape2", 1, true }, { "LabeldB", 1, false }, { "LabelF", 4, false } };
        for (const Element& e : elements) {
            Placement placement = state.element(e.array, e.index);
            QVERIFY2(placement.visible, e.array);
            // The axis labels lie on the control and not on the canvas, so the canvas's offset is
            // taken out of their rectangles again. Without this the search would look beside the
            // labels.
            if (!e.onCanvas)
                placement.rect.translate(-corner);
            double contrast = HighestContrast(frame, placement.rect, ratio, e.onCanvas ? canvas : surface);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1(%2): %3").arg(QLatin1String(e.array)).arg(e.index).arg(contrast)));
        }
        // The flat curve at 0 dB, at 4 kHz where no marker stands.
        QPointF curve = state.graphPoint(4000, 0);
        // A box of 2 x 6 pixels around the expected point. The curve is thin and its edges may be
        // blended, so the best pixel in the box counts.
        double contrast = HighestContrast(frame, QRectF(curve.x() - 1, curve.y() - 3, 2, 6), ratio, canvas);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("curve: %1").arg(contrast)));

        // Back to the light palette: the first frame again, pixel for pixel.
        QCOMPARE(Frame(*widget, ClassicPalette()), light);
    }

    void settingsRoundTrip()
    {
        QTemporaryDir directory;
        QString path = directory.filePath(QStringLiteral("settings.json"));
        {
            VandrelWidget widget;
            widget.setEQ_Number(9);
            widget.setNet_BackColor(0x123456);
            widget.setdBF_BackColor(0x00FF00);
            widget.setHLP_Type(2);
            widget.setLP_Enable(true);
            widget.setdB_Max(10);
            QVERIFY2(widget.saveSettings(path), qPrintable(widget.errorString()));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        // The property was set to 2 but the file holds 3, and the load below gives 2 again. The
        // file's number for the slope is not the property's, so the two must not be exchanged
        // without conversion.
        QCOMPARE(saved.value(QStringLiteral("HLP_Type")).toInt(), 3);
        QCOMPARE(saved.value(QStringLiteral("EQ_Number")).toInt(), 9);

        VandrelWidget widget;
        QSignalSpy changes(&widget, &VandrelWidget::PropertyChanged);
        QVERIFY2(widget.loadSettings(path), qPrintable(widget.errorString()));
        // Number_BackColor was not set above, yet the load announces it: listeners have to read
        // such properties again after a load, not just the ones they know to have changed.
        QVERIFY(changes.contains(QVariantList { QStringLiteral("Number_BackColor") }));
        QCOMPARE(widget.EQ_Number(), short(9));
        QCOMPARE(widget.Net_BackColor(), 0x123456u);
        QCOMPARE(widget.dBF_BackColor(), 0x00FF00u);
        QCOMPARE(widget.HLP_Type(), short(2));
        QVERIFY(widget.LP_Enable());
        QCOMPARE(widget.dB_Max(), short(10));
    }

    void aFailedLoadKeepsTheWorkingControl()
    {
        QTemporaryDir directory;
        QString bad = directory.filePath(QStringLiteral("bad.json"));
        QString good = directory.filePath(QStringLiteral("good.json"));
        // In the first text EQ_Number is valid and dB_Max is far beyond 16 bits. A load that wrote
        // entries as it met them would leave the count at 3 behind. The second text is the same
        // with a value that fits.
        for (auto [path, text] : { std::pair { bad, QByteArray("{\"EQ_Number\": 3, \"dB_Max\": 99999}") },
                 std::pair { good, QByteArray("{\"EQ_Number\": 3, \"dB_Max\": 12}") } }) {
            // Destroyed at the end of each pass, which closes the file and writes out its text
            // before a load reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setEQ_Number(9);
        widget->setdB_Max(10);
        // Taken after 9 and 10 were set, so an equal state afterwards means that the edited
        // control was kept and not replaced by a fresh one.
        QByteArray before = widget->diagnosticState();
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        QVERIFY(!widget->loadSettings(bad));
        QCOMPARE(errors.count(), 1);
        QVERIFY2(widget->errorString().contains(QStringLiteral("dB_Max")), qPrintable(widget->errorString()));
        QCOMPARE(widget->diagnosticState(), before);
        QCOMPARE(widget->EQ_Number(), short(9));
        QCOMPARE(widget->EQ_F(), 1000.0f);

        // A load that works replaces the control, at the same size.
        QVERIFY2(widget->loadSettings(good), qPrintable(widget->errorString()));
        QCOMPARE(widget->EQ_Number(), short(3));
        QCOMPARE(widget->dB_Max(), short(12));
        QVERIFY(!widget->grab().isNull());
        // Compares the control's width, in the saved state, before and after the load. A
        // replacement that kept its default size would show here.
        QCOMPARE(QJsonDocument::fromJson(widget->diagnosticState()).object().value(QStringLiteral("controls")).toObject().value(QStringLiteral("UserControl")).toObject().value(QStringLiteral("Width")),
            QJsonDocument::fromJson(before).object().value(QStringLiteral("controls")).toObject().value(QStringLiteral("UserControl")).toObject().value(QStringLiteral("Width")));
    }

    void inputHeldBeyondWhatTheControlTakesIsReported()
    {
        auto widget = ShownWidget();
        QVERIFY(widget);
        QSignalSpy errors(widget.get(), &VandrelWidget::controlError);
        // Presses and releases away from every marker, all before the event
        // loop comes round: one more than the control's queue takes.
        QPointF corner(2, 2);
        // sendEvent delivers at once without running the event loop, so the widget goes on holding
        // the input. held gives the buttons down after the event: left for a press, none for a
        // release.
        auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
            QMouseEvent event(type, corner, widget->mapToGlobal(corner), Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(widget.get(), &event);
        };
        // Each pass sends two events, so MaxPending / 2 passes fill the queue without exceeding
        // it, and no error is expected yet.
        for (size_t i = 0; i < vandrel::framework::MessageQueue::MaxPending / 2; ++i) {
            send(QEvent::MouseButtonPress, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
        QCOMPARE(errors.count(), 0);
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        // The refused press is reported when it is sent, not later when the held input is handed
        // over.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), static_cast<int>(vandrel::com::EMBED_E_INPUTQUEUEFULL));
        // What was held reaches the control, and input goes on.
        widget->flushInput();
        // The held events themselves go through without another error; the write that follows
        // shows that the control still takes new values.
        QCOMPARE(errors.count(), 1);
        widget->setEQ_F(2000);
        QCOMPARE(widget->EQ_F(), 2000.0f);
    }

    // The second column is the number expected from controlError. 0 means that the load fails with
    // a text in errorString() but without that signal; the last row has valid JSON whose number
    // does not fit a short, and that does raise it.
    void badSettingsFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("controlError");
        QTest::newRow("not JSON") << QByteArray("{\"EQ_Number\": ") << 0;
        QTest::newRow("not an object") << QByteArray("[5]") << 0;
        QTest::newRow("text for a number") << QByteArray("{\"EQ_Number\": \"five\"}") << 0;
        QTest::newRow("beyond 16 bits") << QByteArray("{\"EQ_Number\": 100000}") << 6;
    }

    void badSettingsFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, controlError);
        QTemporaryDir directory;
        QString path = directory.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the load, so that the text is in the file and not in a buffer; the load
        // must fail for its content.
        file.close();
        VandrelWidget widget;
        QSignalSpy errors(&widget, &VandrelWidget::controlError);
        QVERIFY(!widget.loadSettings(path));
        QVERIFY(!widget.errorString().isEmpty());
        // Either exactly one signal or none. A load that failed with several errors for one bad
        // file would be caught here.
        QCOMPARE(errors.count(), controlError ? 1 : 0);
        if (controlError)
            QCOMPARE(errors.first().at(0).toInt(), controlError);
        // A file that does not exist is refused in the same way, after the widget has already been
        // through one failed load.
        QVERIFY(!widget.loadSettings(directory.filePath(QStringLiteral("missing.json"))));
    }
};

QTEST_MAIN(VandrelWidgetTest)
#include "vandrel_widget_test.moc"
