// How closely the audio filters follow the curve the control draws, over a
// grid of every band type and edge alignment, against the bilinear cookbook
// design at the same settings. The table it prints is the closing summary:
// ctest --preset dev -R DspTruth -V.

#include "response/edge_alignments.h"
#include "response/section_responses.h"
#include "response/sweep.h"
#include "vandrel/Dsp.h"
#include "vandrel/EdgeAlignments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace vandrel;
using namespace vandrel::dsp;

namespace {

constexpr double Rates[] = { 44100, 48000, 96000 };
constexpr double Frequencies[] = { 20, 31.5, 50, 80, 125, 200, 315, 500, 800, 1250, 2000, 3150, 5000, 8000, 10000, 12500, 16000, 20000 };
constexpr double Qs[] = { 0.3, 0.5, 0.71, 1, 2, 4 };
constexpr double Gains[] = { -18, -12, -6, -1, 1, 6, 12, 18 };
// The graph's floor: below it the curve is not drawn.
constexpr double CurveFloor = -30;
constexpr double TopFraction = 0.45;

// The control's own curve for a description with one band or one edge: the
// sweep's formulas, in its 32-bit steps.
float ControlCurve(const EqualizerDescription& description, float f)
{
    float total = 0;
    for (int b = 0; b < description.bandCount; ++b) {
        const Band& band = description.bands[static_cast<size_t>(b)];
        const auto A = static_cast<float>(std::pow(10.0, band.gainDb / 40.0));
        total = static_cast<float>(total + BandResponse(f, static_cast<float>(band.frequency), static_cast<float>(band.q), A, static_cast<Integer>(band.type)));
    }
    for (int e = 0; e < EdgeCount; ++e) {
        const Edge& edge = description.edges[static_cast<size_t>(e)];
        if (!edge.enabled)
            continue;
        for (float q : EdgeAlignmentQ[static_cast<size_t>(edge.slopeCode)]) {
            if (q == 0)
                continue;
            const auto fc = static_cast<float>(edge.cutoff);
            total = static_cast<float>(total + (e == 0 ? LowPassdB(f, fc, q) : HighPassdB(f, fc, q)));
        }
    }
    return total;
}

// The sweep's frequencies, with the band centre it snaps to.
std::vector<float> SweepPoints(const EqualizerDescription& description)
{
    std::vector<float> points;
    const auto& steps = StepFrequencies();
    points.assign(steps.begin() + 1, steps.end());
    for (int b = 0; b < description.bandCount; ++b)
        points.push_back(static_cast<float>(description.bands[static_cast<size_t>(b)].frequency));
    return points;
}

struct Deviation {
    double ours = 0, cookbook = 0;
    // Below fs/4 alone.
    double oursLow = 0, cookbookLow = 0;
};

Deviation WorstDeviation(const EqualizerDescription& description, double rate)
{
    const SectionSet ours = Design(description, rate);
    const SectionSet cookbook = DesignCookbook(description, rate);
    Deviation worst;
    for (float f : SweepPoints(description)) {
        if (f >= TopFraction * rate)
            continue;
        const double curve = ControlCurve(description, f);
        if (curve <= CurveFloor)
            continue;
        const double oursOff = std::fabs(MagnitudeDb(ours, f) - curve), cookbookOff = std::fabs(MagnitudeDb(cookbook, f) - curve);
        worst.ours = std::max(worst.ours, oursOff);
        worst.cookbook = std::max(worst.cookbook, cookbookOff);
        if (f < rate / 4) {
            worst.oursLow = std::max(worst.oursLow, oursOff);
            worst.cookbookLow = std::max(worst.cookbookLow, cookbookOff);
        }
    }
    return worst;
}

struct Setting {
    std::string family;
    std::string label;
    double rate;
    EqualizerDescription description;
};

std::vector<Setting> Grid()
{
    std::vector<Setting> settings;
    const char* bandFamilies[] = { "peaking", "high shelf", "low shelf" };
    for (double rate : Rates) {
        for (int type = 0; type < 3; ++type) {
            for (double f : Frequencies) {
                for (double q : Qs) {
                    for (double gain : Gains) {
                        EqualizerDescription description;
                        description.bandCount = 1;
                        description.bands[0] = { f, q, gain, static_cast<BandType>(type) };
                        char label[96];
                        std::snprintf(label, sizeof label, "%g Hz Q %g %+g dB", f, q, gain);
                        settings.push_back({ bandFamilies[type], label, rate, description });
                    }
                }
            }
        }
        for (int e = 0; e < EdgeCount; ++e) {
            for (int code = 0; code < EdgeAlignmentCount; ++code) {
                for (double f : Frequencies) {
                    EqualizerDescription description;
                    description.edges[static_cast<size_t>(e)] = { f, true, code };
                    char label[96];
                    std::snprintf(label, sizeof label, "%g Hz slope code %d", f, code);
                    settings.push_back({ e == 0 ? "low-pass" : "high-pass", label, rate, description });
                }
            }
        }
    }
    return settings;
}

struct Measured {
    Setting setting;
    Deviation deviation;
};

const std::vector<Measured>& Measurements()
{
    static const std::vector<Measured> measured = [] {
        std::vector<Measured> all;
        for (const Setting& setting : Grid())
            all.push_back({ setting, WorstDeviation(setting.description, setting.rate) });
        return all;
    }();
    return measured;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

TEST(DspTruth, EverySettingFollowsTheCurveAtLeastAsWellAsTheCookbook)
{
    // A thousandth of a dB of slack: where both are that close, the fit's
    // grid and the sweep's points may rank them either way.
    for (const Measured& m : Measurements()) {
        EXPECT_LE(m.deviation.ours, m.deviation.cookbook + 0.001)
            << m.setting.family << " " << m.setting.label << " at " << m.setting.rate << " Hz";
    }
}

// For every type at every rate, not only over the whole grid.
TEST(DspTruth, WorstCaseIsAtMostHalfTheCookbooks)
{
    std::map<std::pair<std::string, double>, Deviation> worst;
    for (const Measured& m : Measurements()) {
        Deviation& group = worst[{ m.setting.family, m.setting.rate }];
        group.ours = std::max(group.ours, m.deviation.ours);
        group.cookbook = std::max(group.cookbook, m.deviation.cookbook);
    }
    for (const auto& [key, group] : worst)
        EXPECT_LE(group.ours, group.cookbook / 2) << key.first << " at " << key.second << " Hz: ours " << group.ours << " dB, cookbook " << group.cookbook << " dB";
}

TEST(DspTruth, PrintTable)
{
    std::map<std::pair<std::string, double>, std::vector<const Measured*>> groups;
    for (const Measured& m : Measurements())
        groups[{ m.setting.family, m.setting.rate }].push_back(&m);
    std::printf("\n| type | rate | settings | worst ours | worst cookbook | median ours | median cookbook | worst ours below fs/4 | worst cookbook below fs/4 | worst of ours at |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [key, members] : groups) {
        std::vector<double> ours, cookbook;
        double oursLow = 0, cookbookLow = 0;
        const Measured* worst = members.front();
        for (const Measured* m : members) {
            ours.push_back(m->deviation.ours);
            cookbook.push_back(m->deviation.cookbook);
            oursLow = std::max(oursLow, m->deviation.oursLow);
            cookbookLow = std::max(cookbookLow, m->deviation.cookbookLow);
            if (m->deviation.ours > worst->deviation.ours)
                worst = m;
        }
        std::printf("| %s | %g kHz | %zu | %.4f dB | %.4f dB | %.5f dB | %.5f dB | %.4f dB | %.4f dB | %s |\n", key.first.c_str(), key.second / 1000, members.size(),
            *std::max_element(ours.begin(), ours.end()), *std::max_element(cookbook.begin(), cookbook.end()), Median(ours), Median(cookbook),
            oursLow, cookbookLow, worst->setting.label.c_str());
    }
}

}
