// The plugin and its editor in a real host: jalv (its GTK front end, which
// embeds X11 UIs) on a JACK server of the test's own with the dummy driver,
// on an X server of the test's own. A tone at band 1's frequency runs
// through the plugin while xdotool drags band 1's marker up: the gain port
// jalv feeds the plugin rises, and so does the tone at the plugin's output.
// Skipped where one of the programs is not installed.

#include "framework/com/registry.h"
#include "plugins/lv2/editor.h"
#include "tests/support/x11/test_display.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vandrel;
using namespace vandrel::lv2;
using Clock = std::chrono::steady_clock;

namespace {

// Starts the JACK server, the host and a tone generator as child processes, polls until each is
// ready, then records the host's output around a drag and compares the tone's level before and
// after. Process stops its child when it goes out of scope, so a failed assertion leaves nothing
// running, and the server, started first, is stopped last. An Editor opened in the test itself
// first tells where the marker lies and later takes the same drag, to give the gain the sound
// should have risen by. The order counts: ports must exist before they are connected, and the
// window must be painted before the pointer goes down.
const char* const Programs[] = { "jalv.gtk3", "jackd", "jack_wait", "jack_metro", "jack_rec", "jack_connect", "jack_lsp", "xdotool" };

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The last folder has no colon after it: `end` is then the string's size and the next start
    // lies one past it, which ends the loop. For "/usr/bin:/bin" the folders are [0, 8) and [9,
    // 13), and 14 stops it.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A program the test started, stopped when it goes.
class Process {
public:
    Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const std::string& output = "/dev/null")
    {
        std::vector<char*> argv, envp;
        // posix_spawnp takes pointers to non-const characters, so the strings are copied. The
        // copies must not change or go before the call, as argv and envp point into them.
        std::vector<std::string> arguments_ = arguments, environment_ = environment;
        for (auto& argument : arguments_)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (char** variable = environ; *variable; ++variable)
            envp.push_back(*variable);
        for (auto& variable : environment_)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order they were added: output is opened as 1 first, so that
        // errors on 2 then go to the same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The error comes back as the return value. An m_pid of 0 means no child to own, which
        // Started, Wait and Stop all test.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { Stop(); }
    // Two copies would signal and reap the same child.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    // The exit status once it has ended within `timeout`.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        // Without a child, because it never started or was reaped before, this gives nullopt at
        // once. The exit status can thus be had only once.
        while (m_pid > 0) {
            int status = 0;
            // Once reaped, the pid may be given to another process, so it is forgotten here, and a
            // later Stop does nothing. A child ended by a signal reports -1.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        // Tests whether there is a status at all, so an exit status of 0 counts as ended. Only a
        // child still running after three seconds is killed, and then reaped without a time limit.
        if (!Wait(std::chrono::seconds(3))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

// Runs a program to its end and gives its output.
std::optional<std::string> RunToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
    const std::filesystem::path& scratch)
{
    // Each call overwrites the same file, so two calls with one scratch folder must not overlap.
    const auto output = scratch / "output.txt";
    Process process(arguments, environment, output.string());
    // An empty optional also differs from 0, so running out of time counts as failure just like a
    // bad exit status; the destructor then stops the program.
    if (!process.Started() || process.Wait(std::chrono::seconds(10)) != 0)
        return std::nullopt;
    std::string text;
    if (FILE* file = std::fopen(output.c_str(), "r")) {
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

template<typename Condition>
bool PollUntil(std::chrono::milliseconds timeout, Condition condition)
{
    // The time is looked at only between tries, so a condition that takes long itself can run past
    // the limit.
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The loudest 50 ms of samples [from, to) as an RMS level.
double LoudestRms(const std::vector<float>& samples, size_t from, size_t to, size_t window)
{
    double loudest = 0;
    // Windows overlap by half, so a short beep is not split evenly between two of them. At 48 kHz
    // the window is 2400 samples and the step 1200. `window` must be at least 2, or the step is 0
    // and the loop does not end. A range shorter than one window gives 0.
    for (size_t start = from; start + window <= std::min(to, samples.size()); start += window / 2) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(window)));
    }
    return loudest;
}

// Keeps the first channel of each frame. When the file cannot be opened the result is empty and
// `rate` stays as the caller set it.
std::vector<float> ReadMono(const std::filesystem::path& path, int& rate)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    std::vector<float> mono;
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels))
        mono.push_back(frames[i]);
    return mono;
}

