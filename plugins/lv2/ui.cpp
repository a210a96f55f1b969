// The plugin's editor as an LV2 X11 UI: the host's features (its window,
// resize, touch, the options' scale factor) handed to the Editor, which does
// the rest. Shown inside the host's window where it gives one, else as a
// window of its own through the show interface.

#include "plugins/lv2/editor.h"

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

using namespace vandrel::lv2;

constexpr char UiUri[] = "urn:vandrel:eq:ui";

// One editor instance as the host sees it; its address is the LV2UI_Handle. It outlives the
// Editor, which may be closed and opened again, and calls from the Editor to the host go through
// Write and Touch.
struct Ui final : PortHost {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    // Touch and resize stay null when the host does not offer them, so they are tested before use.
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    // Zero means the host gave no window, and the editor then opens one of its own.
    uint32_t parent = 0;
    double scale = 1;
    // The host's values, kept while no window is shown.
    PortValues values {};
    std::unique_ptr<Editor> editor;
    // The window was closed or lost since it was last shown.
    bool closed = false;

    // Starts from the port defaults, so an editor opened before the host has sent its values shows
    // a valid state.
    Ui()
    {
        for (int i = 0; i < ControlPortCount; ++i)
            values[static_cast<size_t>(i)] = ControlPorts()[static_cast<size_t>(i)].defaultValue;
    }

    void Write(int index, float value) override
    {
        // Stored as well as sent, so a window opened again later shows the user's last edit
        // without relying on the host to echo it.
        values[static_cast<size_t>(index)] = value;
        // Format 0 is LV2's plain float for a control port.
        write(controller, static_cast<uint32_t>(index), sizeof value, 0, &value);
    }

    void Touch(int index, bool grabbed) override
    {
        if (touch)
            touch->touch(touch->handle, static_cast<uint32_t>(index), grabbed);
    }

    // Opens the editor if none is open; calling it again does nothing and succeeds. parent, scale
    // and values must be set beforehand, as they are handed over when it opens.
    bool Show()
    {
        if (editor)
            return true;
        std::string error;
        editor = Editor::Open(*this, values, parent, scale, error);
        if (!editor) {
            std::fprintf(stderr, "Vandrel EQ: cannot show the editor: %s\n", error.c_str());
            return false;
        }
        // Cleared only after a successful open, so Idle keeps reporting a closed window if
        // reopening fails.
        closed = false;
        if (resize)
            resize->ui_resize(resize->handle, editor->Width(), editor->Height());
        return true;
    }
};

// The scale factor among the host's options, where it gives one.
double ScaleFactor(const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    // Both are needed: option keys and types are URIDs, which only the host's map can give for a
    // URI. Without them the scale is 1.
    if (!options || !map)
        return 1;
    const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
    // An entry with key 0 ends the array. The type and size are checked before the value is read
    // as a float.
    for (const LV2_Options_Option* option = options; option->key; ++option) {
        if (option->key == scaleFactor && option->type == atomFloat && option->size == sizeof(float) && option->value)
            return *static_cast<const float*>(option->value);
    }
    return 1;
}

