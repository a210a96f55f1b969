#pragma once

// A small LV2 host on lilv, enough to load a plugin from a bundle, set its
// control ports by symbol and run audio through it: it maps URIDs, offers a
// worker whose work the caller carries out between blocks, and gives atom
// ports empty sequences. The plugin's tests use it, and so does the
// benchmark that sets our plugin beside other equalizers.

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2_test {

class World {
public:
    // Loads every bundle on LV2_PATH (or the system's), and bundle if given.
    explicit World(const std::string& bundle = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* Get() const { return m_world; }
    const LilvPlugin* Plugin(const std::string& uri) const;

    LV2_URID Map(const char* uri);

    LV2_URID_Map* UridMap() { return &m_map; }

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri);

    LilvWorld* m_world;
    std::map<std::string, LV2_URID> m_urids;
    LV2_URID_Map m_map { this, MapUri };
};

struct PortRange {
    float minimum, maximum, defaultValue;
};

class Instance {
public:
    // Nothing where the plugin does not instantiate.
    static std::unique_ptr<Instance> Create(World&, const std::string& uri, double rate);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Sets a control port; false for an unknown symbol.
    bool Set(const std::string& symbol, float value);
    float Get(const std::string& symbol) const;
    std::optional<PortRange> Range(const std::string& symbol) const;
    // The control ports as a host keeps them in a saved session (lilv's
    // state of the instance; free it with lilv_state_free), and a state (a
    // session's, a preset's) put back on the ports, as a host restores it.
    LilvState* SaveState(World&) const;
    void RestoreState(const LilvState*);
    int AudioChannels() const { return static_cast<int>(m_inputs.size()); }
    // Requests the worker has carried out.
    int WorkDone() const { return m_workDone; }
    // Carries out what run() scheduled, as the host's worker thread would
    // between blocks; Process does it after every block.
    void Work();

    void Activate();
    // Runs planar audio through the plugin in blocks of blockSize frames
    // (every channel the same length).
    std::vector<std::vector<float>> Process(const std::vector<std::vector<float>>& input, int blockSize = 256);

    // Connects buffers of blockSize frames each for RunBlock, which runs
    // one block on them and allocates nothing itself.
    void Connect(int blockSize);
    void RunBlock();
    // Makes the atom ports' sequences empty again, as a host does each block.
    void ResetAtomPorts();
    std::vector<std::vector<float>>& Inputs() { return m_in; }
    const std::vector<std::vector<float>>& Outputs() const { return m_out; }

private:
    Instance() = default;
    static const void* PortValue(const char* symbol, void* instance, uint32_t* size, uint32_t* type);
    static void SetPortValue(const char* symbol, void* instance, const void* value, uint32_t size, uint32_t type);
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle, uint32_t size, const void* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle, uint32_t size, const void* data);

    const LilvPlugin* m_plugin = nullptr;
    LilvInstance* m_instance = nullptr;
    const LV2_Worker_Interface* m_worker = nullptr;
    LV2_Worker_Schedule m_schedule {};
    std::map<std::string, uint32_t> m_controlIndex;
    std::vector<float> m_controls;
    std::vector<uint32_t> m_inputs, m_outputs;
    std::vector<std::vector<float>> m_in, m_out;
    // Each atom port's buffer: an empty sequence in, room for one out.
    std::vector<std::pair<uint32_t, bool>> m_atomPorts;
    std::vector<std::vector<uint64_t>> m_atomBuffers;
    LV2_URID m_sequence = 0, m_chunk = 0, m_float = 0;
    // Requests scheduled and not yet worked: allocated once, so that
    // scheduling allocates nothing on the audio thread.
    std::vector<unsigned char> m_requests = std::vector<unsigned char>(65536);
    size_t m_requestBytes = 0;
    bool m_active = false;
    int m_workDone = 0;
};

// The magnitude in dB at frequency of an impulse response recorded at rate,
// by its discrete Fourier transform.
double ResponseDb(const std::vector<float>& response, double frequency, double rate);

}
