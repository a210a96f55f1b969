#pragma once

// VandrelAutomationWidget: a Qt Widgets container for the Vandrel equalizer
// control that speaks the control's automation names. VandrelWidget
// (vandrel_widget.h) adds the Qt-style API over it; applications use that.
//
// The widget finds the control's class in the registry ($VANDREL_REGISTRY,
// else the per-user default), else in the manifest beside its own library
// (see vandrel_widget.h), loads the control's library, creates the control and
// embeds it: it sizes the control to itself, paints the frames the control
// draws, hands it the mouse and shows the pointer shape it asks for. The
// control's 24 properties are Qt properties of the widget, its two events
// are signals whose arguments are references into the control: a slot
// connected with Qt::DirectConnection may assign to them, and the control
// keeps what it assigns where the event passes its own storage.
//
// Failures never end the application: a property call or a mouse handler
// that fails inside the control emits controlError and leaves the control
// as the failing step left it; a control that cannot be created leaves an
// empty widget that says why (isLoaded, errorString).
//
// The signals are emitted from inside the control's work; a slot must not
// delete the widget (use deleteLater).

#include "vandrel/Members.h"

#include <QImage>
#include <QMenu>
#include <QString>
#include <QUndoStack>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace vandrel::qt {
class ModelReader;
}

#if defined(VANDREL_QT_LIBRARY)
#define VANDREL_QT_EXPORT Q_DECL_EXPORT
#else
#define VANDREL_QT_EXPORT Q_DECL_IMPORT
#endif

class VANDREL_QT_EXPORT VandrelAutomationWidget : public QWidget {
    Q_OBJECT
    // moc reads these as written: they follow VANDREL_PROPERTIES (name, order
    // and type), which a test checks.
    Q_PROPERTY(short EQ_Number READ EQ_Number WRITE setEQ_Number)
    Q_PROPERTY(uint dBF_BackColor READ dBF_BackColor WRITE setdBF_BackColor)
    Q_PROPERTY(uint Number_BackColor READ Number_BackColor WRITE setNumber_BackColor)
    Q_PROPERTY(uint Net_BackColor READ Net_BackColor WRITE setNet_BackColor)
    Q_PROPERTY(uint Curve_BackColor READ Curve_BackColor WRITE setCurve_BackColor)
    Q_PROPERTY(uint BackColor1 READ BackColor1 WRITE setBackColor1)
    Q_PROPERTY(uint BackColor2 READ BackColor2 WRITE setBackColor2)
    Q_PROPERTY(short EQ_Index READ EQ_Index WRITE setEQ_Index)
    Q_PROPERTY(float EQ_F READ EQ_F WRITE setEQ_F)
    Q_PROPERTY(float EQ_Q READ EQ_Q WRITE setEQ_Q)
    Q_PROPERTY(float EQ_dB READ EQ_dB WRITE setEQ_dB)
    Q_PROPERTY(short EQ_Type READ EQ_Type WRITE setEQ_Type)
    Q_PROPERTY(short HP_F READ HP_F WRITE setHP_F)
    Q_PROPERTY(short LP_F READ LP_F WRITE setLP_F)
    Q_PROPERTY(bool LP_Enable READ LP_Enable WRITE setLP_Enable)
    Q_PROPERTY(bool HP_Enable READ HP_Enable WRITE setHP_Enable)
    Q_PROPERTY(short dB_Max READ dB_Max WRITE setdB_Max)
    Q_PROPERTY(short dB_Min READ dB_Min WRITE setdB_Min)
    Q_PROPERTY(short LP_Max READ LP_Max WRITE setLP_Max)
    Q_PROPERTY(short HP_Max READ HP_Max WRITE setHP_Max)
    Q_PROPERTY(short LP_Min READ LP_Min WRITE setLP_Min)
    Q_PROPERTY(short HP_Min READ HP_Min WRITE setHP_Min)
    Q_PROPERTY(short HLP_Type READ HLP_Type WRITE setHLP_Type)
    Q_PROPERTY(bool Draw_Enble READ Draw_Enble WRITE setDraw_Enble)

public:
    // The ProgID of the control the default constructors create.
    static constexpr const char* DefaultClassName = "Vandrel.UserControl1";

    // Creates the control of class DefaultClassName.
    explicit VandrelAutomationWidget(QWidget* parent = nullptr);
    // `className`: a ProgID such as "Vandrel.UserControl1" or a braced class id.
    explicit VandrelAutomationWidget(const QString& className, QWidget* parent = nullptr);
    // Closes the control and unloads its library when nothing else uses it.
    ~VandrelAutomationWidget() override;

    // Whether the control was created; without it the widget shows why.
    bool isLoaded() const;
    // Why the control could not be created, or the last failure since.
    QString errorString() const;

    // The widget's type of each value type of the property list. Colours
    // are OLE colours, 0x00BBGGRR (or a system colour 0x800000nn).
    using Integer = short;
    using Single = float;  // a 32-bit float
    using Boolean = bool;  // true for the control's -1
    using Color = uint;    // an OLE colour

    // A getter and a setter for each property of the list, as float EQ_F()
    // and void setEQ_F(float). A failing get returns 0 (false) after
    // emitting controlError.
#define VANDREL_WIDGET_ACCESSORS(Name, Dispid, Type, ...) \
    Type Name() const; \
    void set##Name(Type value);
    VANDREL_PROPERTIES(VANDREL_WIDGET_ACCESSORS)
#undef VANDREL_WIDGET_ACCESSORS

