/*
 * Opens a path for reading, accepts it only if it is a regular file, and records a failure as a
 * reason instead of throwing. The constructor makes all the checks; ReadAll then reads to the end
 * under a size limit. One object owns the descriptor at a time: a move hands it over, Release
 * gives it to the caller, and otherwise Close or the destructor closes it.
 */
#include "framework/checked_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vandrel::framework {

CheckedFile::CheckedFile(const std::filesystem::path& path)
{
    // The system would stop at the NUL and open another, shorter path.
    if (path.native().find('\0') != std::string::npos) {
        m_errorNumber = EINVAL;
        m_reason = "the path contains a NUL character";
        return;
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked; O_NOCTTY keeps a terminal from becoming the controlling one.
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) {
        m_errorNumber = errno;
        m_reason = std::strerror(m_errorNumber);
        return;
    }
    struct stat status;
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read.
    if (::fstat(file, &status) != 0) {
        // Copied before close, which may change errno.
        m_errorNumber = errno;
        m_reason = std::strerror(m_errorNumber);
        ::close(file);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_reason = "not a regular file";
        ::close(file);
        return;
    }
    // A regular file never blocks; its readers expect a blocking descriptor.
    int flags = ::fcntl(file, F_GETFL);
    if (flags >= 0)
        ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    m_file = file;
    m_size = static_cast<uint64_t>(status.st_size);
}

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : m_file(std::exchange(other.m_file, -1))
    , m_size(other.m_size)
    , m_errorNumber(other.m_errorNumber)
    , m_reason(std::move(other.m_reason))
{
}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept
{
    // Moving onto itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_file = std::exchange(other.m_file, -1);
        m_size = other.m_size;
        m_errorNumber = other.m_errorNumber;
        m_reason = std::move(other.m_reason);
    }
    return *this;
}

CheckedFile::~CheckedFile() { Close(); }

void CheckedFile::Close() noexcept
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

// The caller must close the descriptor; this object then counts as not open.
int CheckedFile::Release() { return std::exchange(m_file, -1); }

bool CheckedFile::ReadAll(size_t maximum, std::string& text)
{
    text.clear();
    if (m_file < 0) {
        // A reason left by the constructor says more, so it is kept.
        if (m_reason.empty())
            m_reason = "the file is not open";
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(m_file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            m_errorNumber = errno;
            m_reason = std::strerror(m_errorNumber);
            return false;
        }
        if (count == 0)
            return true;
        // The text never exceeds maximum, so the subtraction cannot wrap. With a maximum of 10 and
        // 8 bytes held, 2 more pass and 3 fail. Counting the bytes read, not m_size, also catches
        // a file that has grown.
        if (static_cast<size_t>(count) > maximum - text.size()) {
            m_reason = "larger than " + std::to_string(maximum) + " bytes";
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
}

std::string CheckReadableRegularFile(const std::filesystem::path& path)
{
    CheckedFile file(path);
    return file.IsOpen() ? std::string() : file.Reason();
}

}
