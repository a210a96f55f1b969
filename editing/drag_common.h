#pragma once

// What the three drags share: the pointer shapes that are their only state,
// and the raising of the change events.

#include "state/user_control.h"

namespace vandrel {

// Shapes of Picture1's MousePointer.
constexpr Integer DefaultPointer = 0;
constexpr Integer SizeAllPointer = 5;       // a band drag is in progress
constexpr Integer SizeEastWestPointer = 9;  // an edge or Q drag is in progress

inline void RaisePEQOUT(UserControl1& uc, Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP)
{
    if (uc.Events)
        uc.Events->PEQOUT(Index, F, Q, dB, TP);
}

inline void RaiseHLPOUT(UserControl1& uc, Integer& Index, Single& F)
{
    if (uc.Events)
        uc.Events->HLPOUT(Index, F);
}

}