    // The control's saved settings as a JSON file of name to number. False
    // when the file or the control fails; errorString says why. A load makes
    // a new control of the same size that reads the file and replaces the
    // working one only when it has: a failed load leaves the working control
    // as it was, and after a load what the file does not hold (the bands'
    // values) starts anew.
    bool saveSettings(const QString& path);
    // Loads the saved settings of `path`; see saveSettings().
    bool loadSettings(const QString& path);
    // A preset: the settings and every band, both cutoffs with their drag
    // limits and the selected band, in one versioned JSON file; a settings
    // file loads as well. A load checks the whole file first and, like
    // loadSettings, changes nothing when anything fails.
    bool savePreset(const QString& path);
    // Loads a preset or a settings file; see savePreset().
    bool loadPreset(const QString& path);

    // Everything the control holds, as JSON text, for tests and diagnostics.
    QByteArray diagnosticState() const;

    // Frames rendered so far: at most one per painted frame, none while the
    // control's drawing does not change.
    quint64 renderedFrames() const;
    // Device pixels those frames drew: a frame draws only what changed.
    quint64 renderedPixels() const;
    // The control drawn whole into a new image at a device pixel ratio (the
    // widget's by default): a picture of the graph at any resolution. Null
    // when there is no control or the image would be too large.
    QImage toImage(qreal devicePixelRatio = 0) const;

    // The widget holds mouse input from Qt and hands it to the control at the
    // next turn of the event loop, all at once, so that input arriving while
    // the control redraws reaches it inside that redraw. This hands it over
    // now. Property calls do it first on their own.
    void flushInput();

    // The control's design size, 692 x 251 pixels.
    QSize sizeHint() const override;

    // The editing properties of the control's second interface: a read-out
    // of what lies under the pointer, and band drags that keep the grab
    // offset. Both off by default.
    bool showReadout() const;
    // Shows or hides the read-out (ShowReadout); the widget then tracks the mouse.
    void setShowReadout(bool on);
    // Whether band drags keep the grab offset (KeepGrabOffset).
    bool keepGrabOffset() const;
    // Keeps the grab offset in band drags, or not.
    void setKeepGrabOffset(bool on);

    // Every edit bracket of the control (a drag, a wheel notch, a key press)
    // is one command; wheel notches and key presses on the same item within
    // 500 ms merge into one. Undo and redo put the values back through the
    // control's automation interface.
    QUndoStack* undoStack() const;

    // The menu of a band marker: its type, on or off, reset the gain to
    // 0 dB, delete the band; each choice is one undo step. Null until the
    // first request; rebuilt for each.
    QMenu* bandMenu() const;

    // Any property of the control by its automation name ("EQ_F",
    // "ShowReadout"): read without a value, written with one. Answers the
    // value read, or the value written; an invalid QVariant after emitting
    // controlError when the control has no such member or refuses it.
    Q_INVOKABLE QVariant dynamicCall(const QString& name, const QVariant& value = QVariant());

signals:
    // A band changed through input: its index (0-based), frequency, Q, gain
    // and type code. A slot connected with Qt::DirectConnection may assign
    // to the values; the control keeps what it assigns.
    void PEQOUT(short& Index, float& F, float& Q, float& dB, short& TP);
    // An edge's cutoff changed through input: 0 low-pass, 1 high-pass; see PEQOUT.
    void HLPOUT(short& Index, float& F);
    // Around every drag (Kind 0 band, 1 Q, 2 edge), wheel notch (3) and key
    // edit (4); Index is the band or the edge.
    void EditBegin(short& Index, short& Kind);
    // The end of the edit EditBegin opened.
    void EditEnd(short& Index, short& Kind);
    // The user asked for band Index's menu (right press on its marker, the
    // menu key or Shift+F10) at X, Y in twips of the control; the widget
    // then shows bandMenu() there.
    void ContextMenu(short& Index, float& X, float& Y);
    // An undo or redo put values back.
    void editApplied();
    // The keyboard focus moved to another marker (Tab, Shift+Tab).
    void focusedMarkerChanged();
    // The control notified a change of property `name` (its automation name).
    void PropertyChanged(const QString& name);
    // A call into the control failed or a value was refused: the control's
    // run-time error number (380 for a value out of range) or the failing
    // status, and a description that names the step, the member and, for a
    // value out of range, the range.
    void controlError(int number, const QString& description);

protected:
    // After every call that may have changed the control: a property put, an
    // undo or redo, a load, input handed over.
    virtual void controlChanged() { }
    // Band `index` whole and then the selection `selected` again; edge
    // `index` (0 low-pass, 1 high-pass) whole. Values as the automation
    // interface takes them; false after emitting controlError.
    bool putBand(short index, float F, float Q, float dB, short type, short selected);
    bool putEdge(int index, short F, short minimum, short maximum, bool enabled, short slope);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The Qt-style API and the accessible interface read the equalizer
    // through the host.
    friend class VandrelWidget;
    friend class vandrel::qt::ModelReader;
    class Host;
    void ShowBandMenu(short band, float x, float y);
    // Selects the band and runs a command of its menu (vandrel/Model.h's
    // BandCommandCode) through the BandCommand property.
    void RunBandCommand(short band, int code);
    std::unique_ptr<Host> m_host;
    QMenu* m_bandMenu = nullptr;
};
