#pragma once

// What every fuzz target shares: the fuzzer's bytes read as a stream of
// choices, a broken invariant reported as a crash, a scratch folder for the
// files a target writes, and the geometry check of a diagnostic state.
//
// A target is one function, LLVMFuzzerTestOneInput. Built with VANDREL_FUZZ
// it is a libFuzzer binary; in a test build the same function is linked to
// replay_main.cpp, which runs it on the committed corpus.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace vandrel::fuzz {

// The input as choices. Past its end every read gives zero, so any input,
// however short, is a complete sequence of choices. Take one choice a
// statement: the order of a call's arguments is the compiler's, and the
// replay (g++) must read an input as the fuzzer (clang) did.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool Empty() const { return m_position >= m_size; }
    uint8_t Byte() { return Empty() ? 0 : m_data[m_position++]; }
    uint16_t Word();
    uint32_t Dword();
    uint64_t Qword();
    // A number below `count` (which must not be 0).
    size_t Below(size_t count) { return count <= 256 ? Byte() % count : Dword() % count; }
    bool Flip() { return Byte() & 1; }
    template<typename T>
    const T& Pick(std::span<const T> choices)
    {
        return choices[Below(choices.size())];
    }

    // Numbers that matter to the control more often than chance would pick
    // them (limits, zero, NaN, infinities, the property ranges), otherwise
    // any bits.
    float Single();
    double Double();
    // At most `limit` bytes, as many as the next byte says.
    std::string Text(size_t limit);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// Reports a broken invariant and aborts: libFuzzer keeps the input as a
// crash, the corpus replay fails its test.
[[noreturn]] void Fail(std::string_view what);
inline void Check(bool condition, std::string_view what)
{
    if (!condition) [[unlikely]]
        Fail(what);
}

// A status as the eight hex digits messages show: 0x8002000A.
std::string Hex(int32_t status);

// A folder of this process for the files the targets write, removed when
// the process exits. It also holds an empty registry: VANDREL_REGISTRY
// points there, so no target sees the user's registration.
const std::filesystem::path& ScratchFolder();

// No NaN or infinity reached the geometry a diagnostic state shows: every
// child control's position and size and every plotted point are numbers
// (the state writes a non-finite float as null).
void CheckStateGeometry(const nlohmann::json& state);

}
