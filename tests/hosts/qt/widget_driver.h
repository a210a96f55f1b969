#pragma once

// Driving a VandrelWidget in tests: where the control's elements stand (from
// its diagnostic state), Qt mouse input with buttons held, and registering
// the built control library in the registry ctest names.

#include "hosts/qt/vandrel_widget.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <dlfcn.h>
#include <memory>

namespace vandrel::qt::testing {

// Runs DllRegisterServer of the built library, which writes $VANDREL_REGISTRY.
inline bool RegisterBuiltControl()
{
    if (qEnvironmentVariableIsEmpty("VANDREL_REGISTRY"))
        return false;
    void* library = ::dlopen(VANDREL_OCX, RTLD_NOW | RTLD_LOCAL);
    auto registerServer = library ? reinterpret_cast<int32_t (*)()>(::dlsym(library, "DllRegisterServer")) : nullptr;
    return registerServer && registerServer() == 0;
}

// Where an element of the control stands, in widget pixels.
struct Placement {
    QRectF rect;
    bool visible = false;
    QPointF centre() const { return rect.center(); }
};

// The control's state as its diagnostic JSON tells it.
class Diagnostics {
public:
    explicit Diagnostics(const VandrelWidget& widget)
        : m_state(QJsonDocument::fromJson(widget.diagnosticState()).object())
    {
    }

    double number(const char* name) const { return m_state.value(QLatin1String(name)).toDouble(); }

    Placement element(const char* array, int index) const
    {
        const QJsonObject controls = m_state.value(QStringLiteral("controls")).toObject();
        const QJsonObject canvas = controls.value(QStringLiteral("Picture1")).toObject();
        for (const QJsonValue& value : controls.value(QLatin1String(array)).toArray()) {
            QJsonObject e = value.toObject();
            if (e.value(QStringLiteral("Index")).toInt() != index)
                continue;
            double left = canvas.value(QStringLiteral("Left")).toDouble() + e.value(QStringLiteral("Left")).toDouble();
            double top = canvas.value(QStringLiteral("Top")).toDouble() + e.value(QStringLiteral("Top")).toDouble();
            return { QRectF(left / 15, top / 15, e.value(QStringLiteral("Width")).toDouble() / 15,
                         e.value(QStringLiteral("Height")).toDouble() / 15),
                e.value(QStringLiteral("Visible")).toBool() };
        }
        return {};
    }

    // The widget point of a frequency and gain on the graph.
    QPointF graphPoint(double hz, double dB) const
    {
        const QJsonObject canvas = m_state.value(QStringLiteral("controls")).toObject().value(QStringLiteral("Picture1")).toObject();
        double x = number("Left_Margin") + number("X_Scale") * std::log(hz / 20);
        double y = (number("Grid_TopdB") - dB) * number("Y_Scale");
        return QPointF((canvas.value(QStringLiteral("Left")).toDouble() + x) / 15, (canvas.value(QStringLiteral("Top")).toDouble() + y) / 15);
    }

private:
    QJsonObject m_state;
};

// A palette that shows the system colours the control uses as the classic
// table of its renderer does, so a frame can be compared with a rendering
// that has no container.
inline QPalette ClassicPalette()
{
    QPalette palette;
    const QColor face(212, 208, 200);
    for (auto role : { QPalette::Window, QPalette::Button, QPalette::Midlight })
        palette.setColor(role, face);
    for (auto role : { QPalette::Text, QPalette::WindowText, QPalette::Shadow, QPalette::ToolTipText })
        palette.setColor(role, Qt::black);
    for (auto role : { QPalette::Base, QPalette::HighlightedText, QPalette::Light })
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    return palette;
}

// A shown widget of the control's design size with six band markers showing
// (a new control shows none until its band count is set), band 2 selected
// at 1 kHz, 0 dB, Q 2 so that its marker and Q marks stand in the open.
// Null when the widget cannot be shown.
inline std::unique_ptr<VandrelWidget> ShownWidget()
{
    auto widget = std::make_unique<VandrelWidget>();
    widget->resize(692, 251);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    widget->setEQ_Number(6);
    widget->setEQ_Index(2);
    widget->setEQ_F(1000);
    widget->setEQ_dB(0);
    widget->setEQ_Q(2);
    return widget;
}

inline void Press(VandrelWidget& widget, QPointF at)
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

// Qt 6's QTest::mouseMove sends no buttons; a drag needs them held.
inline void MoveHolding(VandrelWidget& widget, QPointF to, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

inline void Release(VandrelWidget& widget, QPointF at)
{
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

}
