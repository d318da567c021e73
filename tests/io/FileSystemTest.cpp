/*
 * Checks directory handling and atomic file writing against real files, inside a directory
 * supplied by TestDir. Directory work goes through a FileSystem registered with a context, while
 * WriteFileAtomic is static and needs no instance. Results are mostly confirmed from the disk, by
 * reading a file back or listing its directory, and not by return values alone. It relies on
 * /proc/self/exe and POSIX calls, so it needs Linux.
 */
#include "TestDir.h"

#include "core/Context.h"
#include "io/File.h"
#include "io/FileSystem.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Kelo;

namespace
{

// Reads with the standard library instead of the code under test, in binary so that the bytes
// compare unchanged. A file that cannot be opened gives an empty string, which fails any
// comparison with expected text.
std::string ReadAllText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

class FileSystemTest : public ::testing::Test
{
protected:
    FileSystemTest() : context_(new Context()), dir_("fs") { fs_ = context_->RegisterSubsystem<FileSystem>(); }

    SharedPtr<Context> context_;
    TestDir dir_;
    // Set in the constructor body from the registration call, once the context exists. The fixture
    // never deletes it.
    FileSystem* fs_;
};

TEST_F(FileSystemTest, ProgramDirIsExecutableDirAndCanBeOverridden)
{
    // canonical follows the link to the real executable. parent_path leaves no slash at the end,
    // so one is added to match the form GetProgramDir returns.
    std::string exeDir = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(fs_->GetProgramDir(), exeDir);
    // Passed without a closing slash but read back with one, so callers can append a file name
    // directly.
    fs_->SetProgramDir("/tmp/somewhere");
    EXPECT_EQ(fs_->GetProgramDir(), "/tmp/somewhere/");
    fs_->SetProgramDir("");
    EXPECT_EQ(fs_->GetProgramDir(), exeDir);
    EXPECT_EQ(fs_->GetCurrentDir().back(), '/');
}

TEST_F(FileSystemTest, CreateDirScanRenameDelete)
{
    // None of the three levels exists yet; a single call has to create them all.
    std::string deep = dir_.Str() + "a/b/c";
    EXPECT_TRUE(fs_->CreateDir(deep));
    EXPECT_TRUE(fs_->DirExists(deep));
    EXPECT_TRUE(fs_->CreateDir(deep + "/")); // already there is fine
    EXPECT_FALSE(fs_->FileExists(deep));

    ASSERT_TRUE(FileSystem::WriteFileAtomic(dir_.Str() + "a/one.xml", std::string("1")));
    ASSERT_TRUE(FileSystem::WriteFileAtomic(dir_.Str() + "a/b/two.xml", std::string("2")));
    ASSERT_TRUE(FileSystem::WriteFileAtomic(dir_.Str() + "a/b/three.png", std::string("3")));
    std::vector<std::string> found;
    // A recursive scan returns paths relative to the scanned directory, here "b/two.xml". The
    // filter leaves out three.png.
    fs_->ScanDir(found, dir_.Str() + "a", "*.xml", SCAN_FILES, true);
    EXPECT_EQ(found, (std::vector<std::string>{"b/two.xml", "one.xml"}));
    // The vector still holds the previous result, so the exact comparison also shows that a scan
    // replaces the contents instead of appending. Without recursion b is listed, but b/c is not.
    fs_->ScanDir(found, dir_.Str() + "a", "*", SCAN_DIRS, false);
    EXPECT_EQ(found, (std::vector<std::string>{"b"}));

    EXPECT_TRUE(fs_->Rename(dir_.Str() + "a/one.xml", dir_.Str() + "a/b/c/moved.xml"));
    EXPECT_TRUE(fs_->FileExists(dir_.Str() + "a/b/c/moved.xml"));
    EXPECT_TRUE(fs_->Delete(dir_.Str() + "a/b/c/moved.xml"));
    EXPECT_FALSE(fs_->FileExists(dir_.Str() + "a/b/c/moved.xml"));
    EXPECT_FALSE(fs_->Delete(dir_.Str() + "a/b/c/moved.xml"));
}

TEST_F(FileSystemTest, AtomicWriteCreatesDirsReplacesAndLeavesNoTemp)
{
    std::string target = dir_.Str() + "Data/Scenes/Physics.xml";
    ASSERT_TRUE(FileSystem::WriteFileAtomic(target, std::string("first version, longer")));
    EXPECT_EQ(ReadAllText(target), "first version, longer");
    // The second text is shorter than the first, so overwriting in place without truncating would
    // leave the old tail behind.
    ASSERT_TRUE(FileSystem::WriteFileAtomic(target, std::string("second")));
    EXPECT_EQ(ReadAllText(target), "second");

    std::vector<std::string> entries;
    // Hidden entries are included so that a leftover temporary file is noticed even if its name
    // starts with a dot.
    fs_->ScanDir(entries, dir_.Str() + "Data/Scenes", "*", SCAN_FILES | SCAN_HIDDEN, false);
    EXPECT_EQ(entries, (std::vector<std::string>{"Physics.xml"}));
}

TEST_F(FileSystemTest, FailedAtomicWriteKeepsTheOldFile)
{
    std::string target = dir_.Str() + "keep.xml";
    ASSERT_TRUE(FileSystem::WriteFileAtomic(target, std::string("precious")));

    // A path through a regular file can never be written.
    EXPECT_FALSE(FileSystem::WriteFileAtomic(target + "/inside.xml", std::string("x")));
    EXPECT_EQ(ReadAllText(target), "precious");

    // The rename fails when the target is a directory: the temp file must not be left behind.
    std::string dirTarget = dir_.Str() + "Scenes";
    // The inner directory keeps the target from being empty, so a rename cannot replace it, and it
    // also shows that the contents survive the failed write.
    ASSERT_TRUE(fs_->CreateDir(dirTarget + "/Inner"));
    EXPECT_FALSE(FileSystem::WriteFileAtomic(dirTarget, std::string("x")));
    EXPECT_TRUE(fs_->DirExists(dirTarget + "/Inner"));
    std::vector<std::string> entries;
    fs_->ScanDir(entries, dir_.Str(), "*", SCAN_FILES | SCAN_DIRS | SCAN_HIDDEN, false);
    // Exactly these two entries: neither failed write has left anything behind.
    EXPECT_EQ(entries, (std::vector<std::string>{"Scenes", "keep.xml"}));
}

TEST_F(FileSystemTest, AtomicWriteFollowsNoPlantedLink)
{
    // Links planted under every name the old predictable temporary could take, and at the target
    // itself, all pointing at a file outside the data folder.
    const std::string outside = dir_.Str() + "outside.txt";
    ASSERT_TRUE(FileSystem::WriteFileAtomic(outside, std::string("untouched")));
    const std::string target = dir_.Str() + "Data/Scenes/Saved.xml";
    ASSERT_TRUE(fs_->CreateDir(dir_.Str() + "Data/Scenes"));
    for (unsigned n = 0; n < 64; ++n)
        std::filesystem::create_symlink(outside,
                                        target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(n));
    // Made last, after the loop, so the target's own name is already taken by a link when the
    // write starts.
    std::filesystem::create_symlink(outside, target);

    ASSERT_TRUE(FileSystem::WriteFileAtomic(target, std::string("<scene/>")));
    EXPECT_EQ(ReadAllText(outside), "untouched");
    // Checked before the contents are read, because reading follows links and would not show the
    // difference.
    EXPECT_FALSE(std::filesystem::is_symlink(target)) << "the link is replaced, not written through";
    EXPECT_EQ(ReadAllText(target), "<scene/>");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 0022 covers the write bits of group and others: mode 0644 gives 0, while 0664 would give
    // 0020 and fail.
    EXPECT_EQ(info.st_mode & 0022u, 0u) << "nobody else may write a save";
    // 0400 is the owner's read bit, so the restricted mode must still let the owner load the file.
    EXPECT_NE(info.st_mode & 0400u, 0u);
}
