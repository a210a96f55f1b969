// Writing a file whole or not at all: the old file survives every failure,
// no temporary file stays behind, and the file keeps its permissions; only
// regular files are read or replaced.

#include "framework/atomic_file.h"
#include "framework/checked_file.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

using namespace vandrel::framework;
using vandrel::testing::InChildWithFileSizeLimit;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-atomic-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_directory = pattern;
    }
    ~AtomicFileTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    std::filesystem::path File(const std::string& name, const std::string& text, mode_t mode = 0644) const
    {
        auto path = m_directory / name;
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

    static std::string Contents(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static mode_t Mode(const std::filesystem::path& path)
    {
        struct stat status { };
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    // The names in the folder: nothing but what the test made.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path m_directory;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsItsMode)
{
    for (mode_t mode : { 0600, 0640, 0604 }) {
        auto path = File("settings.json", "old", mode);
        EXPECT_FALSE(WriteFileAtomically(path, "new contents"));
        EXPECT_EQ(Contents(path), "new contents");
        EXPECT_EQ(Mode(path), mode);
        EXPECT_EQ(Names(), std::vector<std::string> { "settings.json" });
    }

    // A new file gets the mode any new file gets.
    mode_t mask = ::umask(022);
    EXPECT_FALSE(WriteFileAtomically(m_directory / "new.json", "{}"));
    ::umask(mask);
    EXPECT_EQ(Mode(m_directory / "new.json"), 0644u);
    EXPECT_EQ(Contents(m_directory / "new.json"), "{}");
}

TEST_F(AtomicFileTest, AWriteThatFailsPartWayLeavesTheOldFile)
{
    auto path = File("picture.png", std::string(100, 'o'), 0600);
    // Room for the old file's size, not for the new one's.
    int status = InChildWithFileSizeLimit(4096, [&] {
        AtomicFile file;
        if (!file.Open(path) || !file.Write(std::string(3000, 'n')))
            return 1;
        if (file.Write(std::string(3000, 'n')))
            return 2;
        return file.Error() == "cannot write " + path.string() + ": File too large" ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Contents(path), std::string(100, 'o'));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Names(), std::vector<std::string> { "picture.png" });

    EXPECT_EQ(InChildWithFileSizeLimit(4096, [&] { return WriteFileAtomically(path, std::string(5000, 'n')) ? 0 : 1; }), 0);
    EXPECT_EQ(Contents(path), std::string(100, 'o'));
    EXPECT_EQ(Names(), std::vector<std::string> { "picture.png" });
}

TEST_F(AtomicFileTest, ARenameThatFailsLeavesTheTarget)
{
    // A folder where the file should go cannot be replaced by it.
    std::filesystem::create_directory(m_directory / "taken");
    File("taken/inside", "kept");
    auto error = WriteFileAtomically(m_directory / "taken", "new");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "cannot write " + (m_directory / "taken").string() + ": Is a directory");
    EXPECT_EQ(Contents(m_directory / "taken" / "inside"), "kept");
    EXPECT_EQ(Names(), std::vector<std::string> { "taken" });

    // A path cut at a NUL would be another file.
    error = WriteFileAtomically((m_directory / "cut").string() + std::string(1, '\0') + ".json", "new");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("the path contains a NUL character"), std::string::npos);
    EXPECT_EQ(Names(), std::vector<std::string> { "taken" });

    // A folder that does not exist: nothing is made.
    error = WriteFileAtomically(m_directory / "missing" / "file", "new");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "cannot write " + (m_directory / "missing" / "file").string() + ": No such file or directory");
}

TEST_F(AtomicFileTest, DiscardedOrAbandonedFilesLeaveNothing)
{
    auto path = File("kept.json", "old");
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("half"));
        EXPECT_EQ(Names().size(), 2u);
    }
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("half"));
    file.Discard();
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Names(), std::vector<std::string> { "kept.json" });
}

