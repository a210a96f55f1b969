#pragma once

// The widget's side of the component boundary: it creates the control from
// the registry, holds its interfaces and the site, calls its properties by
// dispatch id, keeps its settings, holds Qt's mouse input for its queue and
// renders its frames. Everything Qt-facing stays in VandrelWidget.

#include "hosts/qt/control_site.h"
#include "hosts/qt/vandrel_widget.h"

#include "framework/com/runtime.h"

#include <QEvent>
#include <QImage>

#include <array>
#include <vector>

namespace vandrel::qt {

constexpr double TwipsPerPixel = 15;

// The properties in interface order; the host looks their dispatch ids up by
// name once, from the control's own table.
enum class Property : size_t {
    EQ_Number,
    dBF_BackColor,
    Number_BackColor,
    Net_BackColor,
    Curve_BackColor,
    BackColor1,
    BackColor2,
    EQ_Index,
    EQ_F,
    EQ_Q,
    EQ_dB,
    EQ_Type,
    HP_F,
    LP_F,
    LP_Enable,
    HP_Enable,
    dB_Max,
    dB_Min,
    LP_Max,
    HP_Max,
    LP_Min,
    HP_Min,
    HLP_Type,
    Draw_Enble,
    PropertyCount,
};

constexpr size_t PropertyCount = static_cast<size_t>(Property::PropertyCount);

// Posted to the widget to hand the held input to the control.
extern const QEvent::Type PumpEvent;

QString FromUtf16(std::u16string_view);

}

class VandrelWidget::Host final : public vandrel::qt::SiteListener {
    using Property = vandrel::qt::Property;

public:
    explicit Host(VandrelWidget& widget)
        : m_widget(widget)
    {
        m_dispids.fill(vandrel::com::DISPID_UNKNOWN);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { Close(); }

    bool Create(const QString& className);
    void Close();
    bool IsLoaded() const { return static_cast<bool>(m_connection.embedded); }
    const QString& Error() const { return m_error; }
    QSize DesignSize() const { return m_designSize; }

    bool Get(Property, vandrel::com::Variant& value);
    void Put(Property, const vandrel::com::VARIANT& value);
    short Integer(Property property)
    {
        vandrel::com::Variant value;
        return Get(property, value) ? value.iVal : 0;
    }
    float Single(Property property)
    {
        vandrel::com::Variant value;
        return Get(property, value) ? value.fltVal : 0.0f;
    }
    bool Boolean(Property property)
    {
        vandrel::com::Variant value;
        return Get(property, value) && value.boolVal != vandrel::com::VARIANT_FALSE;
    }
    uint Color(Property property)
    {
        vandrel::com::Variant value;
        if (!Get(property, value))
            return 0;
        return value.vt == vandrel::com::VT_I4 ? static_cast<uint>(value.lVal) : value.ulVal;
    }
    bool SaveSettings(const QString& path);
    bool LoadSettings(const QString& path);
    QByteArray DiagnosticState();

    void SetExtent(QSize logicalSize);
    const QImage& Frame(QSize logicalSize, qreal devicePixelRatio);
    quint64 RenderedFrames() const { return m_renderedFrames; }

    void Hold(vandrel::com::PointerAction, QPointF position, vandrel::com::SHORT button, vandrel::com::SHORT shift);
    void PumpHeldInput();
    void PumpEventArrived()
    {
        m_pumpScheduled = false;
        PumpHeldInput();
    }

    // SiteListener
    void FrameDue() override
    {
        m_frameDue = true;
        m_widget.update();
    }
    void PointerShapeChanged(int shape) override;
    void HandlerError(int number, const std::u16string& description) override
    {
        Fail(number, vandrel::qt::FromUtf16(description));
    }
    void CollectInput() override { PostHeldInput(); }
    void PEQOUT(vandrel::com::SHORT& index, float& f, float& q, float& dB, vandrel::com::SHORT& type) override
    {
        emit m_widget.PEQOUT(index, f, q, dB, type);
    }
    void HLPOUT(vandrel::com::SHORT& index, float& f) override { emit m_widget.HLPOUT(index, f); }
    void PropertyChanged(vandrel::com::DISPID property) override;

private:
    // Counts the calls into the control in progress: the control may call
    // back (events, DoEvents) and the widget must not pump from there.
    class CallScope {
    public:
        explicit CallScope(Host& host)
            : m_host(host)
        {
            ++m_host.m_callDepth;
        }
        ~CallScope() { --m_host.m_callDepth; }

    private:
        Host& m_host;
    };

    struct HeldInput {
        vandrel::com::PointerAction action;
        float x, y;
        vandrel::com::SHORT button, shift;
    };

    void Fail(int number, const QString& description)
    {
        m_error = description;
        emit m_widget.controlError(number, description);
    }
    void FailInvoke(const QString& what, vandrel::com::HRESULT status, vandrel::com::EXCEPINFO& exception);
    bool Ready(Property);
    vandrel::com::DISPID& Dispid(Property property) { return m_dispids[static_cast<size_t>(property)]; }
    void PostHeldInput();
    void SchedulePump();
    void Render(qreal devicePixelRatio);

    VandrelWidget& m_widget;
    QString m_error;
    QSize m_designSize { 692, 251 };

    vandrel::com::ControlConnection m_connection;
    vandrel::com::ComPtr<vandrel::qt::ControlSite> m_site;
    std::array<vandrel::com::DISPID, vandrel::qt::PropertyCount> m_dispids;

    static constexpr int MaxFramePixels = 32767;
    QImage m_frame;
    QSize m_framePixels;
    bool m_frameDue = true;
    quint64 m_renderedFrames = 0;

    std::vector<HeldInput> m_held;
    bool m_pumpScheduled = false;
    int m_callDepth = 0;
};
