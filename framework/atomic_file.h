#pragma once

// Every file the product writes is written whole or not at all. The bytes
// go to a new file in the target's folder; Commit flushes it to the disk,
// gives it the target's permissions and renames it over the target, so a
// reader sees the old file or the new one, never a part. A write that fails
// on the way (a full disk, a file-size limit) removes the new file and
// leaves the old one as it was; a write past the file-size limit fails
// before it is made, so it raises no SIGXFSZ. A symbolic link is written
// through: the file it names is replaced and the link stays. A target that
// exists and is not a regular file (a FIFO, a device, a folder) is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::framework {

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // An uncommitted file is discarded.
    ~AtomicFile() { Discard(); }

    // Creates the new file beside `target`. False when it cannot; Error says
    // why.
    bool Open(const std::filesystem::path& target);
    // Appends to the new file.
    bool Write(std::string_view bytes);
    // Syncs the new file and puts it in the target's place, with the mode
    // (and, where allowed, the owner) the target had; a new target gets the
    // mode the process creates files with. Either way the file is closed.
    bool Commit();
    // Removes the new file; the target stays as it was.
    void Discard() noexcept;

    // "cannot write <target>: <reason>" after a failure.
    std::string Error() const;
    // Only the reason ("No space left on device").
    const std::string& Reason() const { return m_reason; }

private:
    bool Fail(const std::string& reason);
    bool FailWithErrno(int error);

    std::filesystem::path m_target;  // as the caller named it, for messages
    std::filesystem::path m_real;
    std::filesystem::path m_temporary;
    int m_file = -1;
    std::string m_reason;
};

// The file a write to `path` lands in: symbolic links followed, also a
// last one whose file does not exist yet, and the folder made absolute and
// canonical. Two spellings of one file give one path, so it can key a lock.
// Empty, with `error` set, when the links loop or cannot be read.
std::filesystem::path RealPathForWriting(const std::filesystem::path& path, std::error_code& error);

// Writes `contents` as the whole file at `path` through an AtomicFile:
// nothing when it succeeded, else AtomicFile::Error.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);

}
