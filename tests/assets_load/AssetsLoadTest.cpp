// Every file of the built Data tree goes through the resource cache with the type a sample would
// ask for, headless. The tree is walked, so a new asset is covered the day it is added; a file of a
// kind nobody maps yet fails the test instead of being skipped.
#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationModule.h"
#include "audio/Audio.h"
#include "audio/AudioModule.h"
#include "audio/Sound.h"
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "graphics/Shader.h"
#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"
#include "io/FileSystem.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "render/Technique.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"
#include "ui/Font.h"
#include "ui/UIElement.h"
#include "ui/UIModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

using namespace Kelo;
namespace fs = std::filesystem;

/// Warnings and errors raised while loading, with their text.
class ProblemLog : public Object
{
    KELO_OBJECT(ProblemLog, Object);

public:
    // The handler captures this, and each message it keeps is bare text without its level.
    // Messages sent before construction are not seen, so what SetUp logs before it creates this
    // object never counts as a loading problem.
    explicit ProblemLog(Context* context) : Object(context)
    {
        SubscribeToEvent(E_LOGMESSAGE,
                         [this](StringHash, VariantMap& data)
                         {
                             // The comparison relies on levels growing with severity: LOG_WARNING
                             // itself is kept, anything lower is dropped.
                             if (data[LogMessage::P_LEVEL].GetInt() >= LOG_WARNING)
                                 lines_.push_back(data[LogMessage::P_MESSAGE].GetString());
                         });
    }
    // Indents each message by two spaces and ends it with a newline, ready to follow a heading in
    // a test failure; gives an empty string when nothing was logged.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& line : lines_)
            all += "  " + line + "\n";
        return all;
    }
    // Only grows during a test. LoadTree compares its size before and after a load to tell which
    // file caused a message, so clearing it in between would break that.
    std::vector<std::string> lines_;
};

/// The types a sample loads a file as, from its folder and extension; empty when unknown.
std::vector<StringHash> TypesFor(const std::string& path, const fs::path& root)
{
    // Lower-casing makes "A.PNG" match ".png". The folder below is not lower-cased, so folder
    // names must match exactly.
    const std::string ext = ToLower(fs::path(path).extension().string());
    // Expects a path relative to root with forward slashes. For a file directly in root, find
    // gives npos and substr returns the whole name, so "Data.bin" has the folder "Data.bin", which
    // matches none of the folders tested below.
    const std::string folder = path.substr(0, path.find('/'));
    if (ext == ".mdl")
        return {Model::GetTypeStatic()};
    if (ext == ".ani")
        return {Animation::GetTypeStatic()};
    // The only case that can return two types: LoadTree then requests the same file once as each,
    // and either can fail on its own.
    if (ext == ".png" || ext == ".jpg" || ext == ".tga" || ext == ".bmp" || ext == ".dds")
    {
        // Textures are drawn and some are read on the CPU too (height maps, icons, logos).
        if (folder == "Textures")
            return {Texture2D::GetTypeStatic(), Image::GetTypeStatic()};
        return {Image::GetTypeStatic()};
    }
    if (ext == ".wav" || ext == ".ogg")
        return {Sound::GetTypeStatic()};
    if (ext == ".ttf" || ext == ".otf" || ext == ".sdf")
        return {Font::GetTypeStatic()};
    if (ext == ".glsl")
        return {Shader::GetTypeStatic()};
    if (ext == ".xml")
    {
        if (folder == "Materials")
            return {Material::GetTypeStatic()};
        if (folder == "Techniques")
            return {Technique::GetTypeStatic()};
        // The decision needs the disk, not just the name: Textures/Cube.xml is a cube map as long
        // as no Textures/Cube.png, .jpg, .tga, .bmp or .dds exists under root. Adding such an
        // image turns the same XML into a parameter file.
        if (folder == "Textures")
        {
            // Beside an image of the same name it holds that texture's parameters, else a cube map.
            for (const char* imageExt : {".png", ".jpg", ".tga", ".bmp", ".dds"})
                if (fs::exists(root / fs::path(path).replace_extension(imageExt)))
                    return {XMLFile::GetTypeStatic()};
            return {TextureCube::GetTypeStatic()};
        }
        return {XMLFile::GetTypeStatic()};
    }
    // Text formats that are XML inside: particle effects, 2D animation sets, tile maps and tilesets.
    if (ext == ".pex" || ext == ".scml" || ext == ".tmx" || ext == ".tsx")
        return {XMLFile::GetTypeStatic()};
    // An empty list makes LoadTree report the path as unmapped and load nothing for it.
    return {};
}

