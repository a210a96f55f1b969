/*
 * Loads LV2 plugins through lilv and runs one on the caller's thread, playing the host's part
 * around it. A World owns the lilv data and the URID table, and an Instance keeps pointers into
 * both, so the World must outlive it. Create instantiates the plugin and connects every port
 * except audio; Connect then supplies the audio buffers, which Process does for itself. Activate
 * has to come before the first run. During run the plugin may queue requests through Schedule;
 * Work later hands them to the plugin's worker, whose answers come back through Respond.
 */
#include "tests/support/lv2/lv2_host.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace lv2_test {

World::World(const std::string& bundle)
    : m_world(lilv_world_new())
{
    lilv_world_load_all(m_world);
    if (!bundle.empty()) {
        // lilv takes a bundle's URI only as a directory, with the slash at its end, so a missing
        // one is added.
        std::string path = bundle.back() == '/' ? bundle : bundle + "/";
        LilvNode* uri = lilv_new_file_uri(m_world, nullptr, path.c_str());
        lilv_world_load_bundle(m_world, uri);
        lilv_node_free(uri);
    }
}

World::~World()
{
    lilv_world_free(m_world);
}

LV2_URID World::Map(const char* uri)
{
    // The size is taken before the insertion, so the first URI gets 1, the second 2, and 0 stays
    // free, which LV2 reserves for a failed mapping. A URI already in the table keeps its number:
    // emplace then drops the new one.
    auto [entry, added] = m_urids.emplace(uri, static_cast<LV2_URID>(m_urids.size() + 1));
    return entry->second;
}

LV2_URID World::MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<World*>(handle)->Map(uri);
}

// Null for a URI that no loaded bundle describes. The plugin belongs to the world and is not to be
// freed; the node is only the search key.
const LilvPlugin* World::Plugin(const std::string& uri) const
{
    LilvNode* node = lilv_new_uri(m_world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), node);
    lilv_node_free(node);
    return plugin;
}