// Whether the window shows anything but its black background yet.
bool Painted(xcb_connection_t* connection, uint32_t window, int width, int height)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        nullptr);
    // The server refuses the image while the window is not viewable or is smaller than the
    // rectangle asked for. That counts as not painted, and the callers poll again.
    if (!image)
        return false;
    const uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    const bool painted = std::any_of(data, data + length, [](uint8_t byte) { return byte != 0; });
    std::free(image);
    return painted;
}

// Drags with the X server's own pointer (XTEST) from (x, y) 40 pixels up.
bool Drag(uint32_t window, int x, int y, const std::vector<std::string>& environment, const std::filesystem::path& scratch)
{
    const std::string w = std::to_string(window), at = std::to_string(x);
    std::vector<std::string> command { "xdotool", "mousemove", "--window", w, at, std::to_string(y), "mousedown", "1" };
    // The steps lead through y - 10 and y - 30 to y - 40 with the button held, so the editor gets
    // several motions instead of one jump. True means only that xdotool ended well, not that a
    // marker moved.
    for (int step : { 10, 30, 40 }) {
        for (const std::string& part : { std::string("mousemove"), std::string("--window"), w, at, std::to_string(y - step) })
            command.push_back(part);
    }
    command.push_back("mouseup");
    command.push_back("1");
    return RunToEnd(command, environment, scratch).has_value();
}

// Drops what the reference editor writes; the test reads the result from the editor's model
// instead.
struct NoPorts : PortHost {
    void Write(int, float) override { }
    void Touch(int, bool) override { }
};

}