/// What a resource must hold beyond being non-null; empty when it is usable.
std::string CheckContent(Resource* resource, ResourceCache* cache)
{
    // The first cast that succeeds picks the checks, and the first fault found is returned. A type
    // without a branch, such as Shader, falls through to the empty result, so for it only a null
    // resource or a logged problem counts as failure.
    if (auto* model = resource->Cast<Model>())
    {
        if (!model->GetNumGeometries() || !model->GetNumTriangles() || !model->GetBoundingBox().Defined())
            return "model without geometry";
        // The counts above can be right while a slot holds no geometry, so each LOD of each
        // geometry is fetched; the message names the first null one.
        for (unsigned i = 0; i < model->GetNumGeometries(); ++i)
            for (unsigned lod = 0; lod < model->GetNumGeometryLodLevels(i); ++lod)
                if (!model->GetGeometry(i, lod))
                    return ToString("model geometry %u LOD %u is null", i, lod);
    }
    else if (auto* animation = resource->Cast<Animation>())
    {
        if (animation->GetLength() <= 0.0f || !animation->GetNumTracks())
            return "animation without length or tracks";
    }
    else if (auto* cube = resource->Cast<TextureCube>())
    {
        // Testing only the width for zero is enough, because the second comparison forces the
        // height to equal it: 0x0 fails the first test, 512x256 the second.
        if (cube->GetWidth() <= 0 || cube->GetWidth() != cube->GetHeight())
            return "cube map without square faces";
    }
    else if (auto* texture = resource->Cast<Texture2D>())
    {
        if (texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
            return "texture without size";
    }
    else if (auto* material = resource->Cast<Material>())
    {
        if (!material->GetNumTechniques())
            return "material without a technique";
        for (unsigned i = 0; i < material->GetNumTechniques(); ++i)
            if (!material->GetTechnique(i))
                return "material with a null technique";
    }
    else if (auto* technique = resource->Cast<Technique>())
    {
        if (!technique->GetNumPasses())
            return "technique without passes";
        // Shaders compile only with a device; here their source files must at least exist.
        for (const std::string& passName : technique->GetPassNames())
        {
            Pass* pass = technique->GetPass(passName);
            // Names are stored without folder and extension: "Missing" is looked up as
            // "Shaders/Missing.glsl". An empty name counts as missing too, so a pass needs both a
            // vertex and a pixel shader.
            for (const std::string& shader : {pass->GetVertexShader(), pass->GetPixelShader()})
                if (shader.empty() || !cache->Exists("Shaders/" + shader + ".glsl"))
                    return "pass " + passName + " names missing shader \"" + shader + "\"";
        }
    }
    else if (auto* sound = resource->Cast<Sound>())
    {
        if (!sound->GetFrames() || !sound->GetFrequency() || !sound->GetChannels())
            return "sound without samples";
    }
    else if (auto* font = resource->Cast<Font>())
    {
        if (!font->GetFace(16))
            return "font gives no face at 16 px";
    }
    else if (auto* image = resource->Cast<Image>())
    {
        if (image->GetWidth() <= 0 || image->GetHeight() <= 0 || !image->GetData())
            return "image without pixels";
    }
    else if (auto* xml = resource->Cast<XMLFile>())
    {
        if (!xml->GetRoot())
            return "XML without a root element";
    }
    return {};
}

// The counters do not add up to each other: files includes unmapped ones, and a texture tried as
// two types counts as one file but may add two failures.
struct LoadReport
{
    unsigned files{0};
    std::vector<std::string> unmapped;
    // One line per failed type, in the form "path as Type: fault". The path must stay in front,
    // since the broken-tree test matches on that prefix.
    std::vector<std::string> failures;
};

// The test framework builds a new fixture for each test, so neither cached resources nor logged
// problems carry over from one tree to the next.
class AssetsLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem<Log>();
        // A static switch that outlives this fixture's context, which is why TearDown turns it off
        // again.
        Log::SetQuiet(true);
        context_->RegisterSubsystem<FileSystem>();
        ResourceModule::RegisterTypes(context_);
        SceneModule::RegisterTypes(context_);
        GraphicsModule::RegisterTypes(context_);
        RenderModule::RegisterTypes(context_);
        AnimationModule::RegisterTypes(context_);
        UIModule::RegisterTypes(context_);
        AudioModule::RegisterTypes(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        context_->RegisterSubsystem<Graphics>()->SetMode(GraphicsMode::Headless, 640, 480, false, false);
        // Created last, after Log exists and the graphics mode is set, so that it collects only
        // what loading raises.
        problems_ = MakeShared<ProblemLog>(context_.Get());
    }
    void TearDown() override { Log::SetQuiet(false); }

    /// Loads every file under root (also the cache's only resource directory).
    LoadReport LoadTree(const fs::path& root)
    {
        cache_->SetResourceDirs({root.string() + "/"});
        LoadReport report;
        std::vector<std::string> paths;
        // generic_string gives forward slashes on any platform, which the folder lookup in
        // TypesFor and the "Scenes/Saved" prefix below depend on.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                paths.push_back(fs::relative(entry.path(), root).generic_string());
        // Directory iteration has no specified order. Sorting fixes the load order, so a problem
        // that depends on what was loaded earlier shows up the same way in each run.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths)
        {
            // Screenshots and scene saves written by runs are outputs, not assets.
            if (StartsWith(fs::path(path).filename().string(), "Screenshot_") || StartsWith(path, "Scenes/Saved"))
                continue;
            // Counted after the skip above but before the type lookup, so outputs are left out and
            // unmapped files are included.
            ++report.files;
            const std::vector<StringHash> types = TypesFor(path, root);
            if (types.empty())
                report.unmapped.push_back(path);
            for (StringHash type : types)
            {
                // Any message arriving between here and the check after loading is blamed on this
                // path, including one raised by a dependency: a material whose texture is missing
                // is the one that fails.
                const size_t problemsBefore = problems_->lines_.size();
                Resource* resource = cache_->GetResource(type, path);
                // A null resource or bad content takes precedence over the log. Only when both are
                // fine does a new message become the fault, and then just the last one is quoted;
                // problems_ still holds them all.
                std::string fault = resource ? CheckContent(resource, cache_) : "null";
                if (fault.empty() && problems_->lines_.size() != problemsBefore)
                    fault = "logged: " + problems_->lines_.back();
                if (!fault.empty())
                    report.failures.push_back(path + " as " + StringHash::Reverse(type) + ": " + fault);
            }
        }
        return report;
    }

    // Declared before problems_, so it is released after it: members are destroyed in reverse
    // order, and the listener goes before this reference to its context.
    SharedPtr<Context> context_;
    ResourceCache* cache_{};
    SharedPtr<ProblemLog> problems_;
};

