/*
 * Checks how the resource cache turns a name into a shared object, using real files that the
 * fixture writes below a test directory. A test starts with a new context, one data directory with
 * a good and a malformed layout, and a log capture for counting errors. Names are tried in several
 * spellings, then names that leave the data directory, failing loads, release and the search order
 * of directories.
 */
#include "LogCapture.h"
#include "TestDir.h"

#include "io/FileSystem.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "resource/XMLFile.h"

#include <gtest/gtest.h>

using namespace Kelo;

class ResourceCacheTest : public ::testing::Test
{
protected:
    ResourceCacheTest() : context_(new Context()), root_("cache")
    {
        context_->RegisterSubsystem<Log>();
        context_->RegisterSubsystem<FileSystem>();
        // The loads below depend on this: a type the context does not know gives null and an
        // error, as UnregisteredTypeFailsCleanly shows.
        ResourceModule::RegisterTypes(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        log_ = MakeShared<LogCapture>(context_.Get());
        dataDir_ = root_.Str() + "Data/";
        cache_->SetResourceDirs({dataDir_});
        Write("UI/Layout.xml", "<element><attribute name=\"Name\" value=\"Root\"/></element>");
        Write("UI/Broken.xml", "<element><open></element>");
        // Outside the data directory: must never be reachable through the cache.
        FileSystem::WriteFileAtomic(root_.Str() + "Secret.xml", std::string("<secret/>"));
    }

    void Write(const std::string& name, const std::string& text)
    {
        // ASSERT_TRUE returns from the function it stands in, so it is kept out of the
        // constructor. After a failed write the constructor still runs on, but googletest then
        // does not run the test body.
        ASSERT_TRUE(FileSystem::WriteFileAtomic(dataDir_ + name, text));
    }

    SharedPtr<Context> context_;
    TestDir root_;
    std::string dataDir_;
    ResourceCache* cache_;
    SharedPtr<LogCapture> log_;
};

TEST_F(ResourceCacheTest, DefaultDirIsProgramDirData)
{
    // A separate, unregistered cache, because the fixture has already replaced the default
    // directory of cache_.
    ResourceCache fresh(context_);
    ASSERT_EQ(fresh.GetResourceDirs().size(), 1u);
    EXPECT_EQ(fresh.GetResourceDirs()[0], context_->GetSubsystem<FileSystem>()->GetProgramDir() + "Data/");
}

TEST_F(ResourceCacheTest, LoadsOnceAndSharesByNormalisedPath)
{
    XMLFile* a = cache_->GetResource<XMLFile>("UI/Layout.xml");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "UI/Layout.xml");
    EXPECT_STREQ(a->GetRoot("element").child("attribute").attribute("value").value(), "Root");
    EXPECT_EQ(cache_->GetResource<XMLFile>("UI/Layout.xml"), a);
    EXPECT_EQ(cache_->GetResource<XMLFile>("UI\\Layout.xml"), a);
    EXPECT_EQ(cache_->GetResource<XMLFile>("./UI//Layout.xml"), a);
    // "Textures/.." cancels out in the text of the name; the fixture creates no Textures
    // directory, so the path is not walked on disk.
    EXPECT_EQ(cache_->GetResource<XMLFile>("Textures/../UI/Layout.xml"), a);
    EXPECT_EQ(cache_->GetExistingResource<XMLFile>("UI/Layout.xml"), a);
    EXPECT_EQ(cache_->GetNumResources(), 1u);
    // Names are case-sensitive.
    EXPECT_EQ(cache_->GetResource<XMLFile>("ui/layout.xml"), nullptr);
    EXPECT_EQ(cache_->GetResourceFileName("UI/Layout.xml"), dataDir_ + "UI/Layout.xml");
    EXPECT_TRUE(cache_->Exists("UI/Layout.xml"));
}

TEST_F(ResourceCacheTest, RefusesAbsoluteAndClimbingPaths)
{
    // A name with a NUL in it would open the file before the NUL but be cached under another key.
    const std::string refused[] = {"../Secret.xml",
                                   "/etc/passwd",
                                   "UI/../../Secret.xml",
                                   "..\\Secret.xml",
                                   "C:/Windows/win.ini",
                                   "",
                                   std::string("UI/Layout.xml\0x", 15)};
    // The last entry passes its length: 13 characters of name, the NUL and the x make 15. Without
    // the length the string would end at the NUL and be the valid name UI/Layout.xml.
    for (const std::string& path : refused)
    {
        log_->Clear();
        EXPECT_EQ(cache_->GetResource<XMLFile>(path), nullptr) << path;
        EXPECT_EQ(cache_->GetFile(path), nullptr) << path;
        EXPECT_FALSE(cache_->Exists(path)) << path;
        EXPECT_EQ(cache_->GetResourceFileName(path), "") << path;
        // The four calls above share this count: together they may raise just one error for a
        // refused name.
        EXPECT_EQ(log_->Count(LOG_ERROR), 1) << path;
    }
    EXPECT_EQ(cache_->GetNumResources(), 0u);
}

