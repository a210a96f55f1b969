#pragma once

// What the widget's value types and setters check a value against: the
// ranges of the member lists and the model's codes, shared by the widget's
// source files.

#include "hosts/core/equalizer.h"
#include "hosts/qt/vandrel_widget.h"
#include "vandrel/Members.h"
#include "vandrel/Model.h"

#include <QString>

#include <cmath>
#include <limits>

namespace vandrel::qt::widget_values {

// The ranges of the property list, as <Name>Minimum and <Name>Maximum.
#define VANDREL_WIDGET_RANGE(Name, Dispid, Type, Persisted, Default, Label, Low, High, Choices) \
    inline constexpr double Name##Minimum = Low; \
    inline constexpr double Name##Maximum = High;
VANDREL_PROPERTIES(VANDREL_WIDGET_RANGE)
VANDREL_EDITING_PROPERTIES(VANDREL_WIDGET_RANGE)
#undef VANDREL_WIDGET_RANGE

inline QString Range(double minimum, double maximum)
{
    return QStringLiteral("%1 .. %2").arg(minimum).arg(maximum);
}

inline bool Within(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum;
}

// Positive, finite and held by a float.
inline bool PositiveSingle(double value)
{
    return std::isfinite(value) && value > 0 && value <= std::numeric_limits<float>::max();
}

inline bool ValidType(VandrelBand::Type type) { return vandrel::model::NamesOfBandType(type) != nullptr; }
inline bool ValidSlope(VandrelEdge::Slope slope) { return slope == VandrelEdge::Slope12dB || slope == VandrelEdge::Slope24dB; }

inline VandrelBand BandOf(const vandrel::container::BandValues& values)
{
    return VandrelBand { values.F, values.Q, values.dB, static_cast<VandrelBand::Type>(values.type) };
}

inline VandrelEdge EdgeOf(const vandrel::container::EdgeValues& values)
{
    return VandrelEdge { values.F, values.minimum, values.maximum, values.on, static_cast<VandrelEdge::Slope>(values.slope) };
}

}