TEST_F(AssetsLoad, EveryFileOfTheDataTreeLoadsWithItsType)
{
    // Strips a trailing slash: "/build/Data/" becomes "/build/Data". The macro has to end in a
    // slash, since without one parent_path would step up to "/build".
    const fs::path root = fs::path(KELO_TEST_DATA_DIR).lexically_normal().parent_path();
    // Must stop the test here, because the directory iterator in LoadTree throws on a missing
    // directory.
    ASSERT_TRUE(fs::is_directory(root)) << root;
    // Both sources fed the tree: hand-written text assets and the generator's binaries.
    for (const char* path : {"Materials/Stone.xml", "Techniques/Diff.xml", "UI/DefaultStyle.xml", "Models/Box.mdl",
                             "Models/Jack_Walk.ani", "Textures/Skybox_PosX.png", "Fonts/BlueHighway.sdf"})
        ASSERT_TRUE(fs::exists(root / path)) << path << " missing: the Data tree is not fully built";

    const LoadReport report = LoadTree(root);
    std::string unmapped;
    for (const std::string& path : report.unmapped)
        unmapped += "  " + path + "\n";
    std::string failures;
    for (const std::string& line : report.failures)
        failures += "  " + line + "\n";
    // These three are expectations, not assertions, so one run prints unmapped files, failures and
    // log text together. A logged warning can appear in both of the last two lists.
    EXPECT_TRUE(report.unmapped.empty()) << "files of no known type (map them in TypesFor):\n" << unmapped;
    EXPECT_TRUE(report.failures.empty()) << "assets that failed:\n" << failures;
    EXPECT_TRUE(problems_->lines_.empty()) << "warnings or errors while loading:\n" << problems_->Joined();
    std::printf("loaded %u files\n", report.files);
}

