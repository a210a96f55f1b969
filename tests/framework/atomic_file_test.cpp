// Writing a file whole or not at all: the old file survives every failure,
// no temporary file stays behind, and the file keeps its permissions.

#include "framework/atomic_file.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
