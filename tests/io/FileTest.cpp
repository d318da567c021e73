/*
 * Checks file streams against real files on disk, and path helpers against plain strings. The
 * first test carries one file through four scopes: write, append, read-write and read-only. Each
 * scope ends the File's life before the next one opens the same name, and the expected sizes and
 * offsets build on what the earlier scopes left. The missing-file test shows that a failed open
 * still leaves an object whose reads return zero or empty values.
 */
#include "TestDir.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/File.h"
#include "io/FileUtils.h"

#include <gtest/gtest.h>

using namespace Kelo;

TEST(File, ModesWriteReadAppendAndReadWrite)
{
    TestDir dir("file");
    SharedPtr<Context> context(new Context());
    std::string name = dir.Str() + "data.bin";
    {
        File f(context, name, FILE_WRITE);
        ASSERT_TRUE(f.IsOpen());
        f.WriteUInt(1);
        f.WriteString("abc");
        // Four bytes for the integer, four for the string's length prefix and three for the
        // characters: 4 + 4 + 3 = 11.
        EXPECT_EQ(f.GetSize(), 11u);
        EXPECT_EQ(f.ReadUInt(), 0u); // a write-only file cannot be read
    }
    {
        File f(context, name, FILE_APPEND);
        ASSERT_TRUE(f.IsOpen());
        f.WriteUInt(2);
    }
    {
        File f(context, name, FILE_READWRITE);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.GetSize(), 15u);
        EXPECT_EQ(f.ReadUInt(), 1u);
        // The read above left the position at 4 and writes continue from there, so this lands on
        // bytes 4 to 7 without a seek in between.
        f.WriteUInt(0x33333333); // overwrite the string length in place
        f.Seek(0);
        EXPECT_EQ(f.ReadUInt(), 1u);
        EXPECT_EQ(f.ReadUInt(), 0x33333333u);
    }
    {
        File f(context, name, FILE_READ);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_FALSE(f.WriteUInt(5));
        // The appended integer starts at 11, right after the first scope's data, and ends at 15,
        // the end of the file.
        f.Seek(11);
        EXPECT_EQ(f.ReadUInt(), 2u);
        EXPECT_TRUE(f.IsEof());
        EXPECT_EQ(f.ReadUInt(), 0u);
        EXPECT_TRUE(f.HasFailed());
    }
}

TEST(File, MissingFileIsNotOpenAndReadsNothing)
{
    TestDir dir("file");
    SharedPtr<Context> context(new Context());
    File f(context, dir.Str() + "nope/missing.bin", FILE_READ);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NE(Log::GetLastMessage().find("missing.bin"), std::string::npos);
    EXPECT_EQ(f.ReadInt(), 0);
    EXPECT_TRUE(f.HasFailed());
    EXPECT_EQ(f.ReadText(), "");
}

TEST(FileUtils, PathPieces)
{
    struct Case
    {
        std::string input, path, name, extension, nameExt;
    };
    // Backslashes come out as slashes, and the extension is lowercased while the combined name
    // keeps its case. A dot in a directory name does not start an extension.
    const Case cases[] = {
        {"Data/Textures/Stone.PNG", "Data/Textures/", "Stone", ".png", "Stone.PNG"},
        {"Data\\UI\\Layout.xml", "Data/UI/", "Layout", ".xml", "Layout.xml"},
        {"noext", "", "noext", "", "noext"},
        {"dir.d/file", "dir.d/", "file", "", "file"},
        {"/abs/a.tar.gz", "/abs/", "a.tar", ".gz", "a.tar.gz"},
        {"Scenes/", "Scenes/", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetPath(c.input), c.path) << c.input;
        EXPECT_EQ(GetFileName(c.input), c.name) << c.input;
        EXPECT_EQ(GetExtension(c.input), c.extension) << c.input;
        EXPECT_EQ(GetFileNameAndExtension(c.input), c.nameExt) << c.input;
    }
    EXPECT_EQ(GetExtension("a.PNG", false), ".PNG");
    EXPECT_EQ(ReplaceExtension("Data/a.png", ".jpg"), "Data/a.jpg");
    EXPECT_EQ(ReplaceExtension("Data/a", ".jpg"), "Data/a.jpg");
    EXPECT_EQ(AddTrailingSlash("a/b"), "a/b/");
    EXPECT_EQ(AddTrailingSlash("a/b/"), "a/b/");
    EXPECT_EQ(AddTrailingSlash(""), "");
    EXPECT_EQ(RemoveTrailingSlash("a/b//"), "a/b");
    EXPECT_EQ(RemoveTrailingSlash("/"), "/");
    EXPECT_EQ(GetParentPath("a/b/c/"), "a/b/");
    EXPECT_EQ(GetParentPath("a/b/c"), "a/b/");
    EXPECT_EQ(GetParentPath("a"), "");
    EXPECT_TRUE(IsAbsolutePath("/etc/passwd"));
    EXPECT_TRUE(IsAbsolutePath("C:\\x"));
    EXPECT_FALSE(IsAbsolutePath("Data/x"));
    EXPECT_FALSE(IsAbsolutePath(""));
}