// Collects the host's features, then opens the editor at once if a parent window was given. Until
// the release at the end the unique_ptr owns the Ui, so the early returns and exceptions destroy
// it, and a null result tells the host that it failed.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
    LV2UI_Widget* widget, const LV2_Feature* const* features) noexcept
{
    try {
        auto ui = std::make_unique<Ui>();
        ui->write = write;
        ui->controller = controller;
        const LV2_Options_Option* options = nullptr;
        const LV2_URID_Map* map = nullptr;
        bool embedded = false;
        // The list ends with a null pointer and has no fixed order, so options and map are only
        // remembered here and used together after the loop.
        for (int i = 0; features && features[i]; ++i) {
            const char* uri = features[i]->URI;
            void* data = features[i]->data;
            if (std::strcmp(uri, LV2_UI__parent) == 0) {
                ui->parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
                embedded = true;
            } else if (std::strcmp(uri, LV2_UI__resize) == 0) {
                ui->resize = static_cast<const LV2UI_Resize*>(data);
            } else if (std::strcmp(uri, LV2_UI__touch) == 0) {
                ui->touch = static_cast<const LV2UI_Touch*>(data);
            } else if (std::strcmp(uri, LV2_OPTIONS__options) == 0) {
                options = static_cast<const LV2_Options_Option*>(data);
            } else if (std::strcmp(uri, LV2_URID__map) == 0) {
                map = static_cast<const LV2_URID_Map*>(data);
            }
        }
        if (!write)
            return nullptr;
        // Has to precede Show, which passes the scale to the editor.
        ui->scale = ScaleFactor(options, map);
        // Inside the host's window it shows at once; else when shown.
        if (embedded) {
            if (!ui->Show())
                return nullptr;
            *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->editor->WindowId()));
        } else {
            *widget = nullptr;
        }
        return ui.release();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Vandrel EQ: %s\n", error.what());
        return nullptr;
    }
}

void Cleanup(LV2UI_Handle handle) noexcept
{
    delete static_cast<Ui*>(handle);
}

// Takes a value from the host and does not write it back. It is stored even with no editor open,
// for the next Show. Other formats, sizes and the audio ports, whose indices start at
// ControlPortCount, are ignored.
void PortEvent(LV2UI_Handle handle, uint32_t index, uint32_t size, uint32_t format, const void* buffer) noexcept
{
    auto& ui = *static_cast<Ui*>(handle);
    if (format != 0 || size != sizeof(float) || index >= ControlPortCount || !buffer)
        return;
    float value;
    // Copied because the buffer is not promised to be aligned for a float.
    std::memcpy(&value, buffer, sizeof value);
    ui.values[index] = value;
    if (ui.editor)
        ui.editor->PortChanged(static_cast<int>(index), value);
}

// Non-zero once the window has gone (closed, or its display lost).
int Idle(LV2UI_Handle handle) noexcept
{
    auto& ui = *static_cast<Ui*>(handle);
    try {
        // A false result from the editor means its window is gone. It is destroyed here, and
        // closed keeps later calls returning 1 until Show succeeds again.
        if (ui.editor && !ui.editor->Idle()) {
            ui.editor.reset();
            ui.closed = true;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Vandrel EQ: %s\n", error.what());
        ui.editor.reset();
        ui.closed = true;
    }
    return ui.closed ? 1 : 0;
}

int Show(LV2UI_Handle handle) noexcept
{
    try {
        return static_cast<Ui*>(handle)->Show() ? 0 : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

// Destroys the editor's own window but leaves an embedded one, whose window id the host still
// holds as the widget. The values stay in the Ui for the next Show, and closed is untouched, so
// hiding does not look like closing to Idle.
int Hide(LV2UI_Handle handle) noexcept
{
    auto& ui = *static_cast<Ui*>(handle);
    if (ui.parent == 0)
        ui.editor.reset();
    return 0;
}

int Resize(LV2UI_Feature_Handle handle, int width, int height) noexcept
{
    auto& ui = *static_cast<Ui*>(handle);
    if (ui.editor)
        ui.editor->Resize(width, height);
    return 0;
}

// The tables are static because the host keeps the pointers after the call.
const void* ExtensionData(const char* uri) noexcept
{
    static const LV2UI_Idle_Interface idle { Idle };
    static const LV2UI_Show_Interface show { Show, Hide };
    // The handle field is null because here the host calls the UI, and passes the UI's own handle
    // as the first argument.
    static const LV2UI_Resize resize { nullptr, Resize };
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0)
        return &show;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}

}

// Hosts count up from 0 until they get null, so one descriptor is offered.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor { UiUri, Instantiate, Cleanup, PortEvent, ExtensionData };
    return index == 0 ? &descriptor : nullptr;
}
