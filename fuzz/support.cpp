/*
 * Turns a fuzz input into numbers and text, and gives the targets one way to fail, one folder for
 * their files and one check of a state's geometry. The wider reads are built on Byte(), which
 * moves a single position forward, so the sequence of calls decides what an input means: adding or
 * moving a read changes how stored inputs are understood. The first call of ScratchFolder() also
 * sets VANDREL_REGISTRY, so it has to come before code that looks the registry up.
 */
#include "fuzz/support.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace vandrel::fuzz {

uint16_t Bytes::Word()
{
    // The low byte comes first, so bytes 34 12 read as 0x1234. It needs its own statement, because
    // C++ does not fix which operand of | is evaluated first.
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t Bytes::Dword()
{
    uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
}

uint64_t Bytes::Qword()
{
    uint64_t low = Dword();
    return low | (static_cast<uint64_t>(Dword()) << 32);
}

float Bytes::Single()
{
    static constexpr std::array<float, 32> notable {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.1f, 2.0f, 15.0f, 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f, 32767.0f,
        32768.0f, -32768.0f, -32769.0f, 65535.0f, 1e6f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), 10380.0f, 3765.0f, -30.0f, 12.0f
    };
    // A quarter of the selector values give raw bits, a quarter a whole number from -32768 to
    // 32767, and half a table entry. On exhausted input selector and bits are 0, which gives 0.0f.
    switch (Byte() % 4) {
    case 0: return std::bit_cast<float>(Dword());
    case 1: return static_cast<float>(static_cast<int16_t>(Word()));
    default: return notable[Below(notable.size())];
    }
}

double Bytes::Double()
{
    static constexpr std::array<double, 12> notable {
        0.0, -0.0, 1.0, -1.0, 0.5, 1e300, -1e300, DBL_MAX, DBL_MIN, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 4294967296.0
    };
    switch (Byte() % 4) {
    case 0: return std::bit_cast<double>(Qword());
    case 1: return Single();
    default: return notable[Below(notable.size())];
    }
}

std::string Bytes::Text(size_t limit)
{
    size_t length = std::min<size_t>(Byte(), limit);
    std::string text;
    // Stops at the end of the input instead of padding with zeros: a length byte of 200 with limit
    // 24 and 5 bytes left gives 5 characters.
    while (text.size() < length && !Empty())
        text += static_cast<char>(Byte());
    return text;
}

void Fail(std::string_view what)
{
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

std::string Hex(int32_t status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(status));
    return text;
}

namespace {

std::filesystem::path MakeScratchFolder()
{
    // Memory-backed where the machine has it: the targets write and sync
    // files on every run.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vandrel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        Fail("cannot create a scratch folder in " + base.string());
    // mkdtemp has replaced the X's in place, so the pattern now holds the real name.
    std::filesystem::path folder = pattern;
    ::setenv("VANDREL_REGISTRY", (folder / "registry.json").c_str(), 1);
    return folder;
}

}

const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path folder = MakeScratchFolder();
    // Registered after `folder` is constructed, so at exit the handler runs before that path is
    // destroyed.
    static const bool removedAtExit = [] {
        // Only the process that made it: a fork (libFuzzer's -fork) must not.
        static const pid_t owner = ::getpid();
        std::atexit([] {
            if (::getpid() == owner) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

void CheckStateGeometry(const nlohmann::json& state)
{
    auto number = [](const nlohmann::json& value) { return value.is_number(); };
    auto checkControl = [&](const nlohmann::json& control, const std::string& name) {
        for (const char* field : { "Left", "Top", "Width", "Height" }) {
            // A control without the field passes; a null value fails.
            if (control.contains(field))
                Check(number(control[field]), name + "." + field + " is not a finite number in the state");
        }
    };
    const nlohmann::json& controls = state.at("controls");
    for (const auto& [name, value] : controls.items()) {
        if (value.is_array()) {
            for (const auto& element : value)
                checkControl(element, name);
        } else {
            checkControl(value, name);
        }
    }
    for (const auto& point : state.at("curve")) {
        Check(point.size() == 4, "a curve point is not [F, dB, x, y]");
        for (const auto& coordinate : point)
            Check(number(coordinate), "a plotted point has a coordinate that is not finite: " + point.dump());
    }
}

}
