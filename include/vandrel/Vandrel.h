#pragma once

// The public contract of the Vandrel control library: identifiers, the dual
// automation interface `_UserControl1` and the dispatch identifiers of its
// properties and events. A client needs this header, the component-model
// headers it includes and the runtime library; it reaches the control
// through the exports of Vandrel.ocx or the registry.

#include "framework/com/embedding.h"
#include "framework/com/interfaces.h"
#include "vandrel/Members.h"
#include "vandrel/Model.h"

namespace vandrel {

// Fixed once; never change them.
inline constexpr com::GUID LIBID_Vandrel = com::MakeGuid("{874B5677-64FF-4667-B749-571988F17A87}");
inline constexpr com::GUID CLSID_UserControl1 = com::MakeGuid("{01F93216-D2B6-4565-93CA-0CCB575133D7}");
inline constexpr com::IID IID__UserControl1 = com::MakeGuid("{346D15E1-D59F-4DB3-8DF5-50B9C033A511}");
inline constexpr com::IID DIID___UserControl1 = com::MakeGuid("{B666D0C5-6851-4E56-B0DA-04583F6C1D9C}");

// The editing members and their events, with a type library of their own.
inline constexpr com::GUID LIBID_VandrelEditing = com::MakeGuid("{6C3E2A41-8F0B-4D5C-9B7A-2E1F0D4C6B58}");
inline constexpr com::IID IID__UserControl1Editing = com::MakeGuid("{6C3E2A42-8F0B-4D5C-9B7A-2E1F0D4C6B58}");
inline constexpr com::IID DIID___UserControl1Editing = com::MakeGuid("{6C3E2A43-8F0B-4D5C-9B7A-2E1F0D4C6B58}");

inline constexpr char ProgId[] = "Vandrel.UserControl1";

// The C++ type of each value type of the lists.
namespace ValueTypes {
using Integer = com::SHORT;
using Single = float;
using Boolean = com::VARIANT_BOOL;
using Color = com::OLE_COLOR;
}

namespace Dispid {
#define VANDREL_DISPID(Name, Id, ...) inline constexpr com::DISPID Name = Id;
VANDREL_PROPERTIES(VANDREL_DISPID)
VANDREL_EVENTS(VANDREL_DISPID)
VANDREL_EDITING_PROPERTIES(VANDREL_DISPID)
VANDREL_EDITING_EVENTS(VANDREL_DISPID)
#undef VANDREL_DISPID
}

// The dual interface: com::IDispatch, then a get (value through the final
// out-parameter) and a put accessor for each property, in list order.
struct _UserControl1 : com::IDispatch {
    static constexpr com::IID InterfaceId = IID__UserControl1;
    using Base = com::IDispatch;

#define VANDREL_ACCESSORS(Name, Id, Type, ...) \
    virtual com::HRESULT get_##Name(ValueTypes::Type* value) = 0; \
    virtual com::HRESULT put_##Name(ValueTypes::Type value) = 0;
    VANDREL_PROPERTIES(VANDREL_ACCESSORS)
#undef VANDREL_ACCESSORS

protected:
    ~_UserControl1() = default;
};

// The second dual interface: the editing properties, the same way.
struct _UserControl1Editing : com::IDispatch {
    static constexpr com::IID InterfaceId = IID__UserControl1Editing;
    using Base = com::IDispatch;

#define VANDREL_ACCESSORS(Name, Id, Type, ...) \
    virtual com::HRESULT get_##Name(ValueTypes::Type* value) = 0; \
    virtual com::HRESULT put_##Name(ValueTypes::Type value) = 0;
    VANDREL_EDITING_PROPERTIES(VANDREL_ACCESSORS)
#undef VANDREL_ACCESSORS

protected:
    ~_UserControl1Editing() = default;
};

// The equalizer the control holds, all of it at once: every band of the
// working set, both edges (0 low-pass, 1 high-pass) and the selection. For
// containers that follow each change (a drag reports every move): reading
// it selects nothing, redraws nothing and allocates nothing.
inline constexpr com::IID IID_IEqualizerState = com::MakeGuid("{6C3E2A44-8F0B-4D5C-9B7A-2E1F0D4C6B58}");

struct EqualizerState {
    static constexpr int Bands = model::MaxBands;
    static constexpr int Edges = model::EdgeCount;
    com::SHORT bandCount = 0, selectedBand = 0;
    float bandF[Bands] {}, bandQ[Bands] {}, banddB[Bands] {};
    com::SHORT bandType[Bands] {};
    // Hz, as the control keeps them; HLP_Type's slope code per edge.
    float edgeF[Edges] {}, edgeMinimum[Edges] {}, edgeMaximum[Edges] {};
    com::SHORT edgeOn[Edges] {}, edgeType[Edges] {};
};

struct IEqualizerState : com::IUnknown {
    static constexpr com::IID InterfaceId = IID_IEqualizerState;
    using Base = com::IUnknown;

    virtual com::HRESULT GetEqualizerState(EqualizerState* state) = 0;

protected:
    ~IEqualizerState() = default;
};

// The identifier it had beside the embedding interfaces, kept.
inline constexpr com::IID IID_ISpectrumView = com::MakeGuid("{5B0C8E55-3C1E-4D7A-9A2F-6E4B1D0C7A10}");

// A spectrum the container measured (of the audio before or after the
// equalizer), for the control to draw behind its curve: a filled area in a
// dim colour between the grid and the curve, while switched on. The
// automation interfaces stay as they were.
struct ISpectrumView : com::IUnknown {
    static constexpr com::IID InterfaceId = IID_ISpectrumView;
    using Base = com::IUnknown;