TEST_F(ResourceCacheTest, MissingOrCorruptLogsOneErrorNamingThePath)
{
    for (const char* path : {"UI/Missing.xml", "UI/Broken.xml"})
    {
        log_->Clear();
        // Code that asks for a resource on each frame must not flood the log, so five failed loads
        // may give one error.
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_EQ(cache_->GetResource<XMLFile>(path), nullptr) << path;
        EXPECT_EQ(log_->Count(LOG_ERROR), 1) << path;
        EXPECT_EQ(log_->Count(LOG_ERROR, path), 1) << path;
    }
    // The cache keeps working for good resources afterwards.
    EXPECT_NE(cache_->GetResource<XMLFile>("UI/Layout.xml"), nullptr);
}

TEST_F(ResourceCacheTest, TempManualAndRelease)
{
    SharedPtr<XMLFile> t1 = cache_->GetTempResource<XMLFile>("UI/Layout.xml");
    SharedPtr<XMLFile> t2 = cache_->GetTempResource<XMLFile>("UI/Layout.xml");
    ASSERT_TRUE(t1 && t2);
    EXPECT_NE(t1.Get(), t2.Get());
    EXPECT_EQ(cache_->GetExistingResource<XMLFile>("UI/Layout.xml"), nullptr);

    SharedPtr<Image> manual(new Image(context_));
    // The name is the key in the cache, so it is set before the image is added. No such file
    // exists, so the later GetResource can only find this object.
    manual->SetName("Textures/Generated.png");
    manual->SetSize(2, 2, 4);
    ASSERT_TRUE(cache_->AddManualResource(manual));
    EXPECT_EQ(cache_->GetResource<Image>("Textures/Generated.png"), manual.Get());
    EXPECT_TRUE(cache_->Exists("Textures/Generated.png"));

    // Held outside the cache: a normal release keeps it so it stays shared.
    cache_->ReleaseResource<Image>("Textures/Generated.png");
    EXPECT_EQ(cache_->GetExistingResource<Image>("Textures/Generated.png"), manual.Get());
    cache_->ReleaseResource<Image>("Textures/Generated.png", true);
    EXPECT_EQ(cache_->GetExistingResource<Image>("Textures/Generated.png"), nullptr);

    // Nothing but the cache owns this object, so releasing everything destroys it and the weak
    // pointer expires.
    WeakPtr<XMLFile> weak(cache_->GetResource<XMLFile>("UI/Layout.xml"));
    ASSERT_TRUE(weak.Get());
    cache_->ReleaseAllResources();
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(cache_->GetNumResources(), 0u);
}

TEST_F(ResourceCacheTest, EarlierDirectoriesWinAndFilesStream)
{
    std::string second = root_.Str() + "Override/";
    ASSERT_TRUE(FileSystem::WriteFileAtomic(second + "UI/Layout.xml", std::string("<override/>")));
    ASSERT_TRUE(FileSystem::WriteFileAtomic(second + "UI/Only.xml", std::string("<only/>")));
    // Index 0 puts Override before the fixture's directory, so its Layout.xml is found first.
    ASSERT_TRUE(cache_->AddResourceDir(second, 0));
    EXPECT_FALSE(cache_->AddResourceDir(root_.Str() + "NoSuchDir"));

    XMLFile* layout = cache_->GetResource<XMLFile>("UI/Layout.xml");
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->GetRoot("override"));

    SharedPtr<File> file = cache_->GetFile("UI/Only.xml");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadText(), "<only/>");
}

TEST_F(ResourceCacheTest, UnregisteredTypeFailsCleanly)
{
    EXPECT_EQ(cache_->GetResource(StringHash("NoSuchResourceType"), "UI/Layout.xml"), nullptr);
    EXPECT_EQ(log_->Count(LOG_ERROR, "UI/Layout.xml"), 1);
}
