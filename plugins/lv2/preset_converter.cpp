// Makes a container's preset file an LV2 preset of the plugin that any host
// lists: vandrel-lv2-preset PRESET.json BUNDLE.lv2 [LABEL]
//
// The preset goes through the control itself (checked whole, applied as the
// bag and one SetEqualizer, as a container loads it), and the ports are read
// from the control's model with the editor's mapping, so a host hears what
// the graph showed. The bundle holds a preset for each variant; put it in a
// folder on LV2_PATH (~/.lv2).

#include "framework/atomic_file.h"
#include "framework/com/registry.h"
#include "framework/com/server.h"
#include "hosts/core/embedding.h"
#include "hosts/core/host.h"
#include "plugins/lv2/model_ports.h"
#include "plugins/lv2/turtle.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace vandrel;
using namespace vandrel::lv2;

struct Quiet : container::HostListener {
};

// The registry's control, else the one the activation manifest in the
// library folder beside bin/ names.
com::Result<com::ClassRegistration> ControlClass()
{
    std::optional<com::ClassRegistration> installed;
    if (auto program = com::ModulePath(reinterpret_cast<const void*>(&ControlClass))) {
        const auto prefix = std::filesystem::path(program.Value()).parent_path().parent_path();
        for (const char* libraries : { "lib", VANDREL_INSTALL_LIBDIR }) {
            auto manifest = com::Registry::LoadManifest(prefix / libraries / VANDREL_LV2_UI_MANIFEST);
            if (manifest && (installed = manifest->FindClass(ProgId)))
                break;
        }
    }
    return container::FindControlClass(ProgId, installed ? &*installed : nullptr);
}

// The port values the preset gives, through the control.
com::Result<PortValues> PortsOfPreset(const container::Preset& preset)
{
    auto registration = ControlClass();
    if (!registration)
        return com::Failure { registration.Error() };
    // A control of its own loads the preset as a container's does.
    Quiet quiet;
    container::Host host { quiet };
    if (auto error = host.Create(ProgId, &registration.Value()))
        return com::Failure { error->message };
    if (auto error = host.LoadPreset(preset, true))
        return com::Failure { error->message };
    com::ComPtr<IEqualizerModel> model;
    if (com::FAILED(host.Connection().control.As(model)))
        return com::Failure { "the control has no equalizer model" };
    EqualizerModel shown;
    if (com::FAILED(model->GetModel(&shown)))
        return com::Failure { "the control did not give its equalizer" };
    PortValues defaults {};
    for (int i = 0; i < ControlPortCount; ++i)
        defaults[static_cast<size_t>(i)] = ControlPorts()[static_cast<size_t>(i)].defaultValue;
    return PortsFromModel(shown.equalizer, defaults);
}

// Letters, digits and '-' of the bundle's name, for the presets' URIs.
std::string UriName(const std::string& text)
{
    std::string name;
    for (char c : text)
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '-';
    return name.empty() ? "preset" : name;
}

}

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vandrel-lv2-preset PRESET.json BUNDLE.lv2 [LABEL]\n");
        return 2;
    }
    const std::filesystem::path source = argv[1], bundle = argv[2];
    auto preset = container::ReadPresetFile(source);
    if (!preset) {
        std::fprintf(stderr, "vandrel-lv2-preset: %s\n", preset.Error().c_str());
        return 1;
    }
    auto values = PortsOfPreset(preset.Value());
    if (!values) {
        std::fprintf(stderr, "vandrel-lv2-preset: %s\n", values.Error().c_str());
        return 1;
    }
    const std::string label = argc == 4 ? argv[3] : source.stem().string();
    const std::string name = UriName(bundle.stem().string());
    std::string manifest = TurtlePrefixes, presets = TurtlePrefixes;
    for (const Variant& variant : Variants) {
        const std::string uri = "<" + std::string(PluginUri) + ":user:" + name + std::string(variant.uriSuffix) + ">";
        manifest += uri + "\n\ta pset:Preset ;\n\tlv2:appliesTo " + VariantUri(variant) + " ;\n\trdfs:seeAlso <preset.ttl> .\n\n";
        presets += PresetStatement(uri, variant, label, values.Value());
    }
    std::error_code error;
    std::filesystem::create_directories(bundle, error);
    if (error) {
        std::fprintf(stderr, "vandrel-lv2-preset: cannot make %s: %s\n", bundle.c_str(), error.message().c_str());
        return 1;
    }
    for (const auto& [file, text] : { std::pair { "manifest.ttl", &manifest }, std::pair { "preset.ttl", &presets } }) {
        if (auto failure = framework::WriteFileAtomically(bundle / file, *text)) {
            std::fprintf(stderr, "vandrel-lv2-preset: %s\n", failure->c_str());
            return 1;
        }
    }
    return 0;
}