TEST_F(AtomicFileTest, WritesThroughSymbolicLinks)
{
    std::filesystem::create_directory(m_directory / "real");
    auto real = File("real/settings.json", "old", 0600);
    std::filesystem::create_symlink("real/settings.json", m_directory / "relative");
    std::filesystem::create_symlink(real, m_directory / "absolute");
    std::filesystem::create_symlink("relative", m_directory / "chained");
    for (const char* link : { "relative", "absolute", "chained" }) {
        EXPECT_FALSE(WriteFileAtomically(m_directory / link, link));
        EXPECT_TRUE(std::filesystem::is_symlink(m_directory / link)) << link;
        EXPECT_EQ(Contents(real), link);
        EXPECT_EQ(Mode(real), 0600u) << link;
    }
    EXPECT_EQ(Names(), (std::vector<std::string> { "absolute", "chained", "real", "relative" }));

    // A link to a file not made yet makes that file.
    std::filesystem::create_symlink("real/later.json", m_directory / "dangling");
    EXPECT_FALSE(WriteFileAtomically(m_directory / "dangling", "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_directory / "dangling"));
    EXPECT_EQ(Contents(m_directory / "real" / "later.json"), "made");

    // Links in a loop name no file.
    std::filesystem::create_symlink("loop-b", m_directory / "loop-a");
    std::filesystem::create_symlink("loop-a", m_directory / "loop-b");
    auto error = WriteFileAtomically(m_directory / "loop-a", "never");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Too many levels of symbolic links"), std::string::npos) << *error;
    EXPECT_TRUE(std::filesystem::is_symlink(m_directory / "loop-a"));

    // Every spelling of one file resolves to one path.
    std::error_code resolveError;
    auto expected = std::filesystem::canonical(real);
    for (auto spelling : { m_directory / "chained", m_directory / "real" / ".." / "absolute", m_directory / "real" / "settings.json" }) {
        EXPECT_EQ(RealPathForWriting(spelling, resolveError), expected) << spelling;
        EXPECT_FALSE(resolveError);
    }
}

}

// What is not a regular file is neither read nor replaced: a FIFO (whose
// open would wait for a writer), a device, a folder, and each of them
// behind a symbolic link.
TEST_F(AtomicFileTest, SpecialFilesAreNeitherReadNorReplaced)
{
    auto fifo = m_directory / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto folder = m_directory / "folder";
    std::filesystem::create_directory(folder);
    std::vector<std::filesystem::path> special = { fifo, folder };
    // A device of our own (the null device's numbers) where we may make one.
    auto device = m_directory / "device";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        special.push_back(device);
    auto link = m_directory / "link-to-fifo";
    std::filesystem::create_symlink(fifo, link);
    special.push_back(link);
    for (const auto& path : special) {
        struct stat before { };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        CheckedFile file(path);
        EXPECT_FALSE(file.IsOpen()) << path;
        EXPECT_EQ(file.Reason(), "not a regular file") << path;
        EXPECT_EQ(CheckReadableRegularFile(path), "not a regular file") << path;
        auto error = WriteFileAtomically(path, "new");
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(*error, "cannot write " + path.string() + (path == folder ? ": Is a directory" : ": not a regular file"));
        struct stat after { };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << path << " kept its kind";
        EXPECT_EQ(after.st_ino, before.st_ino) << path;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // A regular file reads whole, up to a limit; a missing one says so.
    auto regular = File("regular", "contents");
    CheckedFile file(regular);
    ASSERT_TRUE(file.IsOpen()) << file.Reason();
    EXPECT_EQ(file.Size(), 8u);
    std::string text;
    EXPECT_TRUE(file.ReadAll(8, text));
    EXPECT_EQ(text, "contents");
    CheckedFile tooLong(regular);
    EXPECT_FALSE(tooLong.ReadAll(7, text));
    EXPECT_EQ(tooLong.Reason(), "larger than 7 bytes");
    CheckedFile missing(m_directory / "missing");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ErrorNumber(), ENOENT);
}

// A process that does not ignore SIGXFSZ (a program the Qt widget lives in)
// is not ended by a write past its file-size limit: the write fails.
TEST_F(AtomicFileTest, AWritePastTheFileSizeLimitFailsWithoutTheSignal)
{
    auto path = File("limited", "old");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit { 4096, 4096 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(255);
        auto error = WriteFileAtomically(path, std::string(5000, 'n'));
        ::_exit(error && error->find("File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Names(), std::vector<std::string> { "limited" });
}