    // Switches the area on (show non-zero) or off and sets its colour
    // (0x00BBGGRR or a system colour); off with RGB(40, 60, 80) at first.
    virtual com::HRESULT SetAnalyzer(com::BOOL show, com::OLE_COLOR color) = 0;
    virtual com::HRESULT GetAnalyzer(com::BOOL* show, com::OLE_COLOR* color) = 0;

    // count points, frequencies in Hz (finite, above 0, ascending) and levels
    // in dB on the graph's scale (within +-MaxSpectrumLevel); they replace the
    // previous ones, and count 0 clears them. E_INVALIDARG for a point out of
    // order or out of range, or more than MaxSpectrumPoints: nothing changes
    // then, nor when the redraw fails.
    virtual com::HRESULT SetSpectrum(const double* frequencies, const double* levels, com::ULONG count) = 0;

    static constexpr com::ULONG MaxSpectrumPoints = 65536;
    // Far beyond any measured level (a power ratio of 10^100), and small
    // enough that no scale of the graph makes it overflow.
    static constexpr double MaxSpectrumLevel = 1000;

protected:
    ~ISpectrumView() = default;
};

// Everything a container shows of the equalizer, in one call that selects
// nothing, redraws nothing and allocates nothing: the equalizer itself,
// each edge's slope code with the section Qs the curve last used, the
// keyboard focus, the markers' rectangles and the read-out. A successor of
// IEqualizerState, whose identifier keeps its meaning.
inline constexpr com::IID IID_IEqualizerModel = com::MakeGuid("{6C3E2A45-8F0B-4D5C-9B7A-2E1F0D4C6B58}");

struct ModelBand {
    float F = 0, Q = 0, dB = 0;
    // A code of vandrel/Model.h's band types.
    com::SHORT type = 0;
    // -1 on, 0 off: a band that is off keeps its values and is left out of
    // the curve and the filters.
    com::SHORT enabled = -1;

    friend bool operator==(const ModelBand&, const ModelBand&) = default;
};

struct ModelEdge {
    // Hz: the cutoff and how far a drag takes it.
    float F = 0, minimum = 0, maximum = 0;
    // -1 on, 0 off.
    com::SHORT on = 0;
    // Edge_Type: an index of model::SlopeCodes.
    com::SHORT slopeCode = 0;
};

// What a container writes in one go (IEqualizerModel::SetEqualizer).
struct ModelEqualizer {
    static constexpr int Bands = model::MaxBands;
    static constexpr int Edges = model::EdgeCount;
    com::SHORT bandCount = 0, selectedBand = 0;
    ModelBand bands[Bands] {};
    ModelEdge edges[Edges] {};
    // -1: every band and both edges left out, as the Bypass property.
    com::SHORT bypass = 0;
};

// A rectangle in control twips (the coordinates of IEmbeddedControl).
struct ModelRect {
    float left = 0, top = 0, width = 0, height = 0;
    com::BOOL visible = 0;
};

struct EqualizerModel {
    static constexpr int ReadoutCapacity = 64;
    enum class Focus : com::SHORT {
        None = 0,
        Band = 1,
        Edge = 2
    };

    ModelEqualizer equalizer;
    // Per edge, the Q of each second-order section the curve summed last (0
    // where the alignment has no such section): what the curve draws even
    // for a slope code outside the alignments.
    float sectionQ[ModelEqualizer::Edges][EdgeAlignmentSections] {};
    // The marker the keyboard acts on, and whether the control has the focus.
    Focus focus = Focus::None;
    com::SHORT focusIndex = 0;
    com::BOOL hasFocus = 0;
    ModelRect bandMarkers[ModelEqualizer::Bands] {};
    ModelRect edgeMarkers[ModelEqualizer::Edges] {};
    // The read-out's text, UTF-16 and NUL-terminated (cut at the capacity).
    ModelRect readout;
    char16_t readoutText[ReadoutCapacity] {};
};

struct IEqualizerModel : IEqualizerState {
    static constexpr com::IID InterfaceId = IID_IEqualizerModel;
    using Base = IEqualizerState;

    virtual com::HRESULT GetModel(EqualizerModel* model) = 0;
    // Stores a whole equalizer: every band, both edges, the band count and
    // the selection, then redraws once (as a property put does, so only
    // while Draw_Enble is -1) and notifies each persisted property that
    // changed once. E_INVALIDARG when any value is bad (a count outside
    // 0 .. 15, a selection outside 0 .. min(count, 14); unless the control
    // holds that value already: a band value not finite or a frequency or Q
    // not above 0, a type none of the band types, a cutoff or drag limit
    // outside 1 .. 32767 Hz, a switch neither 0 nor -1, a slope code outside
    // the alignments, a band's enabled or the bypass neither 0 nor -1):
    // nothing changes then. A run-time error of the redraw
    // puts every value back and comes back as its failing status.
    virtual com::HRESULT SetEqualizer(const ModelEqualizer* equalizer) = 0;

protected:
    ~IEqualizerModel() = default;
};

}

// The library's exports, with C linkage.
extern "C" {
vandrel::com::HRESULT DllCanUnloadNow();
vandrel::com::HRESULT DllGetClassObject(const vandrel::com::GUID& clsid, const vandrel::com::IID& iid, void** object);
vandrel::com::HRESULT DllRegisterServer();
vandrel::com::HRESULT DllUnregisterServer();
}
