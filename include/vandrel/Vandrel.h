#pragma once

// The public contract of the Vandrel control library: identifiers, the dual
// automation interface `_UserControl1` and the dispatch identifiers of its
// properties and events. A client needs this header, the component-model
// headers it includes and the runtime library; it reaches the control
// through the exports of Vandrel.ocx or the registry.

#include "framework/com/embedding.h"
#include "framework/com/interfaces.h"

namespace Vandrel {

using namespace framework::com;

// Fixed once; never change them.
inline constexpr GUID LIBID_Vandrel = MakeGuid("{874B5677-64FF-4667-B749-571988F17A87}");
inline constexpr GUID CLSID_UserControl1 = MakeGuid("{01F93216-D2B6-4565-93CA-0CCB575133D7}");
inline constexpr IID IID__UserControl1 = MakeGuid("{346D15E1-D59F-4DB3-8DF5-50B9C033A511}");
inline constexpr IID DIID___UserControl1 = MakeGuid("{B666D0C5-6851-4E56-B0DA-04583F6C1D9C}");

inline constexpr char ProgId[] = "Vandrel.UserControl1";

namespace Dispid {
inline constexpr DISPID EQ_Number = 0x68030018;
inline constexpr DISPID dBF_BackColor = 0x68030017;
inline constexpr DISPID Number_BackColor = 0x68030016;
inline constexpr DISPID Net_BackColor = 0x68030015;
inline constexpr DISPID Curve_BackColor = 0x68030014;
inline constexpr DISPID BackColor1 = 0x68030013;
inline constexpr DISPID BackColor2 = 0x68030012;
inline constexpr DISPID EQ_Index = 0x68030011;
inline constexpr DISPID EQ_F = 0x68030010;
inline constexpr DISPID EQ_Q = 0x6803000F;
inline constexpr DISPID EQ_dB = 0x6803000E;
inline constexpr DISPID EQ_Type = 0x6803000D;
inline constexpr DISPID HP_F = 0x6803000C;
inline constexpr DISPID LP_F = 0x6803000B;
inline constexpr DISPID LP_Enable = 0x6803000A;
inline constexpr DISPID HP_Enable = 0x68030009;
inline constexpr DISPID dB_Max = 0x68030008;
inline constexpr DISPID dB_Min = 0x68030007;
inline constexpr DISPID LP_Max = 0x68030006;
inline constexpr DISPID HP_Max = 0x68030005;
inline constexpr DISPID LP_Min = 0x68030004;
inline constexpr DISPID HP_Min = 0x68030003;
inline constexpr DISPID HLP_Type = 0x68030001;
inline constexpr DISPID Draw_Enble = 0x68030000;

// Events of __UserControl1; every argument is passed by reference.
inline constexpr DISPID PEQOUT = 1;  // Index I2, F R4, Q R4, dB R4, TP I2
inline constexpr DISPID HLPOUT = 2;  // Index I2, F R4
}

// The dual interface: IDispatch, then a get (value through the final
// out-parameter) and a put accessor for each property, in this order.
struct _UserControl1 : IDispatch {
    static constexpr IID InterfaceId = IID__UserControl1;
    using Base = IDispatch;

    virtual HRESULT get_EQ_Number(SHORT* value) = 0;
    virtual HRESULT put_EQ_Number(SHORT value) = 0;
    virtual HRESULT get_dBF_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_dBF_BackColor(OLE_COLOR value) = 0;
    virtual HRESULT get_Number_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_Number_BackColor(OLE_COLOR value) = 0;
    virtual HRESULT get_Net_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_Net_BackColor(OLE_COLOR value) = 0;
    virtual HRESULT get_Curve_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_Curve_BackColor(OLE_COLOR value) = 0;
    virtual HRESULT get_BackColor1(OLE_COLOR* value) = 0;
    virtual HRESULT put_BackColor1(OLE_COLOR value) = 0;
    virtual HRESULT get_BackColor2(OLE_COLOR* value) = 0;
    virtual HRESULT put_BackColor2(OLE_COLOR value) = 0;
    virtual HRESULT get_EQ_Index(SHORT* value) = 0;
    virtual HRESULT put_EQ_Index(SHORT value) = 0;
    virtual HRESULT get_EQ_F(float* value) = 0;
    virtual HRESULT put_EQ_F(float value) = 0;
    virtual HRESULT get_EQ_Q(float* value) = 0;
    virtual HRESULT put_EQ_Q(float value) = 0;
    virtual HRESULT get_EQ_dB(float* value) = 0;
    virtual HRESULT put_EQ_dB(float value) = 0;
    virtual HRESULT get_EQ_Type(SHORT* value) = 0;
    virtual HRESULT put_EQ_Type(SHORT value) = 0;
    virtual HRESULT get_HP_F(SHORT* value) = 0;
    virtual HRESULT put_HP_F(SHORT value) = 0;
    virtual HRESULT get_LP_F(SHORT* value) = 0;
    virtual HRESULT put_LP_F(SHORT value) = 0;
    virtual HRESULT get_LP_Enable(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_LP_Enable(VARIANT_BOOL value) = 0;
    virtual HRESULT get_HP_Enable(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_HP_Enable(VARIANT_BOOL value) = 0;
    virtual HRESULT get_dB_Max(SHORT* value) = 0;
    virtual HRESULT put_dB_Max(SHORT value) = 0;
    virtual HRESULT get_dB_Min(SHORT* value) = 0;
    virtual HRESULT put_dB_Min(SHORT value) = 0;
    virtual HRESULT get_LP_Max(SHORT* value) = 0;
    virtual HRESULT put_LP_Max(SHORT value) = 0;
    virtual HRESULT get_HP_Max(SHORT* value) = 0;
    virtual HRESULT put_HP_Max(SHORT value) = 0;
    virtual HRESULT get_LP_Min(SHORT* value) = 0;
    virtual HRESULT put_LP_Min(SHORT value) = 0;
    virtual HRESULT get_HP_Min(SHORT* value) = 0;
    virtual HRESULT put_HP_Min(SHORT value) = 0;
    virtual HRESULT get_HLP_Type(SHORT* value) = 0;
    virtual HRESULT put_HLP_Type(SHORT value) = 0;
    virtual HRESULT get_Draw_Enble(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_Draw_Enble(VARIANT_BOOL value) = 0;

protected:
    ~_UserControl1() = default;
};

}

// The library's exports, with C linkage.
extern "C" {
framework::com::HRESULT DllCanUnloadNow();
framework::com::HRESULT DllGetClassObject(const framework::com::GUID& clsid, const framework::com::IID& iid, void** object);
framework::com::HRESULT DllRegisterServer();
framework::com::HRESULT DllUnregisterServer();
}