TEST(Lv2Jalv, DraggingABandInTheEditorChangesThePortAndTheSound)
{
#if defined(VANDREL_SANITIZED_MODULES)
    GTEST_SKIP() << "the sanitized editor module does not load into jalv, which is not sanitized";
#endif
    for (const char* program : Programs) {
        if (!OnPath(program))
            GTEST_SKIP() << program << " is not installed (Debian: jalv, jackd2, xdotool)";
    }
    const char* display = x11_test::TestDisplay::Private().Name();
    if (!display)
        GTEST_SKIP() << "Xvfb is not installed";
    const auto started = Clock::now();

    const auto scratch = std::filesystem::path(VANDREL_BINARY_DIR) / "lv2_jalv_test";
    // Clears the last run's files, so an old recording cannot be taken for this one.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "home");
    // With the process id in the name, two runs at the same time get separate servers.
    const std::string server = "vandrel-test-" + std::to_string(getpid());
    const std::vector<std::string> environment { "JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1",
        "JACK_NO_START_SERVER=1", std::string("DISPLAY=") + display, "HOME=" + (scratch / "home").string(),
        "LV2_PATH=" VANDREL_LV2_BUNDLE "/..", "NO_AT_BRIDGE=1" };

    Process jack({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256" }, environment,
        (scratch / "jackd.txt").string());
    ASSERT_TRUE(jack.Started());
    ASSERT_TRUE(RunToEnd({ "timeout", "10", "jack_wait", "-w" }, environment, scratch)) << "the JACK server did not start";

    // One band at 100 Hz, Q 10, 0 dB, and a 100 Hz tone four times a second.
    Process jalv({ "jalv.gtk3", "-x", "--jack-name", "vandrel", "-c", "bands=1", "urn:vandrel:eq:mono" }, environment,
        (scratch / "jalv.txt").string());
    // 240 beats a minute is one every 250 ms. Each sounds for 200 ms, so there are gaps, and the
    // level is therefore taken from the loudest window and not from an average.
    Process metro({ "jack_metro", "-n", "metro", "-f", "100", "-A", "0.25", "-b", "240", "-D", "200" }, environment);
    ASSERT_TRUE(PollUntil(std::chrono::seconds(10), [&] {
        auto ports = RunToEnd({ "jack_lsp" }, environment, scratch);
        return ports && ports->find("vandrel:out") != std::string::npos && ports->find("metro:240_bpm") != std::string::npos;
    })) << "jalv or the tone did not come up";
    ASSERT_TRUE(RunToEnd({ "jack_connect", "metro:240_bpm", "vandrel:in" }, environment, scratch));

    // The editor inside jalv's window, painted.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    uint32_t window = 0;
    ASSERT_TRUE(PollUntil(std::chrono::seconds(10), [&] {
        auto found = RunToEnd({ "xdotool", "search", "--onlyvisible", "--name", "^Vandrel EQ$" }, environment, scratch);
        // Reads the id on the first line. No match leaves 0, which is no window, and the poll goes
        // on.
        window = found && !found->empty() ? static_cast<uint32_t>(std::strtoul(found->c_str(), nullptr, 10)) : 0;
        return window != 0;
    })) << "jalv shows no editor";

    // Where band 1's marker is: an editor of our own at the same size and values.
    NoPorts noPorts;
    auto manifest = com::Registry::LoadManifest(VANDREL_BINARY_DIR "/lib/vandrel_lv2_ui.manifest.json");
    ASSERT_TRUE(manifest) << manifest.Error();
    const auto control = manifest->FindClass(ProgId);
    ASSERT_TRUE(control);
    PortValues values {};
    for (int i = 0; i < ControlPortCount; ++i)
        values[static_cast<size_t>(i)] = ControlPorts()[static_cast<size_t>(i)].defaultValue;
    // The same band count as jalv got with bands=1; otherwise the marker found here would not
    // stand for the one in jalv's window.
    values[ActiveBands] = 1;
    std::string error;
    auto reference = Editor::Open(noPorts, values, 0, 1, error, &*control, display);
    ASSERT_TRUE(reference) << error;
    ASSERT_TRUE(PollUntil(std::chrono::seconds(5), [&] {
        reference->Idle();
        return reference->Model().equalizer.bandCount == 1;
    }));
    const ModelRect marker = reference->Model().bandMarkers[0];
    // The model measures in twips and xdotool wants whole pixels. The editor was opened at scale
    // 1, so no further factor is needed.
    const int x = static_cast<int>(std::lround((marker.left + marker.width / 2) / model::TwipsPerPixel));
    const int y = static_cast<int>(std::lround((marker.top + marker.height / 2) / model::TwipsPerPixel));
    const int width = reference->Width(), height = reference->Height();
    // Closed before the drag, so this window cannot lie over jalv's when the button goes down.
    reference.reset();
    ASSERT_TRUE(PollUntil(std::chrono::seconds(5), [&] { return Painted(connection, window, width, height); }));
    xcb_disconnect(connection);

    // A second of the tone as it was, the drag, then the tone after it.
    const auto recording = scratch / "out.wav";
    Process recorder({ "jack_rec", "-f", recording.string(), "-d", "4", "-b", "32", "vandrel:out" }, environment);
    // Leaves the recorder time to start and still take a full second of the unchanged tone. Of its
    // four seconds, the first and the last are compared, so the drag has to fall between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(Drag(window, x, y, environment, scratch));
    ASSERT_EQ(recorder.Wait(std::chrono::seconds(10)), 0) << "jack_rec did not finish";

    int rate = 0;
    const std::vector<float> samples = ReadMono(recording, rate);
    ASSERT_GT(rate, 0);
    ASSERT_GE(samples.size(), static_cast<size_t>(3 * rate));
    // At 48 kHz this is 2400 samples, five whole periods of the 100 Hz tone.
    const auto window50ms = static_cast<size_t>(rate / 20);
    const double before = LoudestRms(samples, 0, static_cast<size_t>(rate), window50ms);
    const double after = LoudestRms(samples, samples.size() - static_cast<size_t>(rate), samples.size(), window50ms);
    // Also keeps the ratio below from dividing by silence.
    ASSERT_GT(before, 0.01) << "no tone came through";
    // The drag of 40 pixels raises the band by several dB.
    const double risedB = 20 * std::log10(after / before);
    // 6 dB is about a doubling of the level, for example from 0.17 to 0.34.
    EXPECT_GT(risedB, 6) << "before " << before << ", after " << after;

    // The same drag on an editor of our own gives the gain jalv fed the
    // plugin: the tone at the band's centre rose by as much.
    reference = Editor::Open(noPorts, values, 0, 1, error, &*control, display);
    ASSERT_TRUE(reference) << error;
    connection = xcb_connect(display, nullptr);
    ASSERT_TRUE(PollUntil(std::chrono::seconds(5), [&] {
        // This editor lives in the test's process, so nothing moves in it without Idle. During the
        // drag below nobody calls it, and the events wait until the next poll.
        reference->Idle();
        return Painted(connection, reference->WindowId(), width, height);
    }));
    xcb_disconnect(connection);
    ASSERT_TRUE(Drag(reference->WindowId(), x, y, environment, scratch));
    ASSERT_TRUE(PollUntil(std::chrono::seconds(5), [&] {
        reference->Idle();
        return reference->Model().equalizer.bands[0].dB > 0;
    }));
    const double gaindB = reference->Model().equalizer.bands[0].dB;
    // The tone lies at the band's centre, where the filter's gain is the band's full gain. For a
    // band at 12 dB, a rise between 10.5 and 13.5 dB passes.
    EXPECT_NEAR(risedB, gaindB, 1.5);
    RecordProperty("rise_dB", std::to_string(risedB));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("band 1 dragged to %.2f dB; the tone rose by %.2f dB; the test took %.1f s\n", gaindB, risedB, seconds);
}
