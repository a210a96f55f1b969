#pragma once

// Every file the product reads (audio, presets, settings, the registry, a
// manifest, a library) is opened here. Its name may stand for a FIFO, whose
// open waits for a writer and whose reads wait for data, a device that reads
// without end, or a folder: the open does not wait (O_NONBLOCK) and anything
// but a regular file is refused before a byte is read. The descriptor then
// blocks as usual, so a reader sees an ordinary file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vandrel::framework {

class CheckedFile {
public:
    CheckedFile() = default;
    // Opens `path` for reading; IsOpen tells whether it worked.
    explicit CheckedFile(const std::filesystem::path& path);
    CheckedFile(CheckedFile&&) noexcept;
    CheckedFile& operator=(CheckedFile&&) noexcept;
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;
    ~CheckedFile();

    bool IsOpen() const { return m_file >= 0; }
    int Descriptor() const { return m_file; }
    // The size the file had when it was opened.
    uint64_t Size() const { return m_size; }
    // errno of a failed open (ENOENT: there is no such file); 0 when the
    // file opened but is not a regular file.
    int ErrorNumber() const { return m_errorNumber; }
    // Why it is not open: "No such file or directory", "not a regular file".
    const std::string& Reason() const { return m_reason; }

    // Reads from the current position to the end, at most `maximum` bytes:
    // false with Reason set ("larger than N bytes", a read error) otherwise.
    bool ReadAll(size_t maximum, std::string& text);
    // Hands the descriptor over to a reader that closes it.
    int Release();

private:
    void Close() noexcept;

    int m_file = -1;
    uint64_t m_size = 0;
    int m_errorNumber = 0;
    std::string m_reason;
};

// Checks that `path` can be read as a regular file and closes it again, for
// readers that open a path themselves (dlopen). Empty when it can, else the
// reason.
std::string CheckReadableRegularFile(const std::filesystem::path& path);

}