// The walk itself must see faults: a small tree with a broken material, a cube map short of faces,
// a truncated model and a file of no known kind.
TEST_F(AssetsLoad, BrokenFilesInATreeAreReported)
{
    // The process id keeps runs going on at the same time apart; remove_all clears what an earlier
    // run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("kelo_assets_load_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Folders are created first because ofstream does not make them. The temporary stream closes
    // at the end of its statement, so the content is written out before LoadTree reads it.
    auto write = [&](const std::string& name, const std::string& text)
    {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << text;
    };
    // No Shaders folder is written, so no shader name can resolve here.
    write("Techniques/T.xml", "<technique vs=\"Missing\" ps=\"Missing\"><pass name=\"base\"/></technique>");
    // The technique it names does exist, which leaves the texture as the material's own fault.
    // CheckContent looks at techniques only, so this has to surface as a null resource or a logged
    // problem.
    write("Materials/M.xml", "<material><technique name=\"Techniques/T.xml\"/>"
                             "<texture unit=\"diffuse\" name=\"Textures/Nowhere.png\"/></material>");
    write("Textures/Cube.xml", "<cubemap><face name=\"Textures/Nowhere.png\"/></cubemap>");
    write("Models/Cut.mdl", "KMDL");
    write("Data.bin", "?");

    const LoadReport report = LoadTree(root);
    // Removed before the expectations, so the tree goes away even if they fail; the report holds
    // its own strings and needs no files.
    fs::remove_all(root);
    // Matches only the path at the start of a failure line, leaving the type and the wording of
    // the fault free to change.
    auto failed = [&](const std::string& prefix) {
        return std::any_of(report.failures.begin(), report.failures.end(),
                           [&](auto& f) { return StartsWith(f, prefix); });
    };
    EXPECT_TRUE(failed("Techniques/T.xml")) << "technique naming a missing shader";
    EXPECT_TRUE(failed("Materials/M.xml")) << "material with a missing texture";
    EXPECT_TRUE(failed("Textures/Cube.xml")) << "cube map with a missing face";
    EXPECT_TRUE(failed("Models/Cut.mdl")) << "truncated model";
    // Exact equality also proves that the other four files were mapped to a type.
    EXPECT_EQ(report.unmapped, std::vector<std::string>{"Data.bin"});
    // Shows that ProblemLog really receives messages; if it did not, the empty-log expectation in
    // the other test would pass without testing anything.
    EXPECT_FALSE(problems_->lines_.empty());
}

} // namespace