std::unique_ptr<Instance> Instance::Create(World& world, const std::string& uri, double rate)
{
    const LilvPlugin* plugin = world.Plugin(uri);
    if (!plugin)
        return nullptr;
    std::unique_ptr<Instance> instance(new Instance);
    instance->m_plugin = plugin;
    // This struct lives in the instance and not on the stack, because the plugin calls through it
    // from run, long after Create has returned.
    instance->m_schedule = { instance.get(), Schedule };
    const LV2_Feature schedule { LV2_WORKER__schedule, &instance->m_schedule };
    const LV2_Feature map { LV2_URID__map, world.UridMap() };
    const LV2_Feature* features[] = { &schedule, &map, nullptr };
    instance->m_sequence = world.Map(LV2_ATOM__Sequence);
    instance->m_chunk = world.Map(LV2_ATOM__Chunk);
    instance->m_float = world.Map(LV2_ATOM__Float);
    instance->m_instance = lilv_plugin_instantiate(plugin, rate, features);
    // The half-built instance is destroyed here; its destructor skips a null m_instance.
    if (!instance->m_instance)
        return nullptr;
    // Null for a plugin without a worker; Schedule then refuses requests and Work does nothing. A
    // request made during instantiation is refused too, as m_worker is not yet set.
    instance->m_worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance->m_instance, LV2_WORKER__interface));

    LilvWorld* lilv = world.Get();
    LilvNode* audio = lilv_new_uri(lilv, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(lilv, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(lilv, LV2_CORE__InputPort);
    LilvNode* atom = lilv_new_uri(lilv, LV2_ATOM__AtomPort);
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    // Sized once for all ports, indexed by port number. The plugin holds pointers to the elements,
    // so this vector must never be resized afterwards.
    instance->m_controls.assign(count, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, control)) {
            // lilv reports NaN for a port that states no default; such a port starts at 0. Output
            // controls get a cell as well, which is how Get can read what the plugin writes.
            instance->m_controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            instance->m_controlIndex[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
            lilv_instance_connect_port(instance->m_instance, i, &instance->m_controls[i]);
        } else if (lilv_port_is_a(plugin, port, audio)) {
            (isInput ? instance->m_inputs : instance->m_outputs).push_back(i);
        } else if (lilv_port_is_a(plugin, port, atom)) {
            instance->m_atomPorts.emplace_back(i, isInput);
            // 1024 words of 8 bytes make 8192 bytes, aligned as atoms require. When the outer
            // vector grows it moves the inner ones, whose storage stays put, so the addresses
            // already connected remain valid.
            instance->m_atomBuffers.emplace_back(1024);
            lilv_instance_connect_port(instance->m_instance, i, instance->m_atomBuffers.back().data());
        } else {
            lilv_instance_connect_port(instance->m_instance, i, nullptr);
        }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(atom);
    // Needs the URIDs mapped above and the complete list of atom ports.
    instance->ResetAtomPorts();
    return instance;
}

Instance::~Instance()
{
    if (m_instance) {
        if (m_active)
            lilv_instance_deactivate(m_instance);
        lilv_instance_free(m_instance);
    }
}

bool Instance::Set(const std::string& symbol, float value)
{
    auto found = m_controlIndex.find(symbol);
    if (found == m_controlIndex.end())
        return false;
    m_controls[found->second] = value;
    return true;
}

float Instance::Get(const std::string& symbol) const
{
    auto found = m_controlIndex.find(symbol);
    return found == m_controlIndex.end() ? NAN : m_controls[found->second];
}

// lilv's callback for reading a port while it saves state. The pointer leads into m_controls, so
// it is good only while the instance lives.
const void* Instance::PortValue(const char* symbol, void* instance, uint32_t* size, uint32_t* type)
{
    auto& self = *static_cast<Instance*>(instance);
    auto found = self.m_controlIndex.find(symbol);
    if (found == self.m_controlIndex.end())
        return nullptr;
    *size = sizeof(float);
    *type = self.m_float;
    return &self.m_controls[found->second];
}

// lilv's callback for restoring a port. A value of another type or size is passed over, and so is
// an unknown symbol, for Set's result is dropped.
void Instance::SetPortValue(const char* symbol, void* instance, const void* value, uint32_t size, uint32_t type)
{
    auto& self = *static_cast<Instance*>(instance);
    if (type == self.m_float && size == sizeof(float))
        self.Set(symbol, *static_cast<const float*>(value));
}

LilvState* Instance::SaveState(World& world) const
{
    // The world must be the one given to Create, since PortValue reports its type with the URID
    // mapped there. The const_cast only satisfies the callback's void pointer; PortValue changes
    // nothing.
    return lilv_state_new_from_instance(m_plugin, m_instance, world.UridMap(), nullptr, nullptr, nullptr, nullptr, PortValue,
        const_cast<Instance*>(this), 0, nullptr);
}

void Instance::RestoreState(const LilvState* state)
{
    lilv_state_restore(state, m_instance, SetPortValue, this, 0, nullptr);
}

std::optional<PortRange> Instance::Range(const std::string& symbol) const
{
    auto found = m_controlIndex.find(symbol);
    if (found == m_controlIndex.end())
        return std::nullopt;
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range(m_plugin, lilv_plugin_get_port_by_index(m_plugin, found->second), &defaultValue, &minimum, &maximum);
    std::optional<PortRange> range;
    // All three values must be stated, or the range is empty. lilv_node_free accepts null, so the
    // nodes that are absent need no test.
    if (defaultValue && minimum && maximum)
        range = PortRange { lilv_node_as_float(minimum), lilv_node_as_float(maximum), lilv_node_as_float(defaultValue) };
    lilv_node_free(defaultValue);
    lilv_node_free(minimum);
    lilv_node_free(maximum);
    return range;
}

void Instance::ResetAtomPorts()
{
    for (size_t a = 0; a < m_atomPorts.size(); ++a) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(m_atomBuffers[a].data());
        const bool input = m_atomPorts[a].second;
        // An atom's size leaves out its own 8-byte header. An empty input sequence is just its
        // 8-byte body, while an output port announces its capacity, 8192 - 8 = 8184 bytes, as a
        // chunk that the plugin overwrites. Hence the reset before each run.
        sequence->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : static_cast<uint32_t>(m_atomBuffers[a].size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        sequence->atom.type = input ? m_sequence : m_chunk;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
}

void Instance::Activate()
{
    lilv_instance_activate(m_instance);
    m_active = true;
}

// Replaces the buffers, so references into Inputs() and Outputs() from before the call are stale,
// also after Process, which calls this.
void Instance::Connect(int blockSize)
{
    m_in.assign(m_inputs.size(), std::vector<float>(static_cast<size_t>(blockSize)));
    m_out.assign(m_outputs.size(), std::vector<float>(static_cast<size_t>(blockSize)));
    for (size_t c = 0; c < m_inputs.size(); ++c)
        lilv_instance_connect_port(m_instance, m_inputs[c], m_in[c].data());
    for (size_t c = 0; c < m_outputs.size(); ++c)
        lilv_instance_connect_port(m_instance, m_outputs[c], m_out[c].data());
}

// The frame count is the length of the first input buffer, 0 without audio inputs. Scheduled
// requests stay queued until the caller calls Work.
void Instance::RunBlock()
{
    ResetAtomPorts();
    lilv_instance_run(m_instance, static_cast<uint32_t>(m_in.empty() ? 0 : m_in[0].size()));
}

std::vector<std::vector<float>> Instance::Process(const std::vector<std::vector<float>>& input, int blockSize)
{
    if (input.size() != m_inputs.size())
        throw std::invalid_argument("one input a channel");
    const size_t frames = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> output(m_outputs.size(), std::vector<float>(frames));
    Connect(blockSize);
    for (size_t done = 0; done < frames;) {
        // The last block may be short: 600 frames in blocks of 256 run as 256, 256 and 88.
        const size_t n = std::min(frames - done, static_cast<size_t>(blockSize));
        for (size_t c = 0; c < m_in.size(); ++c)
            std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(done), n, m_in[c].begin());
        ResetAtomPorts();
        lilv_instance_run(m_instance, static_cast<uint32_t>(n));
        Work();
        for (size_t c = 0; c < m_out.size(); ++c)
            std::copy_n(m_out[c].begin(), n, output[c].begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    return output;
}

LV2_Worker_Status Instance::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto& instance = *static_cast<Instance*>(handle);
    // Each request is stored as a 4-byte size followed by its data, with no padding, so 12 bytes
    // of data take 16. One that does not fit whole is refused and leaves the queue as it was.
    if (!instance.m_worker || instance.m_requestBytes + sizeof size + size > instance.m_requests.size())
        return LV2_WORKER_ERR_NO_SPACE;
    std::memcpy(instance.m_requests.data() + instance.m_requestBytes, &size, sizeof size);
    std::memcpy(instance.m_requests.data() + instance.m_requestBytes + sizeof size, data, size);
    instance.m_requestBytes += sizeof size + size;
    return LV2_WORKER_SUCCESS;
}

void Instance::Work()
{
    if (!m_worker)
        return;
    // The bound is read afresh each time round, so a request added while another is being worked
    // is carried out in this call too. Sizes are copied out because they may lie at unaligned
    // offsets.
    for (size_t at = 0; at < m_requestBytes;) {
        uint32_t size;
        std::memcpy(&size, m_requests.data() + at, sizeof size);
        m_worker->work(lilv_instance_get_handle(m_instance), Respond, this, size, m_requests.data() + at + sizeof size);
        ++m_workDone;
        at += sizeof size + size;
    }
    m_requestBytes = 0;
}

// Delivers the answer at once, inside Work, which is sound because no run is in progress on this
// thread then.
LV2_Worker_Status Instance::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto& instance = *static_cast<Instance*>(handle);
    if (instance.m_worker && instance.m_worker->work_response)
        return instance.m_worker->work_response(lilv_instance_get_handle(instance.m_instance), size, data);
    return LV2_WORKER_SUCCESS;
}

double ResponseDb(const std::vector<float>& response, double frequency, double rate)
{
    double re = 0, im = 0;
    const double step = 2 * std::numbers::pi * frequency / rate;
    for (size_t n = 0; n < response.size(); ++n) {
        re += response[n] * std::cos(step * static_cast<double>(n));
        im -= response[n] * std::sin(step * static_cast<double>(n));
    }
    // Ten times the logarithm of the squared magnitude equals twenty times that of the magnitude.
    // A lone sample of 1 gives 0 dB, one of 0.5 about -6.02, and silence minus infinity.
    return 10 * std::log10(re * re + im * im);
}

}
