#include "framework/atomic_file.h"

#include "framework/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrel::framework {

namespace {

// A name no other writer picks: the process, a count and the clock.
std::string TemporaryName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> count { 0 };
    auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx.tmp", static_cast<int>(::getpid()), count++, now & 0xFFFFFF);
    // Short enough that the name stays within the folder's name limit.
    return "." + target.filename().string().substr(0, 200) + suffix;
}

}

std::filesystem::path RealPathForWriting(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    // As many links as the system itself follows before it gives up.
    constexpr int MaximumLinks = 40;
    std::filesystem::path current = path;
    for (int links = 0;; ++links) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (links == MaximumLinks) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return {};
        }
        std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error)
            return {};
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    std::filesystem::path directory = current.parent_path().empty() ? std::filesystem::path(".") : current.parent_path();
    directory = std::filesystem::weakly_canonical(std::filesystem::absolute(directory, error), error);
    if (error)
        return {};
    return directory / current.filename();
}

bool AtomicFile::Fail(const std::string& reason)
{
    m_reason = reason;
    Discard();
    return false;
}

bool AtomicFile::FailWithErrno(int error)
{
    return Fail(std::strerror(error));
}

std::string AtomicFile::Error() const
{
    return "cannot write " + m_target.string() + ": " + m_reason;
}

bool AtomicFile::Open(const std::filesystem::path& target)
{
    Discard();
    m_target = target;
    m_reason.clear();
    // The system would read the path only up to the NUL: another file.
    if (ContainsNul(target.native()))
        return Fail("the path contains a NUL character");
    if (!target.has_filename())
        return Fail("the path names no file");
    std::error_code error;
    m_real = RealPathForWriting(target, error);
    if (error)
        return Fail(error.message());
    // A FIFO, a device or a folder is not a file to replace: the rename
    // would put a regular file in its place (/dev/null as root).
    struct stat existing;
    if (::stat(m_real.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode) ? FailWithErrno(EISDIR) : Fail("not a regular file");
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = m_real.parent_path() / TemporaryName(m_real);
        // 0666 less the process's umask, as any new file gets.
        int file = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            m_file = file;
            m_temporary = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return FailWithErrno(errno);
    }
    return Fail("no free name for a temporary file");
}

bool AtomicFile::Write(std::string_view bytes)
{
    if (m_file < 0)
        return Fail(m_reason.empty() ? "the file is not open" : m_reason);
    // Past the file-size limit the system sends SIGXFSZ, which ends a
    // process that has not ignored it (a program the widget lives in): the
    // write that would cross the limit fails here instead.
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        off_t position = ::lseek(m_file, 0, SEEK_CUR);
        if (position >= 0 && bytes.size() > limit.rlim_cur - std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(position)))
            return FailWithErrno(EFBIG);
    }
    while (!bytes.empty()) {
        ssize_t count = ::write(m_file, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return FailWithErrno(errno);
        if (count == 0)
            return Fail("nothing could be written");
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (m_file < 0)
        return Fail(m_reason.empty() ? "the file is not open" : m_reason);
    struct stat target;
    if (::stat(m_real.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        // The owner first: changing it may clear the set-id bits of the mode.
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) {
            // Only a privileged writer may give the file away; others keep
            // the mode at least.
            (void)::fchown(m_file, target.st_uid, target.st_gid);
        }
        if (::fchmod(m_file, target.st_mode & 07777) != 0)
            return FailWithErrno(errno);
    }
    if (::fsync(m_file) != 0)
        return FailWithErrno(errno);
    int file = m_file;
    m_file = -1;
    if (::close(file) != 0)
        return FailWithErrno(errno);
    if (::rename(m_temporary.c_str(), m_real.c_str()) != 0)
        return FailWithErrno(errno);
    m_temporary.clear();
    // The rename itself lasts once the folder is synced.
    int folder = ::open(m_real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::Discard() noexcept
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view contents)
{
    AtomicFile file;
    if (file.Open(path) && file.Write(contents) && file.Commit())
        return std::nullopt;
    return file.Error();
}

}
