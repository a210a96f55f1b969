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

// The bracket events get copies: what a host assigns there changes nothing.
inline void RaiseEditBegin(UserControl1& uc, Integer index, EditKind kind)
{
    Integer reportedKind = static_cast<Integer>(kind);
    if (uc.Events)
        uc.Events->EditBegin(index, reportedKind);
}

inline void RaiseEditEnd(UserControl1& uc, Integer index, EditKind kind)
{
    Integer reportedKind = static_cast<Integer>(kind);
    if (uc.Events)
        uc.Events->EditEnd(index, reportedKind);
}

}
