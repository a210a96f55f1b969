#pragma once

// The control's 24 properties: a typed get and put for each, and the one
// table (name, dispatch id, type, get, put) that automation, persistence and
// the containers read. A put may raise framework::RuntimeError; what it
// stored before the failing step stays.

#include "control/user_control.h"
#include "framework/property_registry.h"

#include <cstdint>
#include <string_view>

namespace vandrel {

using framework::PropertyValue;

// A negative `EQ_Number` is refused with the invalid-property-value error
// before anything is stored; values above 15 store 15.
Integer Get_EQ_Number(const UserControl1&);
void Put_EQ_Number(UserControl1&, Integer value);

OleColor Get_dBF_BackColor(const UserControl1&);
void Put_dBF_BackColor(UserControl1&, OleColor value);

OleColor Get_Number_BackColor(const UserControl1&);
void Put_Number_BackColor(UserControl1&, OleColor value);

OleColor Get_Net_BackColor(const UserControl1&);
void Put_Net_BackColor(UserControl1&, OleColor value);

OleColor Get_Curve_BackColor(const UserControl1&);
void Put_Curve_BackColor(UserControl1&, OleColor value);

OleColor Get_BackColor1(const UserControl1&);
void Put_BackColor1(UserControl1&, OleColor value);

OleColor Get_BackColor2(const UserControl1&);
void Put_BackColor2(UserControl1&, OleColor value);

Integer Get_EQ_Index(const UserControl1&);
void Put_EQ_Index(UserControl1&, Integer value);

// The band properties act on the selected band `Sel_Band`.
Single Get_EQ_F(const UserControl1&);
void Put_EQ_F(UserControl1&, Single value);

Single Get_EQ_Q(const UserControl1&);
void Put_EQ_Q(UserControl1&, Single value);

Single Get_EQ_dB(const UserControl1&);
void Put_EQ_dB(UserControl1&, Single value);

Integer Get_EQ_Type(const UserControl1&);
void Put_EQ_Type(UserControl1&, Integer value);

// The cutoffs and their drag limits are kept as floats and read back rounded
// half to even; a value outside the 16-bit range is the overflow error.
Integer Get_HP_F(const UserControl1&);
void Put_HP_F(UserControl1&, Integer value);

Integer Get_LP_F(const UserControl1&);
void Put_LP_F(UserControl1&, Integer value);

Flag Get_LP_Enable(const UserControl1&);
void Put_LP_Enable(UserControl1&, Flag value);

Flag Get_HP_Enable(const UserControl1&);
void Put_HP_Enable(UserControl1&, Flag value);

Integer Get_dB_Max(const UserControl1&);
void Put_dB_Max(UserControl1&, Integer value);

Integer Get_dB_Min(const UserControl1&);
void Put_dB_Min(UserControl1&, Integer value);

Integer Get_LP_Max(const UserControl1&);
void Put_LP_Max(UserControl1&, Integer value);

Integer Get_HP_Max(const UserControl1&);
void Put_HP_Max(UserControl1&, Integer value);

Integer Get_LP_Min(const UserControl1&);
void Put_LP_Min(UserControl1&, Integer value);

Integer Get_HP_Min(const UserControl1&);
void Put_HP_Min(UserControl1&, Integer value);

// 1 selects slope code 0 on both edges, any other value code 3; reads back
// 1 for code 0 and 2 for any other code of the low-pass edge.
Integer Get_HLP_Type(const UserControl1&);
void Put_HLP_Type(UserControl1&, Integer value);

Flag Get_Draw_Enble(const UserControl1&);
void Put_Draw_Enble(UserControl1&, Flag value);

using PropertyEntry = framework::PropertyEntry<UserControl1>;

// The 24 properties in interface order, with their dispatch ids. A put given
// a value of another type than its entry's raises the invalid-property-value
// error: the caller coerces.
framework::PropertyTable<UserControl1> UserControl1Properties();

// The entry of that name, compared ignoring ASCII case, or null.
const PropertyEntry* FindProperty(std::string_view name);
// The entry with that dispatch id, or null.
const PropertyEntry* FindPropertyByDispid(int32_t dispid);

// The value as the type asked for; another type raises the
// invalid-property-value error.
Integer IntegerValue(const PropertyValue&);
Single SingleValue(const PropertyValue&);
Flag BooleanValue(const PropertyValue&);
OleColor ColorValue(const PropertyValue&);

}
