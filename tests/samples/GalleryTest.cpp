// The samples' descriptors: complete, unique, and what a sample made from one gets out of it.
#include "harness/TestHarness.h"

#include "core/Context.h"
#include "core/StringUtils.h"
#include "framework/Sample.h"
#include "host/SampleRegistry.h"
#include "samples/Gallery.h"
#include "samples/ui/HelloWorld.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace Kelo;

TEST(Gallery, EveryDescriptorIsCompleteAndItsIdUnique)
{
    const std::vector<const SampleDescriptor*>& gallery = GetGallery();
    // The exact count is fixed on purpose: adding or removing a sample means changing this number
    // too.
    ASSERT_EQ(gallery.size(), 36u);
    std::set<std::string> ids;
    for (const SampleDescriptor* d : gallery)
    {
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->id);
        // Ids are compared in lower case, so two that differ only in case count as the same. The
        // look-up below ignores case as well and could not tell such a pair apart.
        EXPECT_TRUE(ids.insert(ToLower(d->id)).second) << "two samples share the id";
        EXPECT_STRNE(d->title, "");
        const std::string description = d->description;
        // Has to stop the test here, because taking the first and last character of an empty
        // string below is not allowed.
        ASSERT_FALSE(description.empty());
        // A card's line and, first letter lowered, the README's: capitalised, no full stop.
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(description[0])));
        EXPECT_NE(description.back(), '.');
        EXPECT_EQ(description.find('|'), std::string::npos) << "breaks the README's table";
        EXPECT_NE(d->factory, nullptr);
        EXPECT_FALSE(d->tags.empty());
        for (const std::string& tag : d->tags)
            EXPECT_EQ(tag, ToLower(tag));
        // Compares pointers: a lower-case id must lead back to this very descriptor, not to an
        // equal one.
        EXPECT_EQ(FindGallerySample(ToLower(d->id)), d);
    }
    EXPECT_EQ(FindGallerySample("NoSuchSample"), nullptr);
}

TEST(Gallery, TheRegistryListsTheDescriptorsInMenuOrder)
{
    SampleRegistry& registry = SampleRegistry::Default();
    const std::vector<const SampleDescriptor*>& gallery = GetGallery();
    // Walks the gallery in step with the registry's visible samples. The bound check in the loop
    // catches a registry with too many, the comparison after it one with too few.
    size_t index = 0;
    for (const SampleInfo& info : registry.GetSamples())
    {
        if (info.hidden)
            continue;
        ASSERT_LT(index, gallery.size());
        const SampleDescriptor* d = gallery[index++];
        EXPECT_EQ(info.id, d->id);
        EXPECT_EQ(info.title, d->title);
        EXPECT_EQ(info.description, d->description);
        EXPECT_EQ(info.tags, d->tags);
        EXPECT_TRUE(info.IsBuilt()) << info.id;
    }
    EXPECT_EQ(index, gallery.size());

    const std::string table = registry.FormatMarkdownTable();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // table begins with its heading.
    EXPECT_EQ(table.rfind("| Id | What it shows | Status |\n|---|---|---|\n", 0), 0u);
    // The newlines at both ends make this match a whole row and not part of one.
    EXPECT_NE(table.find("\n| HugeObjectCount | 63,001 boxes, one by one or in model groups | built |\n"),
              std::string::npos);
    EXPECT_NE(table.find("\n| SceneReplication | server-authoritative replicated balls | built |\n"),
              std::string::npos);
}

TEST(Gallery, ASampleTakesItsTypesAndPatchFromItsDescriptor)
{
    {
        // Made by the registry's factory: the behaviour the scene files name can be created.
        TestHarness h;
        // Nothing has registered the type yet, so creation gives null. That it works after the
        // start below shows that starting the sample registers it.
        EXPECT_FALSE(h.GetContext()->CreateObject(StringHash("Character")));
        ASSERT_TRUE(h.Start("CharacterDemo"));
        EXPECT_TRUE(h.GetContext()->CreateObject(StringHash("Character")));
        auto* sample = static_cast<Sample*>(h.GetApplication());
        ASSERT_EQ(sample->GetDescriptor(), FindGallerySample("CharacterDemo"));
        EXPECT_EQ(sample->GetScreenJoystickPatchString(), GetSampleScreenJoystickPatch("CharacterDemo"));
        EXPECT_NE(sample->GetScreenJoystickPatchString().find("Gyroscope"), std::string::npos);
    }
    {
        // Made directly, as tests do: the same descriptor, the same patch.
        TestHarness h;
        // Names the class instead of an id, so the registry's factory is not involved, yet the
        // descriptor has to be found all the same.
        HelloWorld* sample = h.Start<HelloWorld>();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->GetDescriptor(), FindGallerySample("HelloWorld"));
        EXPECT_EQ(sample->GetScreenJoystickPatchString(), GetSampleScreenJoystickPatch("HelloWorld"));
    }
}
